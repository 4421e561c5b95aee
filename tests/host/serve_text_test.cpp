// The page's text handling: Windows-1252 to UTF-8, the HTML escaping of
// device bytes and of the host's own texts, the search box's way back to
// device bytes, and percent-encoding.
#include "cp1252.h"
#include "html.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace host;

// A fresh writer for each call, so no case sees text left by an earlier one.
std::string Escaped(std::string_view deviceBytes) {
    return Html().Text(deviceBytes).Take();
}
std::string EscapedUtf8(std::string_view utf8) {
    return Html().Utf8(utf8).Take();
}

// Each byte is converted on its own, so C3 A9 comes out as two characters, not as one e-acute.
// Control bytes and bytes without a character become visible text such as \x81.
TEST(PageText, DeviceBytesAreEscapedAndConverted) {
    struct Case {
        const char* name;
        // A std::string, not a char pointer, because one case holds a NUL: its length of 7 is
        // given explicitly, or the text would end after the "a".
        std::string bytes;
        std::string html;
    } cases[] = {
        {"plain pack", "P0001", "P0001"},
        {"script label", "<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"attribute breakout", "\" onmouseover='x'", "&quot; onmouseover=&#39;x&#39;"},
        {"ampersand and entity", "A&amp;B", "A&amp;amp;B"},
        {"euro and quotes", "\x80\x93\x94", "\xE2\x82\xAC\xE2\x80\x9C\xE2\x80\x9D"},
        {"latin-1 range", "\xE9\xFF\xA0", "\xC3\xA9\xC3\xBF\xC2\xA0"},
        {"undefined byte", "\x81", "\\x81"},
        {"NUL, tab, CR, LF", std::string("a\0b\tc\r\n", 7), "a\\x00b\\x09c\\x0D\\x0A"},
        {"DEL", "\x7F", "\\x7F"},
        {"bytes that would be UTF-8", "\xC3\xA9", "\xC3\x83\xC2\xA9"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Escaped(c.bytes), c.html) << c.name;
}

// The number of replacement characters matters: E2 82 is a valid start cut short and gives one,
// while in C0 AF and ED A0 80 no byte can join the next, so they give two and three.
TEST(PageText, HostTextsAreEscapedAndIllFormedUtf8Replaced) {
    struct Case {
        const char* name;
        // A literal is split after a hex escape when a hex digit follows, since "\x80b" would be
        // read as a single escape.
        std::string utf8;
        std::string html;
    } cases[] = {
        {"device name", "dock-1", "dock-1"},
        {"markup", "<b>&", "&lt;b&gt;&amp;"},
        {"well formed", "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
         "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"},
        {"lone continuation",
         "a\x80"
         "b",
         "a\xEF\xBF\xBD"
         "b"},
        {"cut sequence", "a\xE2\x82", "a\xEF\xBF\xBD"},
        {"overlong slash", "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"surrogate", "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"C1 control", "\xC2\x85", "\\x85"},
    };
    for (const Case& c : cases) EXPECT_EQ(EscapedUtf8(c.utf8), c.html) << c.name;
}

TEST(PageText, EveryByteGivesWellFormedUtf8WithoutMarkup) {
    std::string all;
    for (int b = 0; b < 256; b++) all += char(b);
    std::string html = Escaped(all);
    // '&' is not in this list because the escapes themselves begin with it.
    for (char c : {'<', '>', '"', '\''}) EXPECT_EQ(html.find(c), std::string::npos) << c;
    for (std::size_t i = 0; i < html.size();) {
        // Utf8Next moves i past the character, so its start is kept for the messages.
        std::size_t at = i;
        char32_t cp = Utf8Next(html, &i);
        // No Windows-1252 byte stands for U+FFFD, so meeting it here means the decoder found a
        // broken sequence.
        ASSERT_NE(cp, 0xFFFDu) << "ill-formed at " << at;
        ASSERT_GE(cp, 0x20u) << "control at " << at;
    }
}

TEST(PageText, SearchTextGoesBackToDeviceBytes) {
    struct Case {
        const char* name;
        std::string utf8;
        bool ok;
        std::string bytes;
    } cases[] = {
        {"ascii", "P0001", true, "P0001"},
        {"euro and e-acute", "\xE2\x82\xAC\xC3\xA9", true, "\x80\xE9"},
        {"undefined byte's control", "\xC2\x81", true, "\x81"},
        {"no byte for it", "\xE4\xB8\xAD", false, ""},
        {"ill formed", "P\xFF", false, ""},
        {"replacement character", "\xEF\xBF\xBD", false, ""},
    };
    for (const Case& c : cases) {
        std::string bytes;
        EXPECT_EQ(Utf8ToCp1252(c.utf8, bytes), c.ok) << c.name;
        // After a refusal the content of the output is left unchecked.
        if (c.ok) {
            EXPECT_EQ(bytes, c.bytes) << c.name;
        }
    }
    // All 256 bytes must survive the round trip, the undefined ones too: 81 travels as the control
    // C2 81.
    std::string all, back;
    for (int b = 0; b < 256; b++) all += char(b);
    ASSERT_TRUE(Utf8ToCp1252(Cp1252ToUtf8(all), back));
    EXPECT_EQ(back, all);
}

TEST(PageText, QueryValuesArePercentEncodedUtf8) {
    EXPECT_EQ(PercentEncode("a-Z_0.~"), "a-Z_0.~");
    EXPECT_EQ(PercentEncode("a b&c=d#\"<"), "a%20b%26c%3Dd%23%22%3C");
    // The two bytes of e-acute are encoded separately, and '<' and '&' turn into percent codes,
    // not HTML entities.
    EXPECT_EQ(Html().QueryValue("\xC3\xA9<&").Take(), "%C3%A9%3C%26");
}

} // namespace
