// A field acts on a key's release only when a field of the form saw that
// key's press. The append question answered with Enter leaves the Enter's
// release to the Location field, which must not take it for an Enter of its
// own ("Invalid Bin Location" for the empty field). A press the field did
// see, as a key-down or as the dialog navigation's WM_GETDLGCODE question
// (how desktop Windows shows it), still acts on its release.
#include "bin_device.h"

#include "app/appcontext.h"
#include "display/headless.h"
#include "resources/resource.h"
#include "windows.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using ::testing::ElementsAre;

HWND LocationField(void) {
    return GetDlgItem(HeadlessDialog(), IDC_LOCATION);
}

enum Press {
    kPressInBox,        // Enter pressed in the question box, which it answers
    kPressInField,      // Enter pressed in Location
    kPressAsDialogCode, // Location asked about Enter by the navigation
    kPressInMainWindow, // Enter pressed at the main window
};

void Deliver(Press press) {
    MSG key = {LocationField(), WM_KEYDOWN, VK_RETURN, 0, 0, {0, 0}};
    switch (press) {
    case kPressInBox:
        PostMessageW(GetFocus(), WM_KEYDOWN, VK_RETURN, 0);
        break;
    case kPressInField:
        PostMessageW(LocationField(), WM_KEYDOWN, VK_RETURN, 0);
        break;
    case kPressAsDialogCode:
        SendMessageW(LocationField(), WM_GETDLGCODE, VK_RETURN, reinterpret_cast<LPARAM>(&key));
        break;
    case kPressInMainWindow:
        PostMessageW(appContext.mainWindow, WM_KEYDOWN, VK_RETURN, 0);
        break;
    }
}

} // namespace

TEST_P(BinModeTest, AKeyReleaseActsOnlyAfterItsPressWasSeenByTheForm) {
    struct Case {
        Press press;
        bool acts; // the release in Location submits the empty field
    } cases[] = {
        {kPressInBox, false},
        {kPressInMainWindow, false},
        {kPressInField, true},
        {kPressAsDialogCode, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.press);
        std::string kept = ResultLine(Mode(), "B-02", "P-KEPT");
        BinDevice::WriteFile(Mode().resultFile, kept);
        Storeman storeman;
        if (c.press == kPressInBox) {
            storeman.Do([&] { Deliver(c.press); });
        } else {
            storeman.Answer(IDYES).Do([&] { Deliver(c.press); });
        }
        storeman.Do([] { PostMessageW(LocationField(), WM_KEYUP, VK_RETURN, 0); });
        if (c.acts) storeman.Answer(IDOK);
        storeman.ExpectField(IDC_LOCATION, "").ExpectField(315, "    1");
        std::vector<std::string> shown = Run(storeman);
        std::vector<std::string> boxes;
        for (const std::string& line : shown) {
            if (line.rfind("box ", 0) == 0) boxes.push_back(line);
        }
        if (c.acts) {
            EXPECT_THAT(boxes, ElementsAre(Box(Mode().question), Box("Invalid Bin Location")));
        } else {
            EXPECT_THAT(boxes, ElementsAre(Box(Mode().question)));
        }
        EXPECT_EQ(Result(), kept) << "keys record nothing";
    }
}

// A second release of the same stroke (a repeat, or a release the field sees
// twice) acts no more than once.
TEST_P(BinModeTest, OnePressActsForOneReleaseOnly) {
    Storeman storeman;
    storeman.Do([] { PostMessageW(LocationField(), WM_KEYDOWN, VK_RETURN, 0); })
        .Do([] { PostMessageW(LocationField(), WM_KEYUP, VK_RETURN, 0); })
        .Answer(IDOK)
        .Do([] { PostMessageW(LocationField(), WM_KEYUP, VK_RETURN, 0); });
    std::vector<std::string> shown = Run(storeman);
    std::vector<std::string> boxes;
    for (const std::string& line : shown) {
        if (line.rfind("box ", 0) == 0) boxes.push_back(line);
    }
    EXPECT_THAT(boxes, ElementsAre(Box("Invalid Bin Location")));
}

// The tab order of both bin modes wraps from the last counter (Loc) to
// Location: a Tab pressed there is a press the form saw, so its release in
// Location runs the location check, also with no earlier Tab seen anywhere.
TEST_P(BinModeTest, TabFromTheLastCounterIntoLocationChecksIt) {
    Storeman storeman;
    storeman.Answer(IDYES).Tap(IDC_LOCATION).Type("Z-99").Tap(IDC_LOC_PACKS).Press(VK_TAB);
    storeman.Answer(IDOK).ExpectField(IDC_LOCATION, "Z-99");
    BinDevice::WriteFile(Mode().resultFile, ResultLine(Mode(), "B-02", "P-KEPT"));
    std::vector<std::string> shown = Run(storeman);
    std::vector<std::string> boxes;
    for (const std::string& line : shown) {
        if (line.rfind("box ", 0) == 0) boxes.push_back(line);
    }
    EXPECT_THAT(boxes, ElementsAre(Box(Mode().question), Box("Invalid Bin Location")));
}
