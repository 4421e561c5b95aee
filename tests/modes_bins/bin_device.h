// The device the bin-mode scenario tests run on, and a storeman who works it.
//
// The device is this test executable's own folder (the program's directory)
// with the scanner driver stand-in beside it. BinDevice::Start makes the
// shell's main window once per process (InitInstance: window, command bands,
// scanner link), so a command reaches the mode through the shell's dispatch
// and a scan travels driver -> message 32769 -> scanner link -> the mode's
// receiver, as on the terminal. The accept signal comes back as the driver's
// good-read event.
//
// Storeman plays its steps one per idle call of the headless display while
// the form runs, and returns what the program showed and signalled. Steps
// whose input does not apply to the screen (a scan with no window registered,
// a key with no form open) fail the test.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace BinDevice {
// Makes the main window and loads the scanner link (once per process).
void Start();
// The host path of a data file in the program's directory.
std::string Path(const std::string& name);
void WriteFile(const std::string& name, const std::string& bytes);
// The file's bytes; nothing when there is no such file.
std::optional<std::string> ReadFile(const std::string& name);
void RemoveFiles(const std::vector<std::string>& names);
// The text that control id of the active window shows ("" when none).
std::string FieldText(int controlId);
// The local clock stands still at that moment.
void SetClock(int year, int month, int day, int hour, int minute, int second);
void ReleaseClock();
} // namespace BinDevice

class Storeman {
  public:
    Storeman& Scan(const std::string& text);
    Storeman& Tap(int controlId);
    Storeman& Type(const std::string& text);
    Storeman& Press(int virtualKey);
    Storeman& PressShifted(int virtualKey);
    // Answers the open message box with IDOK, IDCANCEL, IDYES or IDNO.
    Storeman& Answer(int buttonId);
    // Checks what control id shows at this point of the run.
    Storeman& ExpectField(int controlId, const std::string& text);
    // Runs action on the program's thread at this point of the run.
    Storeman& Do(std::function<void()> action);

    // Sends the menu command to the main window and plays the steps while its
    // form runs; a form still open after the last step is closed with Escape.
    // Returns, in order: "form N" and "end N" for dialog N shown and ended,
    // "box TEXT" for each message box, "accept" / "refuse" for each accept
    // and refuse signal.
    std::vector<std::string> Run(int command);

  private:
    static int Idle(void* user);
    std::vector<std::function<int()>> steps_;
    size_t next_ = 0;
    bool escaped_ = false;
};

// The two bin modes, for tests that hold for both. Lines are those the mode
// writes while the clock stands at BinModeTest's moment, 2026-03-04 09:05:03.
struct ScanForm;
struct BinMode {
    const char* name;
    int command;
    int dialog;
    const char* resultFile;
    const char* question;
    int (*handleScan)(ScanForm* form, const char* text);
    const char* stamp; // what follows the pack number on a written line
};
extern const BinMode kBinUpdateMode;
extern const BinMode kBalanceMode;

// location and pack as the mode writes them (trailing blanks already gone).
std::string ResultLine(const BinMode& mode, const std::string& location, const std::string& pack);

// A device with bin.txt holding A-01 and B-02, no result file, the clock
// standing still, and no fault armed.
class BinModeTest : public ::testing::TestWithParam<BinMode> {
  protected:
    void SetUp() override;
    void TearDown() override;
    const BinMode& Mode() const { return GetParam(); }
    std::string Box(const std::string& text) const { return "box " + text; }
    std::string Form() const { return "form " + std::to_string(Mode().dialog); }
    std::string End() const { return "end " + std::to_string(Mode().dialog); }
    std::vector<std::string> Run(Storeman& storeman) { return storeman.Run(Mode().command); }
    std::optional<std::string> Result() const { return BinDevice::ReadFile(Mode().resultFile); }
};

void PrintTo(const BinMode& mode, std::ostream* out);
std::string BinModeName(const ::testing::TestParamInfo<BinMode>& info);
