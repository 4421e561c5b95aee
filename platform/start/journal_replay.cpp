// The journal-to-script converter (see journal_replay.h).
//
// It takes only what the journal's writer (forms/journal.cpp) can write, its
// vocabulary shared through forms/journal_modes.h: every cell is checked
// (its width, the blank the file layer writes for an empty cell, the escapes,
// the date and time, the mode, the event and what each event's cells hold),
// and so is the order of the lines (a mode's lines between its open and its
// close). A journal cell never holds a comma, a quote or a control byte (the
// writer escapes them as \xHH, the script language's own escape), so a
// checked cell goes into a script TEXT as it stands.
//
// The script is made in memory and written only when the whole journal is
// good: a journal that fails leaves standard output empty.
#include "journal_replay.h"

#include "forms/journal_modes.h"

#include <initializer_list>
#include <string>
#include <vector>

namespace {

enum { kDate, kTime, kMode, kEvent, kText, kOutcome, kDetail, kFields, kKey, kColumns };
static_assert(sizeof kJournalWidths / sizeof kJournalWidths[0] == kColumns);

const char* const kColumnNames[kColumns] = {"Date", "Time",   "Mode",   "Event", "Text",
                                            "Outcome", "Detail", "Fields", "Key"};

// A line that is not one the writer writes.
struct Refusal {
    int number; // the journal's line
    std::string why;
};

using Cells = std::vector<std::string>;

bool IsIn(const std::string& word, std::initializer_list<const char*> words) {
    for (const char* each : words)
        if (word == each) return true;
    return false;
}

// The bytes the writer writes as \xHH (JournalEscape); ';' only in Fields.
bool EscapedByWriter(int byte, bool fieldText) {
    return (byte > 0 && byte < 0x20) || byte == 0x7F || byte == ',' || byte == '"' ||
           (byte == ';' && fieldText);
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1; // the writer writes capitals only
}

// Checks an escaped text as JournalEscape writes it; *length gets the length
// of the text it stands for. Empty when it is one, else why not.
std::string EscapeProblem(const std::string& text, bool fieldText, size_t* length) {
    *length = 0;
    for (size_t i = 0; i < text.size(); i++, ++*length) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '"') return "a quote that is not written \\x22";
        if (c == ';' && fieldText) return "a ';' inside a field's text";
        if (c != '\\') continue;
        if (i + 1 < text.size() && text[i + 1] == '\\') {
            i++;
            continue;
        }
        if (i + 3 >= text.size() || text[i + 1] != 'x' || HexDigit(text[i + 2]) < 0 ||
            HexDigit(text[i + 3]) < 0)
            return "a backslash that starts no escape";
        int byte = HexDigit(text[i + 2]) * 16 + HexDigit(text[i + 3]);
        if (!EscapedByWriter(byte, fieldText)) return "an escape of a byte that is written as it is";
        i += 3;
    }
    return "";
}

// Takes a whole number written as the writer writes one ("318", never "0318").
bool ParseId(const std::string& text, int* id) {
    if (text.empty() || text.size() > 6 || text[0] == '0') return false;
    *id = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        *id = *id * 10 + (c - '0');
    }
    return true;
}

bool Listed(const int* ids, int id) {
    for (; *ids != 0; ids++)
        if (*ids == id) return true;
    return false;
}

// Two digits at text[at].
int TwoDigits(const std::string& text, size_t at) {
    if (text[at] < '0' || text[at] > '9' || text[at + 1] < '0' || text[at + 1] > '9') return -1;
    return (text[at] - '0') * 10 + (text[at + 1] - '0');
}

bool LeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

// "dd/mm/yyyy" + "hh:mm:ss" as "clock yyyy-mm-dd hh:mm:ss"; empty when it is
// not a real moment that the script's clock takes (years from 1601).
std::string ClockLine(const std::string& date, const std::string& time) {
    if (date.size() != 10 || time.size() != 8 || date[2] != '/' || date[5] != '/' ||
        time[2] != ':' || time[5] != ':')
        return "";
    int day = TwoDigits(date, 0), month = TwoDigits(date, 3);
    int century = TwoDigits(date, 6), decade = TwoDigits(date, 8);
    int hour = TwoDigits(time, 0), minute = TwoDigits(time, 3), second = TwoDigits(time, 6);
    if (day < 0 || month < 0 || century < 0 || decade < 0 || hour < 0 || minute < 0 || second < 0)
        return "";
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    int year = century * 100 + decade;
    if (year < 1601 || month < 1 || month > 12 || day < 1 || hour > 23 || minute > 59 || second > 59)
        return "";
    if (day > days[month - 1] + (month == 2 && LeapYear(year) ? 1 : 0)) return "";
    return "clock " + date.substr(6, 4) + "-" + date.substr(3, 2) + "-" + date.substr(0, 2) + " " +
           time;
}

