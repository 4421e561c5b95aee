// The keyboard-wedge reader: keys with the times they came, as a scanner
// types them (a burst ended by Enter or Tab) and as a person types them, and
// what comes out: scans and typed keys, in order.
#include "display/terminal_wedge.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Input as words "time:key": a key is one character, or Enter, Tab, Esc,
// BS, Click; "time:idle" only lets time pass. A burst is written
// "time+step:text", one character each step milliseconds from time.
std::vector<TermRead> Reads(const std::string& script) {
    std::vector<TermRead> reads;
    std::istringstream words(script);
    std::string word;
    while (words >> word) {
        size_t colon = word.find(':');
        std::string when = word.substr(0, colon), what = word.substr(colon + 1);
        long time = std::stol(when);
        long step =
            when.find('+') != std::string::npos ? std::stol(when.substr(when.find('+') + 1)) : 0;
        TermRead read{};
        read.kind = READ_KEY;
        read.time = time;
        if (what == "idle") {
            read.kind = 0;
            reads.push_back(read);
            continue;
        }
        static const struct {
            const char* name;
            int kind;
        } named[] = {
            {"Enter", TK_ENTER}, {"Tab", TK_TAB}, {"Esc", TK_ESCAPE}, {"BS", TK_BACKSPACE}};
        bool found = false;
        for (const auto& n : named)
            if (what == n.name) {
                read.key = {n.kind, 0};
                found = true;
            }
        if (what == "Click") {
            read.kind = READ_CLICK;
            found = true;
        }
        if (found) {
            reads.push_back(read);
            continue;
        }
        for (char c : what) {
            read.key = c == '^' ? TermKey{TK_CONTROL, 2} : TermKey{TK_CHAR, (unsigned char)c};
            reads.push_back(read);
            read.time += step;
        }
    }
    return reads;
}

// What comes out, as words: typed characters run together, "[scan]" for a
// scan, "<pieces>" for a read that came in pieces, Enter, Tab, Esc, BS, Click.
std::string Wedge(const TermWedgeSettings& settings, const std::string& script) {
    TermWedge wedge;
    TermWedgeStart(&wedge, &settings);
    std::vector<TermRead> out;
    long last = 0;
    for (const TermRead& read : Reads(script)) {
        if (read.kind == 0)
            TermWedgeIdle(&wedge, read.time, &out);
        else
            TermWedgeFeed(&wedge, read, &out);
        last = read.time;
    }
    TermWedgeIdle(&wedge, last + 100000, &out);
    std::string words;
    for (const TermRead& read : out) {
        if (read.kind == READ_SCAN) {
            words += "[" + std::string(read.text.begin(), read.text.end()) + "]";
        } else if (read.kind == READ_INCOMPLETE) {
            words += "<" + std::string(read.text.begin(), read.text.end()) + ">";
        } else if (read.kind == READ_CLICK) {
            words += " Click ";
        } else if (read.key.kind == TK_CHAR) {
            words += (char)read.key.value;
        } else if (read.key.kind == TK_CONTROL) {
            words += '^';
        } else {
            static const char* const names[] = {"", "", " Tab ", "", " Enter ", " Esc ", " BS "};
            words += names[read.key.kind];
        }
    }
    return words;
}

