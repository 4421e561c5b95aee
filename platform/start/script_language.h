// The script language of script mode: one command per line, arguments
// separated by blanks, TEXT arguments in double quotes with the escapes
// \\ \" \r \n \t and \xHH; and the quoting of texts in the transcript.
//
// Texts are bytes in the program's code page (Windows-1252). Parsing never
// fails silently: a malformed line gives an error text saying what is wrong.
#pragma once

#include "windows.h"

#include <string>
#include <vector>

enum ScriptCommandKind {
    SCRIPT_NONE = 0, // a blank or comment line
    SCRIPT_CLOCK,    // time
    SCRIPT_COMMAND,  // number
    SCRIPT_SCAN,     // text
    SCRIPT_SCANRAW,  // text
    SCRIPT_FOCUS,    // number
    SCRIPT_TYPE,     // text
    SCRIPT_KEY,      // number (virtual key), shift
    SCRIPT_ANSWER,   // number (IDOK, IDCANCEL, IDYES, IDNO)
    SCRIPT_OK,
    SCRIPT_CLOSE,
    SCRIPT_SHOW,          // number
    SCRIPT_SETTEXT,       // number, text
    SCRIPT_EXPECT_FIELD,  // number, text
    SCRIPT_EXPECT_FORM,   // number (0: none)
    SCRIPT_EXPECT_FILE,   // name, text
    SCRIPT_EXPECT_NOFILE, // name
};

struct ScriptCommand {
    int kind; // ScriptCommandKind
    int number;
    int shift;
    std::string text; // code-page bytes
    std::string name; // a file name in the program directory
    SYSTEMTIME time;
};

// Parses one line (without its line end; a trailing CR is ignored). 1 with
// *command filled (kind SCRIPT_NONE for blank and comment lines); 0 with
// *error saying what is wrong.
int ScriptParseLine(const std::string& line, ScriptCommand* command, std::string* error);

// The text in double quotes with the escapes: \\, \", \r, \n, \t, and \xHH
// for every other byte outside printable ASCII.
std::string ScriptQuote(const std::string& text);