const JournalMode* ModeNamed(const std::string& name) {
    for (const JournalMode& mode : kJournalModes)
        if (name == mode.name) return &mode;
    return nullptr;
}

// The pieces of text between the separators (one piece for an empty text).
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    size_t start = 0;
    for (;;) {
        size_t end = text.find(separator, start);
        pieces.push_back(text.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos) return pieces;
        start = end + 1;
    }
}

// Splits a line (without its CR LF) into its cells, checking each as the
// text file layer writes it; the blank of an empty cell becomes "".
std::string SplitCells(const std::string& line, Cells* cells) {
    for (unsigned char c : line)
        if (c < 0x20 || c == 0x7F) return "a control byte (the journal writes it as \\xHH)";
    *cells = Split(line, ',');
    if (cells->size() != kColumns)
        return std::to_string(cells->size()) + (cells->size() == 1 ? " cell" : " cells") +
               " where a journal line has " + std::to_string(kColumns);
    for (int i = 0; i < kColumns; i++) {
        std::string& cell = (*cells)[i];
        std::string name = kColumnNames[i];
        if (cell.empty()) return "the " + name + " cell is empty (an empty cell is written as a blank)";
        if (cell.size() > static_cast<size_t>(kJournalWidths[i]))
            return "the " + name + " cell is longer than its " + std::to_string(kJournalWidths[i]) +
                   " characters";
        if (cell == " ")
            cell.clear();
        else if (cell.back() == ' ')
            return "the " + name + " cell ends in a blank (the journal writes none)";
    }
    return "";
}

// The Fields cell: "ID=text" of the mode's editable fields, in their order.
std::string FieldsProblem(const JournalMode& mode, const std::string& fields) {
    if (fields.empty()) return "";
    const int* next = mode.editable;
    for (const std::string& item : Split(fields, ';')) {
        size_t equals = item.find('=');
        int id = 0;
        if (equals == std::string::npos || !ParseId(item.substr(0, equals), &id))
            return "the Fields item \"" + item + "\" is not ID=text";
        while (*next != 0 && *next != id) next++;
        if (*next == 0)
            return "the Fields item \"" + item + "\" is not an editable field of " + mode.name +
                   (Listed(mode.editable, id) ? " in its order" : "");
        next++;
        size_t length = 0;
        std::string why = EscapeProblem(item.substr(equals + 1), true, &length);
        if (!why.empty()) return "the Fields item \"" + item + "\" holds " + why;
    }
    return "";
}

// The Key cell of a typed entry: "ID enter" or "ID tab" in a field the mode
// journals those keys in.
std::string KeyProblem(const JournalMode& mode, const std::string& key) {
    size_t blank = key.find(' ');
    int id = 0;
    if (blank == std::string::npos || !ParseId(key.substr(0, blank), &id) ||
        !IsIn(key.substr(blank + 1), {"enter", "tab"}))
        return "the Key cell \"" + key + "\" is not \"ID enter\" or \"ID tab\"";
    if (!Listed(mode.keyed, id))
        return "the Key cell \"" + key + "\" is not in a field of " + mode.name +
               " whose Enter and Tab are journaled";
    return "";
}

// The cells an event leaves empty, and the outcomes it can have.
struct EventRule {
    const char* event;
    bool text, detail, fields, key;
    std::initializer_list<const char*> outcomes; // empty: the Outcome cell is empty
};
const EventRule kEventRules[] = {
    {"open", true, false, false, false, {}},
    {"files", false, true, false, false, {}},
    {"scan", true, true, true, false, {"accepted", "refused", "location", "ignored"}},
    {"typed", true, true, true, true, {"accepted", "refused", "location", "ignored"}},
    {"busy", true, true, false, false, {"refused"}},
    {"unread", true, true, false, false, {"refused"}},
    {"question", true, false, false, false, {"yes", "no", "cancel"}},
    {"notice", true, false, false, false, {"ok", "cancel"}},
    {"scanner", true, false, false, false, {}},
    {"close", true, true, false, false, {}},
};

