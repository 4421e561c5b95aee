// The script language (see script_language.h): splitting a line into words
// and quoted texts, and one small parser per command.
#include "script_language.h"

#include <cstdio>
#include <cstdlib>

namespace {

struct Word {
    std::string text;
    // Records that the word stood in quotes, since the quotes are gone from text by then. The
    // parsers use it to tell the key name enter from the text "enter", and to refuse a quoted
    // number.
    bool quoted;
};

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // No digit has this value, so ReadEscape can use it for a bad digit and for a line that ends
    // too early.
    return -1;
}

// One escape after the backslash at line[*at]; advances *at past it.
bool ReadEscape(const std::string& line, size_t* at, std::string* out, std::string* error) {
    size_t i = *at + 1;
    // A backslash that ends the line gives '\0' here, which reaches the default case and is
    // reported as an unknown escape with no character after it.
    char c = i < line.size() ? line[i] : '\0';
    switch (c) {
    case '\\':
        out->push_back('\\');
        break;
    case '"':
        out->push_back('"');
        break;
    case 'r':
        out->push_back('\r');
        break;
    case 'n':
        out->push_back('\n');
        break;
    case 't':
        out->push_back('\t');
        break;
    case 'x': {
        int high = i + 1 < line.size() ? HexValue(line[i + 1]) : -1;
        int low = i + 2 < line.size() ? HexValue(line[i + 2]) : -1;
        if (high < 0 || low < 0) {
            *error = "\\x needs two hexadecimal digits";
            return false;
        }
        // For \x41 this is 4 * 16 + 1 = 65, the letter A. Moving i by two puts it on the second
        // digit, so the shared step after the switch lands just past the escape.
        out->push_back(static_cast<char>(high * 16 + low));
        i += 2;
        break;
    }
    default:
        *error = std::string("unknown escape \\") + (c ? std::string(1, c) : "");
        return false;
    }
    *at = i + 1;
    return true;
}

// A quoted text starting at line[*at] == '"'; advances *at past its quote.
bool ReadQuoted(const std::string& line, size_t* at, std::string* out, std::string* error) {
    size_t i = *at + 1;
    // An escaped quote cannot end the text, because ReadEscape takes the backslash and the quote
    // together before this test runs again.
    while (i < line.size() && line[i] != '"') {
        if (line[i] == '\\') {
            if (!ReadEscape(line, &i, out, error)) return false;
        } else {
            out->push_back(line[i++]);
        }
    }
    if (i >= line.size()) {
        *error = "a text is missing its closing quote";
        return false;
    }
    *at = i + 1;
    // Without this test "a"b would pass as two words with nothing between them.
    if (*at < line.size() && !IsBlank(line[*at])) {
        *error = "a blank must follow a closing quote";
        return false;
    }
    return true;
}

bool SplitWords(const std::string& line, std::vector<Word>* words, std::string* error) {
    size_t i = 0;
    while (i < line.size()) {
        if (IsBlank(line[i])) {
            i++;
        } else if (line[i] == '"') {
            // The word is kept even when its text is empty, so "" counts as an argument.
            Word word{std::string(), true};
            if (!ReadQuoted(line, &i, &word.text, error)) return false;
            words->push_back(word);
        } else {
            // A quote opens a text only at the start of a word; in ab"c it is an ordinary
            // character of a plain word.
            size_t start = i;
            while (i < line.size() && !IsBlank(line[i])) i++;
            words->push_back({line.substr(start, i - start), false});
        }
    }
    return true;
}

bool ParseNumber(const Word& word, long low, long high, int* out) {
    if (word.quoted || word.text.empty()) return false;
    char* end = nullptr;
    long value = std::strtol(word.text.c_str(), &end, 10);
    // The whole word must be digits after an optional sign, so 12x fails at *end. A value too
    // large for long comes back from strtol as its limit and fails the range test. *out is left
    // alone on failure.
    if (*end != '\0' || value < low || value > high) return false;
    *out = static_cast<int>(value);
    return true;
}

// Lets a parser set its message and return false in a single statement.
bool Fail(std::string* error, const std::string& what) {
    *error = what;
    return false;
}

bool ParseText(const Word& word, std::string* out, std::string* error) {
    if (!word.quoted) return Fail(error, "a TEXT is written in double quotes");
    *out = word.text;
    return true;
}

// A plain file name: the program directory holds the file.
bool ParseFileName(const Word& word, std::string* out, std::string* error) {
    const std::string& name = word.text;
    // Both kinds of separator are refused, and two dots in a row anywhere in the name, so even
    // a..txt fails.
    if (word.quoted || name.empty() || name.find_first_of("/\\") != std::string::npos ||
        name.find("..") != std::string::npos)
        return Fail(error, "NAME is a plain file name in the program directory");
    *out = name;
    return true;
}

bool LeapYear(int year) {
    // 2000 is a leap year and 1900 is not.
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // month has to be 1 to 12, as it indexes the table; ParseClock tests that before it calls.
    return month == 2 && LeapYear(year) ? 29 : days[month - 1];
}

