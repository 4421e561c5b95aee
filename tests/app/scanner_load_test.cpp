// The scanner link with the real stand-in libraries beside the test
// executable: loading by name, a read from the display or from a serial
// scanner reaching the receiver through the message queue, the feedback
// shown by the display, and the unregistration at unload and at exit.
#include "app/scanner_link.h"
#include "display/headless.h"
#include "scan_target.h"

#include "../../drivers/standin.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

AppContext link;

// Nothing to type: the test waits for the driver's thread.
int WaitForPosts(void* user) {
    return HEADLESS_WAIT;
}

class ScannerLoadTest : public ::testing::Test {
  protected:
    void SetUp() override {
        HeadlessReset();
        HeadlessSetIdleHook(WaitForPosts, nullptr);
        link = AppContext();
        ASSERT_NE(ScanTargetCreate(&link), nullptr);
    }
    void TearDown() override { ScanTargetDestroy(&link); }
};

TEST_F(ScannerLoadTest, FirstFamilyIsLoadedRegisteredAndBound) {
    ASSERT_EQ(LoadScannerLink(&link), 1);
    EXPECT_EQ(link.linkLoaded, 1);
    EXPECT_EQ(link.driverKind, 1);
    EXPECT_NE(link.scanLibrary, nullptr);
    EXPECT_NE(link.systemLibrary, nullptr);
    EXPECT_NE(link.API_GetBarData, nullptr);
    EXPECT_NE(link.SCAN_SendCommand, nullptr);
    EXPECT_NE(link.API_GoodRead, nullptr);
    EXPECT_NE(link.VibratorOn, nullptr);
    EXPECT_EQ(scanTargetTraces, std::vector<std::string>{"API_Register"});
    HMODULE first = link.scanLibrary;
    EXPECT_EQ(LoadScannerLink(&link), 1); // loaded once only
    EXPECT_EQ(link.scanLibrary, first);
    EXPECT_EQ(scanTargetTraces.size(), 1u);
}

TEST_F(ScannerLoadTest, ReadFromTheDisplayReachesTheReceiver) {
    ASSERT_EQ(LoadScannerLink(&link), 1);
    EXPECT_EQ(InputScanTrigger("PK-1", 4), 1);
    EXPECT_EQ(StandinDeliverRead("X)A)B\rC", 7, 0), 1);
    ScanTargetPump(2);
    EXPECT_EQ(scanTargetScans, (std::vector<std::string>{"PK-1", "A)B"}));
    EXPECT_EQ(link.scanType, 0); // a raw read without a "]X" symbology prefix
}

// While the display holds the scanner (its screen cannot show the form) a
// read is refused before the program sees it, and counted for the display;
// the next read after the hold is the next one the program gets.
TEST_F(ScannerLoadTest, ReadsHeldByTheDisplayAreRefusedBeforeTheProgram) {
    ASSERT_EQ(LoadScannerLink(&link), 1);
    DisplayHoldScans(1);
    EXPECT_EQ(InputScanTrigger("HELD", 4), 0);
    EXPECT_EQ(StandinDeliverRead("X)HELD2\r", 8, 0), 0);
    DisplayHoldScans(0);
    EXPECT_EQ(DisplayTakeRefusedScans(), 2);
    EXPECT_EQ(DisplayTakeRefusedScans(), 0);
    EXPECT_EQ(InputScanTrigger("PK-2", 4), 1);
    ScanTargetPump(1);
    EXPECT_EQ(scanTargetScans, std::vector<std::string>{"PK-2"});
}

TEST_F(ScannerLoadTest, FeedbackIsShownByTheDisplay) {
    ASSERT_EQ(LoadScannerLink(&link), 1);
    SignalScanResult(&link, 3);
    SignalScanResult(&link, 2);
    std::vector<std::string> shown;
    for (const DisplayEvent& event : HeadlessEvents()) {
        if (event.kind == DISPLAY_EVENT_INDICATOR)
            shown.push_back("indicator " + std::to_string(event.number) + " " +
                            std::string(event.detail.begin(), event.detail.end()));
        if (event.kind == DISPLAY_EVENT_VIBRATOR)
            shown.push_back("vibrator " + std::to_string(event.value));
        if (event.kind == DISPLAY_EVENT_GOOD_READ) shown.push_back("goodread");
    }
    std::vector<std::string> expected = {"indicator 2 1", "indicator 3 1", "vibrator 1",
                                         "goodread",      "vibrator 0",    "indicator 2 0",
                                         "vibrator 1",    "goodread",      "vibrator 0"};
    EXPECT_EQ(shown, expected);
}

