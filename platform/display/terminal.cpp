// The terminal display (see terminal.h): opening and restoring the terminal,
// painting the grid that terminal_layout.cpp draws, and the wait for keys,
// clicks, resizes and the core's wake-up.
#define NCURSES_WIDECHAR 1
#include <curses.h>

#include "display/terminal.h"
#include "display/terminal_input.h"
#include "display/terminal_journal.h"
#include "display/terminal_keys.h"
#include "display/terminal_layout.h"
#include "display/terminal_palette.h"
#include "display/terminal_scan.h"
#include "display/terminal_settings.h"
#include "display/terminal_sync.h"
#include "display/terminal_type.h"
#include "display/terminal_wedge.h"

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <climits>
#include <deque>
#include <langinfo.h>
#include <map>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

const int kFlashMilliseconds = 400;       // the vibrator's mark on the status row
const int kSecondBellMilliseconds = 150;  // the refusal's second bell after its first
const int kScreenFlashMilliseconds = 300; // the refusal's flash of the whole screen
const int kSyncCheckMilliseconds = 1000;  // collected.txt looked at again while a mode is open

struct TermState {
    SCREEN* screen;
    int depth;
    TermUi ui;
    TermFrame frame;
    ScreenView view;
    std::map<long, short> pairs; // foreground * 512 + background -> colour pair
    long flashEnd;               // monotonic milliseconds; 0 when no flash
    long secondBell;             // when the refusal's second bell is due; 0 for none
    long screenFlashEnd;         // the end of the whole screen's flash; 0 for none
    int vibratorOn;              // between the vibrator's start and stop: one signal
    int dirty;                   // the display's own state changed since the last paint
    int viewValid;
    TermInputSettings settings;
    TermDecoder decoder;          // bytes to keys
    TermWedge wedge;              // keys to keys and scanner reads
    std::deque<TermRead> pending; // settled reads not handled yet, oldest first
    int dialogId;                 // the template of the form shown, 0 for none
    long syncCheck;               // when collected.txt is looked at next; 0 for never
};

TermState gState;
std::string gProblem;
int gProblemIsSetting; // the problem is a setting's value, not the terminal

// --- restoring the terminal, also from a signal handler ---------------------

struct termios gSavedModes;
int gModesSaved = 0;
volatile sig_atomic_t gOpen = 0;
char gResetText[256]; // written by the signal handler: no allocation there
size_t gResetLength = 0;
const int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT,
                             SIGTERM, SIGHUP, SIGINT, SIGQUIT};
struct sigaction gOldActions[sizeof kFatalSignals / sizeof kFatalSignals[0]];

void AppendReset(const char* capability) {
    char* text = tigetstr(capability);
    if (!text || text == (char*)-1) return;
    size_t length = strlen(text);
    if (gResetLength + length >= sizeof gResetText) return;
    memcpy(gResetText + gResetLength, text, length);
    gResetLength += length;
}

// Whether the terminal keeps the screen it had before ours (an alternate
// screen): without one (vt100, the Linux console) ours is cleared at the end.
bool HasOwnScreen(void) {
    char* text = tigetstr("rmcup");
    return text && text != (char*)-1 && *text;
}

void PrepareReset(void) {
    gResetLength = 0;
    AppendReset("sgr0");
    AppendReset("cnorm");
    AppendReset("rmcup");
    if (!HasOwnScreen()) AppendReset("clear");
    const char* mouseOff = "\033[?1000l\033[?1002l\033[?1006l";
    size_t length = strlen(mouseOff);
    if (gResetLength + length < sizeof gResetText) {
        memcpy(gResetText + gResetLength, mouseOff, length);
        gResetLength += length;
    }
}

// Only async-signal-safe calls: the terminal modes and a prepared text.
void OnFatalSignal(int number) {
    if (gOpen) {
        if (gModesSaved) tcsetattr(STDIN_FILENO, TCSAFLUSH, &gSavedModes);
        ssize_t ignored = write(STDOUT_FILENO, gResetText, gResetLength);
        (void)ignored;
        gOpen = 0;
    }
    for (size_t i = 0; i < sizeof kFatalSignals / sizeof kFatalSignals[0]; ++i)
        if (kFatalSignals[i] == number) sigaction(number, &gOldActions[i], nullptr);
    raise(number);
}

// A resize reaches us as SIGWINCH, which only marks it and interrupts the
// wait; the wait then gives the screen its new size (TakeNewSize).
volatile sig_atomic_t gResized = 0;
struct sigaction gOldResize;

