// The bin-mode test device and its storeman: see bin_device.h.
#include "bin_device.h"

#include "app/appcontext.h"
#include "app/shell.h"
#include "display/headless.h"
#include "drivers/standin.h"
#include "forms/scanform.h"
#include "modes/bin_update.h"
#include "modes/physical_balance.h"
#include "testhooks.h"
#include "windows.h"
#include "forms/journal.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

// Each byte becomes one UTF-16 unit of the same value, with no UTF-8 decoding. The unsigned type
// matters: byte 0xE9 gives 0x00E9, where a signed char would extend to 0xFFE9.
std::u16string Widen(const std::string& text) {
    std::u16string wide;
    for (unsigned char c : text) wide.push_back(static_cast<char16_t>(c));
    return wide;
}

std::string Narrow(const std::u16string& wide) {
    char text[256];
    ToNarrow(wide.c_str(), text);
    return text;
}

// Cuts the executable's path at its last slash, so /opt/t/bins gives /opt/t. readlink writes no
// terminating zero, hence the string built from the returned length.
std::string DeviceFolder() {
    char path[4096];
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return ".";
    std::string exe(path, static_cast<size_t>(length));
    return exe.substr(0, exe.rfind('/'));
}

// What the program showed and signalled, as Storeman::Run reports it. A
// good-read is an accept or a refusal by the state of indicator 2 when it
// came (1 after an accepted scan, 0 after a refused one).
std::string DescribeEvent(const DisplayEvent& event, int* indicator2) {
    switch (event.kind) {
    case DISPLAY_EVENT_DIALOG_SHOWN:
        return "form " + std::to_string(event.number);
    case DISPLAY_EVENT_DIALOG_ENDED:
        return "end " + std::to_string(event.number);
    case DISPLAY_EVENT_BOX_SHOWN:
        return "box " + Narrow(event.detail);
    case DISPLAY_EVENT_GOOD_READ:
        return *indicator2 ? "accept" : "refuse";
    case DISPLAY_EVENT_INDICATOR:
        // Yields no line of its own, but the state stays with the caller, so a later good-read can
        // be told apart: value 1 and then a good-read gives "accept".
        if (event.number == 2) *indicator2 = event.value;
        return "";
    default:
        return "";
    }
}

} // namespace

namespace {

bool started = false;

// Ends the device as the terminal's close button would, once every test has
// run, so that the main window and its bands are freed.
class BinDeviceEnvironment : public ::testing::Environment {
  public:
    // A run whose test filter never started the device has no window to destroy, which the flag
    // covers.
    void TearDown() override {
        if (started && appContext.mainWindow != nullptr) DestroyWindow(appContext.mainWindow);
    }
};

// The variable exists so that the registration runs during static initialization, before the tests
// start. GoogleTest takes ownership of the environment, so nothing here may delete it.
const ::testing::Environment* const binDeviceEnvironment =
    ::testing::AddGlobalTestEnvironment(new BinDeviceEnvironment);

} // namespace

