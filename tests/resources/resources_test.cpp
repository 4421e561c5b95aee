// The program's embedded resources, read back through the platform's loader:
// strings, menu, accelerators, icon and bitmaps, every control of the About
// box and of the four forms, the image files themselves, and the loader's
// handling of malformed resource files.
#include "resource.h"
#include "window/core.h"
#include "window/resources.h"
#include "windows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Test names from the cases' own descriptions: "caption close" -> caption_close.
struct CaseName {
    // Case is deduced from the parameter info, so one functor serves each case struct with a
    // `what` text. GoogleTest accepts only letters, digits and underscores in these names and
    // wants them unique within an instantiation, so a new description should hold just letters,
    // digits and spaces.
    template <typename Case>
    std::string operator()(const ::testing::TestParamInfo<Case>& info) const {
        std::string name = info.param.what;
        for (char& ch : name)
            if (ch == ' ') ch = '_';
        return name;
    }
};

// Put together byte by byte, low byte first, so p needs no alignment: 09 04 reads as 0x0409. Two
// bytes must be readable at p.
uint16_t Word(const unsigned char* p) {
    return (uint16_t)(p[0] | (p[1] << 8));
}
// The high half is widened before the shift; shifted as an int, a word of 0x8000 or more would run
// into the sign bit.
uint32_t Dword(const unsigned char* p) {
    return Word(p) | ((uint32_t)Word(p + 2) << 16);
}

// The bytes and size of a resource, or an empty vector.
std::vector<unsigned char> ResourceBytes(LPCWSTR name, LPCWSTR type) {
    // A missing resource and one without data both come back empty, so callers assert a minimum
    // size before they index into the result.
    HRSRC found = FindResourceW(nullptr, name, type);
    if (found == nullptr) return {};
    const unsigned char* data = (const unsigned char*)LockResource(LoadResource(nullptr, found));
    if (data == nullptr) return {};
    return std::vector<unsigned char>(data, data + SizeofResource(nullptr, found));
}

// ---------------------------------------------------------------------------
// A small reader of DLGTEMPLATE resources, independent of the window core.

struct ControlInfo {
    // Read as a signed word, so that the 0xFFFF of labels without a number of their own compares
    // as -1.
    int id;
    // Holds -1 when the template names the class by text; that text is then dropped.
    int classAtom; // 0x80 button, 0x81 edit, 0x82 static, 0x85 combo box
    std::u16string text;
    int titleOrdinal; // -1 when the title is text
    int x, y, cx, cy;
    uint32_t style;
};

struct DialogInfo {
    uint32_t style, exStyle;
    int x, y, cx, cy;
    std::u16string caption;
    int fontPoints;
    std::u16string fontFace;
    std::vector<ControlInfo> controls;
};

// Reads a menu/class/title field: 0x0000 none, 0xFFFF + ordinal, or text.
size_t ReadField(const std::vector<unsigned char>& d, size_t at, int* ordinal,
                 std::u16string* text) {
    *ordinal = -1;
    // Both outputs are reset first because ParseDialog passes the same variables for several
    // fields; text from an earlier field would otherwise be added to.
    text->clear();
    // The ordinal form takes four bytes, marker and number, and has no terminator.
    if (Word(&d[at]) == 0xFFFF) {
        *ordinal = Word(&d[at + 2]);
        return at + 4;
    }
    // An absent field is just a terminator: the loop makes no turn and two bytes are passed. A
    // text "Bin" passes eight, three units and the terminator.
    for (; Word(&d[at]) != 0; at += 2) text->push_back((char16_t)Word(&d[at]));
    return at + 2;
}

// Walks the plain DLGTEMPLATE layout, not the extended one: 18 fixed bytes, then menu, class and
// caption of varying length, the font, and the controls. Each step starts where the last one
// ended, so the fields must be read in this order even when their values are not kept. The caller
// ensures that the fixed bytes are there.
DialogInfo ParseDialog(const std::vector<unsigned char>& d) {
    DialogInfo info{};
    info.style = Dword(&d[0]);
    info.exStyle = Dword(&d[4]);
    int count = Word(&d[8]);
    // Coordinates are signed words; without the cast a position of -1 would come out as 65535.
    info.x = (int16_t)Word(&d[10]);
    info.y = (int16_t)Word(&d[12]);
    info.cx = (int16_t)Word(&d[14]);
    info.cy = (int16_t)Word(&d[16]);
    int ordinal;
    std::u16string unused;
    size_t at = ReadField(d, 18, &ordinal, &unused); // menu
    at = ReadField(d, at, &ordinal, &unused);        // class
    at = ReadField(d, at, &ordinal, &info.caption);
    // Point size and face name are present only with this style bit. Reading them without it would
    // take the first control's bytes for a font and shift all that follows.
    if (info.style & DS_SETFONT) {
        info.fontPoints = Word(&d[at]);
        at = ReadField(d, at + 2, &ordinal, &info.fontFace);
    }
    for (int i = 0; i < count; i++) {
        // Every control starts on a multiple of four, counted from the template's start, which is
        // offset 0 of the vector: 38 moves up to 40, while 40 stays.
        at = (at + 3) & ~(size_t)3;
        ControlInfo c{};
        c.style = Dword(&d[at]);
        c.x = (int16_t)Word(&d[at + 8]);
        c.y = (int16_t)Word(&d[at + 10]);
        c.cx = (int16_t)Word(&d[at + 12]);
        c.cy = (int16_t)Word(&d[at + 14]);
        c.id = (int16_t)Word(&d[at + 16]);
        std::u16string className;
        // The class field follows 18 fixed bytes; the extended style at offset 4 is passed over
        // and not checked.
        at = ReadField(d, at + 18, &c.classAtom, &className);
        at = ReadField(d, at, &c.titleOrdinal, &c.text);
        // The leading word counts the extra bytes; with a count of 0 only that word is passed.
        at += 2 + Word(&d[at]); // creation data
        info.controls.push_back(c);
    }
    // Catches a walk that ran off its track. Bytes left over after the last control are accepted,
    // so padding at the end does no harm.
    EXPECT_LE(at, d.size());
    return info;
}

