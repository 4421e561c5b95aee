// Paths and modules: the platform's paths have one root and backslashes, the
// host's have slashes; both are converted here and nowhere else.
//
// Promises:
//  - GetModuleFileNameW(null or the executable's handle) gives the
//    executable's real path (/proc/self/exe) with '\' for '/', or, once the
//    start-up has set a device folder, that folder's real path with the
//    executable's file name: the program's directory is then the device
//    folder, while KernelExecutablePath still gives the executable's own;
//  - host paths are bytes, not always UTF-8, and the conversion is lossless:
//    every host path given out (the executable's) comes back byte for byte
//    when it, or a path built from it, comes in again. The mapping:
//
//      host bytes                         platform UTF-16
//      '/'                                '\'
//      well-formed UTF-8                  the same characters
//      '\' (0x5C: a name's byte on the    U+DC5C
//        host, not a separator)
//      any byte 0x80..0xFF that is not    U+DC00 + byte (U+DC80..U+DCFF): a
//        part of well-formed UTF-8        lone low surrogate, as some
//                                         runtimes map the undecodable bytes
//                                         of file names
//
//    Well-formed UTF-8 never encodes a surrogate, so the escapes cannot
//    stand for a decoded character. Back to the host: '\' is '/', a lone
//    U+DC5C or U+DC80..U+DCFF its byte, anything else its UTF-8; any other
//    unpaired surrogate stands for no byte and the path is refused;
//  - GetModuleHandleW(name) knows the executable by its file name (letter case
//    and a ".exe" ending ignored) and the libraries the loader registered.
#include "kernel.h"
#include "testhooks.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <cstdlib>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

struct KnownModule {
    HMODULE module;
    std::string hostPath;
};

std::mutex modulesLock;
// Never destroyed: the exit teardown frees the scanner library after the
// static destructors have run.
std::vector<KnownModule>& modules = *new std::vector<KnownModule>;

std::string ExecutablePath() {
    char buffer[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (length <= 0) return std::string();
    return std::string(buffer, static_cast<size_t>(length));
}

// Set once at start-up, before any other thread runs; empty: the executable's.
std::string& deviceFolder = *new std::string;

// Where the program believes it lives: its files are looked up beside it.
std::string ProgramPath() {
    std::string executable = ExecutablePath();
    if (deviceFolder.empty() || executable.empty()) return executable;
    std::string name = executable.substr(executable.find_last_of('/') + 1);
    return deviceFolder + (deviceFolder.back() == '/' ? "" : "/") + name;
}

char Lower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

// File name of a host path without a ".exe" or ".dll" ending, in lower case.
std::string ModuleKey(const std::string& path) {
    size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    for (char& c : name) c = Lower(c);
    for (const char* ending : {".exe", ".dll"}) {
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ending) == 0) {
            name.resize(name.size() - 4);
        }
    }
    return name;
}

// The host path of a module handle, empty when the handle is unknown.
std::string ModulePath(HMODULE module) {
    if (!module || module == KernelMainModule()) return ProgramPath();
    std::lock_guard<std::mutex> hold(modulesLock);
    for (const KnownModule& known : modules) {
        if (known.module == module) return known.hostPath;
    }
    return std::string();
}

const char16_t kEscapeBase = 0xDC00; // + byte, for a host byte with no character

