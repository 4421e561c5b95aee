// The journal-to-script converter (ostrascan --replay): the day of
// docs/script.md gives its script; the answers, busy scans and closings come
// at the moments the journal stamped them; and a journal line that its writer
// cannot write stops the conversion, naming the line, with nothing on
// standard output.
#include "start/journal_replay.h"

#include <gtest/gtest.h>

#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The journal of the day of Bins After Storage in docs/script.md, by line.
const std::vector<std::string> kDay = {
    "06/05/2024,08:00:00,Bins After Storage,open,Bins After Storage, , , , ",
    "06/05/2024,08:00:00,Bins After Storage,files, , ,binpack.txt 0 lines; bin.txt 2 lines, , ",
    "06/05/2024,08:00:00,Bins After Storage,scan,B01,ignored,nothing recorded; fields now 318=B01,318=, ",
    "06/05/2024,08:00:00,Bins After Storage,scan,P1,accepted,binpack.txt: B01\\x2CP1,318=B01, ",
    "06/05/2024,08:00:07,Bins After Storage,notice,This pack is already scanned at B01,ok, , , ",
    "06/05/2024,08:00:07,Bins After Storage,scan,P1,refused,This pack is already scanned at B01,318=B01, ",
    "06/05/2024,08:00:07,Bins After Storage,typed,B02,ignored,nothing recorded,318=B02,318 enter",
    "06/05/2024,08:00:07,Bins After Storage,scan,P2,accepted,binpack.txt: B02\\x2CP2,318=B02, ",
    "06/05/2024,08:00:07,Bins After Storage,close,Bins After Storage, , , , ",
};