// ---------------------------------------------------------------------------
// Strings.

TEST(ResourceStrings, TitleAndClassName) {
    WCHAR buffer[100];
    // The result counts the characters without the terminator: 7 + 1 + 7 + 1 + 9 = 25.
    EXPECT_EQ(LoadStringW(nullptr, IDS_APP_TITLE, buffer, 100), 25);
    EXPECT_EQ(std::u16string(buffer), u"Norvane Barcode Utilities");
    EXPECT_EQ(LoadStringW(nullptr, IDS_WINDOW_CLASS, buffer, 100), 25);
    EXPECT_EQ(std::u16string(buffer), u"Norvane Barcode Utilities");
}

TEST(ResourceStrings, CutToTheBufferAndTerminated) {
    WCHAR buffer[8];
    // The terminator takes one of the eight places, so seven characters fit, which is exactly the
    // first word.
    EXPECT_EQ(LoadStringW(nullptr, IDS_APP_TITLE, buffer, 8), 7);
    EXPECT_EQ(std::u16string(buffer), u"Norvane");
}

TEST(ResourceStrings, MissingStringGivesZeroAndEmptyText) {
    // Filled beforehand so that a zero in the first place proves the call wrote it; the same is
    // done again before the second lookup.
    WCHAR buffer[8] = u"x";
    // String tables are stored in blocks of 16 numbers. Number 3 is an empty slot in the block of
    // 0 to 15, while 4000 falls in a block that is absent, so the two calls take different paths
    // to the same result.
    EXPECT_EQ(LoadStringW(nullptr, 3, buffer, 8), 0); // same block as 1 and 2
    EXPECT_EQ(buffer[0], 0);
    buffer[0] = u'x';
    EXPECT_EQ(LoadStringW(nullptr, 4000, buffer, 8), 0); // no such block
    EXPECT_EQ(buffer[0], 0);
    // With a size of 0 there is no room even for the terminator, so the count is 0 although the
    // string exists.
    EXPECT_EQ(LoadStringW(nullptr, IDS_APP_TITLE, buffer, 0), 0);
}

// ---------------------------------------------------------------------------
// Menu and accelerators.

TEST(ResourceMenu, ThreeDropDownsWithTheModeCommands) {
    HMENU menu = LoadMenuW(nullptr, MAKEINTRESOURCEW(IDR_MAIN_MENU));
    ASSERT_NE(menu, nullptr);
    // Loading the menu again must give the same handle, not a second copy.
    EXPECT_EQ(LoadMenuW(nullptr, MAKEINTRESOURCEW(IDR_MAIN_MENU)), menu);
    const std::vector<ViewMenu>* bar = ResourceMenuBar(menu);
    ASSERT_NE(bar, nullptr);
    // One row per command, with its drop-down repeated, so the nested menu can be compared as a
    // flat list in order.
    struct Expected {
        const char16_t* dropDown;
        const char16_t* item;
        int command;
    };
    const Expected expected[] = {
        {u"Updation", u"Bins After Storage", 15101},
        {u"Updation", u"Packs For Dispatch", 15203},
        {u"Validation", u"Loading Report", 15201},
        {u"Validation", u"Physical Balance", 15202},
        {u"Help", u"About", 15300},
    };
    ASSERT_EQ(bar->size(), 3u);
    size_t seen = 0;
    for (const ViewMenu& dropDown : *bar)
        for (const ViewMenuItem& item : dropDown.items) {
            // Ends the test before an extra menu item would index past the table; the count after
            // the loops catches missing items.
            ASSERT_LT(seen, std::size(expected));
            EXPECT_EQ(dropDown.title, expected[seen].dropDown);
            EXPECT_EQ(item.text, expected[seen].item);
            EXPECT_EQ(item.command, expected[seen].command);
            seen++;
        }
    EXPECT_EQ(seen, std::size(expected));
}