// Sunday 0 .. Saturday 6 (Sakamoto's method).
WORD DayOfWeek(int year, int month, int day) {
    static const int offsets[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // January and February count with the year before, so a leap day comes last in its counted
    // year. For 2024-02-29 the sum is 2023 + 505 - 20 + 5 + 3 + 29 = 2545, and 2545 % 7 = 4, a
    // Thursday.
    if (month < 3) year--;
    return static_cast<WORD>(
        (year + year / 4 - year / 100 + year / 400 + offsets[month - 1] + day) % 7);
}

bool ParseClock(const std::vector<Word>& words, SYSTEMTIME* time, std::string* error) {
    int y, mo, d, h, mi, s;
    char tail;
    // The blank between date and time split them into two words, so they are joined again for one
    // scan. The size is tested here as well because this line runs before the check below.
    std::string text = words.size() == 3 ? words[1].text + " " + words[2].text : std::string();
    // The order of these tests matters. The scan must fill exactly six values: fewer means a
    // malformed text, and a seventh means that something follows the seconds. Only then are the
    // numbers read, and the month is checked before DaysInMonth uses it.
    if (words.size() != 3 || words[1].quoted || words[2].quoted ||
        std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &tail) !=
            6 ||
        y < 1601 || mo < 1 || mo > 12 || d < 1 || d > DaysInMonth(y, mo) || h > 23 || mi > 59 ||
        s > 59 || h < 0 || mi < 0 || s < 0)
        return Fail(error, "clock takes a valid YYYY-MM-DD HH:MM:SS");
    *time = SYSTEMTIME{
        static_cast<WORD>(y), static_cast<WORD>(mo), DayOfWeek(y, mo, d),  static_cast<WORD>(d),
        static_cast<WORD>(h), static_cast<WORD>(mi), static_cast<WORD>(s), 0};
    return true;
}

struct KeyName {
    const char* name;
    int key;
    // Tells shift+tab from tab, which share one key code.
    int shift;
};

const KeyName keyNames[] = {
    {"enter", VK_RETURN, 0},  {"tab", VK_TAB, 0},        {"shift+tab", VK_TAB, 1},
    {"escape", VK_ESCAPE, 0}, {"backspace", VK_BACK, 0}, {"delete", VK_DELETE, 0},
    {"left", VK_LEFT, 0},     {"right", VK_RIGHT, 0},    {"home", VK_HOME, 0},
    {"end", VK_END, 0},       {"up", VK_UP, 0},          {"down", VK_DOWN, 0},
};

bool ParseKey(const Word& word, ScriptCommand* command, std::string* error) {
    for (const KeyName& key : keyNames) {
        if (!word.quoted && word.text == key.name) {
            command->number = key.key;
            command->shift = key.shift;
            return true;
        }
    }
    // A key without a name in the table is given by its number. shift then keeps the 0 that
    // ScriptParseLine set.
    if (ParseNumber(word, 1, 254, &command->number)) return true;
    return Fail(error, "unknown key \"" + word.text + "\"");
}

bool ParseAnswer(const Word& word, int* out, std::string* error) {
    static const struct {
        const char* name;
        int id;
    } answers[] = {{"ok", IDOK}, {"cancel", IDCANCEL}, {"yes", IDYES}, {"no", IDNO}};
    for (const auto& answer : answers) {
        if (!word.quoted && word.text == answer.name) {
            *out = answer.id;
            return true;
        }
    }
    return Fail(error, "answer takes ok, cancel, yes or no");
}

bool ParseControlId(const Word& word, int* out, std::string* error) {
    if (ParseNumber(word, 0, 65535, out)) return true;
    return Fail(error, "ID is a control number");
}

bool ParseExpect(const std::vector<Word>& words, ScriptCommand* command, std::string* error) {
    const std::string what = words.size() > 1 ? words[1].text : std::string();
    size_t count = words.size();
    // The word count is tested together with the name, so words[2] and words[3] exist where they
    // are read. A known name with the wrong count falls through to the message at the end.
    if (what == "field" && count == 4) {
        command->kind = SCRIPT_EXPECT_FIELD;
        // The && stops at the first bad argument, so the message is about that one.
        return ParseControlId(words[2], &command->number, error) &&
               ParseText(words[3], &command->text, error);
    }
    if (what == "form" && count == 3) {
        command->kind = SCRIPT_EXPECT_FORM;
        // The number stays 0 here, which ExpectForm takes as no open dialog. That is why a
        // template number starts at 1 below.
        if (!words[2].quoted && words[2].text == "none") return true;
        if (ParseNumber(words[2], 1, 65535, &command->number)) return true;
        return Fail(error, "expect form takes a template number or none");
    }
    if (what == "file" && count == 4) {
        command->kind = SCRIPT_EXPECT_FILE;
        return ParseFileName(words[2], &command->name, error) &&
               ParseText(words[3], &command->text, error);
    }
    if (what == "nofile" && count == 3) {
        command->kind = SCRIPT_EXPECT_NOFILE;
        return ParseFileName(words[2], &command->name, error);
    }
    return Fail(error, "expect takes field ID TEXT, form ID, file NAME TEXT or nofile NAME");
}

