// The key decoder: byte sequences as terminals send them, with the times
// they arrive, and the keys that come out. Each case is a list of reads (or
// waits) and the keys expected, written as words.
#include "display/terminal_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const int kEscapeMs = 1000;
const int kSequenceMs = 50;

// A key as a word: "a", "Up", "F2", "Esc", "Click 2,5", "Ctrl 2", "U+DC".
std::string Word(const TermRead& read) {
    if (read.kind == READ_CLICK)
        return "Click " + std::to_string(read.row) + "," + std::to_string(read.col);
    static const char* const names[] = {"None", "",    "Tab",  "BackTab", "Enter", "Esc",
                                        "BS",   "Del", "Left", "Right",   "Up",    "Down",
                                        "Home", "End", "F",    "Ctrl "};
    const TermKey& key = read.key;
    if (key.kind == TK_CHAR) {
        if (key.value > 32 && key.value < 127) return std::string(1, (char)key.value);
        char hex[16];
        snprintf(hex, sizeof hex, "U+%X", key.value);
        return hex;
    }
    std::string name = names[key.kind];
    if (key.kind == TK_FUNCTION || key.kind == TK_CONTROL) name += std::to_string(key.value);
    return name;
}

struct Step {
    long time;
    const char* bytes; // null: nothing arrives; the decoder is told the time
};