void OnResize(int) {
    gResized = 1;
}

void InstallSignals(void) {
    struct sigaction action;
    memset(&action, 0, sizeof action);
    action.sa_handler = OnFatalSignal;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < sizeof kFatalSignals / sizeof kFatalSignals[0]; ++i)
        sigaction(kFatalSignals[i], &action, &gOldActions[i]);
    action.sa_handler = OnResize;
    sigaction(SIGWINCH, &action, &gOldResize);
}

void RemoveSignals(void) {
    for (size_t i = 0; i < sizeof kFatalSignals / sizeof kFatalSignals[0]; ++i)
        sigaction(kFatalSignals[i], &gOldActions[i], nullptr);
    sigaction(SIGWINCH, &gOldResize, nullptr);
}

void CloseScreen(void) {
    if (!gState.screen) return;
    // Nothing of ours stays on a terminal without a screen of its own.
    if (!HasOwnScreen()) {
        attrset(A_NORMAL);
        bkgd(' ' | A_NORMAL);
        clear();
        refresh();
    }
    endwin();
    delscreen(gState.screen);
    gState.screen = nullptr;
    gOpen = 0;
    RemoveSignals();
    gState.pairs.clear();
}

void CloseAtExit(void) {
    CloseScreen();
}

// --- painting --------------------------------------------------------------

short PairOf(int foreground, int background) {
    long key = (long)(foreground + 1) * 512 + (background + 1);
    auto found = gState.pairs.find(key);
    if (found != gState.pairs.end()) return found->second;
    short pair = (short)(gState.pairs.size() + 1);
    if (pair >= COLOR_PAIRS) return 0;
    init_pair(pair, (short)foreground, (short)background);
    gState.pairs[key] = pair;
    return pair;
}

attr_t AttributesOf(unsigned attributes) {
    attr_t out = A_NORMAL;
    if (attributes & TERM_ATTR_BOLD) out |= A_BOLD;
    if (attributes & TERM_ATTR_REVERSE) out |= A_REVERSE;
    if (attributes & TERM_ATTR_UNDERLINE) out |= A_UNDERLINE;
    return out;
}

// Whether the terminal's character set has ch (a Latin-1 terminal shows the
// code page's letters; the C locale only ASCII).
bool Printable(wchar_t ch) {
    if (ch < 127) return true;
    char bytes[MB_LEN_MAX];
    mbstate_t state;
    memset(&state, 0, sizeof state);
    return wcrtomb(bytes, ch, &state) != (size_t)-1;
}

void PaintCell(int row, int col, const TermCell* cell, int flash) {
    TermStyle style = TermCellStyle(cell, gState.depth);
    if (flash) style.attributes ^= TERM_ATTR_REVERSE;
    short pair = style.foreground >= 0 ? PairOf(style.foreground, style.background) : 0;
    wchar_t text[2] = {(wchar_t)cell->ch, 0};
    if (!Printable(text[0])) text[0] = L'?';
    cchar_t out;
    setcchar(&out, text, AttributesOf(style.attributes), pair, nullptr);
    mvadd_wch(row, col, &out);
}

void Paint(void) {
    ViewCapture(&gState.view);
    gState.viewValid = 1;
    TermSyncUi(&gState.ui, &gState.view);
    if (gState.ui.journalOpen && gState.ui.journalLoad) {
        TermJournalLoad(&gState.ui.journal);
        gState.ui.journalLoad = 0;
    }
    int rows, columns;
    getmaxyx(stdscr, rows, columns);
    TermLayoutScreen(&gState.frame, &gState.view, &gState.ui, columns, rows);
    gState.ui.tooSmall = gState.frame.tooSmall;
    DisplayHoldScans(gState.frame.tooSmall);
    if (!gState.frame.tooSmall) gState.ui.scanRefusedSmall = 0;
    const TermGrid& grid = gState.frame.grid;
    int flash = gState.screenFlashEnd != 0;
    for (int row = 0; row < grid.height; ++row)
        for (int col = 0; col < grid.width; ++col)
            PaintCell(row, col, GridAt(&grid, row, col), flash);
    if (grid.cursorRow >= 0) {
        curs_set(1);
        move(grid.cursorRow, grid.cursorCol);
    } else {
        curs_set(0);
    }
    refresh();
    gState.dirty = 0;
}

// --- input -----------------------------------------------------------------

long NowMilliseconds(void) {
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return (long)now.tv_sec * 1000 + now.tv_nsec / 1000000;
}

