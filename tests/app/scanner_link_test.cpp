// The scanner link's message handling and feedback against fake entry points
// bound into a context of the test's own: the two API_GetBarData calls, the
// text extraction, delivery to the receiver, and the indicator commands.
#include "app/scanner_link.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace {

// The fake driver: one pending read, and a log of the feedback calls.
std::string pendingRead;
int pendingType = 7;
int getBarDataCalls;
std::vector<std::string> feedback;

DWORD FakeGetBarData(BYTE* buffer, DWORD* length, int* type) {
    getBarDataCalls++;
    *type = pendingType;
    if (!buffer) {
        *length = static_cast<DWORD>(pendingRead.size());
        return 1;
    }
    pendingRead.copy(reinterpret_cast<char*>(buffer), *length);
    return 1;
}

DWORD FakeSendCommand(DWORD command, DWORD number, char* text) {
    feedback.push_back("send " + std::to_string(command) + " " + std::to_string(number) + " " +
                       text);
    return 1;
}

DWORD FakeGoodRead(void) {
    feedback.push_back("goodread");
    return 1;
}

DWORD FakeVibrator(DWORD on) {
    feedback.push_back("vibrator " + std::to_string(on));
    return 1;
}

struct Delivery {
    ScanForm* form;
    std::string text;
    int type;
};
std::vector<Delivery> deliveries;

int RecordScan(ScanForm* form, const char* text, int type) {
    deliveries.push_back({form, text, type});
    return 1;
}

ScanForm* const kForm = reinterpret_cast<ScanForm*>(0x1234);

class ScannerLinkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        link = AppContext();
        link.API_GetBarData = FakeGetBarData;
        link.SCAN_SendCommand = FakeSendCommand;
        link.API_GoodRead = FakeGoodRead;
        link.VibratorOn = FakeVibrator;
        link.linkLoaded = 1;
        link.driverKind = 1;
        SetScanReceiver(&link, kForm, RecordScan);
        pendingRead.clear();
        pendingType = 7;
        getBarDataCalls = 0;
        feedback.clear();
        deliveries.clear();
    }
    void Scan(const std::string& data) {
        pendingRead = data;
        EXPECT_EQ(HandleScannerMessage(&link, SCANNER_MESSAGE_READ), 1);
    }
    AppContext link;
};

struct ExtractionCase {
    const char* name;
    std::string data;
    std::string text;
};

// Test names, not bytes, in the listing.
void PrintTo(const ExtractionCase& c, std::ostream* out) {
    *out << c.name;
}

class ScanTextTest : public ScannerLinkTest,
                     public ::testing::WithParamInterface<ExtractionCase> {};

TEST_P(ScanTextTest, DeliversTheTextAfterTheFirstParenthesis) {
    Scan(GetParam().data);
    EXPECT_EQ(getBarDataCalls, 2);
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].form, kForm);
    EXPECT_EQ(deliveries[0].text, GetParam().text);
    EXPECT_EQ(deliveries[0].type, 7);
    EXPECT_EQ(std::string(link.scanText), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Reads, ScanTextTest,
    ::testing::Values(ExtractionCase{"CarriageReturnEnds", "A)123\r", "123"},
                      ExtractionCase{"OnlyFirstParenthesisDropped", "]X)AB)C", "AB)C"},
                      ExtractionCase{"NoParenthesisGivesEmpty", "12345\r", ""},
                      ExtractionCase{"LeadingCarriageReturnGivesEmpty", "\r]C0)123", ""},
                      ExtractionCase{"NothingAfterTheReturn", "]C0)12\r34", "12"},
                      ExtractionCase{"EmptyRead", "", ""},
                      ExtractionCase{"HighBytesKept", std::string("]C0)\xE9\x80\r"), "\xE9\x80"}),
    [](const ::testing::TestParamInfo<ExtractionCase>& info) { return info.param.name; });

TEST_F(ScannerLinkTest, LongTextIsCutAt1023Characters) {
    std::string data = "]C0)" + std::string(1500, 'x') + "\r";
    Scan(data);
    ASSERT_EQ(deliveries.size(), 1u);
    EXPECT_EQ(deliveries[0].text, std::string(SCAN_TEXT_MAX, 'x'));
}

TEST_F(ScannerLinkTest, WalkStopsAtTheLengthTheDriverGave) {
    BYTE data[] = {']', 'C', '0', ')', 'A', 'B', 'C', 'D'};
    char text[16];
    EXPECT_EQ(ExtractScanText(data, 6, text, sizeof text), 2);
    EXPECT_STREQ(text, "AB");
}

TEST_F(ScannerLinkTest, OtherScannerMessagesAreAbsorbed) {
    pendingRead = "]C0)123\r";
    EXPECT_EQ(HandleScannerMessage(&link, SCANNER_MESSAGE_SECOND), 1);
    EXPECT_EQ(HandleScannerMessage(&link, SCANNER_MESSAGE_LAST), 1);
    EXPECT_EQ(getBarDataCalls, 0);
    EXPECT_TRUE(deliveries.empty());
}

