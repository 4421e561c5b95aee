// The edit control and the combo box's edit part: typing, Backspace,
// Delete, the caret keys, read-only fields, full fields without
// auto-scroll, and the text limits of WM_GETTEXT.
#include "windowtest.h"

namespace {

class EditTest : public WindowTest {};

// 318 editable, 316 read-only, 317 narrow without auto-scroll (28 units:
// 42 pixels, 7 columns less the border's 2: 5 characters), 1002 a
// drop-down combo box, 1003 a drop-down list.
DialogBuilder Fields() {
    DialogBuilder d(kFormStyle, 0, 0, 0, 160, 120, u"Edit");
    d.Item(0x81, kEditStyle, 36, 7, 110, 14, 318);
    d.Item(0x81, kEditStyle | ES_READONLY, 36, 23, 110, 17, 316);
    // The style is written out instead of using kEditStyle, which leaves out ES_AUTOHSCROLL; that
    // is why this field stops taking characters when full.
    d.Item(0x81, WS_BORDER | WS_TABSTOP, 36, 42, 28, 12, 317);
    d.Item(0x85, CBS_DROPDOWN | WS_TABSTOP, 36, 60, 109, 30, 1002);
    d.Item(0x85, CBS_DROPDOWNLIST | WS_TABSTOP, 36, 80, 109, 30, 1003);
    return d;
}

// The caret counts the characters before it, so 0 is the start and the text length is the end.
struct EditCase {
    const char* name;
    int field;
    const WCHAR* initial; // set by the program before the person acts
    std::vector<HeadlessStep> person;
    const WCHAR* expected;
    int caret;
};

// Names the case in test listings.
void PrintTo(const EditCase& c, std::ostream* os) {
    *os << c.name;
}

struct Seen {
    std::u16string text;
    int caret;
};
Seen seen;
// The step functions read the case from here, so it must be set before RunDialog starts.
const EditCase* current;

void SetInitial(void*) {
    SetWindowTextW(GetDlgItem(testLog.dialog, current->field), current->initial);
}

// Copies the text and caret while the field still exists. A failed ASSERT_TRUE leaves only this
// function; the run goes on and the test counts as failed.
void LookAtField(void*) {
    ViewWindow v;
    ASSERT_TRUE(HeadlessControlView(current->field, &v));
    seen = {v.text, v.caret};
}

class EditCases : public EditTest, public ::testing::WithParamInterface<EditCase> {};

TEST_P(EditCases, ThePersonsKeysGiveTheTextAndCaret) {
    current = &GetParam();
    // The order matters: the program sets the text, the tap gives the field the focus, the case's
    // keys follow, and the look comes last. There is no closing step, as the dialog is cancelled
    // when the input runs out.
    std::vector<HeadlessStep> steps = {Call(SetInitial), Step(HEADLESS_STEP_TAP, current->field)};
    steps.insert(steps.end(), current->person.begin(), current->person.end());
    steps.push_back(Call(LookAtField));
    RunDialog(Fields(), steps);
    // Cases that expect no change would also pass if a step had failed, so the list of failed
    // steps must be empty.
    EXPECT_TRUE(HeadlessFailedSteps().empty());
    EXPECT_EQ(seen.text, current->expected);
    EXPECT_EQ(seen.caret, current->caret);
}

// Typed text names no field; it goes to whichever one has the focus.
HeadlessStep Type(const WCHAR* text) {
    return Step(HEADLESS_STEP_TYPE, 0, text);
}
HeadlessStep Key(int key) {
    return Step(HEADLESS_STEP_KEY, key);
}

// In LeftThenInsert the caret moves from 2 to 1, "b" goes in there and the caret ends at 2. The
// read-only field refuses changes but still obeys Home, so its caret ends at 0. The narrow field
// keeps five of seven characters and drops the rest.
INSTANTIATE_TEST_SUITE_P(
    Keys, EditCases,
    ::testing::Values(
        EditCase{"TypingAppends", 318, u"", {Type(u"Ab1 -")}, u"Ab1 -", 5},
        EditCase{"SetTextPutsTheCaretAtTheEnd", 318, u"BIN", {Type(u"7")}, u"BIN7", 4},
        EditCase{"Backspace", 318, u"abc", {Key(VK_BACK)}, u"ab", 2},
        EditCase{
            "BackspaceAtTheStartDoesNothing", 318, u"abc", {Key(VK_HOME), Key(VK_BACK)}, u"abc", 0},
        EditCase{"DeleteAtTheCaret", 318, u"abc", {Key(VK_HOME), Key(VK_DELETE)}, u"bc", 0},
        EditCase{"DeleteAtTheEndDoesNothing", 318, u"abc", {Key(VK_DELETE)}, u"abc", 3},
        EditCase{"LeftThenInsert", 318, u"ac", {Key(VK_LEFT), Type(u"b")}, u"abc", 2},
        EditCase{
            "HomeThenEndThenType", 318, u"ab", {Key(VK_HOME), Key(VK_END), Type(u"c")}, u"abc", 3},
        EditCase{"RightStopsAtTheEnd", 318, u"ab", {Key(VK_RIGHT), Type(u"c")}, u"abc", 3},
        EditCase{
            "LeftStopsAtTheStart", 318, u"ab", {Key(VK_HOME), Key(VK_LEFT), Type(u"x")}, u"xab", 1},
        EditCase{"ControlCharactersAreNotText", 318, u"a", {Key(VK_TAB), Key(VK_SHIFT)}, u"a", 1},
        EditCase{"ReadOnlyTakesNoTyping",
                 316,
                 u"PK1",
                 {Type(u"x"), Key(VK_BACK), Key(VK_HOME), Key(VK_DELETE)},
                 u"PK1",
                 0},
        EditCase{"AFullFieldWithoutAutoScrollStops", 317, u"", {Type(u"1234567")}, u"12345", 5},
        EditCase{"DropDownComboTakesTyping", 1002, u"MAT", {Type(u"-1")}, u"MAT-1", 5},
        EditCase{"DropDownListTakesNone", 1003, u"GR", {Type(u"x")}, u"GR", 2}),
    [](const ::testing::TestParamInfo<EditCase>& info) { return std::string(info.param.name); });

// No tap comes before "ab": the dialog opens with the focus on 318, its first tab stop.
TEST_F(EditTest, TypingGoesToTheFocusedFieldOnly) {
    static std::u16string first, second;
    auto look = [](void*) {
        HeadlessControlText(318, &first);
        HeadlessControlText(1002, &second);
    };
    RunDialog(Fields(), {Type(u"ab"), Step(HEADLESS_STEP_TAP, 1002), Type(u"cd"), Call(look)});
    EXPECT_EQ(first, u"ab");
    EXPECT_EQ(second, u"cd");
}

TEST_F(EditTest, AutoScrollKeepsTheCaretInView) {
    static ViewWindow v;
    auto look = [](void*) { HeadlessControlView(318, &v); };
    // The step holds a pointer into this string, so the string must outlive the run.
    std::u16string longText(40, u'x');
    RunDialog(Fields(), {Step(HEADLESS_STEP_TYPE, 0, longText.c_str()), Call(look)});
    // 165 pixels: 27 columns less the border's 2.
    EXPECT_EQ(v.columns, 25);
    EXPECT_EQ(v.text.size(), 40u);
    // The caret stands after the last character and needs a column of its own, hence the + 1. With
    // a scroll of 16, caret 40 falls in column 24, the last of 25; a scroll of 15 would put it
    // just outside.
    EXPECT_EQ(v.scroll, 40 - 25 + 1);
    EXPECT_GE(v.caret - v.scroll, 0);
    EXPECT_LT(v.caret - v.scroll, v.columns);
}

// The limit includes the NUL, so 255 allows 254 characters. The field holds 300, more than it can
// show, so the limit alone decides the length.
TEST_F(EditTest, GetWindowTextCopiesAtMostTheLimitLessOne) {
    static int copied;
    static std::u16string text;
    auto look = [](void*) {
        std::u16string longText(300, u'7');
        HWND field = GetDlgItem(testLog.dialog, 318);
        SetWindowTextW(field, longText.c_str());
        WCHAR buffer[256];
        copied = GetWindowTextW(field, buffer, 255);
        // The copy is made inside the step because the buffer ends with the lambda and the field
        // with the dialog.
        text = buffer;
    };
    RunDialog(Fields(), {Call(look)});
    EXPECT_EQ(copied, 254);
    EXPECT_EQ(text, std::u16string(254, u'7'));
}

} // namespace