// Checks each cell of a line against what its event's line holds.
std::string CellsProblem(const Cells& cells) {
    if (ClockLine(cells[kDate], cells[kTime]).empty())
        return "\"" + cells[kDate] + "," + cells[kTime] +
               "\" is not a date dd/mm/yyyy and a time hh:mm:ss (years from 1601)";
    const JournalMode* mode = ModeNamed(cells[kMode]);
    if (!mode) return "\"" + cells[kMode] + "\" is not a work mode";
    const std::string& event = cells[kEvent];
    const EventRule* rule = nullptr;
    for (const EventRule& each : kEventRules)
        if (event == each.event) rule = &each;
    if (!rule) return "\"" + event + "\" is not a journal event";
    const bool kept[kColumns] = {true, true, true, true, rule->text, rule->outcomes.size() > 0,
                                 rule->detail, rule->fields, rule->key};
    for (int i = kText; i < kColumns; i++)
        if (!kept[i] && !cells[i].empty())
            return "a " + event + " line with a " + kColumnNames[i] + " cell";
    const std::string& outcome = cells[kOutcome];
    if (rule->outcomes.size() > 0 && !IsIn(outcome, rule->outcomes))
        return "\"" + outcome + "\" is not an outcome of a " + event + " line";
    size_t length = 0;
    for (int i : {kText, kDetail}) {
        std::string why = EscapeProblem(cells[i], false, &length);
        if (!why.empty()) return "the " + std::string(kColumnNames[i]) + " cell holds " + why;
    }
    EscapeProblem(cells[kText], false, &length);
    bool scanned = IsIn(event, {"scan", "typed", "busy", "unread"});
    if (scanned && length > static_cast<size_t>(mode->scanWidth))
        return "a text longer than the " + std::to_string(mode->scanWidth) + " characters " +
               mode->name + " cuts a scan to";
    if ((event == "open" || event == "close") && cells[kText] != mode->name)
        return "the " + event + " of \"" + cells[kText] + "\" on a line of " + mode->name;
    if (event == "scanner" && !IsIn(cells[kText], {"lost", "back"}))
        return "a scanner line whose Text is not \"lost\" or \"back\"";
    if (event == "busy" && cells[kDetail] != kJournalBusyDetail)
        return "a busy line whose Detail is not \"" + std::string(kJournalBusyDetail) + "\"";
    if (event == "unread" && !IsIn(cells[kDetail], {kJournalIncompleteDetail, kJournalTooSmallDetail}))
        return "an unread line whose Detail is not \"" + std::string(kJournalIncompleteDetail) +
               "\" or \"" + kJournalTooSmallDetail + "\"";
    if (event == "close" && !cells[kDetail].empty() && cells[kDetail] != kJournalNotOpened)
        return "a close line whose Detail is not \"" + std::string(kJournalNotOpened) + "\"";
    if (rule->fields) {
        std::string why = FieldsProblem(*mode, cells[kFields]);
        if (!why.empty()) return why;
    }
    if (event == "typed") return KeyProblem(*mode, cells[kKey]);
    return "";
}

struct Replay {
    std::string script;
    const JournalMode* mode = nullptr; // the open form's, or null
    bool ready = false;                // its files line came
    std::string clock;                 // the last clock line written
    // The answers and busy scans of the event whose line comes after them,
    // each with its journal line and the moment it was given.
    struct Waiting {
        int number;
        std::string event;
        std::string clock;
        std::string command;
    };
    std::vector<Waiting> waiting;
};

void SetClock(Replay* replay, const std::string& line) {
    if (line == replay->clock) return;
    replay->clock = line;
    replay->script += line + "\n";
}

// Each waiting answer or scan at the time the journal gave it, so that the
// replay stamps its line as the journal did.
void WriteWaiting(Replay* replay) {
    for (const Replay::Waiting& waiting : replay->waiting) {
        SetClock(replay, waiting.clock);
        replay->script += waiting.command;
    }
    replay->waiting.clear();
}

// Boxes and busy scans waiting when no event's line can come for them any
// more: the line of the event they belong to is missing.
bool Orphaned(const Replay& replay, Refusal* refusal) {
    if (replay.waiting.empty() || !replay.ready) return false;
    const Replay::Waiting& first = replay.waiting.front();
    *refusal = {first.number, "a " + first.event + " line whose scan or typed entry has no line "
                                                   "after it (the journal was cut before that line)"};
    return true;
}

// One settext line per "ID=text" of a checked Fields cell.
void SetFields(Replay* replay, const std::string& fields) {
    if (fields.empty()) return;
    for (const std::string& item : Split(fields, ';')) {
        size_t equals = item.find('=');
        replay->script +=
            "settext " + item.substr(0, equals) + " \"" + item.substr(equals + 1) + "\"\n";
    }
}

