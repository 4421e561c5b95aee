// The script language: what each line parses to, the messages for malformed
// lines, and the quoting of texts in the transcript.
#include "start/script_language.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace {

// One accepted line with the ScriptCommand it must give. The meaning of number follows the kind: a
// control id after focus, a virtual-key code after key, a button id after answer, and 0 for kinds
// that carry no number.
struct GoodLine {
    std::string line;
    int kind;
    int number;
    // For the two file kinds this holds the name, a bar and the text, so "data.txt|P1,A1\r\n"
    // checks both members with one comparison.
    std::string text;
};

// GoogleTest finds PrintTo by argument-dependent lookup, so it must stay in the namespace of its
// type. A failing case then shows the script line and not the bytes of the struct.
void PrintTo(const GoodLine& c, std::ostream* out) {
    *out << '\'' << c.line << '\'';
}

class ScriptGoodLineTest : public ::testing::TestWithParam<GoodLine> {};

TEST_P(ScriptGoodLineTest, Parses) {
    ScriptCommand command;
    std::string error;
    // ASSERT ends the case here on a refusal, since the members compared below mean nothing
    // without a parsed command.
    ASSERT_EQ(ScriptParseLine(GetParam().line, &command, &error), 1) << error;
    EXPECT_EQ(command.kind, GetParam().kind);
    EXPECT_EQ(command.number, GetParam().number);
    EXPECT_EQ(command.kind == SCRIPT_EXPECT_FILE || command.kind == SCRIPT_EXPECT_NOFILE
                  ? command.name + "|" + command.text
                  : command.text,
              GetParam().text);
}

// Script escapes are written with doubled backslashes, because C++ reads the literal first:
// "\\x41" reaches the parser as \x41 and comes back as A. Blank lines, notes and a lone carriage
// return count as accepted, with SCRIPT_NONE. "expect form none" gives number 0, which is why the
// form "expect form 0" is among the refused lines.
INSTANTIATE_TEST_SUITE_P(
    Lines, ScriptGoodLineTest,
    ::testing::Values(
        GoodLine{"", SCRIPT_NONE, 0, ""}, GoodLine{"   # a note", SCRIPT_NONE, 0, ""},
        GoodLine{"\r", SCRIPT_NONE, 0, ""}, GoodLine{"command 15203", SCRIPT_COMMAND, 15203, ""},
        GoodLine{"\tcommand   15300  \r", SCRIPT_COMMAND, 15300, ""},
        GoodLine{"scan \"P1 2\"", SCRIPT_SCAN, 0, "P1 2"},
        GoodLine{"scanraw \"]C0)\\x41\\r\\n\\t\\\\\\\"\"", SCRIPT_SCANRAW, 0, "]C0)A\r\n\t\\\""},
        GoodLine{"scan \"\\xe9\\xFF\"", SCRIPT_SCAN, 0, "\xE9\xFF"},
        GoodLine{"scan \"\"", SCRIPT_SCAN, 0, ""}, GoodLine{"type \"#1\"", SCRIPT_TYPE, 0, "#1"},
        GoodLine{"focus 318", SCRIPT_FOCUS, 318, ""},
        GoodLine{"key enter", SCRIPT_KEY, VK_RETURN, ""}, GoodLine{"key 113", SCRIPT_KEY, 113, ""},
        GoodLine{"answer no", SCRIPT_ANSWER, IDNO, ""}, GoodLine{"ok", SCRIPT_OK, 0, ""},
        GoodLine{"close", SCRIPT_CLOSE, 0, ""}, GoodLine{"show 316", SCRIPT_SHOW, 316, ""},
        GoodLine{"expect field 316 \"  1\"", SCRIPT_EXPECT_FIELD, 316, "  1"},
        GoodLine{"expect form 116", SCRIPT_EXPECT_FORM, 116, ""},
        GoodLine{"expect form none", SCRIPT_EXPECT_FORM, 0, ""},
        GoodLine{"expect file data.txt \"P1,A1\\r\\n\"", SCRIPT_EXPECT_FILE, 0,
                 "data.txt|P1,A1\r\n"},
        GoodLine{"expect nofile LR.PRV", SCRIPT_EXPECT_NOFILE, 0, "LR.PRV|"}));

TEST(ScriptLanguageTest, KeyNamesWithShift) {
    ScriptCommand command;
    std::string error;
    ASSERT_EQ(ScriptParseLine("key shift+tab", &command, &error), 1);
    EXPECT_EQ(command.number, VK_TAB);
    EXPECT_EQ(command.shift, 1);
    // The same command object is parsed into again: the shift of 1 left by the first line must go
    // back to 0, or a later plain key would be pressed with Shift.
    ASSERT_EQ(ScriptParseLine("key tab", &command, &error), 1);
    EXPECT_EQ(command.shift, 0);
}

