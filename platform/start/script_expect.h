// The checks of the expect commands, the same for the script mode of every
// build: a build says what its windows and files hold through a ScriptSight
// record, and the check gives the text of the fail line.
#pragma once

#include "script_language.h"

#include <string>

struct ScriptSight {
    // The text of control id of the active dialog: 1, or 0 with *why
    // saying why there is none.
    int (*controlText)(int id, std::string* text, std::string* why);
    // The template number of the active dialog; 0 when none is open.
    int (*activeTemplate)(void);
    // The bytes of file name in the program's folder: 1, or 0 when there is none.
    int (*readFile)(const std::string& name, std::string* bytes);
};

// For an expect command: empty when it holds, else what the fail line says
// after its line number.
std::string ScriptExpectFailure(const ScriptCommand& command, const ScriptSight& sight);