// Where a line stands among the others: within its mode's open and close,
// a scan or typed entry once the form is ready.
std::string OrderProblem(const Replay& replay, const Cells& cells) {
    const std::string& event = cells[kEvent];
    const std::string& mode = cells[kMode];
    if (event == "open") {
        if (!replay.mode) return "";
        return mode + " opens while " + replay.mode->name +
               " is open (the program stopped without closing it: replay the lines before this "
               "one and the lines from it on as two scripts)";
    }
    if (!replay.mode)
        return "a " + event + " line with no form open (a journal started anew at its size limit "
                              "goes on from journal.old: put that in front of it)";
    if (mode != replay.mode->name)
        return "a " + mode + " line while " + replay.mode->name + " is open";
    if (event == "files" && replay.ready) return "a second files line";
    if (IsIn(event, {"scan", "typed", "scanner", "unread"}) && !replay.ready)
        return "a " + event + " line before the form's files line";
    if (event == "close" && cells[kDetail].empty() != replay.ready)
        return replay.ready ? "a form that opened closes as \"not opened\""
                            : "a form that never opened (no files line) closes as opened";
    return "";
}

// One checked line into the script. The lines of the questions, notices and
// busy scans of an event come before the event's own line (it is written
// once handled), so they wait for it: the event's input first, then theirs
// in their order.
bool ReplayLine(Replay* replay, int number, const Cells& cells, Refusal* refusal) {
    std::string why = OrderProblem(*replay, cells);
    if (!why.empty()) {
        *refusal = {number, why};
        return false;
    }
    const std::string event = cells[kEvent];
    const std::string clock = ClockLine(cells[kDate], cells[kTime]);
    std::string& out = replay->script;
    if (event == "open") {
        replay->mode = ModeNamed(cells[kMode]);
        replay->ready = false;
        SetClock(replay, clock);
        out += "command " + std::to_string(replay->mode->commandId) + "\n";
    } else if (event == "files") {
        WriteWaiting(replay);
        replay->ready = true;
        out += "# files: " + cells[kDetail] + "\n";
    } else if (event == "scan" || event == "typed") {
        SetClock(replay, clock);
        SetFields(replay, cells[kFields]);
        if (event == "scan") {
            out += "scan \"" + cells[kText] + "\"\n";
        } else {
            const std::string& key = cells[kKey];
            size_t blank = key.find(' ');
            out += "focus " + key.substr(0, blank) + "\nkey " + key.substr(blank + 1) + "\n";
        }
        WriteWaiting(replay);
        out += "# " + cells[kOutcome] + ": " + cells[kDetail] + "\n";
    } else if (event == "busy") {
        replay->waiting.push_back({number, event, clock, "scan \"" + cells[kText] + "\"\n"});
    } else if (event == "question" || event == "notice") {
        replay->waiting.push_back({number, event, clock, "answer " + cells[kOutcome] + "\n"});
    } else if (event == "unread") {
        // Never reached the program: the replayed run's display reads whole.
        out += "# unread \"" + cells[kText] + "\": " + cells[kDetail] + "\n";
    } else if (event == "scanner") {
        // Not input: the replayed run has its own scanner, or none.
        out += "# scanner " + cells[kText] + "\n";
    } else { // close
        if (Orphaned(*replay, refusal)) return false;
        WriteWaiting(replay); // the boxes of a start that refused
        if (replay->ready) {
            SetClock(replay, clock);
            out += "close\n";
        }
        replay->mode = nullptr;
    }
    return true;
}

// The script for the whole journal; false with *refusal at its first line
// that is not a journal line.
bool MakeScript(std::istream* in, Replay* replay, Refusal* refusal) {
    replay->script = "# made by ostrascan --replay from a journal\n";
    std::string line;
    Cells cells;
    int number = 0;
    while (std::getline(*in, line)) {
        number++;
        if (in->eof() || line.empty() || line.back() != '\r') {
            *refusal = {number, "it does not end with CR LF (a line cut short)"};
            return false;
        }
        line.pop_back();
        std::string why = SplitCells(line, &cells);
        if (why.empty()) why = CellsProblem(cells);
        if (!why.empty()) {
            *refusal = {number, why};
            return false;
        }
        if (!ReplayLine(replay, number, cells, refusal)) return false;
    }
    if (Orphaned(*replay, refusal)) return false;
    WriteWaiting(replay); // the answers of a start the journal ends in
    return true;
}

} // namespace

int JournalReplayScript(std::istream* in, std::ostream* out, std::ostream* errors) {
    Replay replay;
    Refusal refusal;
    if (!MakeScript(in, &replay, &refusal)) {
        *errors << "ostrascan: journal line " << refusal.number << ": " << refusal.why << "\n";
        return 2;
    }
    *out << replay.script << std::flush;
    if (out->good()) return 0;
    *errors << "ostrascan: the script could not be written\n";
    return 2;
}
