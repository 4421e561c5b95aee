// Code pages: Windows-1252 both ways for every byte, the default character,
// UTF-8 both ways, sizes and buffer errors.
#include "windows.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Converts text between bytes and UTF-16 and checks the returned counts as well as the characters.
// The CP_ACP tests expect Windows-1252, over all 256 byte values and against fixed pairs; the
// CP_UTF8 ones add surrogates and ill-formed input. A length of -1 means the text ends at its NUL,
// which then counts in the result; an explicit length counts just the units given.
TEST(CodePage, AllBytesSurviveTheRoundTrip) {
    char bytes[256];
    for (int i = 0; i < 256; i++) bytes[i] = static_cast<char>(i);
    WCHAR wide[256];
    ASSERT_EQ(MultiByteToWideChar(CP_ACP, 0, bytes, 256, wide, 256), 256);
    char back[256];
    // Starts as TRUE, so the check below passes only if the call clears it.
    BOOL usedDefault = TRUE;
    ASSERT_EQ(WideCharToMultiByte(CP_ACP, 0, wide, 256, back, 256, nullptr, &usedDefault), 256);
    EXPECT_FALSE(usedDefault);
    for (int i = 0; i < 256; i++) EXPECT_EQ(back[i], bytes[i]) << "byte " << i;
}

TEST(CodePage, Windows1252Characters) {
    // Bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D have no Windows-1252 character and give the control
    // code of the same value, which lets the round trip keep them.
    struct Case {
        unsigned char byte;
        char16_t wide;
    } cases[] = {
        {0x41, u'A'},      {0x80, u'\u20AC'}, {0x81, u'\u0081'}, {0x8D, u'\u008D'},
        {0x8F, u'\u008F'}, {0x90, u'\u0090'}, {0x9D, u'\u009D'}, {0x92, u'\u2019'},
        {0x9F, u'\u0178'}, {0xA0, u'\u00A0'}, {0xE9, u'\u00E9'}, {0xFF, u'\u00FF'},
    };
    for (const Case& c : cases) {
        char in = static_cast<char>(c.byte);
        WCHAR out = 0;
        EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, &in, 1, &out, 1), 1);
        EXPECT_EQ(out, c.wide) << "byte " << int(c.byte);
    }
}

TEST(CodePage, UnmappableCharactersBecomeTheDefault) {
    // U+0080 has no byte either, because 0x80 is the euro sign. Four characters and the NUL make
    // 5.
    const WCHAR text[] = u"a\u4E2Db\u0080";
    char out[8] = {};
    BOOL usedDefault = FALSE;
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, text, -1, out, 8, nullptr, &usedDefault), 5);
    EXPECT_STREQ(out, "a?b?");
    EXPECT_TRUE(usedDefault);
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, text, -1, out, 8, "#", nullptr), 5);
    EXPECT_STREQ(out, "a#b#");
}

TEST(CodePage, Utf8BothWays) {
    const char utf8[] = "A\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80";
    WCHAR wide[16];
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide, 16);
    ASSERT_EQ(n, 6); // A, e-acute, euro, a surrogate pair, NUL
    EXPECT_EQ(std::u16string(wide), std::u16string(u"A\u00e9\u20ac\U0001F600"));
    char back[16];
    // 1 + 2 + 3 + 4 bytes and the NUL make 11.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, wide, -1, back, 16, nullptr, nullptr), 11);
    EXPECT_STREQ(back, utf8);
}

TEST(CodePage, IllFormedUtf8GivesReplacement) {
    // The literal is split because a hex escape would take the following b as another digit.
    const char bad[] = "a\xff"
                       "b\xc3";
    WCHAR wide[8];
    ASSERT_EQ(MultiByteToWideChar(CP_UTF8, 0, bad, 4, wide, 8), 4);
    EXPECT_EQ(std::u16string(wide, 4), std::u16string(u"a\uFFFDb\uFFFD"));
    const WCHAR lone[] = {u'x', 0xD800, u'y'};
    char out[8];
    ASSERT_EQ(WideCharToMultiByte(CP_UTF8, 0, lone, 3, out, 8, nullptr, nullptr), 5);
    EXPECT_EQ(std::string(out, 5), "x\xef\xbf\xbdy");
}

TEST(CodePage, SizeQueriesAndSmallBuffers) {
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, nullptr, 0), 4);
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"\u20ac", 1, nullptr, 0, nullptr, nullptr), 3);
    WCHAR two[2];
    // The text needs 4 units with its NUL, and the buffer holds 2.
    EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "abc", -1, two, 2), 0);
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    EXPECT_EQ(MultiByteToWideChar(1251, 0, "abc", -1, two, 2), 0);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

} // namespace
