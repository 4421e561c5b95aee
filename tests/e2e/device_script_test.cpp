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
// folder of bin/variants/) and the demo data, in a fresh folder.
class Device {
  public:
    explicit Device(const std::string& drivers = kBin) {
        char pattern[] = "/tmp/ostra-device-XXXXXX";
        folder = mkdtemp(pattern) ? pattern : "";
        Shell("cp " + kBin + "/ostrascan " + drivers + "/*.dll " + drivers + "/*.DLL " + kDemo +
              "/* " + folder + "/ 2>/dev/null");
    }
    ~Device() { Shell("rm -rf " + folder); }
    // Runs the script from another directory; the transcript goes to *out.
    int Run(const std::string& script, std::string* out, const std::string& options = "") {
        WriteAll(folder + ".script", script);
        int status = Shell("cd / && " + folder + "/ostrascan " +
                           (options.empty() ? "--script " + folder + ".script" : options) + " > " +
                           folder + ".out 2> " + folder + ".err");
        *out = ReadAll(folder + ".out");
        errors = ReadAll(folder + ".err");
        Shell("rm -f " + folder + ".script " + folder + ".out " + folder + ".err");
        return status;
    }
    std::string folder;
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

TEST(DeviceOptionsTest, ScriptFromStandardInput) {
    Device device;
    int status = Shell("printf 'command 15300\\nok\\n' | " + device.folder +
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

} // namespace
