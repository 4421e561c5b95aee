// Fuzz target: the journal-to-script converter over arbitrary journal bytes.
// Checks that a journal it refuses leaves standard output empty and names a
// line, and that the script of a journal it takes holds only the commands a
// journal can hold: the clock, a work mode's menu command, settext of that
// mode's editable fields, a scan no longer than the mode cuts a scan to, focus
// on a field whose Enter or Tab the mode journals followed by that key, an
// answer, the close of the form, and comments; each one a line the script
// language parses.
#include "forms/journal_modes.h"
#include "start/journal_replay.h"
#include "start/script_language.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

void Check(bool ok, const char* what, const std::string& line) {
    if (!ok) {
        fprintf(stderr, "invariant broken: %s: %s\n", what, line.c_str());
        abort();
    }
}

bool Listed(const int* ids, int id) {
    for (; *ids != 0; ids++)
        if (*ids == id) return true;
    return false;
}

const JournalMode* ModeOfCommand(int commandId) {
    for (const JournalMode& mode : kJournalModes)
        if (mode.commandId == commandId) return &mode;
    return nullptr;
}

void CheckScript(const std::string& script) {
    std::istringstream lines(script);
    std::string line, error;
    const JournalMode* mode = nullptr; // of the form the script has opened
    bool keyDue = false;               // a focus was given: its key comes next
    std::getline(lines, line);
    Check(line == "# made by ostrascan --replay from a journal", "the script's header", line);
    while (std::getline(lines, line)) {
        ScriptCommand command;
        Check(ScriptParseLine(line, &command, &error) == 1, "a line the script language parses",
              line + " (" + error + ")");
        Check(!keyDue || command.kind == SCRIPT_KEY, "a key after its focus", line);
        switch (command.kind) {
        case SCRIPT_NONE:
            Check(line.rfind("# ", 0) == 0, "a comment", line);
            break;
        case SCRIPT_CLOCK:
            break;
        case SCRIPT_COMMAND:
            Check(mode == nullptr, "a mode opened with no form open", line);
            mode = ModeOfCommand(command.number);
            Check(mode != nullptr, "a work mode's menu command", line);
            break;
        case SCRIPT_SETTEXT:
            Check(mode && Listed(mode->editable, command.number), "an editable field", line);
            break;
        case SCRIPT_SCAN:
            Check(mode && command.text.size() <= static_cast<size_t>(mode->scanWidth),
                  "a scan as the mode cuts it", line);
            break;
        case SCRIPT_FOCUS:
            Check(mode && Listed(mode->keyed, command.number), "a field with journaled keys", line);
            keyDue = true;
            break;
        case SCRIPT_KEY:
            Check(keyDue && command.shift == 0 && (command.number == VK_RETURN || command.number == VK_TAB),
                  "Enter or Tab after its focus", line);
            keyDue = false;
            break;
        case SCRIPT_ANSWER:
            Check(mode != nullptr, "an answer in a form", line);
            break;
        case SCRIPT_CLOSE:
            Check(mode != nullptr, "the close of an open form", line);
            mode = nullptr;
            break;
        default:
            Check(false, "a command a journal can hold", line);
        }
    }
    Check(!keyDue, "a key after its focus", "(the end)");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream journal(std::string(reinterpret_cast<const char*>(data), size));
    std::ostringstream script, errors;
    int status = JournalReplayScript(&journal, &script, &errors);
    if (status != 0) {
        Check(status == 2, "exit status 2", std::to_string(status));
        Check(script.str().empty(), "nothing on standard output", script.str());
        Check(errors.str().rfind("ostrascan: journal line ", 0) == 0, "the line named", errors.str());
        return 0;
    }
    Check(errors.str().empty(), "no errors", errors.str());
    CheckScript(script.str());
    return 0;
}
