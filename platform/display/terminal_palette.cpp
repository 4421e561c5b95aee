// Colours of the terminal display (see terminal_palette.h). One table gives
// every role its RGB colours, its basic-colour pair and its monochrome
// attributes; the RGB colours are mapped to the 256-colour palette on demand.
#include "display/terminal_palette.h"

namespace {

// Turns a cell's role into the colours and attributes the terminal is told to use. TermCellStyle
// passes the cell's role and ground to TermStyleFor, which picks the role's row in kLooks and
// reads the columns for the given depth. With 8 colours or none the row is used as it stands; with
// 256 its RGB values go through TermNearest256, which takes the closer of a colour-cube entry and
// a grey-ramp entry. The only data kept here is constant, so the calls need no order. These names
// are the terminal's colour numbers 0 to 7, so their order must stay.
enum Basic { BLACK, RED, GREEN, YELLOW, BLUE, MAGENTA, CYAN, WHITE };

// Rows are filled by position, so a new role needs its row at the same place in kLooks. A row
// missing at the end still compiles and is zero-filled: black on black.
struct RoleLook {
    COLORREF foreground, background; // at 256 colours
    int foreground8, background8;    // at 8 colours
    // At 256 colours only the bold bit of this is kept.
    unsigned attributes8;            // added at 8 colours
    unsigned mono;                   // attributes on a monochrome terminal
};

const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kBlack = RGB(0, 0, 0);
const COLORREF kGreyBlue = RGB(175, 175, 215); // the toolbar buttons' ground
// 212 is not a cube level: it maps to entry 188 (215, 215, 215), nearer than the ramp's 208.
const COLORREF kDialogGrey = RGB(212, 212, 212);
const COLORREF kNavy = RGB(0, 0, 135);

// Indexed by TermRole.
const RoleLook kLooks[ROLE_COUNT] = {
    /* CLIENT         */ {kBlack, kWhite, BLACK, WHITE, 0, 0},
    /* MENU_BAR       */ {kBlack, RGB(192, 192, 192), BLACK, CYAN, 0, TERM_ATTR_REVERSE},
    /* MENU_OPEN      */ {kWhite, kNavy, WHITE, BLUE, TERM_ATTR_BOLD, TERM_ATTR_BOLD},
    /* MENU_ITEM      */ {kBlack, RGB(228, 228, 228), BLACK, WHITE, 0, TERM_ATTR_REVERSE},
    /* BAND           */ {kBlack, RGB(192, 192, 192), BLACK, CYAN, 0, TERM_ATTR_REVERSE},
    /* TOOL_GROUND    */ {kBlack, kGreyBlue, BLACK, WHITE, 0, 0},
    /* TOOL_RED       */ {RGB(215, 0, 0), kGreyBlue, RED, WHITE, TERM_ATTR_BOLD, TERM_ATTR_BOLD},
    /* TOOL_BLUE      */ {RGB(0, 0, 215), kGreyBlue, BLUE, WHITE, TERM_ATTR_BOLD, TERM_ATTR_BOLD},
    /* CAPTION        */
    {kWhite, kNavy, WHITE, BLUE, TERM_ATTR_BOLD, TERM_ATTR_REVERSE | TERM_ATTR_BOLD},
    /* CAPTION_KEY    */ {kBlack, RGB(192, 192, 192), BLACK, WHITE, 0, 0},
    /* FORM           */ {kBlack, kDialogGrey, BLACK, WHITE, 0, 0},
    /* FIELD          */ {kBlack, kWhite, BLACK, CYAN, 0, TERM_ATTR_REVERSE},
    /* FIELD_FOCUS    */
    {kBlack, RGB(255, 255, 175), BLACK, YELLOW, 0,
     TERM_ATTR_REVERSE | TERM_ATTR_BOLD | TERM_ATTR_UNDERLINE},
    /* FIELD_READONLY */ {kNavy, RGB(188, 188, 188), WHITE, BLACK, 0, TERM_ATTR_UNDERLINE},
    /* BUTTON         */ {kBlack, RGB(192, 192, 192), BLACK, WHITE, 0, 0},
    /* BUTTON_FOCUS   */
    {kWhite, kNavy, WHITE, BLUE, TERM_ATTR_BOLD, TERM_ATTR_REVERSE | TERM_ATTR_BOLD},
    /* ICON           */
    {kWhite, RGB(0, 95, 215), WHITE, BLUE, TERM_ATTR_BOLD, TERM_ATTR_REVERSE | TERM_ATTR_BOLD},
    /* STATUS         */ {kWhite, RGB(58, 58, 58), WHITE, BLACK, 0, TERM_ATTR_REVERSE},
    /* STATUS_KEY     */
    {RGB(255, 255, 95), RGB(58, 58, 58), YELLOW, BLACK, TERM_ATTR_BOLD,
     TERM_ATTR_REVERSE | TERM_ATTR_BOLD},
    /* LAMP_OFF       */ {RGB(128, 128, 128), RGB(58, 58, 58), WHITE, BLACK, 0, TERM_ATTR_REVERSE},
    /* LAMP_GREEN     */
    {RGB(0, 255, 0), RGB(58, 58, 58), GREEN, BLACK, TERM_ATTR_BOLD, TERM_ATTR_BOLD},
    /* LAMP_AMBER     */
    {RGB(255, 175, 0), RGB(58, 58, 58), YELLOW, BLACK, TERM_ATTR_BOLD, TERM_ATTR_BOLD},
    /* ACCEPT         */
    {kBlack, RGB(0, 215, 0), BLACK, GREEN, TERM_ATTR_BOLD, TERM_ATTR_BOLD | TERM_ATTR_UNDERLINE},
    /* REFUSE         */
    {kWhite, RGB(215, 0, 0), WHITE, RED, TERM_ATTR_BOLD,
     TERM_ATTR_BOLD | TERM_ATTR_REVERSE | TERM_ATTR_UNDERLINE},
    /* VIBRATE        */
    {kBlack, RGB(255, 95, 255), BLACK, MAGENTA, TERM_ATTR_BOLD, TERM_ATTR_BOLD},
    /* PROMPT         */ {kBlack, kWhite, BLACK, WHITE, 0, 0},
    /* WARNING        */
    {RGB(255, 255, 255), RGB(175, 0, 0), WHITE, RED, TERM_ATTR_BOLD,
     TERM_ATTR_BOLD | TERM_ATTR_UNDERLINE},
    /* FRAME          */ {kNavy, kDialogGrey, BLUE, WHITE, TERM_ATTR_BOLD, TERM_ATTR_BOLD},
    /* OUTSIDE        */ {RGB(128, 128, 128), RGB(28, 28, 28), WHITE, BLACK, 0, 0},
    /* IGNORED        */
    {kBlack, RGB(255, 175, 0), BLACK, YELLOW, TERM_ATTR_BOLD, TERM_ATTR_UNDERLINE},
    /* FIELD_READONLY_FOCUS: the read-only look, marked as the focus */
    {kNavy, RGB(215, 215, 255), YELLOW, BLACK, TERM_ATTR_BOLD | TERM_ATTR_UNDERLINE,
     TERM_ATTR_BOLD | TERM_ATTR_UNDERLINE},
};

// The roles whose ground a form may colour: the form itself and its labels.
bool TakesFormGround(int role) {
    // Other roles keep their table background even when a ground is passed, so a coloured form
    // does not recolour its fields or buttons.
    return role == ROLE_FORM;
}

int Square(int x) {
    return x * x;
}

int Distance(COLORREF a, COLORREF b) {
    // The squared distance is enough for comparing, so no root is taken; its maximum, 3 * 255 *
    // 255, fits an int.
    return Square(GetRValue(a) - GetRValue(b)) + Square(GetGValue(a) - GetGValue(b)) +
           Square(GetBValue(a) - GetBValue(b));
}

// The six levels of the 256-colour palette's colour cube.
const int kCube[6] = {0, 95, 135, 175, 215, 255};

// Returns the index into kCube, not the level: 192 gives 3 (level 175). A tie keeps the lower
// level, so 115 gives 1 (95).
int NearestCubeLevel(int value) {
    int best = 0;
    for (int i = 1; i < 6; ++i)
        if (Square(kCube[i] - value) < Square(kCube[best] - value)) best = i;
    return best;
}

} // namespace

