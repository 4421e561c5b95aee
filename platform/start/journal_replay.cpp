// The journal-to-script converter (see journal_replay.h).
//
// A journal cell never holds a comma, a quote or a control byte (the journal
// writes them as \xHH, the script language's own escape), so a cell goes into
// a script TEXT as it stands. A cell written empty comes back as one blank.
#include "journal_replay.h"

#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

enum { kDate, kTime, kMode, kEvent, kText, kOutcome, kDetail, kFields, kKey, kColumns };

const std::map<std::string, int> kModeCommands = {
    {"Bins After Storage", 15101},
    {"Physical Balance", 15202},
    {"Packs For Dispatch", 15203},
    {"Loading Report", 15201},
};

std::vector<std::string> SplitCells(const std::string& line) {
    std::vector<std::string> cells;
    std::string cell;
    for (char c : line) {
        if (c == '\r') continue;
        if (c == ',') {
            cells.push_back(cell);
            cell.clear();
        } else {
            cell += c;
        }
    }
    cells.push_back(cell);
    return cells;
}

// The blank a file layer writes for an empty cell means an empty text.
std::string Cell(const std::vector<std::string>& cells, int column) {
    if (column >= static_cast<int>(cells.size())) return "";
    return cells[column] == " " ? "" : cells[column];
}

// "dd/mm/yyyy" + "hh:mm:ss" as "clock yyyy-mm-dd hh:mm:ss"; empty when malformed.
std::string ClockLine(const std::string& date, const std::string& time) {
    if (date.size() != 10 || time.size() != 8 || date[2] != '/' || date[5] != '/') return "";
    return "clock " + date.substr(6, 4) + "-" + date.substr(3, 2) + "-" + date.substr(0, 2) +
           " " + time;
}

struct Replay {
    std::ostream* out;
    std::string clock;   // the last clock line written
    std::string waiting; // answers and busy scans, written after their event
};

void WriteWaiting(Replay* replay) {
    *replay->out << replay->waiting;
    replay->waiting.clear();
}

void SetClock(Replay* replay, const std::vector<std::string>& cells) {
    std::string line = ClockLine(Cell(cells, kDate), Cell(cells, kTime));
    if (line.empty() || line == replay->clock) return;
    replay->clock = line;
    *replay->out << line << "\n";
}

// One settext line per "ID=text" of the Fields cell.
void SetFields(Replay* replay, const std::string& fields) {
    std::stringstream items(fields);
    std::string item;
    while (std::getline(items, item, ';')) {
        size_t equals = item.find('=');
        if (equals == std::string::npos || equals == 0) continue;
        *replay->out << "settext " << item.substr(0, equals) << " \"" << item.substr(equals + 1)
                     << "\"\n";
    }
}

// The typed event's key "ID enter" or "ID tab".
void TypedKey(Replay* replay, const std::string& typed) {
    std::stringstream words(typed);
    std::string id, key;
    words >> id >> key;
    *replay->out << "focus " << id << "\n" << "key " << key << "\n";
}

// One journal line; false when it is not one. The lines of the questions,
// notices and busy scans of an event come before the event's own line (it is
// written once handled), so they wait for it: the event's input first, then
// theirs in their order.
bool ReplayLine(Replay* replay, const std::vector<std::string>& cells) {
    if (cells.size() < kColumns) return false;
    const std::string event = Cell(cells, kEvent);
    std::ostream& out = *replay->out;
    if (event == "open") {
        auto command = kModeCommands.find(Cell(cells, kMode));
        if (command == kModeCommands.end()) return false;
        WriteWaiting(replay);
        SetClock(replay, cells);
        out << "command " << command->second << "\n";
    } else if (event == "scan" || event == "typed") {
        SetClock(replay, cells);
        SetFields(replay, Cell(cells, kFields));
        if (event == "scan")
            out << "scan \"" << Cell(cells, kText) << "\"\n";
        else
            TypedKey(replay, Cell(cells, kKey));
        WriteWaiting(replay);
        out << "# " << Cell(cells, kOutcome) << ": " << Cell(cells, kDetail) << "\n";
    } else if (event == "busy") {
        replay->waiting += "scan \"" + Cell(cells, kText) + "\"\n";
    } else if (event == "question" || event == "notice") {
        replay->waiting += "answer " + Cell(cells, kOutcome) + "\n";
    } else if (event == "files") {
        WriteWaiting(replay);
        out << "# files: " << Cell(cells, kDetail) << "\n";
    } else if (event == "close") {
        WriteWaiting(replay);
        if (Cell(cells, kDetail).empty()) out << "close\n";
    } else {
        return false;
    }
    return true;
}

} // namespace

int JournalReplayScript(std::istream* in, std::ostream* out, std::ostream* errors) {
    Replay replay{out, std::string(), std::string()};
    *out << "# made by ostrascan --replay from a journal\n";
    std::string line;
    for (int number = 1; std::getline(*in, line); number++) {
        if (line.empty() || line == "\r") continue;
        if (!ReplayLine(&replay, SplitCells(line))) {
            *errors << "ostrascan: journal line " << number << " is not a journal line\n";
            return 2;
        }
    }
    return 0;
}