namespace BinDevice {

void Start() {
    if (started) return;
    // Set before the work, so InitInstance is called at most once per process, even when an
    // assertion below fails.
    started = true;
    HeadlessReset();
    ASSERT_EQ(InitInstance(GetModuleHandleW(nullptr), SW_SHOW), 1);
    ASSERT_NE(appContext.mainWindow, nullptr);
}

std::string Path(const std::string& name) {
    return DeviceFolder() + "/" + name;
}

void WriteFile(const std::string& name, const std::string& bytes) {
    std::ofstream out(Path(name), std::ios::binary | std::ios::trunc);
    out << bytes;
    ASSERT_TRUE(out.good()) << name;
}

std::optional<std::string> ReadFile(const std::string& name) {
    // Keeps a missing file apart from an empty one: the first gives nullopt, the second an empty
    // string.
    std::ifstream in(Path(name), std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void RemoveFiles(const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        std::string path = Path(name);
        // unlink fails on a directory, so rmdir then clears an empty directory standing under that
        // name. A name that doesn't exist fails both calls and is passed over silently.
        if (unlink(path.c_str()) != 0) rmdir(path.c_str());
    }
}

std::string FieldText(int controlId) {
    std::u16string text;
    HeadlessControlText(controlId, &text);
    return Narrow(text);
}

void SetClock(int year, int month, int day, int hour, int minute, int second) {
    // Zeroed first, so the milliseconds and the day of the week, which aren't set below, are 0.
    SYSTEMTIME time = {};
    time.wYear = static_cast<WORD>(year);
    time.wMonth = static_cast<WORD>(month);
    time.wDay = static_cast<WORD>(day);
    time.wHour = static_cast<WORD>(hour);
    time.wMinute = static_cast<WORD>(minute);
    time.wSecond = static_cast<WORD>(second);
    OstraClockSet(&time);
}

void ReleaseClock() {
    OstraClockSet(nullptr);
}

} // namespace BinDevice

Storeman& Storeman::Scan(const std::string& text) {
    // Only queues the step; it is played later from Idle. The text is captured by value because
    // the caller's string may be gone by then. A step returns 1 when its input applied, and Idle
    // reports any other result as a failure.
    steps_.push_back(
        [text] { return StandinDeliverRead(text.data(), static_cast<int>(text.size()), 1); });
    return *this;
}

Storeman& Storeman::Tap(int controlId) {
    steps_.push_back([controlId] { return HeadlessTap(controlId); });
    return *this;
}

Storeman& Storeman::Type(const std::string& text) {
    steps_.push_back([text] { return HeadlessType(Widen(text).c_str()); });
    return *this;
}

Storeman& Storeman::Press(int virtualKey) {
    steps_.push_back([virtualKey] { return HeadlessPress(virtualKey); });
    return *this;
}

Storeman& Storeman::PressShifted(int virtualKey) {
    steps_.push_back([virtualKey] { return HeadlessPressShifted(virtualKey); });
    return *this;
}

Storeman& Storeman::Answer(int buttonId) {
    steps_.push_back([buttonId] { return HeadlessAnswer(buttonId); });
    return *this;
}

Storeman& Storeman::ExpectField(int controlId, const std::string& text) {
    // Counted from 1 while queueing, to match the number Idle reports: after two queued steps this
    // one is step 3.
    size_t step = steps_.size() + 1;
    steps_.push_back([controlId, text, step] {
        EXPECT_EQ(BinDevice::FieldText(controlId), text)
            << "field " << controlId << " at step " << step;
        // A mismatch is already reported by the expectation, so the step counts as applied and the
        // run goes on.
        return 1;
    });
    return *this;
}

Storeman& Storeman::Do(std::function<void()> action) {
    steps_.push_back([action] {
        action();
        return 1;
    });
    return *this;
}

// One step per call; after the last one a box left open is a fault of the
// test, and a form still open is closed with Escape as the storeman leaves.
int Storeman::Idle(void* user) {
    Storeman* self = static_cast<Storeman*>(user);
    ViewMessageBox box;
    if (self->next_ >= self->steps_.size() && HeadlessBox(&box)) {
        ADD_FAILURE() << "a message box was left open: " << Narrow(box.text);
        return HeadlessAnswer(IDOK) ? HEADLESS_ACTED : HEADLESS_DONE;
    }
    if (self->next_ >= self->steps_.size()) {
        // Escape is pressed once at most. If the form is still open at the next call, the run ends
        // here and Run reports the open form.
        if (self->escaped_ || HeadlessDialog() == nullptr) return HEADLESS_DONE;
        self->escaped_ = true;
        return HeadlessPress(VK_ESCAPE) ? HEADLESS_ACTED : HEADLESS_DONE;
    }
    // Advanced before the step runs, so if the step itself leads to another Idle call, that call
    // takes the following step instead of repeating this one.
    size_t step = self->next_++;
    if (self->steps_[step]() != 1) ADD_FAILURE() << "step " << step + 1 << " did not apply";
    return HEADLESS_ACTED;
}

// The steps stay queued, so a second Run plays them again from the first. The hook must be in
// place before SendMessageW, which returns only once the command has been handled; the steps are
// played inside that call.
std::vector<std::string> Storeman::Run(int command) {
    BinDevice::Start();
    // The event log carries over from earlier runs, so this index marks where the present run's
    // events begin.
    size_t first = HeadlessEvents().size();
    next_ = 0;
    escaped_ = false;
    HeadlessSetIdleHook(Idle, this);
    SendMessageW(appContext.mainWindow, WM_COMMAND, static_cast<WPARAM>(command), 0);
    HeadlessSetIdleHook(nullptr, nullptr);
    EXPECT_EQ(next_, steps_.size()) << "the form closed before every step was played";
    EXPECT_EQ(HeadlessDialog(), nullptr) << "a form is still open";
    std::vector<std::string> shown;
    const std::vector<DisplayEvent>& events = HeadlessEvents();
    int indicator2 = 0; // as after loading; the earlier runs' events bring it up to date
    for (size_t i = 0; i < first; i++) DescribeEvent(events[i], &indicator2);
    for (size_t i = first; i < events.size(); i++) {
        std::string line = DescribeEvent(events[i], &indicator2);
        if (!line.empty()) shown.push_back(line);
    }
    return shown;
}

const BinMode kBinUpdateMode = {
    "BinUpdate",       15101, 113, "binpack.txt", "Binpack.txt exists. Do you want to append?",
    HandleBinPackScan, ""};
// The stamp is day, month, year and then the time, and it must agree with the moment
// BinModeTest::SetUp gives the clock. Changing one means changing the other.
const BinMode kBalanceMode = {"PhysicalBalance",
                              15202,
                              115,
                              "q4pbl.txt",
                              "q4pbl.txt exists. Do you want to append?",
                              HandleBalancePackScan,
                              ",04/03/2026,09:05:03"};

// For the balance mode, A-01 and pack 123 give "A-01,123,04/03/2026,09:05:03" with CR LF; the
// update mode's empty stamp leaves "A-01,123".
std::string ResultLine(const BinMode& mode, const std::string& location, const std::string& pack) {
    return location + "," + pack + mode.stamp + "\r\n";
}

void BinModeTest::SetUp() {
    BinDevice::Start();
    JournalSetEnabled(false); // the fault tests count the mode's own file operations
    // Removal has to come before bin.txt is written below, since that name is in the list too.
    BinDevice::RemoveFiles({"bin.txt", "binpack.txt", "q4pbl.txt"});
    // Names in other letter case that some tests deliver as a host may.
    BinDevice::RemoveFiles({"BIN.TXT", "Bin.Txt", "BINPACK.TXT", "Q4PBL.TXT"});
    BinDevice::WriteFile("bin.txt", "A-01\nB-02\n");
    BinDevice::SetClock(2026, 3, 4, 9, 5, 3);
}

void BinModeTest::TearDown() {
    // Disarmed here so that a fault set by one test can't reach the file work of the next.
    OstraFaultSet(nullptr);
    BinDevice::ReleaseClock();
}

// GoogleTest finds this by argument-dependent lookup and prints the mode's name for a parameter
// instead of its raw bytes.
void PrintTo(const BinMode& mode, std::ostream* out) {
    *out << mode.name;
}

// Becomes part of the test's name, so a mode's name may hold only letters, digits and underscores
// and must differ from the others.
std::string BinModeName(const ::testing::TestParamInfo<BinMode>& info) {
    return info.param.name;
}