// In-between counts round down: 16 or 88 colours use the 8-colour look. Zero or a negative count
// gives monochrome.
int TermDepthFor(int colours) {
    if (colours >= 256) return DEPTH_256;
    if (colours >= 8) return DEPTH_8;
    return DEPTH_MONO;
}

int TermNearest256(COLORREF colour) {
    int r = NearestCubeLevel(GetRValue(colour));
    int g = NearestCubeLevel(GetGValue(colour));
    int b = NearestCubeLevel(GetBValue(colour));
    // The cube starts at 16, with red weighing 36, green 6 and blue 1, so the result is never one
    // of the first sixteen colours.
    int cube = 16 + 36 * r + 6 * g + b;
    COLORREF cubeColour = RGB(kCube[r], kCube[g], kCube[b]);
    // The grey ramp 232-255 runs 8, 18, ..., 238.
    int average = (GetRValue(colour) + GetGValue(colour) + GetBValue(colour)) / 3;
    // Adding 5 rounds to the nearest step: an average of 58 gives 55 / 10 = 5, which is level 58.
    int step = average < 8 ? 0 : (average - 8 + 5) / 10;
    // The ramp ends at 238, so lighter averages must be held at its last step; 255 would otherwise
    // give 25, beyond colour 255.
    if (step > 23) step = 23;
    int level = 8 + 10 * step;
    // A tie goes to the cube. RGB(58, 58, 58) becomes grey 237, an exact match, while its cube
    // candidate is 95 in each channel.
    if (Distance(RGB(level, level, level), colour) < Distance(cubeColour, colour))
        return 232 + step;
    return cube;
}

