// The mode fuzz targets' device: see mode_harness.h.
#include "mode_harness.h"

#include "app/appcontext.h"
#include "app/shell.h"
#include "display/headless.h"
#include "drivers/standin.h"
#include "testhooks.h"
#include "windows.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

// The folder that holds the running executable, without a trailing slash. readlink adds no NUL, so
// the string is built from the returned length; if the link cannot be read, the current directory
// serves.
std::string Folder() {
    char path[4096];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return ".";
    std::string exe(path, static_cast<size_t>(length));
    return exe.substr(0, exe.rfind('/'));
}

struct Person {
    const std::vector<std::string>* scans;
    size_t next;
    bool left;
    int accepts;
};

int indicator2; // as the driver was last told, from run to run

// Takes at most one step per call. An open box comes before the next scan, so a notice raised by
// one scan is answered before another is delivered.
int Idle(void* user) {
    Person* person = static_cast<Person*>(user);
    ViewMessageBox box;
    if (HeadlessBox(&box)) {
        // OK is tried only when Yes was not taken; a box that takes neither ends the run.
        if (HeadlessAnswer(IDYES) || HeadlessAnswer(IDOK)) return HEADLESS_ACTED;
        return HEADLESS_DONE;
    }
    if (HeadlessDialog() == nullptr) return HEADLESS_DONE;
    if (person->next < person->scans->size()) {
        const std::string& text = (*person->scans)[person->next++];
        StandinDeliverRead(text.data(), static_cast<int>(text.size()), 1);
        return HEADLESS_ACTED;
    }
    // Escape is pressed once only; if a dialog is still up at the next idle call, the run is
    // reported done rather than looping.
    if (person->left) return HEADLESS_DONE;
    person->left = true;
    return HeadlessPress(VK_ESCAPE) ? HEADLESS_ACTED : HEADLESS_DONE;
}

// An accept signal is the good-read given while indicator 2 is on.
void Sink(void* user, const DisplayEvent* event) {
    Person* person = static_cast<Person*>(user);
    if (event->kind == DISPLAY_EVENT_INDICATOR && event->number == 2) {
        indicator2 = event->value;
    }
    if (event->kind == DISPLAY_EVENT_GOOD_READ && indicator2 == 1) person->accepts++;
}

void Start() {
    static bool started = false;
    if (started) return;
    started = true;
    SYSTEMTIME clock = {};
    // The clock is set before the shell starts, so that a replayed input sees the same date and
    // time.
    clock.wYear = 2026, clock.wMonth = 12, clock.wDay = 22, clock.wHour = 10;
    OstraClockSet(&clock);
    HeadlessReset();
    if (InitInstance(GetModuleHandleW(nullptr), SW_SHOW) != 1) abort();
}

} // namespace

std::string FuzzReadFile(const char* name) {
    std::ifstream in(Folder() + "/" + name, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Empty pieces are skipped, and bytes past the 64th are dropped up to the next separator: "A1,,B2"
// gives "A1" and "B2".
std::vector<std::string> FuzzScansOf(const std::string& data, size_t limit) {
    std::vector<std::string> scans;
    std::string piece;
    for (char c : data) {
        if (c == '\n' || c == '\r' || c == ',' || c == '\a') {
            if (!piece.empty() && scans.size() < limit) scans.push_back(piece);
            piece.clear();
        } else if (piece.size() < 64) {
            piece.push_back(c);
        }
    }
    if (!piece.empty() && scans.size() < limit) scans.push_back(piece);
    return scans;
}

int FuzzModeRun(int command, const std::vector<FuzzFile>& files,
                const std::vector<const char*>& removed, const std::vector<std::string>& scans) {
    Start();
    std::string folder = Folder();
    // Removal comes before writing, so a name in both lists, as LR.PRV can be, ends up with the
    // given bytes.
    for (const char* name : removed) unlink((folder + "/" + name).c_str());
    for (const FuzzFile& file : files) {
        std::ofstream out(folder + "/" + file.name, std::ios::binary | std::ios::trunc);
        out << file.bytes;
    }
    Person person = {&scans, 0, false, 0};
    HeadlessSetIdleHook(Idle, &person);
    HeadlessSetEventSink(Sink, &person);
    // SendMessageW returns only once the command has been handled, so the scans are played inside
    // this call. The hooks point at the local person and must be cleared before returning.
    SendMessageW(appContext.mainWindow, WM_COMMAND, static_cast<WPARAM>(command), 0);
    HeadlessSetIdleHook(nullptr, nullptr);
    HeadlessSetEventSink(nullptr, nullptr);
    HeadlessReset();
    return person.accepts;
}

void FuzzModeEnd() {
    // A replay that found no inputs gets here without Start having run, so there may be no window.
    if (appContext.mainWindow != nullptr) DestroyWindow(appContext.mainWindow);
}

// libFuzzer calls this once before the first input: the main window made here
// belongs to the process, not to an input, and goes when the process exits.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    Start();
    std::atexit(FuzzModeEnd);
    return 0;
}