struct CommandSyntax {
    const char* name;
    int kind;
    // The number of words after the command's own name.
    size_t arguments;
};

// A new command needs a row here and, if it takes arguments, a case in ParseArguments, whose
// default accepts them unread. clock and expect are absent because ParseWords hands them to their
// own parsers, which check the word count themselves.
const CommandSyntax commands[] = {
    {"command", SCRIPT_COMMAND, 1}, {"scan", SCRIPT_SCAN, 1}, {"scanraw", SCRIPT_SCANRAW, 1},
    {"focus", SCRIPT_FOCUS, 1},     {"type", SCRIPT_TYPE, 1}, {"key", SCRIPT_KEY, 1},
    {"answer", SCRIPT_ANSWER, 1},   {"ok", SCRIPT_OK, 0},     {"close", SCRIPT_CLOSE, 0},
    {"show", SCRIPT_SHOW, 1},       {"settext", SCRIPT_SETTEXT, 2},
};

// The arguments of a command with a fixed count.
bool ParseArguments(const std::vector<Word>& words, ScriptCommand* command, std::string* error) {
    // words[1] and words[2] are read without a size test, relying on ParseWords having matched the
    // count to the table first.
    switch (command->kind) {
    case SCRIPT_COMMAND:
        if (ParseNumber(words[1], 0, 65535, &command->number)) return true;
        return Fail(error, "command takes a command number");
    case SCRIPT_SCAN:
    case SCRIPT_SCANRAW:
    case SCRIPT_TYPE:
        return ParseText(words[1], &command->text, error);
    case SCRIPT_FOCUS:
    case SCRIPT_SHOW:
        return ParseControlId(words[1], &command->number, error);
    case SCRIPT_KEY:
        return ParseKey(words[1], command, error);
    case SCRIPT_SETTEXT:
        return ParseControlId(words[1], &command->number, error) &&
               ParseText(words[2], &command->text, error);
    case SCRIPT_ANSWER:
        return ParseAnswer(words[1], &command->number, error);
    default:
        return true;
    }
}

bool ParseWords(const std::vector<Word>& words, ScriptCommand* command, std::string* error) {
    // There is at least one word, since ScriptParseLine returns early for a blank line. A command
    // name in quotes matches nothing and ends as an unknown command.
    const std::string& name = words[0].text;
    if (!words[0].quoted && name == "clock") {
        command->kind = SCRIPT_CLOCK;
        return ParseClock(words, &command->time, error);
    }
    if (!words[0].quoted && name == "expect") return ParseExpect(words, command, error);
    for (const CommandSyntax& syntax : commands) {
        if (words[0].quoted || name != syntax.name) continue;
        if (words.size() != syntax.arguments + 1)
            return Fail(error, name + " takes " + std::to_string(syntax.arguments) +
                                   (syntax.arguments == 1 ? " argument" : " arguments"));
        command->kind = syntax.kind;
        return ParseArguments(words, command, error);
    }
    return Fail(error, "unknown command \"" + name + "\"");
}

} // namespace

// Returns 1 for a parsed command and also for a blank or comment line, which leaves the kind at
// SCRIPT_NONE; 0 means that *error holds the reason. Every field is reset first, so a reused
// record carries nothing over from the line before.
int ScriptParseLine(const std::string& input, ScriptCommand* command, std::string* error) {
    *command = ScriptCommand{SCRIPT_NONE, 0, 0, std::string(), std::string(), SYSTEMTIME{}};
    std::string line = input;
    // A script with CRLF line ends leaves this byte on each line; kept, it would turn close into
    // an unknown command and follow a closing quote where a blank must stand.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t first = line.find_first_not_of(" \t");
    // A # starts a comment only as the first character after blanks. In "ok # done" it is a word,
    // and the line fails because ok takes 0 arguments.
    if (first == std::string::npos || line[first] == '#') return 1;
    std::vector<Word> words;
    if (!SplitWords(line, &words, error)) return 0;
    if (!ParseWords(words, command, error)) {
        // The parsers set the kind before they check the arguments, so a failed line has to be put
        // back to no command.
        command->kind = SCRIPT_NONE;
        return 0;
    }
    return 1;
}

// Writes the form that ReadQuoted reads back to the same bytes, so a text from a fail line can be
// copied into a script as a TEXT.
std::string ScriptQuote(const std::string& text) {
    std::string out = "\"";
    // Unsigned, because a byte such as 0xE9 can be negative as a plain char and would then not
    // print as \xE9.
    for (unsigned char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c >= 0x20 && c < 0x7F) {
                out.push_back(static_cast<char>(c));
            } else {
                // Room for the backslash, the x, two digits and the closing zero.
                char hex[5];
                std::snprintf(hex, sizeof hex, "\\x%02X", c);
                out += hex;
            }
        }
    }
    return out + "\"";
}
