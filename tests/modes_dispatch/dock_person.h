// A person at the dock, for the scenario tests of the two dock modes: the
// steps taken while a form runs (tap, type, press, scan, answer, look), played
// one per idle call of the headless display, and what the program answered
// (message boxes, accept and refuse signals) read back from its events.
//
// The device: DockDeviceOpen makes a main window that routes the scanner's
// notifications to the scanner link, as the shell's does, and loads the
// scanner driver stand-in from the program's directory, so that a scan goes
// driver -> message 32769 -> link -> the mode's receiver, and the feedback
// comes back as the driver's indicator and good-read events.
#pragma once

#include <functional>
#include <string>
#include <vector>

void DockDeviceOpen();
void DockDeviceClose();

// The text that control id of the active window shows ("" when none).
std::string DockFieldText(int controlId);

class DockPerson {
  public:
    DockPerson& Tap(int controlId);
    DockPerson& Type(const std::string& text);
    DockPerson& Press(int virtualKey);
    DockPerson& Scan(const std::string& text);
    // Scans while a message box is open, then checks that the box is still
    // open (a scan behind it must not close or replace it).
    DockPerson& ScanBehindTheBox(const std::string& text);
    // Answers the open message box with IDOK, IDCANCEL, IDYES or IDNO.
    DockPerson& Answer(int buttonId);
    // Runs look on the program's thread at this point of the run.
    DockPerson& Look(std::function<void()> look);
    DockPerson& CaptionClose();

    // Runs start (a mode's start routine) with the steps, closing what is
    // open after the last one. Returns what the program answered, in order:
    // "box TEXT" for each message box, "accept" / "refuse" for each scan
    // signal.
    std::vector<std::string> Run(int (*start)());

    // Steps whose input did not apply to the screen (1-based).
    const std::vector<int>& Misplayed() const { return misplayed_; }

  private:
    static int Idle(void* user);
    std::vector<std::function<int()>> steps_;
    size_t next_ = 0;
    std::vector<int> misplayed_;
};