// Passes decoded reads through the wedge reader; what is settled by now
// joins gState.pending.
void QueueDecoded(const std::vector<TermRead>& decoded, long now) {
    std::vector<TermRead> settled;
    for (const TermRead& read : decoded) TermWedgeFeed(&gState.wedge, read, &settled);
    TermWedgeIdle(&gState.wedge, now, &settled);
    gState.pending.insert(gState.pending.end(), settled.begin(), settled.end());
}

// Reads what the terminal sent (poll said it is there) and decodes it.
// -1 when the terminal is gone.
int ReadTerminal(void) {
    char bytes[4096];
    ssize_t got = read(STDIN_FILENO, bytes, sizeof bytes);
    if (got < 0) return errno == EINTR || errno == EAGAIN ? 0 : -1;
    if (got == 0) return -1;
    long now = NowMilliseconds();
    std::vector<TermRead> decoded;
    TermDecoderFeed(&gState.decoder, bytes, (size_t)got, now, &decoded);
    QueueDecoded(decoded, now);
    return 0;
}

// Settles what waited on time: a lone Escape, characters that are no scan.
void SettleWaits(void) {
    long now = NowMilliseconds();
    std::vector<TermRead> decoded;
    TermDecoderIdle(&gState.decoder, now, &decoded);
    QueueDecoded(decoded, now);
}

enum { KEY_NOTHING, KEY_LOCAL, KEY_FED };

// Whether a character typed now goes into a form's field or the scan prompt.
bool TypedIntoField(void) {
    const TermUi& ui = gState.ui;
    if (ui.promptOpen) return true;
    if (gState.view.box.window || ui.menuOpen >= 0 || ui.journalOpen) return false;
    for (const ViewWindow& w : gState.view.windows)
        if (w.window == gState.view.focus) return w.kind == VIEW_EDIT;
    return false;
}

// Handles one read that is settled, if any.
int TakeOneKey(void) {
    if (gState.pending.empty()) return KEY_NOTHING;
    TermRead read = gState.pending.front();
    gState.pending.pop_front();
    if (!gState.viewValid) {
        ViewCapture(&gState.view);
        gState.viewValid = 1;
    }
    int fed = 0;
    if (read.kind == READ_CLICK)
        fed = TermHandleClick(&gState.ui, &gState.view, &gState.frame, read.row, read.col);
    else if (read.kind == READ_SCAN)
        fed = TermHandleScan(&gState.ui, &gState.view, read.text);
    else if (read.kind == READ_INCOMPLETE) {
        TermScanRefusedIncomplete(&gState.ui, read.text);
        if (DisplayScanRefused(read.text, REFUSED_SCAN_INCOMPLETE))
            TermScanRefusalHeard(&gState.ui);
    }
    else {
        // A character that answers a box or chooses from a menu is no piece
        // of a read: only what went into a field can be taken back.
        if (read.key.kind == TK_CHAR && !TypedIntoField()) TermWedgeForgetTyped(&gState.wedge);
        fed = TermHandleKey(&gState.ui, &gState.view, read.key);
    }
    // The core has work: the view is stale until it draws. The display's own
    // state may have changed with it (the prompt closed on sending a scan
    // that changes nothing in the core), so the screen is painted again.
    if (fed) {
        gState.viewValid = 0;
        gState.dirty = 1;
    }
    return fed ? KEY_FED : KEY_LOCAL;
}

// The screen takes the terminal's new size after a SIGWINCH.
void TakeNewSize(void) {
    if (!gResized) return;
    gResized = 0;
    struct winsize size;
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0 || !size.ws_row || !size.ws_col) return;
    resizeterm(size.ws_row, size.ws_col);
    gState.dirty = 1;
}

int Sooner(int a, int b) {
    if (a < 0) return b;
    if (b < 0) return a;
    return a < b ? a : b;
}

int PollTimeout(void) {
    long now = NowMilliseconds();
    int wait =
        Sooner(TermDecoderTimeout(&gState.decoder, now), TermWedgeTimeout(&gState.wedge, now));
    // The lamp, the second bell and the screen's flash end on time too.
    for (long at : {gState.flashEnd, gState.secondBell, gState.screenFlashEnd, gState.syncCheck}) {
        if (!at) continue;
        long left = at - now;
        wait = Sooner(wait, left > 0 ? (int)left : 0);
    }
    return wait;
}

