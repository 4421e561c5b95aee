// The notice a mode gives when a file it needs does not open: "missing" only
// when the file (or its folder) is not there; a file that is there but cannot
// be opened is named with the reason, so that the operator does not look for
// a file that exists.
#pragma once

// Shows missingNotice for the platform's codes 2 and 3 (file or path not
// found), otherwise "<name> cannot be opened: <reason>". Always 0, as
// ShowNotice.
int ShowOpenFailure(const char* missingNotice, const char* name, int error);
