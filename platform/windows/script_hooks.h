// What script mode needs of two of the program's calls on the Windows build
// (include/windows.h routes them here): the local clock, held still at the
// time a script sets, and the dialogs run from templates, reported with
// their template's resource number as they start and end.
//
// Until a hook is set both calls are exactly the real ones.
#pragma once

#include <windows.h>

struct ScriptDialogWatch {
    void (*starting)(int templateId); // before the dialog is made
    void (*ended)(int templateId);    // after it is gone
};

// The watch from now on; null stops it. The record must outlive the watch.
void ScriptHooksWatchDialogs(const ScriptDialogWatch* watch);
// GetLocalTime gives *time from now on, standing still.
void ScriptHooksSetClock(const SYSTEMTIME* time);