struct Case {
    const char* name;
    const char* script;
    const char* out;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

class TermWedgeTest : public ::testing::TestWithParam<Case> {};

TEST_P(TermWedgeTest, ScansAndTyping) {
    EXPECT_EQ(Wedge(TermWedgeDefaults(), GetParam().script), GetParam().out);
}

const Case kCases[] = {
    {"a pack code in one read", "0:NV26S999001 0:Enter", "[NV26S999001]"},
    {"a burst a few ms a character, then Enter", "0+8:A-01-01 60:Enter", "[A-01-01]"},
    {"a burst ended by Tab", "0+5:NV26D510001 60:Tab", "[NV26D510001]"},
    {"slow typing stays typing", "0+150:NV26S999001 1700:Enter", "NV26S999001 Enter "},
    {"typing just over the gap", "0+30:A-01 120:Enter", "A-01 Enter "},
    {"too short for a scan", "0:L1x 0:Enter", "L1x Enter "},
    {"the shortest scan", "0:L1xy 0:Enter", "[L1xy]"},
    {"a burst without Enter is typing (a paste)", "0:hello 500:idle", "hello"},
    {"Enter too late after the burst", "0+5:NV26S999001 100:Enter", "NV26S999001 Enter "},
    // A read split by a pause (a weak link): the typed head is taken back
    // and the whole refused, whichever piece is the longer.
    {"a pause inside splits the burst", "0:ab 50+5:cdef 70:Enter", "ab BS  BS <abcdef>"},
    {"a short head, a pause, the tail", "0:P00 300:0123 300:Enter", "P00 BS  BS  BS <P000123>"},
    {"a long head, a pause, a short tail", "0:P0001 300:23 300:Enter",
     "P0001 BS  BS  BS  BS  BS <P000123>"},
    {"a read soon after typing", "0:x 200+5:A-01-01 240:Enter", "x BS <xA-01-01>"},
    {"typing, then a scan", "0:x 700+5:A-01-01 740:Enter", "x[A-01-01]"},
    {"typing ended by Enter, then a scan", "0:x 10:Enter 20:A-01-01 20:Enter",
     "x Enter [A-01-01]"},
    {"slow typing, then too few for a read", "0+150:A1 400:xy 400:Enter", "A1xy Enter "},
    {"a scan, then typing", "0:A-01-01 0:Enter 300+200:NV2 1000:Enter", "[A-01-01]NV2 Enter "},
    {"two scans back to back", "0:A-01-01 0:Enter 5:NV26S999001 5:Tab", "[A-01-01][NV26S999001]"},
    {"another key ends the hold", "0:abcd 0:BS 0:Enter", "abcd BS  Enter "},
    {"Escape within a burst", "0:abcdef 1:Esc 2:gh", "abcdef Esc gh"},
    {"a click within a burst", "0:abc 1:Click 2:defg 3:Enter", "abc Click [defg]"},
    {"Enter alone", "0:Enter 100:Tab", " Enter  Tab "},
    {"a control character is no part of a scan", "0:ab^cd 0:Enter", "ab^cd Enter "},
};

INSTANTIATE_TEST_SUITE_P(Cases, TermWedgeTest, ::testing::ValuesIn(kCases));

// A scanner set to send a prefix: its reads are scans however slowly they
// come (a slow link), and the prefix is not part of the code.
TEST(TermWedgePrefix, APrefixedReadIsAScanAtAnySpeed) {
    TermWedgeSettings settings = TermWedgeDefaults();
    settings.prefix = '~';
    const Case cases[] = {
        {"slow prefixed read", "0:~ 100+100:A-01-01 900:Enter", "[A-01-01]"},
        {"short prefixed read", "0:~L1 0:Tab", "[L1]"},
        {"prefix and Enter only", "0:~ 10:Enter", "~ Enter "},
        {"a gap of a second ends it", "0:~ 100:ab 1100:c 1110:Enter", "~abc Enter "},
        {"a key that is no character ends it", "0:~ab 10:Esc", "~ab Esc "},
        {"bursts still count", "0:A-01-01 0:Enter", "[A-01-01]"},
    };
    for (const Case& c : cases) EXPECT_EQ(Wedge(settings, c.script), c.out) << c.name;
    settings.prefix = 2; // STX, a control character
    EXPECT_EQ(Wedge(settings, "0:^ 50+50:NV26S999001 700:Enter"), "[NV26S999001]");
    // With bursts off only prefixed reads are scans.
    settings.gapMs = 0;
    EXPECT_EQ(Wedge(settings, "0:A-01-01 0:Enter 10:^NV26S999001 10:Enter"),
              "A-01-01 Enter [NV26S999001]");
}

// With no quiet time set, a read split by a pause is two pieces as before.
TEST(TermWedgeQuiet, NoQuietTimeNoPieces) {
    TermWedgeSettings settings = TermWedgeDefaults();
    EXPECT_EQ(settings.quietMs, 500);
    settings.quietMs = 0;
    EXPECT_EQ(Wedge(settings, "0:P00 300:0123 300:Enter"), "P00[0123]");
    settings.quietMs = 200;
    EXPECT_EQ(Wedge(settings, "0:P00 300:0123 300:Enter"), "P00[0123]");
}

// With no gap set, nothing is held: every key passes at once.
TEST(TermWedgeOff, NoGapNoScans) {
    TermWedgeSettings settings = TermWedgeDefaults();
    settings.gapMs = 0;
    TermWedge wedge;
    TermWedgeStart(&wedge, &settings);
    std::vector<TermRead> out;
    for (const TermRead& read : Reads("0:abcd 0:Enter")) {
        TermWedgeFeed(&wedge, read, &out);
        EXPECT_EQ(out.back().key.kind, read.key.kind) << "passed at once";
    }
    EXPECT_EQ(out.size(), 5u);
    EXPECT_EQ(TermWedgeTimeout(&wedge, 0), -1);
}

// A character is held only until the gap is over, and the wait says so.
TEST(TermWedgeHold, ACharacterWaitsOnlyTheGap) {
    TermWedgeSettings settings = TermWedgeDefaults();
    TermWedge wedge;
    TermWedgeStart(&wedge, &settings);
    std::vector<TermRead> out;
    TermRead a{};
    a.kind = READ_KEY;
    a.key = {TK_CHAR, 'a'};
    a.time = 100;
    TermWedgeFeed(&wedge, a, &out);
    EXPECT_TRUE(out.empty());
    EXPECT_EQ(TermWedgeTimeout(&wedge, 110), settings.gapMs - 10);
    TermWedgeIdle(&wedge, 100 + settings.gapMs - 1, &out);
    EXPECT_TRUE(out.empty());
    TermWedgeIdle(&wedge, 100 + settings.gapMs, &out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].key.value, 'a');
    EXPECT_EQ(TermWedgeTimeout(&wedge, 200), -1);
}

// A burst far longer than any code is one read, cut just past the longest,
// so that it is refused as too long rather than typed into a field.
TEST(TermWedgeLength, AnOverlongBurstIsOneRead) {
    std::string code(3000, '7');
    std::string out = Wedge(TermWedgeDefaults(), "0:" + code + " 0:Enter");
    EXPECT_EQ(out, "[" + std::string(kWedgeMaxLength + 1, '7') + "]");
}

} // namespace