TEST_F(ScannerLoadTest, UnloadUnregistersAndFreesTheScanLibrary) {
    ASSERT_EQ(LoadScannerLink(&link), 1);
    EXPECT_EQ(UnloadScannerLink(&link), 1);
    EXPECT_EQ(scanTargetTraces, (std::vector<std::string>{"API_Register", "API_Unregister"}));
    EXPECT_EQ(link.scanLibrary, nullptr);
    EXPECT_EQ(link.linkLoaded, 0);
    EXPECT_NE(link.systemLibrary, nullptr);    // the system library stays
    EXPECT_EQ(InputScanTrigger("PK-1", 4), 0); // no driver takes reads now
}

void PrintTrace(const char* event) {
    std::fprintf(stderr, "trace %s\n", event);
}

TEST(ScannerExitTest, ExitTeardownUnregistersFromTheDriver) {
    EXPECT_EXIT(
        {
            StandinSetTrace(PrintTrace);
            WNDCLASSW windowClass = {};
            windowClass.lpfnWndProc = DefWindowProcW;
            windowClass.lpszClassName = u"ExitTarget";
            RegisterClassW(&windowClass);
            appContext.mainWindow = CreateWindowExW(0, u"ExitTarget", u"", WS_VISIBLE, 0, 0, 240,
                                                    320, nullptr, nullptr, nullptr, nullptr);
            if (LoadScannerLink(&appContext) != 1) std::_Exit(3);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "trace API_Register\ntrace API_Unregister");
}

// A serial scanner: socat gives a pseudo-terminal whose other side the test
// writes as the scanner would, one read per line.
class Socat {
  public:
    bool Start() {
        int in[2], err[2];
        if (pipe(in) != 0 || pipe(err) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, err[1], 2);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, err[0]);
        // -t: end soon after the test closes its side.
        const char* args[] = {"socat",          "-d",   "-d", "-t", "0.05", "STDIO",
                              "PTY,raw,echo=0", nullptr};
        char** argv = const_cast<char**>(args);
        int spawned = posix_spawnp(&pid, "socat", &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(err[1]);
        input = in[1];
        log = fdopen(err[0], "r");
        return spawned == 0 && ReadLog();
    }
    // Reads socat's log up to the start of its transfer: the device is known.
    bool ReadLog() {
        char line[512];
        while (fgets(line, sizeof line, log)) {
            std::string text(line);
            size_t at = text.find("PTY is ");
            if (at != std::string::npos) device = text.substr(at + 7, text.find('\n') - at - 7);
            if (text.find("starting data transfer loop") != std::string::npos)
                return !device.empty();
        }
        return false;
    }
    void Write(const std::string& bytes) {
        ASSERT_EQ(write(input, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    void Stop() {
        if (input >= 0) close(input);
        input = -1;
        if (pid > 0) waitpid(pid, nullptr, 0);
        pid = 0;
        if (log) fclose(log);
        log = nullptr;
    }
    std::string device;

  private:
    pid_t pid = 0;
    int input = -1;
    FILE* log = nullptr;
};

TEST_F(ScannerLoadTest, SerialScannerReadsArriveOnePerLine) {
    Socat scanner;
    ASSERT_TRUE(scanner.Start()) << "socat did not start (apt-get install socat)";
    setenv(STANDIN_DEVICE_VARIABLE, scanner.device.c_str(), 1);
    ASSERT_EQ(LoadScannerLink(&link), 1);
    unsetenv(STANDIN_DEVICE_VARIABLE);
    scanner.Write("PK-100\r\nPK-200\nPK-300\r");
    ScanTargetPump(3);
    EXPECT_EQ(scanTargetScans, (std::vector<std::string>{"PK-100", "PK-200", "PK-300"}));
    EXPECT_EQ(link.scanType, 'C'); // the stand-in's "]C0)" prefix
    scanner.Stop();
}

} // namespace
