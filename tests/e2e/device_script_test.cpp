// The real executable in script mode, run from a temporary device folder
// that holds it, its scanner driver libraries and the demo data files, with
// the current directory elsewhere: transcripts and exit statuses.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <ostream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const std::string kBin = OSTRA_BIN_DIR;
const std::string kDemo = OSTRA_DEMO_DIR;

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
        std::string program = "cd " + cwd + " && '" + folder + "/ostrascan' " +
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
            std::string(kNotice) + "error 1: a message box is open: only answer can come now\n", 2},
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
    EXPECT_EQ(device.Run("command 15101\nanswer ok\nexpect form none\n", &transcript), 0)
        << transcript << device.errors;
    EXPECT_EQ(transcript, "box \"Norvane Barcode Application\" \"Missing bin.txt file\" "
                          "ok,cancel default=ok\n");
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
    EXPECT_EQ(device.Run("command 15101\nexpect form 113\nscan \"A-01-01\"\n"
                         "expect field 318 \"A-01-01\"\nscan \"P-RO\"\nanswer ok\n"
                         "key escape\nexpect form none\n"
                         "command 15203\nexpect form 116\nkey escape\nexpect form none\n",
                         &transcript, "", mounts),
              0)
        << transcript << device.errors;
    EXPECT_EQ(transcript, "form 113 \"Bin Update\"\nbox \"Norvane Barcode Application\" "
                          "\"Could not write binpack.txt. Pack not recorded.\" ok,cancel "
                          "default=ok\nend 113\nform 116 \"Packs for Loading\"\nend 116\n");
    EXPECT_EQ(ReadAll(f + "/binpack.txt"), before);
}

TEST(DeviceOptionsTest, ScriptFromStandardInput) {
    Device device;
    int status = Shell("printf 'command 15300\\nok\\n' | " + device.folder +
                       "/ostrascan --script - > " + device.folder + "/out");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadAll(device.folder + "/out"), std::string(kAbout) + "end 105\n");
}

TEST(DeviceOptionsTest, HelpAndBadOptions) {
    Device device;
    std::string out;
    EXPECT_EQ(device.Run("", &out, "--help"), 0);
    EXPECT_NE(out.find("--script FILE"), std::string::npos);
    EXPECT_EQ(device.Run("", &out, "--bogus"), 2);
    EXPECT_NE(device.errors.find("usage: ostrascan"), std::string::npos);
    EXPECT_EQ(device.Run("", &out, "--script /nonexistent/script"), 2);
    EXPECT_NE(device.errors.find("cannot read the script"), std::string::npos);
}

} // namespace
