// Colours of the terminal display: the nearest palette colours, and that the
// roles that carry information stay apart at every colour depth.
#include "display/terminal_palette.h"

#include <gtest/gtest.h>

namespace {

// Expected indices follow the xterm 256-colour layout: a 6x6x6 cube from 16, with levels 0, 95,
// 135, 175, 215 and 255, then greys from 232, starting at 8 and rising by 10. RGB(175, 175, 215)
// has levels 3, 3 and 4, so 16 + 36*3 + 6*3 + 4 = 146. RGB(224, 230, 237) is closer to grey 228,
// index 254, than to any cube colour. Black and white must give 16 and 231, not one of the first
// sixteen entries, whose colours terminals often let users change.
TEST(TermPalette, NearestOf256) {
    struct Case {
        COLORREF colour;
        int index;
    } cases[] = {
        {RGB(0, 0, 0), 16},    {RGB(255, 255, 255), 231}, {RGB(255, 0, 0), 196},
        {RGB(0, 0, 135), 18},  {RGB(224, 230, 237), 254}, {RGB(128, 128, 128), 244},
        {RGB(8, 8, 8), 232},   {RGB(238, 238, 238), 255}, {RGB(175, 175, 215), 146},
        {RGB(215, 0, 0), 160},
    };
    // COLORREF keeps red in the low byte, so a failure prints blue first: RGB(0, 0, 135) appears
    // as 870000.
    for (const Case& c : cases)
        EXPECT_EQ(TermNearest256(c.colour), c.index) << std::hex << c.colour;
}

// Indices follow the ANSI order, where red adds 1, green 2 and blue 4. RGB(220, 210, 0) is red
// plus green, so 3. The dark blue RGB(0, 0, 135) must still give 4 and not fall to black.
TEST(TermPalette, NearestOfTheBasicEight) {
    struct Case {
        COLORREF colour;
        int index;
    } cases[] = {
        {RGB(0, 0, 0), 0},   {RGB(200, 10, 10), 1},   {RGB(10, 200, 10), 2}, {RGB(220, 210, 0), 3},
        {RGB(0, 0, 135), 4}, {RGB(224, 230, 237), 7}, {RGB(0, 190, 200), 6}, {RGB(190, 0, 190), 5},
    };
    for (const Case& c : cases) EXPECT_EQ(TermNearest8(c.colour), c.index) << std::hex << c.colour;
}

TEST(TermPalette, DepthFromTheTerminalsColours) {
    EXPECT_EQ(TermDepthFor(0), DEPTH_MONO);
    EXPECT_EQ(TermDepthFor(2), DEPTH_MONO);
    // A count between two depths takes the lower one: 16 colours are handled as 8, while true
    // colour at 1 << 24 is capped at the 256 palette.
    EXPECT_EQ(TermDepthFor(8), DEPTH_8);
    EXPECT_EQ(TermDepthFor(16), DEPTH_8);
    EXPECT_EQ(TermDepthFor(256), DEPTH_256);
    EXPECT_EQ(TermDepthFor(1 << 24), DEPTH_256);
}

// Styles differ if any one of the three parts differs, so at mono depth an attribute alone can
// keep two roles apart.
bool Same(const TermStyle& a, const TermStyle& b) {
    return a.foreground == b.foreground && a.background == b.background &&
           a.attributes == b.attributes;
}

// Roles that the operator must tell apart wherever they meet.
TEST(TermPalette, InformationSurvivesEveryDepth) {
    const int pairs[][2] = {
        {ROLE_FORM, ROLE_FIELD},
        {ROLE_FORM, ROLE_FIELD_READONLY},
        {ROLE_FIELD, ROLE_FIELD_READONLY},
        {ROLE_FIELD, ROLE_FIELD_FOCUS},
        {ROLE_FIELD_READONLY, ROLE_FIELD_FOCUS},
        // A focused read-only field is neither a field that takes typing
        // nor an unfocused one.
        {ROLE_FIELD_READONLY_FOCUS, ROLE_FIELD_FOCUS},
        {ROLE_FIELD_READONLY_FOCUS, ROLE_FIELD_READONLY},
        {ROLE_FIELD_READONLY_FOCUS, ROLE_FIELD},
        {ROLE_FIELD_READONLY_FOCUS, ROLE_FORM},
        {ROLE_ACCEPT, ROLE_REFUSE},
        {ROLE_LAMP_OFF, ROLE_LAMP_GREEN},
        {ROLE_LAMP_OFF, ROLE_LAMP_AMBER},
        {ROLE_BUTTON, ROLE_BUTTON_FOCUS},
        {ROLE_MENU_ITEM, ROLE_MENU_OPEN},
        {ROLE_MENU_BAR, ROLE_MENU_OPEN},
        {ROLE_CAPTION, ROLE_FORM},
        {ROLE_BAND, ROLE_TOOL_GROUND},
        {ROLE_STATUS, ROLE_VIBRATE},
        {ROLE_CLIENT, ROLE_MENU_BAR},
        {ROLE_STATUS, ROLE_ACCEPT},
        {ROLE_ACCEPT, ROLE_IGNORED},
        {ROLE_REFUSE, ROLE_IGNORED},
        {ROLE_STATUS, ROLE_IGNORED},
    };
    // TERM_NO_COLOUR on both sides means that the roles' own styles are compared. Pairs not listed
    // above may share a style unnoticed, so a new role that carries information needs its own
    // rows.
    for (int depth : {DEPTH_MONO, DEPTH_8, DEPTH_256})
        for (const auto& pair : pairs)
            EXPECT_FALSE(Same(TermStyleFor(pair[0], depth, TERM_NO_COLOUR),
                              TermStyleFor(pair[1], depth, TERM_NO_COLOUR)))
                << "depth " << depth << ": roles " << pair[0] << " and " << pair[1];
}

TEST(TermPalette, MonochromeUsesReverseVideoForFieldsAndFocus) {
    EXPECT_TRUE(TermStyleFor(ROLE_FIELD, DEPTH_MONO, TERM_NO_COLOUR).attributes &
                TERM_ATTR_REVERSE);
    EXPECT_TRUE(TermStyleFor(ROLE_FIELD_FOCUS, DEPTH_MONO, TERM_NO_COLOUR).attributes &
                TERM_ATTR_REVERSE);
    EXPECT_EQ(TermStyleFor(ROLE_FIELD, DEPTH_MONO, TERM_NO_COLOUR).foreground, -1);
}

TEST(TermPalette, TheFormsOwnBackgroundShowsAt256ColoursOnly) {
    COLORREF form = RGB(224, 230, 237);
    EXPECT_EQ(TermStyleFor(ROLE_FORM, DEPTH_256, form).background, 254);
    // Without a form colour the result must differ, which proves that the 254 above came from the
    // argument and not from the role's default.
    EXPECT_NE(TermStyleFor(ROLE_FORM, DEPTH_256, TERM_NO_COLOUR).background, 254);
    EXPECT_EQ(TermStyleFor(ROLE_FORM, DEPTH_8, form).background, 7);
    // A field keeps its own ground on a coloured form.
    EXPECT_EQ(TermStyleFor(ROLE_FIELD, DEPTH_256, form).background, 231);
}

TEST(TermPalette, ToolbarLettersAreRedAndBlueOnGreyBlue) {
    TermStyle red = TermStyleFor(ROLE_TOOL_RED, DEPTH_256, TERM_NO_COLOUR);
    TermStyle blue = TermStyleFor(ROLE_TOOL_BLUE, DEPTH_256, TERM_NO_COLOUR);
    EXPECT_EQ(red.foreground, 160);
    EXPECT_EQ(blue.foreground, 20);
    EXPECT_EQ(red.background, blue.background);
    // Letters and bare toolbar must share one background, or each letter would sit in a visible
    // box.
    EXPECT_EQ(red.background, TermStyleFor(ROLE_TOOL_GROUND, DEPTH_256, TERM_NO_COLOUR).background);
    EXPECT_EQ(TermStyleFor(ROLE_TOOL_RED, DEPTH_8, TERM_NO_COLOUR).foreground, 1);
    EXPECT_EQ(TermStyleFor(ROLE_TOOL_BLUE, DEPTH_8, TERM_NO_COLOUR).foreground, 4);
}

TEST(TermPalette, BoldCellsAreBold) {
    TermCell cell{U'A', ROLE_FIELD, 1, TERM_NO_COLOUR};
    for (int depth : {DEPTH_MONO, DEPTH_8, DEPTH_256})
        EXPECT_TRUE(TermCellStyle(&cell, depth).attributes & TERM_ATTR_BOLD) << depth;
}

} // namespace