// The index in kBasic is the colour number returned, so its order must match Basic. TermStyleFor
// does not use this: its 8-colour pairs come from the table, which may differ from the nearest
// colour.
int TermNearest8(COLORREF colour) {
    static const COLORREF kBasic[8] = {RGB(0, 0, 0),     RGB(205, 0, 0),    RGB(0, 205, 0),
                                       RGB(205, 205, 0), RGB(0, 0, 238),    RGB(205, 0, 205),
                                       RGB(0, 205, 205), RGB(229, 229, 229)};
    int best = 0;
    for (int i = 1; i < 8; ++i)
        if (Distance(kBasic[i], colour) < Distance(kBasic[best], colour)) best = i;
    return best;
}

TermStyle TermStyleFor(int role, int depth, COLORREF ground) {
    // An unknown role is drawn as ROLE_CLIENT; this must come before the table is indexed.
    if (role < 0 || role >= ROLE_COUNT) role = ROLE_CLIENT;
    const RoleLook& look = kLooks[role];
    if (depth == DEPTH_MONO) return TermStyle{-1, -1, look.mono};
    // The form's own ground is ignored here and in monochrome; any depth other than these two is
    // treated as 256 colours.
    if (depth == DEPTH_8) return TermStyle{look.foreground8, look.background8, look.attributes8};
    COLORREF background =
        (TakesFormGround(role) && ground != TERM_NO_COLOUR) ? ground : look.background;
    // Underline is dropped because the RGB colours already tell the roles apart, as with the
    // focused read-only field's lighter ground.
    unsigned attributes = look.attributes8 & TERM_ATTR_BOLD;
    return TermStyle{TermNearest256(look.foreground), TermNearest256(background), attributes};
}

TermStyle TermCellStyle(const TermCell* cell, int depth) {
    TermStyle style = TermStyleFor(cell->role, depth, cell->ground);
    // The flag can only add bold, at every depth; it never removes the bold a role already has.
    if (cell->bold) style.attributes |= TERM_ATTR_BOLD;
    return style;
}
