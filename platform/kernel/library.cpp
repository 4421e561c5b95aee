// Libraries: LoadLibraryW, GetProcAddressW and FreeLibrary on dlopen.
//
// Promises:
//  - a library is looked up by file name in the executable's own directory
//    and nowhere else: never the current directory, never a search path, never
//    the device folder the program's data files come from (--device); a name
//    with a path separator or ".." is refused;
//  - GetLastError: 126 when the library cannot be loaded, 127 when an entry
//    point is missing, 6 for a handle that is not a loaded library;
//  - GetProcAddressW finds only what the library itself exports (not what it
//    links against);
//  - a library that exports the stand-in's StandinAttach gets the host table
//    (drivers/standin.h) at load; the one that exports StandinRead receives the
//    display's scanner trigger until it is freed;
//  - while the display holds the scanner (DisplayHoldScans), the host refuses
//    to post a read's notification: the library then drops the read.
// One thread loads and frees libraries: the program's.
#include "display/display.h"
#include "kernel.h"

#include "../../drivers/standin.h"

#include <cstdio>
#include <dlfcn.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct LoadedLibrary {
    HMODULE handle;
    void* library; // from dlopen
    int references;
    std::string path;
};

// Never destroyed: libraries are freed by the exit teardown, which runs after
// the static destructors of the files initialised after it.
std::vector<LoadedLibrary>& loaded = *new std::vector<LoadedLibrary>;
uintptr_t nextHandle = 0x1000; // handles are never reused while the process runs

HMODULE readOwner = nullptr;
StandinReadFn readEntry = nullptr;
void (*traceSink)(const char* event) = nullptr;

// The scan library's notification of a read.
const unsigned kScannerReadMessage = 32769;

// A read the display holds is refused here, before the program sees it; an
// empty message wakes the loop so that the display gives the refuse signal.
int HostPost(void* window, unsigned message, uintptr_t wParam, intptr_t lParam) {
    if (message == kScannerReadMessage && DisplayRefuseHeldScan()) {
        PostMessageW(nullptr, WM_NULL, 0, 0);
        return 0;
    }
    return PostMessageW(static_cast<HWND>(window), message, wParam, lParam);
}

void HostIndicator(int number, int state, const char* text) {
    std::u16string wide;
    for (const char* c = text; c && *c; c++) wide.push_back(static_cast<unsigned char>(*c));
    DisplayIndicator(number, state, wide.c_str());
}

void HostTrace(const char* event) {
    if (traceSink) traceSink(event);
}

const StandinHost host = {HostPost,        HostIndicator, DisplayVibrator,
                          DisplayGoodRead, HostTrace,     DisplayScannerState};

int ScanTrigger(const char* data, int length) {
    if (!data) return 0;
    return StandinDeliverRead(data, length, 1);
}

LoadedLibrary* FindLoaded(HMODULE module) {
    for (LoadedLibrary& entry : loaded) {
        if (entry.handle == module) return &entry;
    }
    return nullptr;
}

// The host path of name in the executable's directory; false for a name that
// is not a plain file name.
bool LibraryPath(LPCWSTR name, std::string* path) {
    std::string file;
    if (!KernelHostPath(name, &file)) return false;
    // KernelHostPath turned '\' into '/'.
    if (file.find('/') != std::string::npos || file.find("..") != std::string::npos) return false;
    std::string executable = KernelExecutablePath();
    if (executable.empty()) return false;
    *path = KernelHostDirectory(executable) + "/" + file;
    return true;
}

void AttachStandin(LoadedLibrary* entry) {
    void* attach = dlsym(entry->library, STANDIN_ATTACH_ENTRY);
    if (attach) reinterpret_cast<StandinAttachFn>(attach)(&host);
    void* read = dlsym(entry->library, STANDIN_READ_ENTRY);
    if (read) {
        readOwner = entry->handle;
        readEntry = reinterpret_cast<StandinReadFn>(read);
        InputSetScanTriggerHook(ScanTrigger);
    }
}

void DetachStandin(LoadedLibrary* entry) {
    if (readOwner != entry->handle) return;
    InputSetScanTriggerHook(nullptr);
    readOwner = nullptr;
    readEntry = nullptr;
}

} // namespace

HMODULE LoadLibraryW(LPCWSTR fileName) {
    std::string path;
    if (!LibraryPath(fileName, &path)) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    for (LoadedLibrary& entry : loaded) {
        if (entry.path == path) {
            entry.references++;
            return entry.handle;
        }
    }
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        // A missing library is ordinary (the program tries both families);
        // one that is there but does not load deserves a note.
        if (access(path.c_str(), F_OK) == 0) std::fprintf(stderr, "ostrascan: %s\n", dlerror());
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    HMODULE handle = reinterpret_cast<HMODULE>(nextHandle++);
    loaded.push_back({handle, library, 1, path});
    KernelModuleAdd(handle, path.c_str());
    AttachStandin(&loaded.back());
    return handle;
}

FARPROC GetProcAddressW(HMODULE module, LPCWSTR procName) {
    LoadedLibrary* entry = FindLoaded(module);
    if (!entry) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    std::string name;
    // Entry points by ordinal are not supported: nothing exports them.
    if (!procName || IS_INTRESOURCE(procName) || !KernelHostPath(procName, &name)) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    void* symbol = dlsym(entry->library, name.c_str());
    Dl_info info;
    // dlsym also searches the libraries this one depends on; only its own
    // exports count.
    if (!symbol || !dladdr(symbol, &info) || !info.dli_fname || entry->path != info.dli_fname) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(symbol);
}

BOOL FreeLibrary(HMODULE module) {
    LoadedLibrary* entry = FindLoaded(module);
    if (!entry) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (--entry->references > 0) return TRUE;
    DetachStandin(entry);
    KernelModuleRemove(module);
    dlclose(entry->library);
    loaded.erase(loaded.begin() + (entry - loaded.data()));
    return TRUE;
}

int StandinDeliverRead(const char* data, int length, int framed) {
    if (!readEntry) return 0;
    return readEntry(data, length, framed);
}

void StandinSetTrace(void (*trace)(const char* event)) {
    traceSink = trace;
}
