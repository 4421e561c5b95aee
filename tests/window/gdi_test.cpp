// GDI objects: a brush survives a trip through an int, the dialog's
// WM_CTLCOLORDLG brush is the background the display sees, fonts keep their
// description and reach the view through WM_SETFONT, device caps.
#include "windowtest.h"

namespace {

// The brush and font tests run the one-field dialog of OneField through RunDialog with a single
// scripted callback, which copies what the display would show into a static variable; the
// assertions that follow read that copy after the dialog has ended. The callbacks capture nothing,
// so statics and testLog carry data between a test body and its callback. The device context and
// stock object tests call the API directly and need no dialog.
class GdiTest : public WindowTest {};

DialogBuilder OneField() {
    DialogBuilder d(kFormStyle, WS_EX_CAPTIONOKBTN, 0, 0, 160, 93, u"Colours");
    d.Item(0x81, kEditStyle, 36, 7, 110, 14, 318);
    return d;
}

TEST_F(GdiTest, TheBrushTheDialogGivesIsItsBackground) {
    // A COLORREF holds blue, green and red from the high byte down. The three bytes differ, so a
    // background with red and blue swapped, 0xE0E6ED, would fail the comparison.
    HBRUSH brush = CreateSolidBrush(0xEDE6E0);
    // Through an int, as a dialog procedure's result travels.
    int asInt = static_cast<int>(reinterpret_cast<INT_PTR>(brush));
    // Set before RunDialog, because the brush is wanted while the dialog runs. The widening cast
    // is exact only for handles that fit in an int.
    testLog.brush = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(asInt));
    static ViewWindow dialog;
    auto look = [](void*) {
        ScreenView view;
        ViewCapture(&view);
        for (const ViewWindow& w : view.windows)
            if (w.window == view.activeDialog) dialog = w;
    };
    RunDialog(OneField(), {Call(look)});
    EXPECT_TRUE(dialog.hasBackground);
    EXPECT_EQ(dialog.background, 0xEDE6E0u);
    EXPECT_TRUE(DeleteObject(brush));
    EXPECT_FALSE(DeleteObject(brush)) << "a deleted brush is gone";
}

TEST_F(GdiTest, ADialogThatGivesNoBrushHasNoBackgroundOfItsOwn) {
    static ViewWindow dialog;
    auto look = [](void*) {
        ScreenView view;
        ViewCapture(&view);
        // back() needs at least one window in the view. It is only a fallback: if the loop finds
        // no active dialog, the check of kind can still expose a wrong window.
        dialog = view.windows.back();
        for (const ViewWindow& w : view.windows)
            if (w.window == view.activeDialog) dialog = w;
    };
    RunDialog(OneField(), {Call(look)});
    EXPECT_EQ(dialog.kind, VIEW_DIALOG);
    EXPECT_FALSE(dialog.hasBackground);
}

// height follows LOGFONT's sign rule: positive is the cell height, negative the character height.
// The view reports the magnitude, so -16 is expected as 16.
struct FontCase {
    const char* name;
    LONG height;
    LONG weight;
    int viewHeight;
    int viewBold;
};

// Names the case in test listings.
void PrintTo(const FontCase& c, std::ostream* os) {
    *os << c.name;
}

class Fonts : public GdiTest, public ::testing::WithParamInterface<FontCase> {};

TEST_P(Fonts, WmSetFontGivesTheFieldTheFontsHeightWeightAndFace) {
    static HFONT font;
    static ViewWindow field;
    LOGFONTW description = {};
    description.lfHeight = GetParam().height;
    description.lfWeight = GetParam().weight;
    std::u16string face = u"Arial";
    // copy() writes no terminator; the zeroed LOGFONTW supplies it after the five letters.
    face.copy(description.lfFaceName, face.size());
    font = CreateFontIndirectW(&description);
    auto setAndLook = [](void*) {
        HWND edit = GetDlgItem(testLog.dialog, 318);
        SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
        EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(edit, WM_GETFONT, 0, 0)), font);
        HeadlessControlView(318, &field);
    };
    RunDialog(OneField(), {Call(setAndLook)});
    EXPECT_EQ(field.fontHeight, GetParam().viewHeight);
    EXPECT_EQ(field.fontBold, GetParam().viewBold);
    EXPECT_EQ(field.fontFace, u"Arial");
    // WM_SETFONT leaves the font with the caller, so it is deleted here, and only after the dialog
    // whose field used it has ended.
    DeleteObject(font);
}

INSTANTIATE_TEST_SUITE_P(Heights, Fonts,
                         ::testing::Values(FontCase{"CellHeightBold", 13, FW_BOLD, 13, 1},
                                           FontCase{"CellHeightPlain", 21, 0, 21, 0},
                                           FontCase{"CharacterHeight", -16, FW_NORMAL, 16, 0}),
                         [](const ::testing::TestParamInfo<FontCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(GdiTest, TheTemplatesFontIsTheControlsFontUntilTheProgramSetsOne) {
    static ViewWindow field;
    auto look = [](void*) { HeadlessControlView(318, &field); };
    RunDialog(OneField(), {Call(look)});
    // 8 * 96 / 72 is 10.67, which rounds to 11.
    EXPECT_EQ(field.fontHeight, 11) << "8 points at 96 pixels per inch";
    EXPECT_EQ(field.fontFace, u"MS Sans Serif");
}

TEST_F(GdiTest, DeviceCapsAreThoseOfA96DpiScreen) {
    HWND main = CreateMainWindow();
    HDC dc = GetDC(main);
    ASSERT_NE(dc, nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 96);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 240);
    EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 320);
    EXPECT_EQ(ReleaseDC(main, dc), 1);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 0) << "a released context answers nothing";
}

TEST_F(GdiTest, StockObjectsAreNeverDeleted) {
    HGDIOBJ white = GetStockObject(WHITE_BRUSH);
    ASSERT_NE(white, nullptr);
    // Deleting a stock object reports success but has no effect: the same handle comes back and
    // its colour can still be read.
    EXPECT_TRUE(DeleteObject(white));
    EXPECT_EQ(GetStockObject(WHITE_BRUSH), white);
    COLORREF colour = 0;
    EXPECT_TRUE(CoreBrushColour(static_cast<HBRUSH>(white), &colour));
    EXPECT_EQ(colour, RGB(255, 255, 255));
    EXPECT_EQ(GetStockObject(99), nullptr);
}

} // namespace
