// The scanner link with the stand-in's test variants. This executable is
// copied into each variant's folder (bin/variants/<name>/), which is then its
// program directory; CTest runs the suite that belongs to the folder:
//   noregister  SCANAPIAX.dll without API_Register
//   nogoodread  SCANAPIAX.dll without API_GoodRead, with SYSAPIAX.DLL
//   second      DECODER.DLL with DEVICEAPI.DLL
//   none        no scanner library at all
#include "app/scanner_link.h"
#include "display/headless.h"
#include "scan_target.h"

#include "../../drivers/standin.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Answers a message box with OK, as the operator would; nothing else to do.
int AnswerBoxes(void* user) {
    ViewMessageBox box;
    if (HeadlessBox(&box) && HeadlessAnswer(IDOK)) return HEADLESS_ACTED;
    return HEADLESS_DONE;
}

int BoxesShown() {
    int count = 0;
    for (const DisplayEvent& event : HeadlessEvents())
        count += event.kind == DISPLAY_EVENT_BOX_SHOWN;
    return count;
}

int FeedbackShown() {
    int count = 0;
    for (const DisplayEvent& event : HeadlessEvents())
        count += event.kind == DISPLAY_EVENT_INDICATOR || event.kind == DISPLAY_EVENT_VIBRATOR ||
                 event.kind == DISPLAY_EVENT_GOOD_READ;
    return count;
}

class VariantTest : public ::testing::Test {
  protected:
    void SetUp() override {
        HeadlessReset();
        HeadlessSetIdleHook(AnswerBoxes, nullptr);
        ASSERT_NE(ScanTargetCreate(&appContext), nullptr);
    }
    void TearDown() override { ScanTargetDestroy(&appContext); }
    void ScanOnce(const char* data) {
        ASSERT_EQ(InputScanTrigger(data, static_cast<int>(std::string(data).size())), 1);
        ScanTargetPump(1);
    }
};

using NoRegister = VariantTest;
using NoGoodRead = VariantTest;
using SecondFamily = VariantTest;
using NoDriver = VariantTest;

TEST_F(NoRegister, NoticeShownAndLoadFails) {
    EXPECT_EQ(LoadScannerLink(&appContext), 0);
    ASSERT_EQ(BoxesShown(), 1);
    const DisplayEvent* box = nullptr;
    for (const DisplayEvent& event : HeadlessEvents())
        if (event.kind == DISPLAY_EVENT_BOX_SHOWN) box = &event;
    EXPECT_EQ(box->text, u"Norvane Barcode Application");
    EXPECT_EQ(box->detail, u"Could not access scanner driver. Please check that its not in use");
    EXPECT_EQ(static_cast<UINT>(box->value), MB_OKCANCEL);
    EXPECT_EQ(appContext.linkLoaded, 0);
    EXPECT_EQ(appContext.API_GetBarData, nullptr);
    EXPECT_TRUE(scanTargetTraces.empty()); // never registered
}

TEST_F(NoGoodRead, IncompleteLoadFailsSilentlyButScansStillArrive) {
    EXPECT_EQ(LoadScannerLink(&appContext), 0);
    EXPECT_EQ(BoxesShown(), 0);
    EXPECT_EQ(appContext.linkLoaded, 0);
    EXPECT_NE(appContext.API_GetBarData, nullptr);
    EXPECT_NE(appContext.SCAN_SendCommand, nullptr);
    EXPECT_EQ(appContext.API_GoodRead, nullptr);
    EXPECT_EQ(appContext.VibratorOn, nullptr); // not looked up after the failure
    ScanOnce("PK-7");
    EXPECT_EQ(scanTargetScans, std::vector<std::string>{"PK-7"});
}

TEST_F(SecondFamily, LoadedAndDisconnectedWithNoScanDelivered) {
    EXPECT_EQ(LoadScannerLink(&appContext), 1);
    EXPECT_EQ(appContext.driverKind, 2);
    EXPECT_EQ(appContext.linkLoaded, 1);
    EXPECT_NE(appContext.scanLibrary, nullptr);
    EXPECT_NE(appContext.systemLibrary, nullptr);
    EXPECT_EQ(appContext.API_GetBarData, nullptr);
    EXPECT_EQ(InputScanTrigger("PK-7", 4), 0); // nothing takes the read
    SignalScanResult(&appContext, 3);
    EXPECT_EQ(FeedbackShown(), 0);
    EXPECT_EQ(UnloadScannerLink(&appContext), 1);
    EXPECT_EQ(scanTargetTraces, std::vector<std::string>{"decDisconnect"});
    EXPECT_EQ(appContext.scanLibrary, nullptr);
    EXPECT_TRUE(scanTargetScans.empty());
}

TEST_F(NoDriver, ProgramRunsWithoutScanner) {
    EXPECT_EQ(LoadScannerLink(&appContext), 1);
    EXPECT_EQ(appContext.driverKind, 0);
    EXPECT_EQ(appContext.linkLoaded, 1);
    EXPECT_EQ(appContext.scanLibrary, nullptr);
    EXPECT_EQ(appContext.systemLibrary, nullptr);
    EXPECT_EQ(BoxesShown(), 0);
    EXPECT_EQ(InputScanTrigger("PK-7", 4), 0);
}

} // namespace
