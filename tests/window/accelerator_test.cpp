// TranslateAcceleratorW on a table of the test's own, registered as a
// compiled resource image: which key messages become commands.
#include "window/resources.h"
#include "windowtest.h"

namespace {

class AcceleratorTest : public WindowTest {};

// These are the flag bits of an accelerator entry in a compiled resource; kLast marks the end of
// the table.
constexpr WORD kVirtKey = 0x01, kShift = 0x04, kControl = 0x08, kLast = 0x80;
constexpr int kTableId = 77;

// One RT_ACCELERATOR record named kTableId: F2 -> 41, Shift+F3 -> 42,
// Ctrl+A -> 43, the character 'q' -> 44.
const std::vector<BYTE>& TableImage() {
    // Built on the first call and kept static, so the address handed out for registration stays
    // valid.
    static std::vector<BYTE> image;
    if (!image.empty()) return image;
    // An entry is four words: flags, key, command and padding. Four entries of eight bytes make
    // the 32 bytes of data.
    const WORD entries[][4] = {{kVirtKey, VK_F2, 41, 0},
                               {kVirtKey | kShift, VK_F2 + 1, 42, 0},
                               {kVirtKey | kControl, 'A', 43, 0},
                               {kLast, 'q', 44, 0}};
    // The header gives the data size and its own size, both 32. Type and name follow as ordinals,
    // each with 0xFFFF in the low word and the number in the high word, which relies on
    // little-endian storage.
    const DWORD header[] = {sizeof entries, 32, 0x0009FFFF, 0xFFFF | (kTableId << 16), 0, 0, 0, 0};
    image.resize(sizeof header + sizeof entries);
    std::memcpy(image.data(), header, sizeof header);
    std::memcpy(image.data() + sizeof header, entries, sizeof entries);
    return image;
}

// Registers the image on first use and then hands out the same handle, so the tests can share the
// table in any order.
HACCEL Table() {
    static HACCEL table = nullptr;
    if (table == nullptr) {
        EXPECT_EQ(ResourceRegisterImage(TableImage().data(), TableImage().size()), 1);
        table = LoadAcceleratorsW(nullptr, MAKEINTRESOURCEW(kTableId));
    }
    return table;
}

struct AccelCase {
    const char* name;
    int shift; // the key's Shift state, as the input path records it
    UINT message;
    WPARAM key;
    int command; // 0 when the message passes unchanged
};

void PrintTo(const AccelCase& c, std::ostream* os) {
    *os << c.name;
}

class AcceleratorKeys : public AcceleratorTest, public ::testing::WithParamInterface<AccelCase> {};

TEST_P(AcceleratorKeys, OnlyTheNamedKeyWithItsShiftStateBecomesTheCommand) {
    const AccelCase& c = GetParam();
    HWND main = CreateMainWindow();
    ASSERT_NE(Table(), nullptr);
    // The shift state of a key comes with the key's input.
    InputKey(VK_SPACE, c.shift);
    // Takes the Space key's messages off the queue up to its key-up, so its Shift state has gone
    // through the input path before the translation below.
    MSG taken;
    while (GetMessageW(&taken, nullptr, 0, 0) && taken.message != WM_KEYUP) {
    }
    // The message is built by hand rather than queued, so a case can present a key-up or a
    // character directly.
    MSG msg = {main, c.message, c.key, 0, 0, {0, 0}};
    EXPECT_EQ(TranslateAcceleratorW(main, Table(), &msg), c.command != 0);
    auto commands = Logged(WM_COMMAND);
    if (c.command == 0) {
        EXPECT_TRUE(commands.empty());
    } else {
        ASSERT_EQ(commands.size(), 1u);
        // A high word of 1 marks a command that came from an accelerator: command 41 arrives as
        // 0x10029.
        EXPECT_EQ(commands[0].second, MAKEWPARAM(c.command, 1));
    }
}

// Shift must match exactly, so Shift+F2 passes although F2 alone is in the table. The 'A' case
// carries no Ctrl, which its entry asks for. The 'q' entry lacks the virtual-key flag, so it
// matches WM_CHAR and is case-sensitive.
INSTANTIATE_TEST_SUITE_P(
    Keys, AcceleratorKeys,
    ::testing::Values(AccelCase{"F2", 0, WM_KEYDOWN, VK_F2, 41},
                      AccelCase{"F2KeyUpPasses", 0, WM_KEYUP, VK_F2, 0},
                      AccelCase{"ShiftF2Passes", 1, WM_KEYDOWN, VK_F2, 0},
                      AccelCase{"ShiftF3", 1, WM_KEYDOWN, VK_F2 + 1, 42},
                      AccelCase{"F3WithoutShiftPasses", 0, WM_KEYDOWN, VK_F2 + 1, 0},
                      AccelCase{"CtrlEntriesNeverMatch", 0, WM_KEYDOWN, 'A', 0},
                      AccelCase{"Character", 0, WM_CHAR, 'q', 44},
                      AccelCase{"OtherCharacterPasses", 0, WM_CHAR, 'Q', 0}),
    [](const ::testing::TestParamInfo<AccelCase>& info) { return std::string(info.param.name); });

// F2 without Shift is a key the table does take, so each refusal has one cause: first the missing
// table, then the disabled window.
TEST_F(AcceleratorTest, ADisabledWindowOrNoTableTakesNoAccelerator) {
    HWND main = CreateMainWindow();
    MSG msg = {main, WM_KEYDOWN, VK_F2, 0, 0, {0, 0}};
    EXPECT_EQ(TranslateAcceleratorW(main, nullptr, &msg), 0);
    EnableWindow(main, FALSE);
    EXPECT_EQ(TranslateAcceleratorW(main, Table(), &msg), 0);
    EXPECT_TRUE(Logged(WM_COMMAND).empty());
}

} // namespace