TEST(ResourceMenu, UnknownMenuGivesNone) {
    EXPECT_EQ(LoadMenuW(nullptr, MAKEINTRESOURCEW(103)), nullptr);
    // A null handle gives a null bar, so the result of a failed load may be passed straight on, as
    // the nested menu test below does.
    EXPECT_EQ(ResourceMenuBar(nullptr), nullptr);
}

TEST(ResourceAccelerators, NumberTwoHasNoTable) {
    EXPECT_EQ(LoadAcceleratorsW(nullptr, MAKEINTRESOURCEW(2)), nullptr);
}

TEST(ResourceAccelerators, NamedTableHoldsCtrlAAndCtrlQ) {
    HACCEL table = LoadAcceleratorsW(nullptr, u"mainkeys"); // names match in any case
    ASSERT_NE(table, nullptr);
    const std::vector<ResourceAccel>* entries = ResourceAccelerators(table);
    ASSERT_NE(entries, nullptr);
    ASSERT_EQ(entries->size(), 2u);
    // FVIRTKEY and FCONTROL: the key is a virtual key code, which for letters equals the capital's
    // ASCII code. The last entry must compare equal as well, so the end-of-table bit 0x80 must not
    // show in the loaded flags.
    const WORD virtCtrl = 0x01 | 0x08;
    EXPECT_EQ((*entries)[0].flags, virtCtrl);
    EXPECT_EQ((*entries)[0].key, 'A');
    // The same command as Help, About in the menu.
    EXPECT_EQ((*entries)[0].command, 15300);
    EXPECT_EQ((*entries)[1].flags, virtCtrl);
    EXPECT_EQ((*entries)[1].key, 'Q');
    EXPECT_EQ((*entries)[1].command, 1);
}

// ---------------------------------------------------------------------------
// Icon and bitmaps, as embedded.

TEST(ResourceImages, IconGroupHoldsFiveSizesIn32BitColour) {
    HICON icon = LoadIconW(nullptr, MAKEINTRESOURCEW(IDI_APP_ICON));
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(ResourceIconId(icon), IDI_APP_ICON);
    EXPECT_EQ(LoadIconW(nullptr, MAKEINTRESOURCEW(102)), nullptr);

    // Group: reserved, type 1, count, then 14-byte entries ending in the
    // RT_ICON id of each image.
    std::vector<unsigned char> group = ResourceBytes(MAKEINTRESOURCEW(IDI_APP_ICON), RT_GROUP_ICON);
    ASSERT_GE(group.size(), 6u);
    ASSERT_EQ(Word(&group[4]), 5);
    // The exact size, 6 + 5 * 14 = 76 bytes, also keeps the entry reads in the loop within the
    // group.
    ASSERT_EQ(group.size(), 6u + 5 * 14);
    const int sizes[] = {16, 32, 48, 64, 128};
    for (int i = 0; i < 5; i++) {
        const unsigned char* e = &group[6 + 14 * i];
        // The width is one byte, in which 0 stands for 256.
        EXPECT_EQ(e[0] == 0 ? 256 : e[0], sizes[i]);
        EXPECT_EQ(Word(e + 6), 32); // bits per pixel
        // The entry's last word leads from the group to the image, which is a resource of its own.
        std::vector<unsigned char> image = ResourceBytes(MAKEINTRESOURCEW(Word(e + 12)), RT_ICON);
        // Room for a BITMAPINFOHEADER, whose width, height and depth are read at offsets 4, 8 and
        // 14.
        ASSERT_GE(image.size(), 40u);
        EXPECT_EQ((int)Dword(&image[4]), sizes[i]);
        // The header's height covers the colour rows and the mask rows below them, so the 16-pixel
        // image says 32.
        EXPECT_EQ((int)Dword(&image[8]), 2 * sizes[i]); // colour and mask
        EXPECT_EQ(Word(&image[14]), 32);
    }
}

struct BitmapCase {
    int id;
    int width, height, bits;
};

// GoogleTest finds PrintTo by the argument's type and uses it in failure messages; without it a
// struct is shown as raw bytes. The other case types have theirs for the same reason.
void PrintTo(const BitmapCase& c, std::ostream* os) {
    *os << "bitmap " << c.id;
}

class ResourceBitmaps : public ::testing::TestWithParam<BitmapCase> {};

TEST_P(ResourceBitmaps, HeaderGivesSizeAndDepth) {
    const BitmapCase& c = GetParam();
    std::vector<unsigned char> dib = ResourceBytes(MAKEINTRESOURCEW(c.id), RT_BITMAP);
    ASSERT_GE(dib.size(), 40u);
    // A bitmap resource starts at its info header; the 14-byte file header of a .bmp is not stored
    // with it.
    EXPECT_EQ(Dword(&dib[0]), 40u);
    EXPECT_EQ((int)Dword(&dib[4]), c.width);
    EXPECT_EQ((int)Dword(&dib[8]), c.height);
    EXPECT_EQ(Word(&dib[14]), c.bits);
}