TEST_F(ScannerLinkTest, ScanWithoutReceiverIsDropped) {
    SetScanReceiver(&link, nullptr, nullptr);
    Scan("]C0)123\r");
    EXPECT_TRUE(deliveries.empty());
    EXPECT_STREQ(link.scanText, "123"); // fetched, so the driver's queue moves on
}

// The open box of a scan's handler runs a message loop, which delivers the
// next read to the link while the handler still runs: the receiver stands in
// for such a handler and is given a second read from inside.
AppContext* nestedLink;
std::string nestedText; // scanText as the handler sees it after the second read
int nestedType;

int HandlerWithABoxOpen(ScanForm* form, const char* text, int type) {
    RecordScan(form, text, type);
    if (deliveries.size() > 1) return 1; // handled inside the first: a failure, seen below
    pendingRead = "]C0)SECOND\r";
    pendingType = 9;
    HandleScannerMessage(nestedLink, SCANNER_MESSAGE_READ);
    nestedText = nestedLink->scanText;
    nestedType = nestedLink->scanType;
    return 1;
}

TEST_F(ScannerLinkTest, ReadDuringAHandlerIsRefusedAndLeavesTheFirstScan) {
    struct Case {
        const char* name;
        bool typed; // the handler runs for a typed entry, not a read
    };
    for (const Case& c : {Case{"scanned", false}, Case{"typed", true}}) {
        SCOPED_TRACE(c.name);
        SetUp();
        nestedLink = &link;
        SetScanReceiver(&link, kForm, HandlerWithABoxOpen);
        if (c.typed) {
            EXPECT_EQ(RunScanHandler(&link, kForm, HandlerWithABoxOpen, "FIRST", 0), 1);
        } else {
            Scan("]C0)FIRST\r");
        }
        ASSERT_EQ(deliveries.size(), 1u) << "the second read reached no handler";
        EXPECT_EQ(deliveries[0].text, "FIRST");
        EXPECT_EQ(getBarDataCalls, c.typed ? 2 : 4)
            << "the second read was fetched from the driver";
        if (!c.typed) {
            EXPECT_EQ(nestedText, "FIRST") << "scanText still holds the scan being handled";
            EXPECT_EQ(nestedType, 7);
        }
        std::vector<std::string> refused = {"send 5 3 1", "vibrator 1", "goodread", "vibrator 0"};
        EXPECT_EQ(feedback, refused);
        EXPECT_EQ(link.scanInProgress, 0);

        // Once the handler has returned, the next read is handled again.
        SetScanReceiver(&link, kForm, RecordScan);
        Scan("]C0)THIRD\r");
        ASSERT_EQ(deliveries.size(), 2u);
        EXPECT_EQ(deliveries[1].text, "THIRD");
    }
}

TEST_F(ScannerLinkTest, ScanWithoutGetBarDataDoesNothing) {
    link.API_GetBarData = nullptr;
    EXPECT_EQ(HandleScannerMessage(&link, SCANNER_MESSAGE_READ), 1);
    EXPECT_TRUE(deliveries.empty());
}

TEST_F(ScannerLinkTest, EachIndicatorIsSentOnlyWhenItChanges) {
    SignalScanResult(&link, 3);
    SignalScanResult(&link, 3);
    SignalScanResult(&link, 2);
    std::vector<std::string> expected = {
        "send 5 2 1", "send 5 3 1", "vibrator 1", "goodread",   "vibrator 0", // accepted
        "vibrator 1", "goodread",   "vibrator 0",                             // again
        "send 5 2 0", "vibrator 1", "goodread",   "vibrator 0",               // refused
    };
    EXPECT_EQ(feedback, expected);
}

TEST_F(ScannerLinkTest, FirstIndicatorValueZeroSendsNothing) {
    EXPECT_EQ(SetIndicator(&link, 2, 0), 1);
    EXPECT_EQ(SetIndicator(&link, 3, 0), 1);
    EXPECT_TRUE(feedback.empty());
}

TEST_F(ScannerLinkTest, UnboundEntryPointsAreSkipped) {
    link.SCAN_SendCommand = nullptr;
    link.VibratorOn = nullptr;
    SignalScanResult(&link, 3);
    EXPECT_EQ(feedback, std::vector<std::string>{"goodread"});
    EXPECT_EQ(link.indicator2State, 0);
}

TEST_F(ScannerLinkTest, NothingBoundMeansNoFeedback) {
    AppContext none;
    EXPECT_EQ(SignalScanResult(&none, 3), 1);
    EXPECT_TRUE(feedback.empty());
}

} // namespace