TEST(ScriptLanguageTest, ClockTakesAValidLocalTime) {
    ScriptCommand command;
    std::string error;
    // 29 February exists in 2024 because it is a leap year; the same day in 2023 is among the
    // refused lines.
    ASSERT_EQ(ScriptParseLine("clock 2024-02-29 23:59:58", &command, &error), 1) << error;
    EXPECT_EQ(command.kind, SCRIPT_CLOCK);
    EXPECT_EQ(command.time.wYear, 2024);
    EXPECT_EQ(command.time.wMonth, 2);
    EXPECT_EQ(command.time.wDay, 29);
    EXPECT_EQ(command.time.wHour, 23);
    EXPECT_EQ(command.time.wMinute, 59);
    EXPECT_EQ(command.time.wSecond, 58);
    // The weekday is not in the line, so the parser has to work it out. SYSTEMTIME counts from
    // Sunday as 0.
    EXPECT_EQ(command.time.wDayOfWeek, 4); // a Thursday
}

struct BadLine {
    std::string line;
    std::string error;
};

void PrintTo(const BadLine& c, std::ostream* out) {
    *out << '\'' << c.line << '\'';
}

class ScriptBadLineTest : public ::testing::TestWithParam<BadLine> {};

TEST_P(ScriptBadLineTest, IsRefusedWithAMessage) {
    ScriptCommand command;
    std::string error;
    // A refusal has three parts that must agree: the result 0, the exact message, and a kind of
    // SCRIPT_NONE, so that no half-parsed command is left to act on.
    EXPECT_EQ(ScriptParseLine(GetParam().line, &command, &error), 0);
    EXPECT_EQ(error, GetParam().error);
    EXPECT_EQ(command.kind, SCRIPT_NONE);
}

// The messages show which check comes first. "command" alone fails on the argument count, while
// "command 12x" has the right count and fails on its value. Command words are case-sensitive, so
// "Command" is unknown. The clock rows cover a day missing from the month, hour 24, a missing time
// and trailing characters.
INSTANTIATE_TEST_SUITE_P(
    Lines, ScriptBadLineTest,
    ::testing::Values(
        BadLine{"bogus", "unknown command \"bogus\""},
        BadLine{"Command 1", "unknown command \"Command\""},
        BadLine{"scan P1", "a TEXT is written in double quotes"},
        BadLine{"scan \"P1", "a text is missing its closing quote"},
        BadLine{"scan \"P1\"x", "a blank must follow a closing quote"},
        BadLine{"scan \"\\q\"", "unknown escape \\q"},
        BadLine{"scan \"\\x4\"", "\\x needs two hexadecimal digits"},
        BadLine{"scan \"a\" \"b\"", "scan takes 1 argument"},
        BadLine{"ok now", "ok takes 0 arguments"}, BadLine{"command", "command takes 1 argument"},
        BadLine{"command 99999", "command takes a command number"},
        BadLine{"command 12x", "command takes a command number"},
        BadLine{"focus \"318\"", "ID is a control number"},
        BadLine{"key f13", "unknown key \"f13\""}, BadLine{"key 255", "unknown key \"255\""},
        BadLine{"answer maybe", "answer takes ok, cancel, yes or no"},
        BadLine{"expect form",
                "expect takes field ID TEXT, form ID, file NAME TEXT or nofile NAME"},
        BadLine{"expect form 0", "expect form takes a template number or none"},
        BadLine{"expect file ../x \"\"", "NAME is a plain file name in the program directory"},
        BadLine{"expect nofile a/b", "NAME is a plain file name in the program directory"},
        BadLine{"clock 2023-02-29 10:00:00", "clock takes a valid YYYY-MM-DD HH:MM:SS"},
        BadLine{"clock 2023-01-01 24:00:00", "clock takes a valid YYYY-MM-DD HH:MM:SS"},
        BadLine{"clock 2023-01-01", "clock takes a valid YYYY-MM-DD HH:MM:SS"},
        BadLine{"clock 2023-01-01 10:00:00x", "clock takes a valid YYYY-MM-DD HH:MM:SS"}));

TEST(ScriptLanguageTest, QuotingEscapesWhatIsNotPrintable) {
    EXPECT_EQ(ScriptQuote(""), "\"\"");
    // The tilde, 0x7E, is the last character written as it is; 0x7F in the check below is already
    // escaped.
    EXPECT_EQ(ScriptQuote("A b~"), "\"A b~\"");
    EXPECT_EQ(ScriptQuote("\\\"\r\n\t"), "\"\\\\\\\"\\r\\n\\t\"");
    EXPECT_EQ(ScriptQuote(std::string("\x01\x7F\xE9", 3)), "\"\\x01\\x7F\\xE9\"");
    // The count constructor is needed here: a std::string made from the literal "\0" would stop at
    // the zero byte and be empty.
    EXPECT_EQ(ScriptQuote(std::string(1, '\0')), "\"\\x00\"");
}

} // namespace