bool IsHigh(char32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLow(char32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The host byte a lone low surrogate stands for, or -1.
int EscapedByte(char16_t unit) {
    int byte = unit - kEscapeBase;
    return byte == '\\' || (byte >= 0x80 && byte <= 0xFF) ? byte : -1;
}

} // namespace

bool KernelHostPath(LPCWSTR path, std::string* hostPath) {
    hostPath->clear();
    if (!path || !path[0]) return false;
    for (size_t i = 0; path[i]; i++) {
        char32_t unit = path[i];
        if (IsHigh(unit) && IsLow(path[i + 1])) {
            unit = 0x10000 + ((unit - 0xD800) << 10) + (path[++i] - 0xDC00);
        } else if (IsHigh(unit) || IsLow(unit)) {
            int byte = EscapedByte(path[i]);
            if (byte < 0) return false;
            hostPath->push_back(static_cast<char>(byte));
            continue;
        }
        char bytes[4];
        int count = KernelUtf8Encode(unit == u'\\' ? U'/' : unit, bytes);
        hostPath->append(bytes, static_cast<size_t>(count));
    }
    return true;
}

std::u16string KernelPlatformPath(const std::string& hostPath) {
    std::u16string path;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(hostPath.data());
    int length = static_cast<int>(hostPath.size());
    for (int i = 0; i < length;) {
        int start = i;
        long cp = KernelUtf8Next(bytes, length, &i);
        if (cp < 0 || cp == '\\') {
            i = start + 1; // one byte escaped; the next starts afresh
            path.push_back(static_cast<char16_t>(kEscapeBase + bytes[start]));
        } else if (cp >= 0x10000) {
            path.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            path.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            path.push_back(cp == '/' ? u'\\' : static_cast<char16_t>(cp));
        }
    }
    return path;
}

std::string KernelHostDirectory(const std::string& hostPath) {
    size_t slash = hostPath.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return hostPath.substr(0, slash);
}

std::string KernelExecutablePath() {
    return ExecutablePath();
}

bool KernelSetDeviceFolder(const char* hostFolder, std::string* problem) {
    char real[PATH_MAX];
    struct stat info;
    if (!realpath(hostFolder, real) || stat(real, &info) != 0) {
        *problem = std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(info.st_mode)) {
        *problem = std::strerror(ENOTDIR);
        return false;
    }
    deviceFolder = real;
    return true;
}

HMODULE KernelMainModule() {
    return reinterpret_cast<HMODULE>(static_cast<uintptr_t>(0x10));
}

void KernelModuleAdd(HMODULE module, const char* hostPath) {
    std::lock_guard<std::mutex> hold(modulesLock);
    modules.push_back({module, hostPath});
}

void KernelModuleRemove(HMODULE module) {
    std::lock_guard<std::mutex> hold(modulesLock);
    for (size_t i = 0; i < modules.size(); i++) {
        if (modules[i].module == module) {
            modules.erase(modules.begin() + static_cast<long>(i));
            return;
        }
    }
}

HMODULE GetModuleHandleW(LPCWSTR moduleName) {
    if (!moduleName) return KernelMainModule();
    std::string name;
    if (!KernelHostPath(moduleName, &name)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    std::string key = ModuleKey(name);
    if (key == ModuleKey(ExecutablePath())) return KernelMainModule();
    std::lock_guard<std::mutex> hold(modulesLock);
    for (const KnownModule& known : modules) {
        if (ModuleKey(known.hostPath) == key) return known.module;
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

// Copies the path (terminated, cut to size - 1 characters when too long).
// Result: its length, or size with ERROR_INSUFFICIENT_BUFFER when cut; 0 when
// the module is unknown.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR fileName, DWORD size) {
    std::string host = ModulePath(module);
    if (host.empty()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    if (!fileName || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    WCHAR path[PATH_MAX + 1];
    int length = OstraHostToPlatformPath(host.c_str(), path, PATH_MAX + 1);
    if (length < 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    DWORD count = static_cast<DWORD>(length);
    if (count >= size) {
        memcpy(fileName, path, (size - 1) * sizeof(WCHAR));
        fileName[size - 1] = 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    memcpy(fileName, path, (count + 1) * sizeof(WCHAR));
    SetLastError(ERROR_SUCCESS);
    return count;
}

int OstraHostToPlatformPath(const char* hostPath, WCHAR* out, int outLen) {
    if (!hostPath || !out || outLen < 1) return -1;
    std::u16string path = KernelPlatformPath(hostPath);
    if (path.size() + 1 > static_cast<size_t>(outLen)) return -1;
    memcpy(out, path.c_str(), (path.size() + 1) * sizeof(WCHAR));
    return static_cast<int>(path.size());
}

int OstraPlatformToHostPath(const WCHAR* path, char* out, int outLen) {
    std::string host;
    if (!out || outLen < 1 || !KernelHostPath(path, &host)) return -1;
    if (host.size() + 1 > static_cast<size_t>(outLen)) return -1;
    memcpy(out, host.c_str(), host.size() + 1);
    return static_cast<int>(host.size());
}
