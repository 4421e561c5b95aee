// The slotted-record field helpers the dock modes build their records with.
#include "modes/dispatch_slots.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

namespace {

// A number goes into its field zero-filled, cut to the field when it has
// more digits, and nothing is written past the field's NUL.
TEST(SlotFields, PutNumberFillsExactlyTheField) {
    struct Case {
        int value;
        const char* expected;
    } cases[] = {
        {0, "00000"},      {7, "00007"},         {99999, "99999"}, {100000, "10000"},
        {-1, "000-1"},     {-123456, "-1234"},   {INT_MAX, "21474"}, {INT_MIN, "-2147"},
    };
    for (const Case& c : cases) {
        char record[12];
        std::memset(record, 'x', sizeof record);
        SlotPutNumber(record, 2, 5, c.value);
        EXPECT_EQ(std::string(record + 2), c.expected) << c.value;
        EXPECT_EQ(record[0], 'x');
        EXPECT_EQ(record[8], 'x') << c.value;
        EXPECT_EQ(SlotNumber(record, 2), c.value >= 0 ? std::stoi(c.expected) : 0) << c.value;
    }
}

TEST(SlotFields, CopyTakesTheFieldAsItStands) {
    char record[8];
    std::memset(record, 'x', sizeof record);
    SlotCopy(record, 1, 5, "P 1 2 more");
    EXPECT_EQ(std::string(record, 8), std::string("xP 1 2\0x", 8));
}

} // namespace