INSTANTIATE_TEST_SUITE_P(BandsAndToolbar, ResourceBitmaps,
                         ::testing::Values(BitmapCase{IDB_BAND_IMAGES, 200, 20, 24},
                                           BitmapCase{IDB_TOOLBAR, 240, 15, 4}));

// ---------------------------------------------------------------------------
// The image files in resources/, and the generator that makes them.

std::vector<unsigned char> ReadSourceFile(const char* name) {
    // A file that can't be opened gives an empty vector, which the size assertions in the tests
    // turn into a failure.
    std::ifstream in(std::string(OSTRA_RESOURCES_DIR) + "/" + name, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

TEST(ResourceFiles, BitmapFilesHaveTheirSizes) {
    // Matched to the names by position. The id is 0 because it plays no part here.
    const BitmapCase cases[] = {{0, 200, 20, 24}, {0, 240, 15, 4}};
    const char* names[] = {"bandimages.bmp", "toolbar.bmp"};
    for (int i = 0; i < 2; i++) {
        SCOPED_TRACE(names[i]);
        std::vector<unsigned char> file = ReadSourceFile(names[i]);
        // File header and info header, 14 + 40 bytes. The offsets 18, 22 and 28 below are the info
        // header's 4, 8 and 14 moved on by the 14.
        ASSERT_GE(file.size(), 54u);
        EXPECT_EQ(file[0], 'B');
        EXPECT_EQ(file[1], 'M');
        // The size recorded in the header must be that of the whole file, so a shortened copy
        // fails here.
        EXPECT_EQ(Dword(&file[2]), file.size());
        EXPECT_EQ((int)Dword(&file[18]), cases[i].width);
        EXPECT_EQ((int)Dword(&file[22]), cases[i].height);
        EXPECT_EQ(Word(&file[28]), cases[i].bits);
    }
}

TEST(ResourceFiles, IconFileHasFiveImages) {
    std::vector<unsigned char> file = ReadSourceFile("appicon.ico");
    // Entries in an .ico file take 16 bytes, not the 14 of the embedded group, because they end in
    // a four-byte file offset in place of a two-byte resource number.
    ASSERT_GE(file.size(), 6u + 5 * 16);
    EXPECT_EQ(Word(&file[2]), 1); // icon
    ASSERT_EQ(Word(&file[4]), 5);
    const int sizes[] = {16, 32, 48, 64, 128};
    for (int i = 0; i < 5; i++) {
        const unsigned char* e = &file[6 + 16 * i];
        // Compared as it stands, since the largest size, 128, still fits in the byte.
        EXPECT_EQ(e[0], sizes[i]);
        EXPECT_EQ(e[1], sizes[i]);
        EXPECT_EQ(Word(e + 6), 32);
        // Offset plus length of the image. The sum is made in size_t so that two large 32-bit
        // values don't wrap round where size_t is wider.
        EXPECT_LE((size_t)Dword(e + 12) + Dword(e + 8), file.size());
    }
}

TEST(ResourceFiles, CommittedImagesAreWhatTheGeneratorMakes) {
    // Needs python3 on the path of the test run; any exit status but 0 fails the test.
    std::string command = "python3 " + std::string(OSTRA_RESOURCES_DIR) +
                          "/makeimages.py --check " + OSTRA_RESOURCES_DIR;
    EXPECT_EQ(std::system(command.c_str()), 0);
}

// ---------------------------------------------------------------------------
// Dialog templates: every control as the forms rely on it.

// Styles as the forms give them.
constexpr uint32_t kLabel = 0x50020000;         // child, visible, group
constexpr uint32_t kLabelNoPrefix = 0x50020080; // ... and SS_NOPREFIX
constexpr uint32_t kEdit = 0x50810080;          // border, tab stop, auto scroll
constexpr uint32_t kReadOnly = 0x50810880;      // ... and ES_READONLY
constexpr uint32_t kCombo = 0x50210102;         // drop-down, sorted, v-scroll, tab stop
// Includes the DS_SETFONT bit, 0x40, which makes ParseDialog read the point size and face that the
// dialog test then compares.
constexpr uint32_t kFormStyle = 0x80C800C0;     // popup, caption, sysmenu, modal frame, font

struct ExpectedControl {
    int id;
    int classAtom;
    // Null when the title is the application icon's number instead of text.
    const char16_t* text;
    int x, y, cx, cy;
    uint32_t style;
};

struct DialogCase {
    int id;
    const char16_t* caption;
    int cx, cy;
    // In template order, since controls are compared by position. The tab order of a dialog
    // follows this order too, so moving a row is a change of behaviour.
    std::vector<ExpectedControl> controls;
};

const int kStatic = 0x82, kEditClass = 0x81, kComboClass = 0x85;

// The cases hold pointers to string literals, which last for the whole run, so GoogleTest may copy
// them freely.
std::vector<DialogCase> DialogCases() {
    // Shared by dialogs 113 and 115, which have the same layout.
    std::vector<ExpectedControl> binForm = {
        {-1, kStatic, u"Location", 5, 7, 30, 10, kLabelNoPrefix},
        {318, kEditClass, u"", 36, 7, 110, 14, kEdit},
        {-1, kStatic, u"Pack No", 5, 23, 30, 10, kLabelNoPrefix},
        {316, kEditClass, u"", 36, 23, 110, 17, kReadOnly},
        {-1, kStatic, u"Total          Loc        ", 36, 49, 116, 10, kLabel},
        {-1, kStatic, u"Packs", 7, 60, 25, 10, kLabel},
        {315, kEditClass, u"", 36, 60, 28, 12, kReadOnly},
        {320, kEditClass, u"", 65, 60, 28, 12, kReadOnly},
    };
    std::vector<ExpectedControl> balanceForm = binForm;
    // Changed in the copy only: dialog 113 keeps "Location" as its first label and 115 has "Bin".
    balanceForm[0].text = u"Bin";
    return {
        {105,
         u"About Norvane Barcode Utilities",
         160,
         93,
         {
             {-1, kStatic, nullptr, 11, 17, 21, 20, 0x50000003}, // icon 101
             {-1, kStatic, u"Norvane Barcode Utilities Version 10.0", 29, 7, 131, 8, 0x50020080},
             {-1, kStatic, u"Every accepted scan is saved at once.", 32, 24, 124, 8, 0x50020000},
             {1000, kEditClass, u"", 22, 56, 126, 14, 0x50810080},
         }},
        {113, u"Bin Update", 160, 93, binForm},
        {114,
         u"Validating Loading Report",
         160,
         116,
         {
             {-1, kStatic, u"Pack No", 10, 12, 30, 12, kLabelNoPrefix},
             {301, kEditClass, u"", 50, 12, 105, 14, kReadOnly},
             {1001, kStatic, u"Vehicle", 10, 28, 24, 12, kLabel},
             {302, kEditClass, u"", 55, 28, 100, 12, kReadOnly},
             {1002, kStatic, u"Material", 10, 45, 40, 10, kLabelNoPrefix},
             {303, kEditClass, u"", 55, 45, 100, 10, kReadOnly},
             {-1, kStatic, u"Batch", 10, 57, 20, 10, kLabelNoPrefix},
             {304, kEditClass, u"", 55, 57, 100, 12, kReadOnly},
             {-1, kStatic, u"Grade", 10, 70, 20, 10, kLabelNoPrefix},
             {305, kEditClass, u"", 55, 70, 100, 12, kReadOnly},
             {-1, kStatic, u"Total Packs", 10, 84, 40, 12, kLabelNoPrefix},
             {315, kEditClass, u"", 55, 84, 100, 12, kReadOnly},
             {-1, kStatic, u"Scanned", 10, 96, 30, 12, kLabelNoPrefix},
             {314, kEditClass, u"", 55, 96, 100, 12, kReadOnly},
         }},
        {115, u"Updating Physical Balance", 160, 93, balanceForm},
        {116,
         u"Packs for Loading",
         162,
         125,
         {
             {-1, kStatic, u"Location", 5, 7, 30, 10, kLabelNoPrefix},
             {318, kEditClass, u"", 36, 7, 23, 14, kEdit},
             {-1, kStatic, u"Pack No", 5, 26, 30, 10, kLabelNoPrefix},
             {316, kEditClass, u"", 36, 23, 109, 17, kEdit},
             {-1, kStatic, u"Material", 5, 42, 28, 10, kLabelNoPrefix},
             {1002, kComboClass, u"", 36, 42, 109, 30, kCombo},
             {-1, kStatic, u"Batch", 5, 54, 20, 10, kLabelNoPrefix},
             {1003, kComboClass, u"", 36, 54, 109, 30, kCombo},
             {-1, kStatic, u"Grade", 5, 66, 20, 10, kLabelNoPrefix},
             {1004, kComboClass, u"", 36, 66, 109, 30, kCombo},
             {-1, kStatic, u"Total          Loc        Mat        Req", 36, 79, 116, 10, kLabel},
             {-1, kStatic, u"Packs", 7, 90, 25, 10, kLabel},
             {315, kEditClass, u"", 36, 90, 28, 12, kReadOnly},
             {320, kEditClass, u"", 65, 90, 28, 12, kReadOnly},
             {321, kEditClass, u"", 94, 90, 28, 12, kReadOnly},
             {322, kEditClass, u"", 123, 90, 28, 12, kReadOnly},
             {-1, kStatic, u"Weight", 7, 102, 25, 10, kLabel},
             {323, kEditClass, u"", 36, 102, 28, 12, kReadOnly},
             {324, kEditClass, u"", 65, 102, 28, 12, kReadOnly},
             {325, kEditClass, u"", 94, 102, 28, 12, kReadOnly},
             {326, kEditClass, u"", 123, 102, 28, 12, kReadOnly},
         }},
    };
}

void PrintTo(const DialogCase& c, std::ostream* os) {
    *os << "dialog " << c.id;
}

class ResourceDialogs : public ::testing::TestWithParam<DialogCase> {};

TEST_P(ResourceDialogs, TemplateHoldsEveryControlAsGiven) {
    const DialogCase& c = GetParam();
    std::vector<unsigned char> bytes = ResourceBytes(MAKEINTRESOURCEW(c.id), RT_DIALOG);
    // The fixed header that ParseDialog reads without a check of its own.
    ASSERT_GE(bytes.size(), 18u);
    DialogInfo d = ParseDialog(bytes);
    EXPECT_EQ(d.style, kFormStyle);
    EXPECT_EQ(d.exStyle, 0x80000000u);
    EXPECT_EQ(d.x, 0);
    EXPECT_EQ(d.y, 0);
    EXPECT_EQ(d.cx, c.cx);
    EXPECT_EQ(d.cy, c.cy);
    EXPECT_EQ(d.caption, c.caption);
    EXPECT_EQ(d.fontPoints, 8);
    EXPECT_EQ(d.fontFace, u"MS Sans Serif");
    // Must end the test on a mismatch, as the loop indexes both lists by the same number.
    ASSERT_EQ(d.controls.size(), c.controls.size());
    for (size_t i = 0; i < c.controls.size(); i++) {
        SCOPED_TRACE("control " + std::to_string(i));
        const ExpectedControl& want = c.controls[i];
        const ControlInfo& have = d.controls[i];
        EXPECT_EQ(have.id, want.id);
        EXPECT_EQ(have.classAtom, want.classAtom);
        // An ordinal title leaves the text empty, so the number is what has to be compared here.
        if (want.text == nullptr)
            EXPECT_EQ(have.titleOrdinal, IDI_APP_ICON);
        else
            EXPECT_EQ(have.text, want.text);
        EXPECT_EQ(have.x, want.x);
        EXPECT_EQ(have.y, want.y);
        EXPECT_EQ(have.cx, want.cx);
        EXPECT_EQ(have.cy, want.cy);
        EXPECT_EQ(have.style, want.style) << std::hex << have.style;
    }
}

TEST_P(ResourceDialogs, LoadedTemplateIsKnownToTheCoreByItsNumber) {
    const DialogCase& c = GetParam();
    HRSRC found = FindResourceW(nullptr, MAKEINTRESOURCEW(c.id), RT_DIALOG);
    ASSERT_NE(found, nullptr);
    // The pointer is handed on just as the loader gave it; a copy from ResourceBytes would lie at
    // another address.
    const void* data = LockResource(LoadResource(nullptr, found));
    // Starts at 0 so that a call which leaves the size unset fails the comparison.
    DWORD size = 0;
    EXPECT_EQ(CoreDialogTemplateId(data, &size), c.id);
    EXPECT_EQ(size, SizeofResource(nullptr, found));
}

INSTANTIATE_TEST_SUITE_P(AboutAndForms, ResourceDialogs, ::testing::ValuesIn(DialogCases()),
                         [](const ::testing::TestParamInfo<DialogCase>& info) {
                             // These cases have no `what` text, so the number gives the name, such
                             // as Dialog113.
                             return "Dialog" + std::to_string(info.param.id);
                         });

TEST(ResourceLookup, UnknownNameOrTypeGivesNone) {
    EXPECT_EQ(FindResourceW(nullptr, MAKEINTRESOURCEW(117), RT_DIALOG), nullptr);
    // 113 exists as a dialog: the type is part of the lookup, not the number alone.
    EXPECT_EQ(FindResourceW(nullptr, MAKEINTRESOURCEW(113), RT_MENU), nullptr);
    EXPECT_EQ(FindResourceW(nullptr, nullptr, RT_DIALOG), nullptr);
    // Null passes through the later calls as null or 0, so a failed lookup needs no check before
    // each of them.
    EXPECT_EQ(LoadResource(nullptr, nullptr), nullptr);
    EXPECT_EQ(SizeofResource(nullptr, nullptr), 0u);
}

// ---------------------------------------------------------------------------
// Malformed resource files: nothing is read past the image, the records
// before the fault are kept.

// One record with an ordinal type and name and the given data.
std::vector<unsigned char> Record(int type, int name, const std::vector<unsigned char>& data) {
    // Builds the .res layout: data size, header size, type, name and 16 more fixed bytes, then the
    // data. With ordinals for type and name the header is always 32 bytes, and numbers are stored
    // low byte first.
    std::vector<unsigned char> r;
    auto put16 = [&](uint32_t v) {
        r.push_back((unsigned char)v);
        r.push_back((unsigned char)(v >> 8));
    };
    auto put32 = [&](uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    // The size without padding: five data bytes are recorded as 5, though the record is filled up
    // to 40 bytes.
    put32((uint32_t)data.size());
    put32(32);
    // Marks the next word as an ordinal; without it the field would be read as text.
    put16(0xFFFF);
    put16(type);
    put16(0xFFFF);
    put16(name);
    put32(0);      // DataVersion
    put16(0x1030); // MemoryFlags
    put16(0x0409); // LanguageId
    put32(0);      // Version
    put32(0);      // Characteristics
    r.insert(r.end(), data.begin(), data.end());
    while (r.size() % 4) r.push_back(0);
    return r;
}

struct MalformedCase {
    const char* what;
    size_t cutTo;     // second record cut to this many bytes (0: not cut)
    // 0 overwrites the data size and 4 the header size, the two leading fields of a record.
    int patchAt;      // byte of the second record to overwrite (-1: none)
    uint32_t patched; // with this DWORD
};

void PrintTo(const MalformedCase& c, std::ostream* os) {
    *os << c.what;
}

class ResourceMalformed : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(ResourceMalformed, KeepsTheRecordsBeforeTheFault) {
    const MalformedCase& c = GetParam();
    // Registered images stay for the whole run, so each case takes fresh numbers; otherwise a
    // lookup could find a record of an earlier case. The seven cases use 7000 to 7013, clear of
    // the 7400 and 7500 used further down.
    static int nextId = 7000;
    int good = nextId++, bad = nextId++;
    // Each image lives until the process ends, as registered images must.
    static std::deque<std::vector<unsigned char>> images;
    // A deque leaves its elements in place when it grows, so images registered by earlier cases
    // keep their addresses. This one is completed before it is registered and must not be resized
    // afterwards. Type 5 is RT_DIALOG.
    std::vector<unsigned char>* image = &images.emplace_back(Record(5, good, {1, 2, 3, 4}));
    size_t second = image->size();
    std::vector<unsigned char> tail = Record(5, bad, {9, 9, 9, 9, 9, 9, 9, 9});
    image->insert(image->end(), tail.begin(), tail.end());
    // Counted from the second record, which starts at 36. A cut to 6 ends inside the header size
    // field; a cut to 20 leaves both sizes but not the whole 32-byte header.
    if (c.cutTo) image->resize(second + c.cutTo);
    if (c.patchAt >= 0) std::memcpy(&(*image)[second + c.patchAt], &c.patched, 4);

    // 0 reports the fault in the image, not that nothing was registered: the first record must
    // still be found.
    EXPECT_EQ(ResourceRegisterImage(image->data(), image->size()), 0);
    HRSRC kept = FindResourceW(nullptr, MAKEINTRESOURCEW(good), RT_DIALOG);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(SizeofResource(nullptr, kept), 4u);
    EXPECT_EQ(FindResourceW(nullptr, MAKEINTRESOURCEW(bad), RT_DIALOG), nullptr);
}

// The patched sizes probe the limits. A data size of 0xFFFFFFFF becomes 0 if rounded up to a
// multiple of four in 32 bits, so a bounds check made after such rounding would pass it. A header
// size of 8 ends before the type, and 16 ends right after the name, with no room for the remaining
// fixed fields.
INSTANTIATE_TEST_SUITE_P(
    Faults, ResourceMalformed,
    ::testing::Values(MalformedCase{"sizes cut short", 6, -1, 0},
                      MalformedCase{"header cut short", 20, -1, 0},
                      MalformedCase{"data past the end", 0, 0, 0x7FFFFFF0},
                      MalformedCase{"data size at its largest", 0, 0, 0xFFFFFFFF},
                      MalformedCase{"header size below the fixed part", 0, 4, 8},
                      MalformedCase{"names running past the header", 0, 4, 16},
                      MalformedCase{"header size past the end", 0, 4, 0xFFFFFFF0}),
    CaseName());

// Menu and accelerator templates as words: texts become their UTF-16 units
// and a terminator.
std::vector<unsigned char> Words(std::initializer_list<const char*> parts) {
    std::vector<unsigned char> out;
    auto put = [&](int v) {
        out.push_back((unsigned char)v);
        out.push_back((unsigned char)(v >> 8));
    };
    for (const char* part : parts) {
        // Numbers get no terminator, unlike texts, so a text can't begin with this sign. "#144",
        // "A" becomes 90 00 41 00 00 00.
        if (part[0] == '#') { // a number: "#16"
            put(std::atoi(part + 1));
            continue;
        }
        // Each char is widened to one unit, which is right for ASCII text only.
        for (const char* c = part; *c; c++) put(*c);
        put(0);
    }
    return out;
}

struct TemplateCase {
    const char* what;
    int type; // RT_MENU 4 or RT_ACCELERATOR 9
    // Flags are written in decimal: 144 is 0x90, a drop-down that is last on its level; 128 is
    // 0x80, a last command. In accelerator tables 137 is 0x89, Ctrl with a virtual key plus the
    // end mark, and 9 is the same without the mark.
    std::vector<unsigned char> data;
    // Nonzero when loading must give a handle.
    int loads;
};

void PrintTo(const TemplateCase& c, std::ostream* os) {
    *os << c.what;
}

class ResourceTemplates : public ::testing::TestWithParam<TemplateCase> {};

TEST_P(ResourceTemplates, LoadOnlyWhenWhole) {
    const TemplateCase& c = GetParam();
    static std::deque<std::vector<unsigned char>> images;
    static int nextId = 7500;
    int id = nextId++;
    const std::vector<unsigned char>& image = images.emplace_back(Record(c.type, id, c.data));
    // Registration must succeed even for the broken templates, as the record around them is sound;
    // the template itself is judged when it is loaded.
    ASSERT_EQ(ResourceRegisterImage(image.data(), image.size()), 1);
    // The casts bring the two handle types to one, as the conditional needs. Any type but 4 goes
    // to the accelerator loader.
    void* handle = c.type == 4 ? (void*)LoadMenuW(nullptr, MAKEINTRESOURCEW(id))
                               : (void*)LoadAcceleratorsW(nullptr, MAKEINTRESOURCEW(id));
    EXPECT_EQ(handle != nullptr, c.loads != 0);
}

// Menu items: flags (0x10 drop-down, 0x80 last of its level), a command
// number for a command, then the text.
INSTANTIATE_TEST_SUITE_P(
    MenusAndTables, ResourceTemplates,
    ::testing::Values(
        TemplateCase{"whole menu", 4, Words({"#0", "#0", "#144", "A", "#128", "#5", "x"}), 1},
        TemplateCase{"menu items cut short", 4, Words({"#0", "#0", "#144", "A", "#0", "#5"}), 0},
        TemplateCase{"menu without its last item", 4,
                     Words({"#0", "#0", "#144", "A", "#0", "#5", "x"}), 0},
        TemplateCase{"command straight on the bar", 4, Words({"#0", "#0", "#128", "#5", "x"}), 0},
        TemplateCase{"menu of another version", 4,
                     Words({"#1", "#0", "#144", "A", "#128", "#5", "x"}), 0},
        TemplateCase{"whole accelerator table", 9, Words({"#137", "#65", "#5", "#0"}), 1},
        TemplateCase{"accelerator table without its last entry", 9,
                     Words({"#9", "#65", "#5", "#0"}), 0}),
    CaseName());

TEST(ResourceMenu, NestedDropDownItemsFollowInTheirDropDown) {
    // "A": command 1 "x", drop-down "B" (last of A) with command 2 "y".
    static const std::vector<unsigned char> image = Record(
        4, 7400, Words({"#0", "#0", "#144", "A", "#0", "#1", "x", "#144", "B", "#128", "#2", "y"}));
    ASSERT_EQ(ResourceRegisterImage(image.data(), image.size()), 1);
    const std::vector<ViewMenu>* bar = ResourceMenuBar(LoadMenuW(nullptr, MAKEINTRESOURCEW(7400)));
    ASSERT_NE(bar, nullptr);
    ASSERT_EQ(bar->size(), 1u);
    EXPECT_EQ((*bar)[0].title, u"A");
    // Nested items are flattened: "x", then "B" itself, then the "y" inside it, all in the list of
    // "A".
    ASSERT_EQ((*bar)[0].items.size(), 3u);
    EXPECT_EQ((*bar)[0].items[0].text, u"x");
    EXPECT_EQ((*bar)[0].items[0].command, 1);
    EXPECT_EQ((*bar)[0].items[1].text, u"B");
    // The nested drop-down has no command of its own and is listed with 0.
    EXPECT_EQ((*bar)[0].items[1].command, 0);
    EXPECT_EQ((*bar)[0].items[2].text, u"y");
    EXPECT_EQ((*bar)[0].items[2].command, 2);
}

TEST(ResourceMalformed, StringNamedResourceIsFoundInAnyCase) {
    // TYPE ordinal 5, NAME "Ab" as text: 8 + 4 + 6 = 18, padded to 20, +16 = 36.
    static const unsigned char image[] = {
        4, 0, 0, 0, 36,   0,    0,    0,    0xFF, 0xFF, 5, 0, 'A', 0, 'b', 0, 0, 0, 0, 0,
        0, 0, 0, 0, 0x30, 0x10, 0x09, 0x04, 0,    0,    0, 0, 0,   0, 0,   0, 7, 7, 7, 7};
    EXPECT_EQ(ResourceRegisterImage(image, sizeof image), 1);
    // Stored as "Ab" and asked for as "aB": both letters differ in case, so an exact comparison
    // would find nothing.
    HRSRC found = FindResourceW(nullptr, u"aB", RT_DIALOG);
    ASSERT_NE(found, nullptr);
    // The four data bytes lie after a 36-byte header, longer than the usual 32 because of the text
    // name and its padding. The first byte, 7, shows that the data was taken from offset 36.
    EXPECT_EQ(SizeofResource(nullptr, found), 4u);
    EXPECT_EQ(((const unsigned char*)LockResource(LoadResource(nullptr, found)))[0], 7);
}

} // namespace