void EndFlashIfDue(void) {
    long now = NowMilliseconds();
    if (gState.flashEnd && now >= gState.flashEnd) {
        gState.flashEnd = 0;
        gState.ui.vibrating = 0;
        gState.dirty = 1;
    }
    if (gState.secondBell && now >= gState.secondBell) {
        gState.secondBell = 0;
        if (gState.screen) beep();
    }
    if (gState.screenFlashEnd && now >= gState.screenFlashEnd) {
        gState.screenFlashEnd = 0;
        gState.dirty = 1;
    }
}

// The standing remarks of the status row: the scanner's device lost or back
// (told by the driver from its reader's thread, display.h), and the host's
// sync state of the open mode's result file, looked at once a second.
void TakeStandingState(void) {
    TermUi& ui = gState.ui;
    int lost = DisplayScannerLost();
    if (lost != ui.scannerLost) {
        if (!lost) ui.note = "Scanner back";
        ui.scannerLost = lost;
        gState.dirty = 1;
    }
    long now = NowMilliseconds();
    if (gState.syncCheck && now < gState.syncCheck) return;
    gState.syncCheck = TermSyncResultFile(gState.dialogId) ? now + kSyncCheckMilliseconds : 0;
    std::string text = TermSyncLoad(gState.dialogId);
    if (text != ui.hostSync) {
        ui.hostSync = text;
        gState.dirty = 1;
    }
}

// Gives the signal the last scan's outcome left due: the first bell now, a
// second one a moment later (two bells in one write may sound as one).
void GiveSignal(void) {
    TermUi& ui = gState.ui;
    if (!ui.signalBells && !ui.signalFlash) return;
    long now = NowMilliseconds();
    if (ui.signalBells > 0 && gState.screen) beep();
    if (ui.signalBells > 1) gState.secondBell = now + kSecondBellMilliseconds;
    if (ui.signalFlash) gState.screenFlashEnd = now + kScreenFlashMilliseconds;
    ui.signalBells = 0;
    ui.signalFlash = 0;
    gState.dirty = 1;
}

// The program waits for input: a scan it has handled without a signal is
// decided now.
void DecideScan(void) {
    if (DisplayTakeRefusedScans()) {
        TermScanRefusedUnseen(&gState.ui, u"");
        // The program gives the signal of a held read it heard of.
        if (DisplayRefusalsHeard()) {
            gState.ui.signalBells = 0;
            gState.ui.signalFlash = 0;
        }
        GiveSignal();
        gState.dirty = 1;
    }
    if (gState.ui.scanState != TERM_SCAN_PENDING && gState.ui.typedText.empty()) return;
    ViewCapture(&gState.view);
    gState.viewValid = 1;
    if (TermScanIdle(&gState.ui, &gState.view)) gState.dirty = 1;
}

// --- the display record ------------------------------------------------------

int UsesUtf8(void) {
    const char* codeset = nl_langinfo(CODESET);
    return codeset && (strcmp(codeset, "UTF-8") == 0 || strcmp(codeset, "utf8") == 0);
}

void StartColours(void) {
    gState.depth = DEPTH_MONO;
    const char* noColour = getenv("NO_COLOR");
    if ((noColour && *noColour) || !has_colors()) return;
    start_color();
    gState.depth = TermDepthFor(COLORS);
}

// Raw keys (every key reaches us, nothing is echoed), the keypad's and the
// mouse's reports switched on; the keys are decoded by us (terminal_keys.h),
// ncurses only draws. No typeahead check: a paint is never cut short.
void SetUpScreen(void) {
    gState.ui = TermUi{};
    gState.ui.ascii = !UsesUtf8();
    gState.ui.menuOpen = -1;
    gState.flashEnd = 0;
    gState.secondBell = 0;
    gState.screenFlashEnd = 0;
    gState.vibratorOn = 0;
    gState.dirty = 1;
    gState.viewValid = 0;
    gState.pending.clear();
    gState.dialogId = 0;
    gState.syncCheck = 0;
    TermDecoderStart(&gState.decoder, gState.settings.escapeMs, gState.settings.sequenceMs,
                     UsesUtf8());
    TermWedgeStart(&gState.wedge, &gState.settings.wedge);
    raw();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    typeahead(-1);
    mousemask(BUTTON1_PRESSED | BUTTON1_CLICKED, nullptr);
    mouseinterval(0);
    StartColours();
}

const char* Environment(const char* name) {
    return getenv(name);
}

