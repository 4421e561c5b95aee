// Small file-system steps the host's writing commands share: a folder's
// entries made durable, a rename that never replaces.
#pragma once

#include <string>

namespace host {

// fsync of a folder, so that a rename or a creation in it survives a power cut.
bool FolderSync(const std::string& folder);
// rename(2) that fails with EEXIST instead of replacing `to`.
int RenameNoReplace(const std::string& from, const std::string& to);
// The local time as YYYYMMDD-HHMMSS, for archive names.
std::string StampForName();

}  // namespace host
