// The real executable in script mode, run from a temporary device folder
// that holds it, its scanner driver libraries and the demo data files, with
// the current directory elsewhere: transcripts and exit statuses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <ostream>
#include <string>
#include <filesystem>
#include <chrono>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

const std::string kBin = OSTRA_BIN_DIR;
const std::string kDemo = OSTRA_DEMO_DIR;
const char kJournalBox[] = "box \"Norvane Barcode Application\" \"journal.txt could not be "
                           "written. Scanning goes on without it.\" ok,cancel default=ok\n";

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

void WriteAll(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// The command the executable is started through, with a blank after it:
// OSTRA_RUNNER (qemu-arm for the ARM build, scripts/build-arm), or nothing.
std::string Runner() {
    const char* runner = std::getenv("OSTRA_RUNNER");
    return runner != nullptr && *runner != 0 ? std::string(runner) + " " : "";
}

int Shell(const std::string& command) {
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A device: the executable, the driver libraries of `drivers` (bin/ or a
// folder of bin/variants/) and the demo data, in a fresh folder (or in the
// folder `under` inside a fresh one).
class Device {
  public:
    explicit Device(const std::string& drivers = kBin, const std::string& under = "") {
        char pattern[] = "/tmp/ostra-device-XXXXXX";
        root = mkdtemp(pattern) ? pattern : "";
        folder = under.empty() ? root : root + "/" + under;
        Shell("mkdir -p '" + folder + "' && cp " + kBin + "/ostrascan " + drivers + "/*.dll " +
              drivers + "/*.DLL " + kDemo + "/* '" + folder + "/' 2>/dev/null");
    }
    ~Device() { Shell("rm -rf " + root); }
    // Runs the script from another directory (cwd); the transcript goes to
    // *out. With mounts (shell commands) the program runs in a mount
    // namespace of its own, after those commands.
    int Run(const std::string& script, std::string* out, const std::string& options = "",
            const std::string& mounts = "") {
        WriteAll(root + ".script", script);
        std::string program = "cd " + cwd + " && " + Runner() + "'" + folder + "/ostrascan' " +
                              (options.empty() ? "--script " + root + ".script" : options);
        std::string command =
            mounts.empty() ? program : "unshare -m sh -c \"" + mounts + " && " + program + "\"";
        int status = Shell(command + " > " + root + ".out 2> " + root + ".err");
        *out = ReadAll(root + ".out");
        errors = ReadAll(root + ".err");
        Shell("rm -f " + root + ".script " + root + ".out " + root + ".err");
        return status;
    }
    std::string root;
    std::string folder;
    std::string cwd = "/";
    std::string errors;
};

struct ScriptCase {
    const char* name;
    const char* drivers; // folder under bin/variants/, or "" for bin/
    std::string script;
    std::string transcript;
    int status;
};

// Test names, not bytes, in the listing.
void PrintTo(const ScriptCase& c, std::ostream* out) {
    *out << c.name;
}

class DeviceScriptTest : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(DeviceScriptTest, TranscriptAndStatus) {
    const ScriptCase& c = GetParam();
    Device device(*c.drivers ? kBin + "/variants/" + c.drivers : kBin);
    WriteAll(device.folder + "/note.txt", "A,B\r\n");
    std::string transcript;
    EXPECT_EQ(device.Run(c.script, &transcript), c.status) << device.errors;
    EXPECT_EQ(transcript, c.transcript) << device.errors;
}

const char kAbout[] = "form 105 \"About Norvane Barcode Utilities\"\n";
const char kNotice[] = "box \"Norvane Barcode Application\" \"Could not access scanner driver. "
                       "Please check that its not in use\" ok,cancel default=ok\n";

INSTANTIATE_TEST_SUITE_P(
    Scripts, DeviceScriptTest,
    ::testing::Values(
        ScriptCase{
            "AboutBoxUsedAndClosed", "",
            "# the About box\n\ncommand 15300\nexpect form 105\nshow 1000\nfocus 1000\n"
            "type \"Ab\\xE9\\\"\"\n  expect field 1000 \"Ab\\xE9\\\"\"\nok\nexpect form none\n",
            std::string(kAbout) + "field 1000 \"\"\nend 105\n", 0},
        ScriptCase{"DialogClosedAtTheEnd", "", "command 15300\r\n",
                   std::string(kAbout) + "end 105\n", 0},
        ScriptCase{"ExpectationsThatFail", "",
                   "expect form 113\ncommand 15300\nexpect field 1000 \"x\"\n"
                   "expect field 999 \"x\"\n",
                   "fail 1: form: expected 113, found none\n" + std::string(kAbout) +
                       "fail 3: field 1000: expected \"x\", found \"\"\n"
                       "fail 4: field 999: expected \"x\", found no control 999 in the active "
                       "dialog\nend 105\n",
                   1},
        ScriptCase{"FilesInTheProgramDirectory", "",
                   "expect file note.txt \"A,B\\r\\n\"\nexpect nofile missing.txt\n"
                   "expect nofile note.txt\nexpect file missing.txt \"\"\n",
                   "fail 3: nofile note.txt: found the file holding \"A,B\\r\\n\"\n"
                   "fail 4: file missing.txt: expected \"\", found no file\n",
                   1},
        ScriptCase{"ScanOnTheMainWindowIsDropped", "",
                   "scan \"PK1\"\nscanraw \"]C0)PK2\\r\"\nexpect form none\n", "", 0},
        ScriptCase{"CloseMenuCommandEndsTheProgram", "", "command 15301\n", "", 0},
        ScriptCase{"UnknownCommand", "", "bogus 1\n", "error 1: unknown command \"bogus\"\n", 2},
        ScriptCase{"MalformedText", "", "scan PK1\n",
                   "error 1: a TEXT is written in double quotes\n", 2},
        ScriptCase{"CommandWhileADialogIsOpen", "", "command 15300\ncommand 15300\n",
                   std::string(kAbout) +
                       "error 2: the main window takes no input while a dialog is open\n",
                   2},
        ScriptCase{"AnswerWithoutABox", "", "answer ok\n",
                   "error 1: answer with no message box open\n", 2},
        ScriptCase{"FocusWithoutADialog", "", "focus 1000\n", "error 1: no dialog is open\n", 2},
        ScriptCase{"CommandsAfterTheProgramEnded", "", "close\nexpect form none\n",
                   "error 2: the program has ended\n", 2},
        ScriptCase{"NoticeOfAMissingRegistration", "noregister",
                   "answer ok\ncommand 15300\nkey escape\n",
                   std::string(kNotice) + kAbout + "end 105\n", 0},
        ScriptCase{
            "OnlyAnswerWhileABoxIsOpen", "noregister", "expect form none\n",
            std::string(kNotice) +
                "error 1: a message box is open: only answer, scan, scanraw and clock can come now\n",
            2},
        // The clock is no input: it may be set while a box waits for its answer.
        ScriptCase{"ClockWhileABoxIsOpen", "noregister",
                   "clock 2024-05-06 08:00:00\nanswer ok\ncommand 15300\nkey escape\n",
                   std::string(kNotice) + kAbout + "end 105\n", 0},
        ScriptCase{"ScriptEndsWhileABoxIsOpen", "noregister", "# nothing\n",
                   std::string(kNotice) + "error 2: the script ended while a message box is open\n",
                   2},
        ScriptCase{"NoScannerLibraries", "none", "scan \"PK1\"\ncommand 15300\n",
                   std::string(kAbout) + "end 105\n", 0}),
    [](const ::testing::TestParamInfo<ScriptCase>& info) { return info.param.name; });

// A form whose initialisation refuses (its master file is missing) prints
// neither form nor end: only the notice its initialisation showed.
TEST(DeviceFormTest, RefusedInitialisationShowsNoForm) {
    Device device;
    Shell("rm " + device.folder + "/book.txt");
    std::string transcript;
    EXPECT_EQ(device.Run("command 15203\nanswer ok\nexpect form none\n", &transcript), 0);
    EXPECT_EQ(transcript, "box \"Norvane Barcode Application\" \"Missing File book.txt\" "
                          "ok,cancel default=ok\n");
}

// The device folders a warehouse may have: their bin list is read from
// them, the result written into them and the scanner driver loaded from
// them, and nothing is opened elsewhere.
const char kBinsScript[] = "command 15101\nexpect form 113\nscan \"A-01\"\nscan \"P-E2E\"\n"
                           "expect field 316 \"P-E2E\"\n";

std::string DeviceBinFiles(const Device& device) {
    WriteAll(device.folder + "/bin.txt", "A-01\r\n");
    Shell("rm -f '" + device.folder + "/binpack.txt'");
    return device.folder + "/binpack.txt";
}

// A folder named with bytes that are not UTF-8 (Latin-1 "café").
TEST(DevicePathTest, FolderNamedWithBytesThatAreNotUtf8) {
    Device device(kBin, "caf\xe9");
    std::string result = DeviceBinFiles(device);
    std::string transcript;
    EXPECT_EQ(device.Run(kBinsScript, &transcript), 0) << transcript << device.errors;
    EXPECT_EQ(transcript, "form 113 \"Bin Update\"\nindicator 2 \"1\"\nindicator 3 \"1\"\n"
                          "vibrator 1\ngoodread\nvibrator 0\nend 113\n")
        << "the driver gives the accept signal";
    EXPECT_EQ(ReadAll(result), "A-01,P-E2E\r\n");
}

// A folder whose path is longer than the program's paths may be: every data
// file is missing, and the current directory's bin.txt is not taken instead.
TEST(DevicePathTest, FolderPathTooLongOpensNothingElsewhere) {
    std::string deep =
        std::string(100, 'd') + "/" + std::string(100, 'e') + "/" + std::string(60, 'f');
    Device device(kBin, deep);
    DeviceBinFiles(device);
    Device elsewhere;
    elsewhere.cwd = elsewhere.folder;
    device.cwd = elsewhere.folder;
    WriteAll(elsewhere.folder + "/bin.txt", "A-01\r\n");
    Shell("rm -f " + elsewhere.folder + "/binpack.txt");
    std::string transcript;
    // The device folder cannot be held either: the program does not start.
    EXPECT_EQ(device.Run("command 15101\nanswer ok\nanswer ok\nexpect form none\n", &transcript),
              2)
        << transcript << device.errors;
    EXPECT_EQ(transcript, "");
    EXPECT_EQ(device.errors,
              "ostrascan: Ostrascan cannot lock this device folder: its path is too long.\n");
    EXPECT_EQ(ReadAll(elsewhere.folder + "/bin.txt"), "A-01\r\n");
    EXPECT_NE(Shell("test -e " + elsewhere.folder + "/binpack.txt"), 0);
    EXPECT_NE(Shell("test -e '" + device.folder + "/binpack.txt'"), 0);
}

// Read-only storage (the device folder mounted read-only): the master files
// are read, so each mode opens; bin labels are taken, and a pack that cannot
// be written is refused.
TEST(DevicePathTest, ReadOnlyStorageOpensTheModes) {
    Device device;
    const std::string& f = device.folder;
    std::string mounts = "mount --bind " + f + " " + f + " && mount -o remount,ro,bind " + f;
    if (Shell("unshare -m sh -c \"" + mounts + "\" 2>/dev/null") != 0) {
        GTEST_SKIP() << "no private read-only mount here";
    }
    std::string before = ReadAll(f + "/binpack.txt");
    std::string transcript;
    // The journal cannot be written there: told once, as the first form starts.
    EXPECT_EQ(device.Run("command 15101\nanswer ok\nexpect form 113\nscan \"A-01-01\"\n"
                         "expect field 318 \"A-01-01\"\nscan \"P-RO\"\nanswer ok\n"
                         "key escape\nexpect form none\n"
                         "command 15203\nexpect form 116\nkey escape\nexpect form none\n",
                         &transcript, "", mounts),
              0)
        << transcript << device.errors;
    EXPECT_EQ(transcript, std::string(kJournalBox) +
                              "form 113 \"Bin Update\"\n"
                              "indicator 3 \"1\"\nvibrator 1\ngoodread\nvibrator 0\n"
                              "box \"Norvane Barcode Application\" "
                              "\"Could not write binpack.txt. Pack not recorded.\" ok,cancel "
                              "default=ok\n"
                          "end 113\nform 116 \"Packs for Loading\"\nend 116\n");
    EXPECT_EQ(ReadAll(f + "/binpack.txt"), before);
}

TEST(DeviceOptionsTest, ScriptFromStandardInput) {
    Device device;
    int status = Shell("printf 'command 15300\\nok\\n' | " + Runner() + device.folder +
                       "/ostrascan --script - > " + device.folder + "/out");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadAll(device.folder + "/out"), std::string(kAbout) + "end 105\n");
}

// Each option's exit status and what it writes; a wrong command line names
// the argument that is wrong before the usage.
TEST(DeviceOptionsTest, HelpVersionAndBadOptions) {
    struct Case {
        const char* options;
        int status;
        const char* out; // on standard output, or null for nothing
        const char* err; // on standard error, or null for nothing
    } cases[] = {
        {"--help", 0, "--script FILE", nullptr},
        {"--help", 0, "--version", nullptr},
        {"--version", 0, "ostrascan 10.0 (built from ", nullptr},
        {"--bogus", 2, nullptr, "ostrascan: unknown option --bogus\nusage: ostrascan"},
        {"-x", 2, nullptr, "ostrascan: unknown option -x\n"},
        {"stray", 2, nullptr, "ostrascan: unexpected argument stray\n"},
        {"--script", 2, nullptr, "ostrascan: missing the FILE after --script\n"},
        {"--script a b", 2, nullptr, "ostrascan: unexpected argument b\n"},
        {"--version --help", 2, nullptr, "ostrascan: no other argument goes with --version\n"},
        {"--script /nonexistent/script", 2, nullptr, "cannot read the script"},
    };
    Device device;
    for (const Case& c : cases) {
        std::string out;
        EXPECT_EQ(device.Run("", &out, c.options), c.status) << c.options;
        if (c.out)
            EXPECT_NE(out.find(c.out), std::string::npos) << c.options << ": " << out;
        else
            EXPECT_EQ(out, "") << c.options;
        if (c.err)
            EXPECT_NE(device.errors.find(c.err), std::string::npos)
                << c.options << ": " << device.errors;
        else
            EXPECT_EQ(device.errors, "") << c.options;
    }
    // The version line names the source: a commit, or that it is unknown.
    std::string out;
    device.Run("", &out, "--version");
    EXPECT_TRUE(out.find("(built from commit ") != std::string::npos ||
                out.find("(built from an unknown source)") != std::string::npos)
        << out;
}

// --device DIR and OSTRA_DEVICE: an installed folder holds the executable and
// its driver libraries, a device folder elsewhere the data files; a session
// reads and writes only the device folder, and the drivers still load from the
// installed folder alone.
class DeviceFolderTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/ostra-folders-XXXXXX";
        root = mkdtemp(pattern) ? pattern : "";
        ASSERT_FALSE(root.empty());
        installed = root + "/installed";
        device = root + "/device";
        other = root + "/other";
        Shell("mkdir " + installed + " " + device + " " + other + " && cp " + kBin +
              "/ostrascan " + kBin + "/*.dll " + kBin + "/*.DLL " + installed + "/ && cp " +
              kDemo + "/* " + device + "/ && cp " + kDemo + "/* " + other + "/");
        WriteAll(root + "/session.script", kScans);
    }
    void TearDown() override { Shell("rm -rf " + root); }
    // Runs the installed executable from / with the command line's tail.
    int Run(const std::string& environment, const std::string& options) {
        int status = Shell("cd / && env " + environment + " " + Runner() + installed + "/ostrascan " +
                           options + " > " + root + "/out 2> " + root + "/err");
        transcript = ReadAll(root + "/out");
        errors = ReadAll(root + "/err");
        return status;
    }
    std::string Script() const { return "--script " + root + "/session.script"; }
    // The files in a folder besides the executable and the driver libraries.
    std::string DataFiles(const std::string& folder) const {
        Shell("cd " + folder + " && ls | grep -v -e '^ostrascan$' -i -e '\\.dll$' > " + root +
              "/list; true");
        return ReadAll(root + "/list");
    }

    static constexpr char kScans[] = "command 15101\nanswer yes\nexpect form 113\n"
                                     "scan \"A-01-01\"\nscan \"NV26S777001\"\n"
                                     "expect field 316 \"NV26S777001\"\nkey escape\n"
                                     "expect file binpack.txt \"\"\n";
    std::string root, installed, device, other, transcript, errors;
};