int TermOpen(Display*) {
    gProblem.clear();
    gProblemIsSetting = 0;
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        gProblem = "standard input and output are not a terminal";
        return 0;
    }
    if (!TermInputSettingsRead(&gState.settings, Environment, &gProblem)) {
        gProblemIsSetting = 1;
        return 0;
    }
    setlocale(LC_CTYPE, "");
    if (!TermTypeUsable(STDOUT_FILENO, &gProblem)) return 0;
    gModesSaved = tcgetattr(STDIN_FILENO, &gSavedModes) == 0;
    // Ours before ncurses starts: it then leaves these signals to us, and the
    // handlers we chain to are the process's own (a sanitizer's, the default).
    InstallSignals();
    gState.screen = newterm(nullptr, stdout, stdin);
    if (!gState.screen) {
        RemoveSignals();
        const char* type = getenv("TERM");
        gProblem = std::string("unknown terminal type ") + (type ? type : "(TERM not set)");
        return 0;
    }
    SetUpScreen();
    PrepareReset();
    gOpen = 1;
    static int atExitSet = 0;
    if (!atExitSet) atExitSet = atexit(CloseAtExit) == 0;
    return 1;
}

void TermClose(Display*) {
    DisplayHoldScans(0);
    CloseScreen();
}

void TermScreenSize(Display*, int* width, int* height) {
    int rows = 24, columns = 80;
    if (gState.screen) getmaxyx(stdscr, rows, columns);
    TermScreenPixels(columns, rows, width, height);
}

void TermDraw(Display*) {
    if (gState.screen) Paint();
}

int TermWait(Display*, int wakeFd) {
    if (!gState.screen) return DISPLAY_WAIT_NO_MORE;
    DecideScan();
    for (;;) {
        EndFlashIfDue();
        TakeStandingState();
        TakeNewSize();
        SettleWaits();
        int taken = TakeOneKey();
        GiveSignal();
        if (taken == KEY_FED) return DISPLAY_WAIT_INPUT;
        if (taken == KEY_LOCAL || gState.dirty) {
            Paint();
            if (taken == KEY_LOCAL) continue;
        }
        struct pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {wakeFd, POLLIN, 0}};
        int ready = poll(fds, wakeFd >= 0 ? 2 : 1, PollTimeout());
        if (ready < 0 && errno != EINTR) return DISPLAY_WAIT_ERROR;
        if (ready <= 0) continue; // a signal (resize), the flash's end or a key's wait
        if ((fds[0].revents & POLLIN) && ReadTerminal() < 0) return DISPLAY_WAIT_NO_MORE;
        if (wakeFd >= 0 && (fds[1].revents & POLLIN)) return DISPLAY_WAIT_INPUT;
        if (!(fds[0].revents & POLLIN) && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)))
            return DISPLAY_WAIT_NO_MORE;
    }
}

void TermEvent(Display*, const DisplayEvent* event) {
    switch (event->kind) {
    case DISPLAY_EVENT_DIALOG_SHOWN:
        gState.dialogId = event->number;
        gState.syncCheck = 0; // at once
        break;
    case DISPLAY_EVENT_DIALOG_ENDED:
        if (event->number == gState.dialogId) gState.dialogId = 0;
        gState.syncCheck = 0;
        break;
    case DISPLAY_EVENT_INDICATOR:
        if (event->number == 2) gState.ui.indicator2 = event->value != 0;
        if (event->number == 3) gState.ui.indicator3 = event->value != 0;
        break;
    // One scan result is indicators, vibrator on, good read, vibrator off;
    // without a vibrator the good read alone.
    case DISPLAY_EVENT_VIBRATOR:
        if (event->value) {
            gState.ui.vibrating = 1;
            gState.flashEnd = NowMilliseconds() + kFlashMilliseconds;
            if (!gState.vibratorOn) TermScanSignalled(&gState.ui);
        }
        gState.vibratorOn = event->value != 0;
        break;
    case DISPLAY_EVENT_GOOD_READ:
        if (!gState.vibratorOn) TermScanSignalled(&gState.ui);
        GiveSignal();
        break;
    default:
        return;
    }
    gState.dirty = 1;
}

Display gTerminal = {"terminal", TermOpen, TermClose, TermScreenSize,
                     TermDraw,   TermWait, TermEvent, &gState};

} // namespace

Display* TerminalDisplay(void) {
    return &gTerminal;
}

const char* TerminalDisplayProblem(void) {
    return gProblem.c_str();
}

int TerminalDisplayProblemIsSetting(void) {
    return gProblemIsSetting;
}