// Ends each line with CR LF, the ending the converter demands, so that the cases can be written as
// bare rows of cells. An empty string becomes a line that holds nothing but its ending, which the
// case AnEmptyLine depends on.
std::string Journal(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// The three results of one conversion. The tests see two combinations: status 0 with a script and
// no errors, and status 2 with an empty script and a message that names a line.
struct Converted {
    int status;
    std::string script;
    std::string errors;
};

// Runs the conversion on streams in memory, with no file and no child process. Script and messages
// go to separate streams, so a test can tell a script written in part from a conversion that
// stopped before it wrote.
Converted Convert(const std::string& journal) {
    std::istringstream in(journal);
    std::ostringstream out, errors;
    int status = JournalReplayScript(&in, &out, &errors);
    return {status, out.str(), errors.str()};
}

TEST(JournalReplay, TheDayOfTheGuideGivesItsScript) {
    Converted converted = Convert(Journal(kDay));
    ASSERT_EQ(converted.status, 0) << converted.errors;
    // The journal's day/month/year 06/05/2024 becomes 2024-05-06, and a clock line stands only
    // where the stamp changes: one for the first four journal lines, one for the five stamped
    // 08:00:07. A line's Fields cell becomes settext lines before its input, so 318= gives an
    // empty text. The notice precedes its scan in the journal, but the script must give scan "P1"
    // first and answer ok after it, because the scan raises the box. The typed line ends in focus
    // and key instead of a scan.
    EXPECT_EQ(converted.script, "# made by ostrascan --replay from a journal\n"
                                "clock 2024-05-06 08:00:00\n"
                                "command 15101\n"
                                "# files: binpack.txt 0 lines; bin.txt 2 lines\n"
                                "settext 318 \"\"\n"
                                "scan \"B01\"\n"
                                "# ignored: nothing recorded; fields now 318=B01\n"
                                "settext 318 \"B01\"\n"
                                "scan \"P1\"\n"
                                "# accepted: binpack.txt: B01\\x2CP1\n"
                                "clock 2024-05-06 08:00:07\n"
                                "settext 318 \"B01\"\n"
                                "scan \"P1\"\n"
                                "answer ok\n"
                                "# refused: This pack is already scanned at B01\n"
                                "settext 318 \"B02\"\n"
                                "focus 318\n"
                                "key enter\n"
                                "# ignored: nothing recorded\n"
                                "settext 318 \"B02\"\n"
                                "scan \"P2\"\n"
                                "# accepted: binpack.txt: B02\\x2CP2\n"
                                "close\n");
    // Status 0 alone would not show a stray message beside a good script, so the error stream is
    // checked as well.
    EXPECT_EQ(converted.errors, "");
}

// Each answer and busy scan is given at the moment of its own line, and the
// form is closed at the moment of its close line, so that the replay stamps
// them as the journal did.
TEST(JournalReplay, AnswersBusyScansAndTheCloseComeAtTheirOwnMoments) {
    // The scan of P1 is stamped 08:00:05 but its line stands after the busy scan of 08:00:09 and
    // the notice of 08:00:12, since it is written once its outcome is known. The converter has to
    // hold those two back until the scan line arrives, then put the scan first and them behind it,
    // each under its own clock. The question is different: it belongs to the start of the form and
    // is answered before the files line.
    const std::string script =
        Convert(Journal({
                    "29/02/2024,08:00:00,Packs For Dispatch,open,Packs For Dispatch, , , , ",
                    "29/02/2024,08:00:04,Packs For Dispatch,question,Data exists. Append?,yes, , , ",
                    "29/02/2024,08:00:04,Packs For Dispatch,files, , ,data.txt 1 lines, , ",
                    "29/02/2024,08:00:09,Packs For Dispatch,busy,P8,refused,an earlier scan's box was open, , ",
                    "29/02/2024,08:00:12,Packs For Dispatch,notice,Duplicate Pack,ok, , , ",
                    "29/02/2024,08:00:05,Packs For Dispatch,scan,P1,refused,Duplicate Pack,318=A1;316=P1;1002=;1003=;1004=, ",
                    "29/02/2024,08:00:05,Packs For Dispatch,typed,A1,ignored,nothing recorded,318=A1,324 tab",
                    "29/02/2024,08:01:00,Packs For Dispatch,close,Packs For Dispatch, , , , ",
                }))
            .script;
    // The clock may step back: after the answer at 08:00:12 the typed line, stamped 08:00:05,
    // needs a clock line of its own, or the Tab would be replayed seven seconds late. The date is
    // a leap day, which must pass here, while the same day of 2023 is refused among the damaged
    // cases.
    EXPECT_EQ(script, "# made by ostrascan --replay from a journal\n"
                      "clock 2024-02-29 08:00:00\n"
                      "command 15203\n"
                      "clock 2024-02-29 08:00:04\n"
                      "answer yes\n"
                      "# files: data.txt 1 lines\n"
                      "clock 2024-02-29 08:00:05\n"
                      "settext 318 \"A1\"\n"
                      "settext 316 \"P1\"\n"
                      "settext 1002 \"\"\n"
                      "settext 1003 \"\"\n"
                      "settext 1004 \"\"\n"
                      "scan \"P1\"\n"
                      "clock 2024-02-29 08:00:09\n"
                      "scan \"P8\"\n"
                      "clock 2024-02-29 08:00:12\n"
                      "answer ok\n"
                      "# refused: Duplicate Pack\n"
                      "clock 2024-02-29 08:00:05\n"
                      "settext 318 \"A1\"\n"
                      "focus 324\n"
                      "key tab\n"
                      "# ignored: nothing recorded\n"
                      "clock 2024-02-29 08:01:00\n"
                      "close\n");
}

// The scanner's loss and return are no input: a comment each, where they
// stood, also between a scan and the notice it raised.
TEST(JournalReplay, TheScannerLostAndBackAreCommentsOnly) {
    const std::string lost = "06/05/2024,08:00:03,Bins After Storage,scanner,lost, , , , ";
    const std::string back = "06/05/2024,08:00:05,Bins After Storage,scanner,back, , , , ";
    std::vector<std::string> day = kDay;
    // The higher position is filled first, so that the insertion at 2 below cannot shift it. In
    // kDay the notice has index 4 and its scan index 5, which puts these two lines between them.
    day.insert(day.begin() + 5, {lost, back}); // between a notice and its scan
    // Index 2 is directly behind the files line. That is the earliest place a scanner line may
    // take, because one before the files line stops the conversion.
    day.insert(day.begin() + 2, back);
    Converted converted = Convert(Journal(day));
    ASSERT_EQ(converted.status, 0) << converted.errors;
    Converted plain = Convert(Journal(kDay));
    std::string script = converted.script;
    // The comments are listed in the order they have in the script. Each round erases the first
    // match, so the second "scanner back" of the list finds the later of the two. What is left
    // must equal the plain script, which also proves that the stamps 08:00:03 and 08:00:05 of
    // these lines add no clock line.
    for (const char* comment : {"# scanner back\n", "# scanner lost\n", "# scanner back\n"}) {
        size_t at = script.find(comment);
        // Has to be fatal: erasing at npos would throw and hide the script that the failure
        // message prints.
        ASSERT_NE(at, std::string::npos) << script;
        script.erase(at, std::string(comment).size());
    }
    EXPECT_EQ(script, plain.script); // nothing else changed
}

// A read the terminal refused before the program saw it is no input either:
// the replayed run reads whole. A comment with its text and why.
TEST(JournalReplay, UnreadScansAreCommentsOnly) {
    std::vector<std::string> day = kDay;
    // Stands between the accepted scan of P1 and the notice of the next one. As above, the higher
    // index is filled before the lower.
    day.insert(day.begin() + 4,
               "06/05/2024,08:00:03,Bins After Storage,unread,P00012,refused,incomplete scan, , ");
    // The text cell holds a single blank, the journal's form of an empty cell, so the comment in
    // the script shows it as "".
    day.insert(day.begin() + 2,
               "06/05/2024,08:00:00,Bins After Storage,unread, ,refused,terminal too small, , ");
    Converted converted = Convert(Journal(day));
    ASSERT_EQ(converted.status, 0) << converted.errors;
    std::string script = converted.script;
    for (const char* comment :
         {"# unread \"\": terminal too small\n", "# unread \"P00012\": incomplete scan\n"}) {
        size_t at = script.find(comment);
        ASSERT_NE(at, std::string::npos) << script;
        script.erase(at, std::string(comment).size());
    }
    // The unread line of 08:00:03 falls between two clock values of the day and must not bring in
    // a clock line of its own.
    EXPECT_EQ(script, Convert(Journal(kDay)).script); // nothing else changed
}

// A journal that ends while a form starts (the program stopped with its
// question answered) still gives that answer; a form whose start refused is
// not closed by the replay.
TEST(JournalReplay, TheAnswersOfAStartAreGivenAlsoWithoutItsEnd) {
    const std::string open = "06/05/2024,08:00:00,Loading Report,open,Loading Report, , , , ";
    const std::string question =
        "06/05/2024,08:00:02,Loading Report,question,LR.PRV found. Carry over?,no, , , ";
    // Opening the form gives the clock and command lines, and the question gives its own clock and
    // the answer. No files comment follows, because neither journal below got as far as a files
    // line.
    const std::string header = "# made by ostrascan --replay from a journal\n"
                               "clock 2024-05-06 08:00:00\n"
                               "command 15201\n"
                               "clock 2024-05-06 08:00:02\n"
                               "answer no\n";
    // The journal ends directly after the question, so the converter must give out the waiting
    // answer when its input ends. A notice in the same place is an error instead, as
    // ANoticeWhoseScanLineWasLost shows.
    EXPECT_EQ(Convert(Journal({open, question})).script, header);
    // The close line marked "not opened" is accepted and adds nothing: the refused start already
    // ended the form, and a close command would find no form to act on.
    EXPECT_EQ(Convert(Journal({open, question,
                               "06/05/2024,08:00:02,Loading Report,close,Loading Report, ,not opened, , "}))
                  .script,
              header);
}

// One line of the day changed (or the journal cut or put together
// otherwise): the line the conversion stops at and a word of its message.
struct Damaged {
    // Becomes part of the test's name, so it must be unique in the list and hold just letters and
    // digits.
    const char* name;
    std::vector<std::string> lines;
    // Counted from 1 as in the message, while DayWith counts from 0: a line replaced at index 6 is
    // expected here as 7.
    int line;
    // Looked for anywhere in the message. It must be specific enough to show that the line was
    // refused for the intended reason and not for some other damage in it.
    const char* why;
};

// GoogleTest finds this by the type of its argument, so it has to stay in the namespace of
// Damaged. Without it a failing case would be printed as raw bytes.
void PrintTo(const Damaged& c, std::ostream* out) {
    *out << c.name;
}

// Replaces one line and leaves the others whole, so that the first fault the converter can meet is
// the one under test.
std::vector<std::string> DayWith(size_t index, const std::string& line) {
    std::vector<std::string> lines = kDay;
    lines[index] = line;
    return lines;
}

// Keeps the first count lines. DayUpTo(5), for example, ends with the notice at index 4 and drops
// the scan line it belongs to.
std::vector<std::string> DayUpTo(size_t count) {
    return std::vector<std::string>(kDay.begin(), kDay.begin() + static_cast<long>(count));
}

// Takes its first argument by value, so kDay can be passed directly and stays as it is for the
// other cases.
std::vector<std::string> Joined(std::vector<std::string> lines, const std::vector<std::string>& more) {
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
}

const std::string kPrefix = "06/05/2024,08:00:00,Bins After Storage,";
// Must stay below kPrefix, since strings at namespace scope are built in the order they are
// defined in a file.
const std::string kScan = kPrefix + "scan,";

class JournalReplayDamagedTest : public ::testing::TestWithParam<Damaged> {};

TEST_P(JournalReplayDamagedTest, StopsAtTheLineWithNothingOnStandardOutput) {
    const Damaged& c = GetParam();
    Converted converted = Convert(Journal(c.lines));
    EXPECT_EQ(converted.status, 2);
    EXPECT_EQ(converted.script, "");
    // With position 0, rfind can match only at the very start, so this checks that the message
    // begins with the program's name and the line number.
    EXPECT_EQ(converted.errors.rfind("ostrascan: journal line " + std::to_string(c.line) + ": ", 0),
              0u)
        << converted.errors;
    EXPECT_NE(converted.errors.find(c.why), std::string::npos) << converted.errors;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JournalReplayDamagedTest,
    ::testing::Values(
        // The keys: a journal records only Enter and Tab, in the fields the mode
        // journals them in.
        Damaged{"KeyEscape", DayWith(6, kPrefix + "typed,B02,ignored,x,318=B02,318 escape"), 7,
                "Key cell \"318 escape\""},
        Damaged{"KeyInAFieldWithoutOne", DayWith(6, kPrefix + "typed,B02,ignored,x,318=B02,999 tab"), 7,
                "whose Enter and Tab"},
        Damaged{"KeyWithALeadingZero", DayWith(6, kPrefix + "typed,B02,ignored,x,318=B02,0318 tab"), 7,
                "is not \"ID enter\""},
        Damaged{"KeyOnAScan", DayWith(3, kScan + "P1,accepted,x,318=B01,318 enter"), 4, "Key cell"},
        // The fields: only the mode's editable ones, in their order.
        Damaged{"FieldsOfADisplayFieldControlZeroAndAName", DayWith(3, kScan + "P1,accepted,x,315=9;0=x;abc=1, "),
                4, "\"315=9\" is not an editable field"},
        Damaged{"FieldsTwice", DayWith(3, kScan + "P1,accepted,x,318=A;318=B, "), 4, "in its order"},
        Damaged{"FieldsWithoutEquals", DayWith(3, kScan + "P1,accepted,x,318, "), 4, "is not ID=text"},
        Damaged{"FieldsWithARawQuote", DayWith(3, kScan + "P1,accepted,x,318=B\"1, "), 4, "a quote"},
        // The escapes the writer writes, and no other.
        Damaged{"TextWithARawQuote", DayWith(3, kScan + "P\"1,accepted,x,318=B01, "), 4, "a quote"},
        Damaged{"TextEndingInABackslash", DayWith(3, kScan + "P1\\,accepted,x,318=B01, "), 4,
                "a backslash that starts no escape"},
        Damaged{"TextWithAHalfEscape", DayWith(3, kScan + "P1\\x4,accepted,x,318=B01, "), 4,
                "a backslash that starts no escape"},
        Damaged{"EscapeOfAPlainByte", DayWith(3, kScan + "P\\x41,accepted,x,318=B01, "), 4,
                "written as it is"},
        Damaged{"EscapeOfANul", DayWith(3, kScan + "P\\x00,accepted,x,318=B01, "), 4, "written as it is"},
        Damaged{"EscapeInSmallLetters", DayWith(3, kScan + "P1,accepted,B01\\x2c,318=B01, "), 4,
                "Detail cell"},
        Damaged{"SemicolonEscapedInTheText", DayWith(3, kScan + "P\\x3B,accepted,x,318=B01, "), 4,
                "written as it is"},
        Damaged{"ControlByte", DayWith(3, kScan + "P\t1,accepted,x,318=B01, "), 4, "a control byte"},
        // The date and the time.
        Damaged{"DateOutOfRange", DayWith(3, "99/99/9999,08:00:00,Bins After Storage,scan,P1,accepted,x,318=B01, "),
                4, "is not a date"},
        Damaged{"DateWithoutItsNoughts", DayWith(3, "6/5/2024,08:00:00,Bins After Storage,scan,P1,accepted,x,318=B01, "),
                4, "is not a date"},
        Damaged{"TwentyNinthOfFebruaryInACommonYear",
                DayWith(3, "29/02/2023,08:00:00,Bins After Storage,scan,P1,accepted,x,318=B01, "), 4,
                "is not a date"},
        Damaged{"YearBeforeTheClocks", DayWith(0, "06/05/1600,08:00:00,Bins After Storage,open,Bins After Storage, , , , "),
                1, "is not a date"},
        Damaged{"HourTwentyFour", DayWith(3, "06/05/2024,24:00:00,Bins After Storage,scan,P1,accepted,x,318=B01, "),
                4, "is not a date"},
        // The cells as the file layer writes them, and each event's cells.
        Damaged{"TenCells", DayWith(3, kScan + "P1,accepted,x,318=B01, , "), 4, "10 cells"},
        Damaged{"EightCells", DayWith(3, kScan + "P1,accepted,x,318=B01"), 4, "8 cells"},
        Damaged{"AnEmptyCell", DayWith(3, kScan + "P1,accepted,,318=B01, "), 4, "is empty"},
        Damaged{"ATrailingBlank", DayWith(3, kScan + "P1 ,accepted,x,318=B01, "), 4, "ends in a blank"},
        Damaged{"ACellTooWide", DayWith(3, kScan + "P1,accepted,x,318=B01, " + std::string(20, 'x')), 4,
                "longer than its 12"},
        Damaged{"AScanLongerThanTheModeCutsIt", DayWith(3, kScan + std::string(51, 'P') + ",accepted,x,318=B01, "),
                4, "longer than the 50"},
        Damaged{"AnUnknownMode", DayWith(3, "06/05/2024,08:00:00,Bins Before Storage,scan,P1,accepted,x,318=B01, "),
                4, "is not a work mode"},
        Damaged{"AnUnknownEvent", DayWith(3, kPrefix + "press,P1,accepted,x,318=B01, "), 4,
                "is not a journal event"},
        Damaged{"AnUnknownOutcome", DayWith(3, kScan + "P1,maybe,x,318=B01, "), 4, "not an outcome"},
        Damaged{"ANoticeAnsweredYes",
                DayWith(4, "06/05/2024,08:00:07,Bins After Storage,notice,Already scanned,yes, , , "), 5,
                "not an outcome of a notice"},
        Damaged{"ABusyScanOfOtherWords",
                DayWith(4, "06/05/2024,08:00:07,Bins After Storage,busy,P1,refused,it was busy, , "), 5,
                "Detail is not"},
        Damaged{"AnUnreadScanOfOtherWords",
                DayWith(4, "06/05/2024,08:00:07,Bins After Storage,unread,P1,refused,too slow, , "), 5,
                "Detail is not"},
        Damaged{"AnUnreadScanAccepted",
                DayWith(4, "06/05/2024,08:00:07,Bins After Storage,unread,P1,accepted,incomplete scan, , "), 5,
                "not an outcome of a unread"},
        Damaged{"AnUnreadScanBeforeTheFormIsReady",
                Joined({kDay[0]}, {"06/05/2024,08:00:00,Bins After Storage,unread,P1,refused,incomplete scan, , "}), 2,
                "before the form's files line"},
        Damaged{"AScannerLineOfOtherWords",
                DayWith(4, "06/05/2024,08:00:07,Bins After Storage,scanner,gone, , , , "), 5,
                "not \"lost\" or \"back\""},
        Damaged{"AScannerLineWithAnOutcome",
                DayWith(4, "06/05/2024,08:00:07,Bins After Storage,scanner,lost,ok, , , "), 5,
                "with a Outcome cell"},
        Damaged{"AScannerLineBeforeTheFormIsReady",
                Joined({kDay[0]}, {"06/05/2024,08:00:00,Bins After Storage,scanner,lost, , , , "}), 2,
                "before the form's files line"},
        Damaged{"AQuestionWithFields",
                DayWith(4, "06/05/2024,08:00:07,Bins After Storage,question,Really?,yes, ,318=B01, "), 5,
                "with a Fields cell"},
        Damaged{"AnOpenOfAnotherMode",
                DayWith(0, "06/05/2024,08:00:00,Bins After Storage,open,Physical Balance, , , , "), 1,
                "the open of \"Physical Balance\""},
        // The order of the lines.
        Damaged{"ANoticeWhoseScanLineWasLost", DayUpTo(5), 5, "has no line after it"},
        Damaged{"ABusyScanWhoseEventLineWasLost",
                Joined(DayUpTo(4), {"06/05/2024,08:00:07,Bins After Storage,busy,P3,refused,an earlier scan's box was open, , ",
                                    kDay[8]}),
                5, "has no line after it"},
        Damaged{"AJournalStartingInsideAForm",
                std::vector<std::string>(kDay.begin() + 2, kDay.end()), 1, "no form open"},
        Damaged{"AnOpenWhileAFormIsOpen", Joined(DayUpTo(4), {kDay[0]}), 5, "opens while"},
        Damaged{"ALineOfAnotherMode",
                DayWith(3, "06/05/2024,08:00:00,Physical Balance,scan,P1,accepted,x,318=B01, "), 4,
                "while Bins After Storage is open"},
        Damaged{"AScanBeforeTheFormIsReady", Joined({kDay[0]}, {kDay[3]}), 2, "before the form's files line"},
        Damaged{"AFormThatOpenedClosesAsNotOpened",
                DayWith(8, "06/05/2024,08:00:07,Bins After Storage,close,Bins After Storage, ,not opened, , "), 9,
                "closes as \"not opened\""},
        Damaged{"ALineAfterTheClose", Joined(kDay, {kDay[3]}), 10, "no form open"},
        Damaged{"AnEmptyLine", Joined(DayUpTo(2), {"", kDay[2]}), 3, "1 cell where"}),
    [](const ::testing::TestParamInfo<Damaged>& info) { return info.param.name; });

// The writer ends every line with CR LF: a line cut short is not one.
TEST(JournalReplay, ALineCutShortIsRefused) {
    std::string journal = Journal(kDay);
    for (size_t cut : {journal.size() - 1, journal.size() - 2, journal.size() - 20}) {
        Converted converted = Convert(journal.substr(0, cut));
        EXPECT_EQ(converted.status, 2);
        EXPECT_EQ(converted.script, "");
        EXPECT_EQ(converted.errors, "ostrascan: journal line 9: it does not end with CR LF (a line "
                                    "cut short)\n");
    }
    // A line that is complete in its cells but ends in LF alone is refused as well, so a journal
    // whose line endings were converted does not pass.
    Converted lineFeeds = Convert("06/05/2024,08:00:00,Bins After Storage,open,Bins After Storage, , , , \n");
    EXPECT_EQ(lineFeeds.status, 2);
    EXPECT_NE(lineFeeds.errors.find("journal line 1: it does not end with CR LF"), std::string::npos);
}

} // namespace
