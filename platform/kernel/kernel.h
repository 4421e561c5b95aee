// Helpers shared by the kernel services inside platform/kernel: path
// conversion between the platform's form ('\', UTF-16) and the host's ('/',
// any bytes), errno to platform error codes, and the module table that the
// library loader fills.
#pragma once

#include "winbase.h"

#include <string>

// What the failing call was doing, for errors whose code depends on it (EIO is
// a write fault when writing and a read fault when reading).
enum KernelCall { kCallOpen, kCallRead, kCallWrite, kCallOther };

// The platform error code for errno after a failed host call. For ENOENT on
// open or delete the path decides between file not found and path not found.
DWORD KernelErrorOfErrno(int error, KernelCall call, const char* hostPath = nullptr);

// Sets the last error from errno (as above) and returns it.
DWORD KernelFailFromErrno(KernelCall call, const char* hostPath = nullptr);

// Platform path (UTF-16, '\') to host path (bytes, '/'), the inverse of
// KernelPlatformPath (paths.cpp draws the mapping); false when the text is
// empty or holds an unpaired surrogate that stands for no host byte.
bool KernelHostPath(LPCWSTR path, std::string* hostPath);

// Host path (any bytes, '/') to platform path (UTF-16, '\'), lossless: every
// host path comes back byte for byte through KernelHostPath.
std::u16string KernelPlatformPath(const std::string& hostPath);

// UTF-8 one code point at a time (codepage.cpp): the code point at src[*i],
// *i moved past it, or -1 when the bytes there are not well formed (*i then
// moved past the bad prefix); and a code point's 1 to 4 bytes into out.
long KernelUtf8Next(const unsigned char* src, int length, int* i);
int KernelUtf8Encode(char32_t cp, char* out);

// The file a host path names when letter case is ignored (name_match.cpp):
// as given when a file has exactly that name or none matches; folded when
// the one file of the folder matching it ignoring case has another spelling
// (*hostPath then names that file); ambiguous when two or more match.
enum KernelNameMatch { kNameAsGiven, kNameFolded, kNameAmbiguous };
KernelNameMatch KernelMatchName(std::string* hostPath);

// The directory part of a host path ("." when there is none).
std::string KernelHostDirectory(const std::string& hostPath);

// Modules known besides the executable: the library loader registers each
// library it loads with its host path, and removes it when it is freed.
void KernelModuleAdd(HMODULE module, const char* hostPath);
void KernelModuleRemove(HMODULE module);

// The executable's real path on the host, whatever the device folder.
std::string KernelExecutablePath();

// Makes the host folder (made absolute and real) the program's directory:
// GetModuleFileNameW of the executable then names a file of that folder.
// Called by the start-up before WinMain. False, with the reason, when the
// folder does not exist or is no folder.
bool KernelSetDeviceFolder(const char* hostFolder, std::string* problem);

// The handle of the running executable (what GetModuleHandleW(nullptr) gives).
HMODULE KernelMainModule();
