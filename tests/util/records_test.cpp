// Record blankers: every field of each layout blank with its NUL, nothing
// written beyond the record.
#include "textutil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Fills a buffer with 'x', runs one blanker on it and walks the result by a table of field widths,
// each field taking its width plus one byte for the NUL. The widths here must match the record
// layouts field by field, since the walk finds each field only by adding up those before it.
struct Layout {
    const char* name;
    char* (*blank)(char*);
    std::vector<int> widths;
};

TEST(RecordBlankers, EveryFieldBlankAndTerminated) {
    const Layout layouts[] = {
        {"bin", BlankBinRecord, {50, 25}},
        {"book", BlankBookRecord, {25, 5, 10, 1, 2}},
        {"book line", BlankBookLine, {25, 50, 50, 50, 10, 5}},
        {"loaded", BlankLoadedRecord, {25, 2}},
        {"requirement", BlankRequirementRecord, {50, 50, 50, 10, 5}},
        {"report", BlankReportRecord, {10, 20, 10, 10, 10, 25, 1, 50, 50, 50, 10, 5}},
    };
    for (const Layout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        size_t size = 0;
        for (int w : layout.widths) size += static_cast<size_t>(w) + 1;
        // Eight guard bytes follow the record: "bin" takes 51 + 26 = 77, so indices 77 to 84 must
        // stay 'x'.
        std::vector<char> record(size + 8, 'x');
        EXPECT_EQ(layout.blank(record.data()), record.data());
        size_t at = 0;
        for (int w : layout.widths) {
            for (int i = 0; i < w; i++) ASSERT_EQ(record[at + static_cast<size_t>(i)], ' ');
            ASSERT_EQ(record[at + static_cast<size_t>(w)], 0);
            at += static_cast<size_t>(w) + 1;
        }
        for (size_t i = size; i < record.size(); i++) EXPECT_EQ(record[i], 'x');
    }
}

} // namespace