struct Case {
    const char* name;
    std::vector<Step> steps;
    const char* keys; // words separated by "|"
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

std::string Decode(const std::vector<Step>& steps, int utf8 = 1) {
    TermDecoder decoder;
    TermDecoderStart(&decoder, kEscapeMs, kSequenceMs, utf8);
    std::vector<TermRead> out;
    for (const Step& step : steps) {
        if (step.bytes)
            TermDecoderFeed(&decoder, step.bytes, std::string(step.bytes).size(), step.time, &out);
        else
            TermDecoderIdle(&decoder, step.time, &out);
    }
    // Long after: whatever still waits is settled.
    TermDecoderIdle(&decoder, steps.back().time + 10 * kEscapeMs, &out);
    std::string words;
    for (const TermRead& read : out) words += (words.empty() ? "" : "|") + Word(read);
    return words;
}

class TermKeysTest : public ::testing::TestWithParam<Case> {};

TEST_P(TermKeysTest, BytesBecomeTheseKeys) {
    EXPECT_EQ(Decode(GetParam().steps), GetParam().keys);
}

const Case kCases[] = {
    // Plain keys.
    {"characters and controls", {{0, "a1 \t\r\010\177"}}, "a|1|U+20|Tab|Enter|BS|BS"},
    {"a control without a key of ours", {{0, "\002x"}}, "Ctrl 2|x"},
    {"LF is Enter", {{0, "\n"}}, "Enter"},
    {"CR LF at once is one Enter", {{0, "A\r\n"}}, "A|Enter"},
    {"CR, then LF later, is two", {{0, "\r"}, {200, "\n"}}, "Enter|Enter"},
    {"LF after CR and a character is Enter", {{0, "\rb\n"}}, "Enter|b|Enter"},
    // Cursor and editing keys in the CSI and the SS3 form.
    {"CSI arrows", {{0, "\033[A\033[B\033[C\033[D"}}, "Up|Down|Right|Left"},
    {"SS3 arrows (keypad transmit mode)", {{0, "\033OA\033OB\033OC\033OD"}}, "Up|Down|Right|Left"},
    {"home and end, all forms",
     {{0, "\033[H\033[F\033OH\033OF\033[1~\033[4~\033[7~\033[8~"}},
     "Home|End|Home|End|Home|End|Home|End"},
    {"delete and back tab", {{0, "\033[3~\033[Z"}}, "Del|BackTab"},
    // Function keys: xterm, VT220, the Linux console, and the CSI form of F1 to F4.
    {"F1 to F4 in SS3 (vt100, xterm)", {{0, "\033OP\033OQ\033OR\033OS"}}, "F1|F2|F3|F4"},
    {"F1 to F12 in the VT220 form",
     {{0, "\033[11~\033[12~\033[13~\033[14~\033[15~\033[17~\033[18~\033[19~\033[20~\033[21~"
          "\033[23~\033[24~"}},
     "F1|F2|F3|F4|F5|F6|F7|F8|F9|F10|F11|F12"},
    {"F1 to F5 of the Linux console",
     {{0, "\033[[A\033[[B\033[[C\033[[D\033[[E"}},
     "F1|F2|F3|F4|F5"},
    {"F1 to F4 in the CSI form", {{0, "\033[P\033[1Q\033[R\033[S"}}, "F1|F2|F3|F4"},
    // The numeric keypad in application mode types what its keys show.
    {"keypad digits",
     {{0, "\033Op\033Oq\033Or\033Os\033Ot\033Ou\033Ov\033Ow\033Ox\033Oy"}},
     "0|1|2|3|4|5|6|7|8|9"},
    {"keypad signs and Enter",
     {{0, "\033On\033Ok\033Om\033Oj\033Oo\033Ol\033OM"}},
     ".|+|-|*|/|,|Enter"},
    // Sequences the program does not know are dropped whole, never Escape.
    {"modified keys", {{0, "\033[1;5A\033[1;2P\033[15;3~\033O2Px"}}, "x"},
    {"insert, page keys, paste marks", {{0, "\033[2~\033[5~\033[6~\033[200~y\033[201~"}}, "y"},
    {"terminal reports and focus events", {{0, "\033[?1;2c\033[I\033[O\033[12;40Rz"}}, "z"},
    {"unknown SS3 final", {{0, "\033OZ\033O~q"}}, "q"},
    {"Alt with a letter", {{0, "\033x"}}, ""},
    {"Alt with a letter, then a letter", {{0, "\033xy"}}, "y"},
    {"Alt with a character beyond ASCII", {{0, "\033\303\234a"}}, "a"},
    {"Alt with Enter and Alt with Tab", {{0, "\033\r\033\t"}}, ""},
    {"Alt with an arrow (Escape Escape [ A)", {{0, "\033\033[A"}}, ""},
    {"a sequence over 32 parameter bytes",
     {{0, "\033[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18;19;20~w"}},
     "w"},
    {"a control character cuts a sequence off", {{0, "\033[1\r"}}, "Enter"},
    {"a sequence and a character in one read", {{0, "\033[Ax"}}, "Up|x"},
    // Timing: a sequence's bytes may come in pieces close together.
    {"a sequence split over two reads", {{0, "\033["}, {10, "A"}}, "Up"},
    {"a sequence split three times", {{0, "\033"}, {5, "[1"}, {10, "5~"}}, "F5"},
    {"a sequence cut off is dropped", {{0, "\033[1"}, {60, nullptr}, {61, "A"}}, "A"},
    {"a late byte after ESC [ is a key of its own", {{0, "\033["}, {80, "A"}}, "A"},
    // Escape and a digit are the function keys.
    {"Escape then 2 is F2", {{0, "\033"}, {400, "2"}}, "F2"},
    {"Escape then 0 is F10", {{0, "\033"}, {999, "0"}}, "F10"},
    {"Escape then each digit",
     {{0, "\033"}, {100, "1"}, {200, "\033"}, {300, "5"}, {400, "\033"}, {500, "9"}},
     "F1|F5|F9"},
    {"Alt with a digit is the same", {{0, "\0337"}}, "F7"},
    {"a digit a second later is a digit", {{0, "\033"}, {1000, "2"}}, "Esc|2"},
    // A lone Escape.
    {"lone Escape acts after a second", {{0, "\033"}, {999, nullptr}}, "Esc"},
    {"Escape pressed twice acts at once", {{0, "\033"}, {200, "\033"}}, "Esc"},
    {"Escape Escape together is one Escape", {{0, "\033\033"}}, "Esc"},
    {"Escape then a letter later", {{0, "\033"}, {300, "y"}}, "Esc|y"},
    {"Escape then Enter later", {{0, "\033"}, {300, "\r"}}, "Esc|Enter"},
    {"Escape then an arrow later", {{0, "\033"}, {300, "\033[B"}}, "Esc|Down"},
    {"Escape then an arrow in two pieces", {{0, "\033"}, {300, "\033"}, {310, "OB"}}, "Esc|Down"},
    {"Escape twice, then Escape and a digit",
     {{0, "\033"}, {300, "\033"}, {400, nullptr}, {500, "\033"}, {900, "4"}},
     "Esc|F4"},
    // The mouse: button 1 pressed, in the X10 and the SGR form.
    {"X10 press and release", {{0, "\033[M &#\033[M#&#"}}, "Click 2,5"},
    {"X10 wheel and other buttons", {{0, "\033[M`&#\033[M!&#\033[M@&#"}}, ""},
    {"SGR press and release", {{0, "\033[<0;6;3M\033[<0;6;3m"}}, "Click 2,5"},
    {"SGR other buttons, motion, wheel", {{0, "\033[<2;6;3M\033[<32;6;3M\033[<64;6;3M"}}, ""},
    {"SGR malformed", {{0, "\033[<0;6M\033[<0;;3M\033[<0;6;3;4M"}}, ""},
    {"a click then a key", {{0, "\033[M !!a"}}, "Click 0,0|a"},
    // UTF-8.
    {"two, three and four bytes",
     {{0, "\303\234\342\202\254\360\237\230\200"}},
     "U+DC|U+20AC|U+1F600"},
    {"a character split over reads", {{0, "\303"}, {5, "\234"}}, "U+DC"},
    {"a character cut off by a character", {{0, "\303A"}}, "A"},
    {"a character cut off by time", {{0, "\303"}, {100, "\234B"}}, "B"},
    {"overlong forms and surrogates", {{0, "\300\200\340\200\200\355\240\200C"}}, "C"},
    {"a stray continuation byte", {{0, "\200D"}}, "D"},
};

INSTANTIATE_TEST_SUITE_P(Cases, TermKeysTest, ::testing::ValuesIn(kCases));

// The decoder says how long until a wait is over, so the display's poll
// wakes exactly then and never spins.
TEST(TermKeysTimeout, TheWaitThatIsDue) {
    TermDecoder decoder;
    TermDecoderStart(&decoder, kEscapeMs, kSequenceMs, 1);
    std::vector<TermRead> out;
    EXPECT_EQ(TermDecoderTimeout(&decoder, 0), -1);
    TermDecoderFeed(&decoder, "\033", 1, 100, &out);
    EXPECT_EQ(TermDecoderTimeout(&decoder, 100), kEscapeMs);
    EXPECT_EQ(TermDecoderTimeout(&decoder, 700), 400);
    EXPECT_EQ(TermDecoderTimeout(&decoder, 5000), 0);
    TermDecoderFeed(&decoder, "[1", 2, 120, &out);
    EXPECT_EQ(TermDecoderTimeout(&decoder, 130), kSequenceMs - 10);
    TermDecoderFeed(&decoder, "~", 1, 130, &out);
    EXPECT_EQ(TermDecoderTimeout(&decoder, 130), -1);
    TermDecoderFeed(&decoder, "\303", 1, 200, &out);
    EXPECT_EQ(TermDecoderTimeout(&decoder, 210), kSequenceMs - 10);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].key.kind, TK_HOME);
    EXPECT_EQ(out[0].time, 130);
}

// Keys carry the time of the read that completed them; a lone Escape the
// time it was decided.
TEST(TermKeysTimes, EachKeyCarriesItsTime) {
    TermDecoder decoder;
    TermDecoderStart(&decoder, kEscapeMs, kSequenceMs, 1);
    std::vector<TermRead> out;
    TermDecoderFeed(&decoder, "ab", 2, 10, &out);
    TermDecoderFeed(&decoder, "\033", 1, 20, &out);
    TermDecoderIdle(&decoder, 5000, &out);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].time, 10);
    EXPECT_EQ(out[1].time, 10);
    EXPECT_EQ(out[2].key.kind, TK_ESCAPE);
    EXPECT_EQ(out[2].time, 20 + kEscapeMs);
}

// Without a UTF-8 locale a byte beyond ASCII is one character of the
// locale's set, never the start of a UTF-8 sequence; in the C locale it has
// no character and is dropped, while the keys around it stay.
TEST(TermKeysCharacterSet, OneByteACharacterWithoutUtf8) {
    EXPECT_EQ(Decode({{0, "a\303\234b\033OQ"}}, 0), "a|b|F2");
}

} // namespace