TEST_F(DeviceFolderTest, EveryFileComesFromTheChosenFolderOnly) {
    const std::string demo = ReadAll(kDemo + "/binpack.txt");
    const std::string added = demo + "A-01-01,NV26S777001\r\n";
    struct Case {
        const char* name;
        std::string environment;
        std::string options;
    } cases[] = {
        {"option first", "", "--device " + device + " " + Script()},
        {"option after the script", "", Script() + " --device " + device},
        {"relative folder", "", "--device ." + device + " " + Script()},
        {"environment", "OSTRA_DEVICE=" + device, Script()},
        {"option over environment", "OSTRA_DEVICE=" + other, Script() + " --device " + device},
        {"empty environment is none", "OSTRA_DEVICE=", "--device " + device + " " + Script()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Shell("cp " + kDemo + "/binpack.txt " + device + "/");
        // The only expectation that fails is the empty binpack.txt, which the
        // transcript shows with what the device folder's file holds.
        EXPECT_EQ(Run(c.environment, c.options), 1) << errors;
        EXPECT_NE(transcript.find("goodread"), std::string::npos) << transcript << errors;
        EXPECT_NE(transcript.find("NV26S777001\\r\\n\""), std::string::npos) << transcript;
        EXPECT_EQ(ReadAll(device + "/binpack.txt"), added);
        EXPECT_EQ(ReadAll(other + "/binpack.txt"), demo);
        EXPECT_EQ(DataFiles(installed), "");
    }
}

TEST_F(DeviceFolderTest, DriversInTheDeviceFolderAreNotLoaded) {
    Shell("mv " + installed + "/*.dll " + installed + "/*.DLL " + device + "/");
    EXPECT_EQ(Run("", "--device " + device + " " + Script()), 1) << errors;
    // No scanner: the form opens, the scans never arrive, nothing is written.
    EXPECT_NE(transcript.find("form 113"), std::string::npos) << transcript;
    EXPECT_EQ(transcript.find("goodread"), std::string::npos) << transcript;
    EXPECT_NE(transcript.find("fail 6: field 316"), std::string::npos) << transcript;
    EXPECT_EQ(ReadAll(device + "/binpack.txt"), ReadAll(kDemo + "/binpack.txt"));
}

TEST_F(DeviceFolderTest, FolderThatCannotBeUsedIsRefused) {
    WriteAll(root + "/plain", "x");
    struct Case {
        std::string environment;
        std::string options;
        const char* message;
    } cases[] = {
        {"", Script() + " --device", "--device needs a folder"},
        {"", "--device " + root + "/missing " + Script(), "No such file or directory"},
        {"", "--device " + root + "/plain " + Script(), "Not a directory"},
        {"", "--device '' " + Script(), "the name is empty"},
        {"OSTRA_DEVICE=" + root + "/missing", Script(), "(from OSTRA_DEVICE)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        EXPECT_EQ(Run(c.environment, c.options), 2);
        EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
        EXPECT_EQ(transcript, "");
        EXPECT_EQ(DataFiles(installed), "");
    }
}

// The folder's files with their bytes and times: what a copy of the program
// that must touch nothing could have changed.
std::string FolderState(const std::string& folder) {
    std::string state;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        struct stat info = {};
        stat(entry.path().c_str(), &info);
        state += entry.path().filename().string() + " " + std::to_string(info.st_size) + " " +
                 std::to_string(info.st_mtim.tv_sec) + "." + std::to_string(info.st_mtim.tv_nsec) +
                 "\n" + ReadAll(entry.path().string()) + "\n";
    }
    return state;
}

// A copy of the program that runs in the background on a device, taking its
// script from a FIFO, so that it stays running while a test starts others.
class RunningCopy {
  public:
    explicit RunningCopy(const Device& device) : base(device.folder + ".first") {
        mkfifo((base + ".fifo").c_str(), 0600);
        Shell("cd / && (" + Runner() + device.folder + "/ostrascan --script - < " + base + ".fifo > " + base +
              ".out 2>&1 & echo $! > " + base + ".pid; wait $!; echo $? > " + base + ".rc) &");
        script.open(base + ".fifo", std::ios::binary); // waits for the copy's shell to open it
    }
    ~RunningCopy() {
        Shell("rm -f " + base + ".fifo " + base + ".out " + base + ".pid " + base + ".rc");
    }
    void Send(const std::string& commands) {
        script << commands;
        script.flush();
    }
    // The last commands; the script ends after them.
    void End(const std::string& commands) {
        Send(commands);
        script.close();
    }
    // Waits until the transcript holds text; false after some seconds.
    bool WaitFor(const std::string& text) {
        for (int i = 0; i < 500; ++i) {
            if (Transcript().find(text) != std::string::npos) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    // The exit status once the copy has ended, or -1 after some seconds.
    int WaitForExit() {
        for (int i = 0; i < 500; ++i) {
            std::string rc = ReadAll(base + ".rc");
            if (!rc.empty()) return std::stoi(rc);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return -1;
    }
    void Kill() { Shell("kill -9 $(cat " + base + ".pid) 2>/dev/null"); }
    std::string Transcript() { return ReadAll(base + ".out"); }

  private:
    std::string base;
    std::ofstream script;
};

const char kAlreadyRunning[] = "ostrascan: Ostrascan is already running on this device.\n";

// A second copy on the same folder says so, ends with an error status and
// changes nothing; the first runs on as if alone and still holds the folder.
TEST(DeviceLockTest, SecondCopyOnTheSameFolderIsRefused) {
    Device device;
    RunningCopy first(device);
    first.Send("command 15300\n");
    ASSERT_TRUE(first.WaitFor("form 105")) << first.Transcript();
    std::string before = FolderState(device.folder);
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::string transcript;
        EXPECT_EQ(device.Run("command 15203\nexpect form 116\n", &transcript), 2);
        EXPECT_EQ(transcript, "");
        EXPECT_EQ(device.errors, kAlreadyRunning);
    }
    EXPECT_EQ(FolderState(device.folder), before) << "the refused copies touched the folder";
    first.End("expect form 105\nok\nexpect form none\n");
    EXPECT_EQ(first.WaitForExit(), 0);
    EXPECT_EQ(first.Transcript(), std::string(kAbout) + "end 105\n");
}

// Nothing done to the folder's entries lets a second copy in: the lock is the
// folder itself, not a file in it. Each case changes the folder before the
// first copy starts or while it runs; the second copy is refused and changes
// nothing, and the first runs on.
TEST(DeviceLockTest, NothingInTheFolderLetsASecondCopyIn) {
    struct Case {
        const char* what;
        std::string before; // shell, in the folder, before the first copy
        std::string during; // shell, in the folder, while it runs
    } cases[] = {
        {"the lock file made immutable", "touch ostrascan.lock && chattr +i ostrascan.lock", ""},
        {"a folder named ostrascan.lock", "mkdir ostrascan.lock", ""},
        {"a lock file no one may open", "touch ostrascan.lock && chmod 000 ostrascan.lock", ""},
        {"the folder not writable, binpack.txt writable",
         "touch binpack.txt && chmod 666 binpack.txt && chmod 555 .", ""},
        {"the lock file deleted while it runs", "touch ostrascan.lock", "rm -rf ostrascan.lock"},
        {"the lock file replaced while it runs", "",
         "touch other && mv -f other ostrascan.lock"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Device device;
        if (!c.before.empty() && Shell("cd '" + device.folder + "' && " + c.before) != 0) {
            std::cout << "[ SKIPPED  ] " << c.what << ": this system does not allow it\n";
            continue;
        }
        RunningCopy first(device);
        first.Send("command 15300\n");
        ASSERT_TRUE(first.WaitFor("form 105")) << first.Transcript();
        if (!c.during.empty()) {
            ASSERT_EQ(Shell("cd '" + device.folder + "' && " + c.during), 0);
        }
        std::string before = FolderState(device.folder);
        std::string transcript;
        EXPECT_EQ(device.Run("command 15101\nanswer yes\nscan \"A-01\"\nscan \"P2\"\n",
                             &transcript),
                  2);
        EXPECT_EQ(transcript, "");
        EXPECT_EQ(device.errors, kAlreadyRunning);
        EXPECT_EQ(FolderState(device.folder), before) << "the refused copy touched the folder";
        first.End("expect form 105\nok\nexpect form none\n");
        EXPECT_EQ(first.WaitForExit(), 0);
        Shell("cd '" + device.folder + "' && chmod 755 . && chattr -i ostrascan.lock 2>/dev/null");
    }
}

// A copy that cannot hold the folder does not start (it could be the second
// copy): it says why and touches nothing. The hold is refused through the
// fault seam, as an account without the right would see it.
TEST(DeviceLockTest, CopyThatCannotHoldTheFolderDoesNotStart) {
    Device device;
    ASSERT_EQ(Shell("cp " + kBin + "/ostrascan-faults '" + device.folder + "/ostrascan'"), 0);
    std::string before = FolderState(device.folder);
    setenv("OSTRA_FAULT", "lock:1:once:5", 1);
    std::string transcript;
    int status = device.Run("command 15101\nanswer yes\n", &transcript);
    unsetenv("OSTRA_FAULT");
    EXPECT_EQ(status, 2);
    EXPECT_EQ(transcript, "");
    EXPECT_EQ(device.errors,
              "ostrascan: Ostrascan cannot lock this device folder: access denied.\n");
    EXPECT_EQ(FolderState(device.folder), before);
}

// Another folder is another device: copies on two folders both run.
TEST(DeviceLockTest, CopiesOnTwoFoldersBothRun) {
    Device one;
    Device two;
    RunningCopy first(one);
    first.Send("command 15300\n");
    ASSERT_TRUE(first.WaitFor("form 105"));
    std::string transcript;
    EXPECT_EQ(two.Run("command 15300\nok\n", &transcript), 0) << two.errors;
    EXPECT_EQ(transcript, std::string(kAbout) + "end 105\n");
    first.End("ok\n");
    EXPECT_EQ(first.WaitForExit(), 0);
}

// A copy killed outright leaves its lock file, but not its hold: the next
// copy starts as usual.
TEST(DeviceLockTest, RestartAfterTheFirstCopyWasKilled) {
    Device device;
    RunningCopy first(device);
    first.Send("command 15300\n");
    ASSERT_TRUE(first.WaitFor("form 105"));
    first.Kill();
    EXPECT_EQ(first.WaitForExit(), 128 + 9);
    std::string transcript;
    EXPECT_EQ(device.Run("command 15300\nok\n", &transcript), 0) << device.errors;
    EXPECT_EQ(transcript, std::string(kAbout) + "end 105\n");
    EXPECT_EQ(device.errors, "");
}

} // namespace
