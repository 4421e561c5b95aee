#!/usr/bin/env python3
"""End-to-end tests of the terminal display: the real ostrascan executable
runs inside tmux from a temporary device folder (the executable, its driver
libraries and a copy of the demo files), driven by keys and clicks sent with
send-keys; the tests read the screen with capture-pane and the data files
after each run. Every wait polls the screen until it shows what the test waits
for, with a generous overall limit; nothing waits a fixed time.

The terminal is the handheld's 40 x 25 cells unless a scenario asks for
another size; the golden screens of tests/terminal/golden are compared with
what the program shows at that size.

usage: tmux_end_to_end.py --bin DIR --demo DIR --golden DIR [-k NAME] [--group GROUP]
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
LIMIT = float(os.environ.get("OSTRA_TMUX_LIMIT", "30"))  # seconds for any one wait
POLL = 0.05
GOLDEN = ""  # the folder of the golden screens (--golden)


class Failure(Exception):
    pass


class Device:
    """A device folder and the tmux session the program runs in."""

    def __init__(self, bin_dir, demo_dir, name, columns=40, rows=25, env=None, keep=(),
                 scanner=False, device=False):
        self.folder = tempfile.mkdtemp(prefix="ostra-term-" + re.sub(r"\W", "_", name) + "-")
        self.bin = bin_dir
        self.demo = demo_dir
        for entry in os.listdir(bin_dir):
            path = os.path.join(bin_dir, entry)
            if entry == "ostrascan" or entry.lower().endswith(".dll"):
                shutil.copy2(path, self.folder)
        # device: the files live in a device folder of their own (--device),
        # apart from the executable.
        self.data = os.path.join(self.folder, "device") if device else self.folder
        os.makedirs(self.data, exist_ok=True)
        for entry in os.listdir(demo_dir):
            if keep and entry not in keep:
                continue
            shutil.copy2(os.path.join(demo_dir, entry), self.data)
        self.socket = "ostra-%d-%s" % (os.getpid(), re.sub(r"[^A-Za-z0-9_-]", "_", name))
        self.status = os.path.join(self.folder, "exit.status")
        self.stty = os.path.join(self.folder, "stty.after")
        variables = {"LANG": "C.UTF-8", "LC_ALL": "C.UTF-8", "TERM": "screen-256color"}
        # scanner: a FIFO that stands for a scanner on a serial line; "missing":
        # its path, with nothing there yet; "pty": a link to one end of a
        # pseudo-terminal pair (socat), the scanner writing at the other.
        self.socat = None
        if scanner:
            self.scanner = os.path.join(self.folder, "scanner")
            variables["OSTRA_SCANNER_DEVICE"] = self.scanner
            if scanner is True:
                os.mkfifo(self.scanner)
            elif scanner == "pty":
                self.plug_in()
        variables.update(env or {})
        if variables["TERM"] == "linux":
            # The sanitizer build: a library's own leak on the Linux console
            # (lsan.supp), seen only with the full stack.
            variables["LSAN_OPTIONS"] = ("suppressions=" + os.path.join(HERE, "lsan.supp") +
                                         ":fast_unwind_on_malloc=0:print_suppressions=0")
        exports = " ".join("%s=%s" % (k, v) for k, v in variables.items())
        # The shell records the exit status and the terminal modes once the
        # program has ended, then waits so that the pane stays readable.
        # The terminal modes are saved before the exit status, so a test that
        # has seen the status can read them whole.
        options = " --device device" if device else ""
        command = ("cd %s && env %s ./ostrascan%s; s=$?; stty -a > %s; echo $s > %s; exec cat"
                   % (self.folder, exports, options, self.stty, self.status))
        self.tmux("new-session", "-d", "-s", "main", "-x", str(columns), "-y", str(rows),
                  "sh", "-c", command)
        self.tmux("set-option", "-g", "status", "off")

    def tmux(self, *args):
        environment = dict(os.environ)
        environment.pop("TMUX", None)
        return subprocess.run(["tmux", "-u", "-L", self.socket, "-f", "/dev/null"] + list(args),
                              check=True, capture_output=True, text=True,
                              env=environment).stdout

    def screen(self, escapes=False):
        args = ["capture-pane", "-p", "-t", "main"] + (["-e"] if escapes else [])
        return self.tmux(*args)

    def keys(self, *keys):
        self.tmux("send-keys", "-t", "main", *keys)

    def type(self, text):
        self.tmux("send-keys", "-t", "main", "-l", text)

    def read_scanner(self, code):
        """One read of the scanner device, as a scanner on a serial line sends it."""
        fd = os.open(self.scanner, os.O_WRONLY)
        try:
            os.write(fd, (code + "\r\n").encode())
        finally:
            os.close(fd)

    def plug_in(self):
        """A pseudo-terminal pair: the program's end at the scanner path, the
        scanner's end at scanner.line."""
        line = self.scanner + ".line"
        for path in (self.scanner, line):
            if os.path.lexists(path):
                os.remove(path)
        self.socat = subprocess.Popen(["socat", "pty,raw,echo=0,link=" + self.scanner,
                                       "pty,raw,echo=0,link=" + line],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + LIMIT
        while not (os.path.exists(self.scanner) and os.path.exists(line)):
            check(time.monotonic() < deadline, "socat made no pseudo-terminal pair")
            time.sleep(POLL)

    def unplug(self):
        """The pair closed: the program's end hangs up."""
        self.socat.terminate()
        self.socat.wait(timeout=10)
        self.socat = None

    def read_line(self, code):
        """One read through the pseudo-terminal pair."""
        fd = os.open(self.scanner + ".line", os.O_WRONLY | os.O_NOCTTY)
        try:
            os.write(fd, (code + "\r\n").encode())
        finally:
            os.close(fd)

    def put(self, name, data):
        with open(os.path.join(self.data, name), "wb") as f:
            f.write(data)

    def watch_output(self):
        """From now on the program's output to the terminal is kept in a file."""
        self.output = os.path.join(self.folder, "output.bytes")
        self.tmux("pipe-pane", "-t", "main", "-O", "cat > " + self.output)

    def bells(self):
        """The bells the program has rung since watch_output."""
        # tmux holds the output in its pipe until the shell behind pipe-pane
        # has made the file: none counted yet, none lost.
        if not os.path.exists(self.output):
            return 0
        with open(self.output, "rb") as f:
            return f.read().count(b"\x07")

    def wait_bells(self, count, what):
        deadline = time.monotonic() + LIMIT
        while time.monotonic() < deadline:
            if self.bells() >= count:
                return
            time.sleep(POLL)
        raise Failure("waited for %d bells (%s); heard %d" % (count, what, self.bells()))

    def click(self, row, col):
        """A press and release of the left button, as an X10 mouse report."""
        press = "\x1b[M" + chr(32 + 0) + chr(33 + col) + chr(33 + row)
        release = "\x1b[M" + chr(32 + 3) + chr(33 + col) + chr(33 + row)
        self.type(press + release)

    def wait(self, predicate, what):
        deadline = time.monotonic() + LIMIT
        shown = ""
        while time.monotonic() < deadline:
            shown = self.screen()
            if predicate(shown):
                return shown
            time.sleep(POLL)
        raise Failure("waited for %s; the screen shows:\n%s" % (what, shown))

    def shows(self, text):
        """Waits for text, which may be wrapped over rows (a box's text)."""
        return self.wait(lambda s: text in s or text in flat(s), repr(text))

    def hides(self, text):
        return self.wait(lambda s: text not in s and text not in flat(s), "no " + repr(text))

    def exit_status(self):
        deadline = time.monotonic() + LIMIT
        while time.monotonic() < deadline:
            if os.path.exists(self.status):
                with open(self.status) as f:
                    text = f.read().strip()
                if text:
                    return int(text)
            time.sleep(POLL)
        raise Failure("the program did not end; the screen shows:\n" + self.screen())

    def file(self, name):
        with open(os.path.join(self.data, name), "rb") as f:
            return f.read()

    def exists(self, name):
        return os.path.exists(os.path.join(self.data, name))

    def close(self):
        if self.socat:
            self.unplug()
        try:
            self.tmux("kill-server")
        except subprocess.CalledProcessError:
            pass
        shutil.rmtree(self.folder, ignore_errors=True)


BOX_BORDER = str.maketrans("", "", "\u2502\u2500\u2514\u2518")


def flat(screen):
    """The screen's words joined by single blanks, a message box's border left out."""
    return " ".join(screen.translate(BOX_BORDER).split())


def check(condition, message):
    if not condition:
        raise Failure(message)


def row_of(screen, text):
    for number, line in enumerate(screen.split("\n")):
        if text in line:
            return number, line
    raise Failure("%r is not on the screen:\n%s" % (text, screen))


def field_after(screen, label):
    """The text right of a label on its row (the field beside it), or None."""
    for line in screen.split("\n"):
        if label in line:
            return line.split(label, 1)[1].strip()
    return None


def count_after(screen, label):
    """The first number right of a label (a counter field), or None."""
    text = field_after(screen, label)
    return text.split()[0] if text else None


def scan(device, text):
    device.keys("F2")
    device.shows("Scan:")
    device.type(text)
    device.shows("Scan: " + text)
    device.keys("Enter")
    device.hides("Scan: ")


# A person's typing: one key at a time with a pause between, far slower
# than a scanner. The pause is part of the input, not a wait for the program.
TYPING_PAUSE = 0.12


def type_slowly(device, text):
    for ch in text:
        device.type(ch)
        time.sleep(TYPING_PAUSE)


def press_slowly(device, key):
    time.sleep(TYPING_PAUSE)
    device.keys(key)


def burst(device, code, end="\r"):
    """A keyboard-wedge scanner's read: the code and Enter in one write."""
    device.type(code + end)


def retype_field(device, label, length, text):
    """Empties the focused field (length characters) and types text slowly."""
    device.keys("End")
    device.keys(*["BSpace"] * length)
    device.wait(lambda s: field_after(s, label) == "", "an empty " + label)
    type_slowly(device, text)
    device.wait(lambda s: field_after(s, label) == text, "the typed " + repr(text))


def answer_notice(device, text):
    device.shows(text)
    device.keys("Enter")
    device.hides(text)


def quit_with_close_button(device):
    """The close adornment at the right end of the menu row."""
    def menu_row(s):
        return next((line.rstrip() for line in s.split("\n") if "Updation" in line), "")

    screen = device.wait(lambda s: menu_row(s).endswith(("\u00d7", "x")),
                         "the menu row with its close button")
    row, line = row_of(screen, "Updation")
    device.click(row, len(line) - 1)
    check(device.exit_status() == 0, "the program's exit status is not 0")


def lines_of(data):
    check(data.endswith(b"\r\n"), "the file does not end with CR LF: %r" % data[-20:])
    return data[:-2].split(b"\r\n")


# --- scenarios --------------------------------------------------------------


def test_main_window_menu_and_about(d):
    # Each wait checks the whole screen at once: a capture can catch a
    # screen half drawn.
    screen = d.wait(lambda s: s.split("\n")[0].startswith(" Updation  Validation  Help")
                    and "PD   LV   UB   PB" in s and "F2/Esc2 Scan" in s and "F10/Esc0 Menu" in s,
                    "the menu row, the toolbar and the status row's keys")
    d.keys("F10")
    d.shows("Bins After Storage")
    d.shows("Packs For Dispatch")
    d.keys("Right")
    d.shows("Physical Balance")
    d.keys("Right")
    d.shows("About")
    d.keys("Enter")
    # The About box and --version tell the same version.
    line = subprocess.run([os.path.join(d.folder, "ostrascan"), "--version"], check=True,
                          capture_output=True, text=True).stdout
    version = re.match(r"ostrascan (\S+) \(built from ", line)
    check(version, "--version says: %r" % line)
    d.wait(lambda s: "About Norvane Barcode Utilities" in s and
           "Version " + version.group(1) in s, "the About box with its version line")
    d.keys("Escape")
    d.hides("About Norvane")
    # The same with clicks: the drop-down's title, then its item.
    d.click(0, screen.split("\n")[0].index("Help"))
    screen = d.wait(lambda s: "About" in s.split("\n")[1], "the Help drop-down")
    row, line = 1, screen.split("\n")[1]
    d.click(row, line.index("About"))
    d.shows("About Norvane Barcode Utilities")
    d.keys("Escape")
    d.hides("About Norvane")
    d.keys("F10")
    d.shows("Bins After Storage")
    d.keys("Escape")
    d.hides("Bins After Storage")
    quit_with_close_button(d)
    with open(d.stty) as f:
        modes = f.read()
    check(re.search(r"(^|\s)icanon", modes) and re.search(r"(^|\s)echo(\s|$)", modes),
          "the terminal modes were not restored: " + modes)
    same_as_demo(d, os.listdir(d.demo))


def open_bins_after_storage(d):
    d.shows("Options")
    d.keys("F7")  # the third toolbar button, UB
    d.shows("Binpack.txt exists. Do you want to append?")
    d.wait(lambda s: "[<Yes>]" in s and "[ No ]" in s and "[ Cancel ]" in s,
           "the question's buttons, Yes the default")


def test_bins_after_storage(d):
    open_bins_after_storage(d)
    d.keys("y")
    d.hides("Do you want to append?")
    d.wait(lambda s: "Bin Update" in s and count_after(s, "Packs") == "12",
           "Total 12 after the 12 kept lines")
    scan(d, "A-01-01")
    # A bin label is called what it is: the location, in the status row.
    d.wait(lambda s: field_after(s, "Location") == "A-01-01" and "LOCATION A-01-01" in s,
           "the location, named on the status row")
    scan(d, "NV26S999001")
    d.wait(lambda s: field_after(s, "Pack No") == "NV26S999001" and
           count_after(s, "Packs") == "13" and "ACCEPT" in s,
           "the pack, Total 13 and the accept lamps")
    check(lines_of(d.file("binpack.txt"))[-1] == b"A-01-01,NV26S999001", "binpack.txt")
    # The same pack again is refused with the bin where it was recorded.
    scan(d, "NV26S999001")
    answer_notice(d, "This pack is already scanned at A-01-01")
    # Typing into the Location field: a bin that is not in bin.txt.
    d.keys("End")
    for _ in range(7):
        d.keys("BSpace")
    d.wait(lambda s: field_after(s, "Location") == "", "an empty Location field")
    d.type("\u00dc-9-9")  # a character of the code page beyond ASCII, typed as UTF-8
    d.wait(lambda s: field_after(s, "Location") == "\u00dc-9-9", "the typed location")
    d.keys("Enter")
    answer_notice(d, "Invalid Bin Location")
    # The typed entry's refusal is named by the field's text, not "Scan".
    d.shows("\u00dc-9-9  REFUSED")
    d.keys("Escape")
    d.hides("Bin Update")
    quit_with_close_button(d)
    check(len(lines_of(d.file("binpack.txt"))) == 13, "binpack.txt holds 13 lines")


def test_bins_question_cancel_and_form_close_button(d):
    open_bins_after_storage(d)
    d.keys("Tab", "Tab")  # to Cancel, which keeps the file like Yes
    d.keys("Enter")
    d.hides("Do you want to append?")
    screen = d.wait(lambda s: any(l.rstrip().endswith("\u00d7") and "Bin Update" in l
                                  for l in s.split("\n")), "the caption with its close button")
    row, line = row_of(screen, "Bin Update")
    d.click(row, len(line) - 1)  # the caption's close button
    d.hides("Bin Update")
    d.keys("F4")
    check(d.exit_status() == 0, "exit status")
    check(len(lines_of(d.file("binpack.txt"))) == 12, "binpack.txt kept its 12 lines")


def test_physical_balance_from_menu(d):
    d.shows("Options")
    d.keys("F10", "Right", "Down")
    d.shows("Physical Balance")
    d.keys("Enter")
    d.shows("q4pbl.txt exists. Do you want to append?")
    d.keys("n")  # No: the count starts again
    d.hides("Do you want to append?")
    d.wait(lambda s: "Updating Physical Balance" in s and count_after(s, "Packs") == "0",
           "Total 0 after No")
    scan(d, "C-03-02")
    d.wait(lambda s: field_after(s, "Bin") == "C-03-02", "the bin")
    scan(d, "NV26S888001")
    d.wait(lambda s: field_after(s, "Pack No") == "NV26S888001", "the pack")
    d.keys("Escape")
    d.hides("Updating Physical Balance")
    d.keys("F4")
    check(d.exit_status() == 0, "exit status")
    rows = lines_of(d.file("q4pbl.txt"))
    check(len(rows) == 1, "q4pbl.txt holds one line: %r" % rows)
    check(re.fullmatch(rb"C-03-02,NV26S888001,\d\d/\d\d/\d{4},\d\d:\d\d:\d\d", rows[0]),
          "q4pbl.txt line: %r" % rows[0])


def first_pack_of_booking(d, skip):
    """A pack line of book.txt that data.txt does not hold yet."""
    loaded = set(line.split(b",")[0] for line in lines_of(d.file("data.txt")))
    packs = [line.split(b",") for line in lines_of(d.file("book.txt"))]
    packs = [cells for cells in packs if cells[0] and cells[0] not in loaded]
    return packs[skip][0].decode(), packs[skip][1].decode()


def test_packs_for_dispatch(d):
    pack, material = first_pack_of_booking(d, 0)
    typed, _ = first_pack_of_booking(d, 1)
    d.shows("Options")
    d.keys("F5")  # the first toolbar button, PD
    d.wait(lambda s: "Packs for Loading" in s and field_after(s, "Location") == "L1",
           "the location loaded last")
    scan(d, pack)
    d.wait(lambda s: field_after(s, "Pack No") == pack and field_after(s, "Material") == material,
           "the pack and its material")
    check(lines_of(d.file("data.txt"))[-1] == (pack + ",L1").encode(), "data.txt")
    scan(d, pack)
    # The refuse signal comes with the refusal, while its notice is still open.
    d.wait(lambda s: "Duplicate Pack" in flat(s) and "2\u25cb 3\u25cf" in s,
           "the refuse lamps under the open notice")
    answer_notice(d, "Duplicate Pack")
    d.shows(pack + "  REFUSED")
    # A pack number typed into the Pack No field and sent with Enter.
    d.keys("Tab")
    d.keys("End")
    for _ in range(len(pack)):
        d.keys("BSpace")
    d.type(typed)
    d.wait(lambda s: field_after(s, "Pack No") == typed, "the typed pack")
    d.keys("Enter")
    d.wait(lambda s: "ACCEPT" in s, "the accept lamps")
    d.keys("Escape")
    d.hides("Packs for Loading")
    d.keys("F4")
    check(d.exit_status() == 0, "exit status")
    check(lines_of(d.file("data.txt"))[-1] == (typed + ",L1").encode(), "data.txt after typing")


def test_loading_report(d):
    d.shows("Options")
    d.keys("F10", "Right", "Enter")
    # 36 planned packs, 2 loaded; LR.PRV carries 3 loaded packs over.
    d.wait(lambda s: "Validating Loading Report" in s and field_after(s, "Total Packs") == "39"
           and field_after(s, "Scanned") == "5" and field_after(s, "Vehicle") == "MH12AB4821",
           "Total Packs 39, Scanned 5 and the vehicle")
    check(not d.exists("LR.PRV"), "LR.PRV was not removed")
    scan(d, "NV26L720009")
    d.wait(lambda s: field_after(s, "Scanned") == "6" and field_after(s, "Pack No") == "NV26L720009"
           and field_after(s, "Material") == "HR Coil 2.50 mm x 1250 mm",
           "Scanned 6, the pack and its material")
    report = lines_of(d.file("LR.TXT"))
    check(report[4].split(b",")[5:7] == [b"NV26L720009", b"Y"], "LR.TXT line 4: %r" % report[4])
    scan(d, "NV26L999999")
    d.shows("This pack in not in loading plan.Update Anyway?")
    d.shows("[<No>]")
    d.keys("y")
    d.wait(lambda s: field_after(s, "Total Packs") == "40", "Total Packs 40")
    d.keys("Escape")
    d.hides("Validating Loading Report")
    quit_with_close_button(d)
    report = lines_of(d.file("LR.TXT"))
    check(report[-1] == b" , , , , ,NV26L999999,Y, , , , ", "appended line: %r" % report[-1])


def same_as_demo(d, names):
    for name in names:
        with open(os.path.join(d.demo, name), "rb") as f:
            check(d.file(name) == f.read(), name + " changed")


# Each mode: its toolbar key, its menu item and a click on its toolbar button,
# answering a kept file's question with Cancel, which keeps the file.
MODES = [
    ("F7", ["F10", "Enter"], "UB", "Bin Update", "Binpack.txt exists."),
    ("F8", ["F10", "Right", "Down", "Enter"], "PB", "Updating Physical Balance",
     "q4pbl.txt exists."),
    ("F5", ["F10", "Down", "Enter"], "PD", "Packs for Loading", None),
    ("F6", ["F10", "Right", "Enter"], "LV", "Validating Loading Report", None),
]


def open_and_close(d, caption, question):
    if question:
        d.shows(question)
        d.keys("c")
        d.hides(question)
    d.shows(caption)
    d.keys("Escape")
    d.hides(caption)


def test_each_mode_from_toolbar_key_menu_and_click(d):
    for key, menu, letters, caption, question in MODES:
        screen = d.wait(lambda s: "PD   LV   UB   PB" in s and "F2/Esc2 Scan" in s, "the toolbar")
        d.keys(key)
        open_and_close(d, caption, question)
        d.keys(*menu)
        open_and_close(d, caption, question)
        row, line = row_of(screen, "PD   LV")
        d.click(row, line.index(letters))
        open_and_close(d, caption, question)
    quit_with_close_button(d)
    same_as_demo(d, ["bin.txt", "binpack.txt", "q4pbl.txt", "book.txt", "data.txt"])
    check(not d.exists("LR.PRV"), "LR.PRV was not carried over and removed")
    statuses = [line.split(b",")[6] for line in lines_of(d.file("LR.TXT"))[1:]]
    check(statuses.count(b"Y") == 4, "LR.TXT after the carry-over: %r" % statuses)


def test_resize_while_a_form_is_open(d):
    d.shows("Options")
    d.keys("F10", "Right", "Right", "Enter")
    d.shows("About Norvane Barcode Utilities")
    d.tmux("resize-window", "-t", "main", "-x", "50", "-y", "22")
    screen = d.wait(lambda s: len(s.split("\n")[0].rstrip()) <= 50 and "About Norvane" in s,
                    "the About box on a 50 column screen")
    d.tmux("resize-window", "-t", "main", "-x", "36", "-y", "12")
    d.wait(lambda s: "Terminal too small" in s and "About Norvane" not in s,
           "the too-small notice instead of a clipped form")
    d.tmux("resize-window", "-t", "main", "-x", "80", "-y", "24")
    d.shows("About Norvane Barcode Utilities")
    d.keys("Escape")
    d.hides("About Norvane")
    quit_with_close_button(d)
    same_as_demo(d, os.listdir(d.demo))


def test_too_small_terminal(d):
    d.shows("Needs 40 x 20, now 36 x 12")
    d.tmux("resize-window", "-t", "main", "-x", "80", "-y", "24")
    d.shows("Options")
    quit_with_close_button(d)


def test_tiny_terminal_notice_fits(d):
    screen = d.wait(lambda s: "Terminal too small" in s and "Enlarge the window" in s,
                    "the whole notice on 20 x 5")
    lines = screen.split("\n")
    check(all(len(line.rstrip()) <= 20 for line in lines), "a line is wider than 20:\n" + screen)
    check("Needs 40 x 20, now" in screen and "20 x 5" in screen, "the size needed:\n" + screen)
    d.tmux("resize-window", "-t", "main", "-x", "40", "-y", "25")
    quit_with_close_button(d)


def test_monochrome_uses_reverse_video(d):
    d.shows("Options")
    d.keys("F7")
    # Without colours the box is told from the form by its border.
    d.wait(lambda s: "Binpack.txt exists." in s and "\u2514" + "\u2500" * 38 + "\u2518" in s,
           "the question with its border")
    d.keys("y")
    d.hides("Do you want to append?")
    d.shows("Bin Update")
    deadline = time.monotonic() + LIMIT
    while True:  # the capture may catch the screen half drawn
        screen = d.screen(escapes=True)
        if "\x1b[7m" in screen and "Bin Update" in screen and "2\u25cb" in screen:
            break
        check(time.monotonic() < deadline, "no reverse video on a monochrome terminal")
        time.sleep(POLL)
    check(not re.search(r"\x1b\[(3|4)[0-7]m", screen), "colours on a monochrome terminal")
    d.keys("Escape")
    d.hides("Bin Update")
    quit_with_close_button(d)


def program_pid(d):
    """The process that runs the device's executable (its folder is its cwd)."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/comm" % entry) as f:
                name = f.read().strip()
            if name == "ostrascan" and os.readlink("/proc/%s/cwd" % entry) == d.folder:
                return int(entry)
        except OSError:
            continue
    return 0


def test_fatal_signal_restores_the_terminal(d):
    d.shows("Options")
    pid = program_pid(d)
    check(pid, "the program's process was not found")
    os.kill(pid, 15)
    status = d.exit_status()
    check(status == 128 + 15, "exit status after SIGTERM: %d" % status)
    with open(d.stty) as f:
        modes = f.read()
    check(re.search(r"(^|\s)icanon", modes) and re.search(r"(^|\s)echo(\s|$)", modes),
          "the terminal modes were not restored: " + modes)


def field_look(screen_with_escapes, label):
    """The escape sequences that start the field after label on its row."""
    for line in screen_with_escapes.split("\n"):
        plain = re.sub(r"\x1b\[[0-9;]*m", "", line)
        if plain.startswith(" " + label):
            rest = line[line.index(label) + len(label):]
            return re.match(r"\s*((?:\x1b\[[0-9;]*m)*)", rest).group(1)
    return None


def test_read_only_fields_look_their_own(d):
    """With the focus, the read-only Pack No does not look like Location,
    which takes typing, in every colour mode; a character typed into it
    rings a short bell instead of vanishing."""
    open_bins_after_storage(d)
    d.keys("y")
    d.hides("Do you want to append?")
    d.wait(lambda s: "Bin Update" in s and count_after(s, "Packs") == "12", "Total 12")
    editable = field_look(d.screen(escapes=True), "Location")
    d.watch_output()
    d.keys("Tab")
    deadline = time.monotonic() + LIMIT
    read_only = editable
    while time.monotonic() < deadline and read_only == editable:
        read_only = field_look(d.screen(escapes=True), "Pack No")
    check(editable and read_only and read_only != editable,
          "the focused read-only field looks like one that takes typing: %r" % read_only)
    d.type("x")
    d.wait_bells(1, "the refused key's bell")
    d.keys("Escape")
    d.hides("Bin Update")
    d.keys("F4")
    check(d.exit_status() == 0, "exit status")


def test_screen_left_as_it_was(d):
    """On a terminal without a screen of its own for the program (vt100, the
    Linux console), nothing of the program's is left on it after the end:
    neither the menu rows nor the lamps."""
    d.shows("Options")
    d.keys("F4")
    check(d.exit_status() == 0, "exit status")
    screen = d.screen()
    check(screen.strip() == "", "the program's screen is left behind:\n" + screen)


def test_second_copy_on_the_same_folder(d):
    """A second copy in another window of the same device says so in a box and
    ends with status 3 once it is answered; the first runs on."""
    d.shows("Options")
    second = os.path.join(d.folder, "second.status")
    d.tmux("new-window", "-t", "main", "sh", "-c",
           "cd %s && env LANG=C.UTF-8 TERM=screen-256color ./ostrascan; echo $? > %s; exec cat"
           % (d.folder, second))
    d.shows("Ostrascan is already running on this")
    d.keys("Enter")
    deadline = time.monotonic() + LIMIT
    while time.monotonic() < deadline and not (os.path.exists(second) and open(second).read()):
        time.sleep(POLL)
    with open(second) as f:
        status = f.read().strip()
    check(status == "3", "the second copy's exit status: %r" % status)
    d.tmux("kill-window", "-t", "main:1")
    d.shows("Options")
    check(not os.path.exists(d.status), "the first copy ended")


# --- keys every terminal has -------------------------------------------------

# Each mode: the digit after Escape (its F-key), the letters of its drop-down
# and its item in the menu, the F-key as tmux sends it, its caption and the
# question a kept file asks.
KEYLESS_MODES = [
    ("7", "u", "b", "F7", "Bin Update", "Binpack.txt exists."),
    ("8", "v", "p", "F8", "Updating Physical Balance", "q4pbl.txt exists."),
    ("5", "u", "p", "F5", "Packs for Loading", None),
    ("6", "v", "l", "F6", "Validating Loading Report", None),
]

# Sequences the program does not know: Alt+x, Ctrl+Up, Shift+F2, Ctrl+F5.
UNKNOWN_KEYS = ["M-x", "C-Up", "S-F2", "C-F5"]


def form_survives_unknown_keys(d, caption):
    d.keys(*UNKNOWN_KEYS)
    d.type("\x1b[1;3B\x1bO2P")  # Alt+Down and an old Shift+F1, written raw
    for prompt_key in (["F2"], ["Escape", "2"]):  # F2 as tmux sends it, and Escape 2
        d.keys(*prompt_key)
        d.wait(lambda s: "Scan:" in s and caption in s, "the scan prompt over the open form")
        d.keys("Escape")  # a lone Escape: leaves the prompt
        d.wait(lambda s: "Scan:" not in s and caption in s, "the form without the prompt")


def open_and_close_keyless(d, caption, question, probe=False):
    if question:
        d.shows(question)
        d.keys("c")
        d.hides(question)
    d.shows(caption)
    if probe:
        form_survives_unknown_keys(d, caption)
    d.keys("Escape")
    d.hides(caption)


def test_every_mode_without_function_keys(d):
    for digit, title, item, fkey, caption, question in KEYLESS_MODES:
        d.shows("Options")
        d.keys("Escape", digit)  # at once, as Alt+digit sends it
        open_and_close_keyless(d, caption, question, probe=True)
        d.keys("Escape")         # a person: Escape, then the digit
        press_slowly(d, digit)
        open_and_close_keyless(d, caption, question)
        d.keys("Escape", "0")    # the menu, then the letters
        d.shows("Bins After Storage")
        d.type(title)
        press_slowly(d, item)
        open_and_close_keyless(d, caption, question)
        d.keys(fkey)             # the terminal's own F-key works as well
        open_and_close_keyless(d, caption, question)
    d.keys("Escape", "0")
    d.shows("Bins After Storage")
    d.keys("Escape", "0")        # Escape 0 again leaves the menu
    d.hides("Bins After Storage")
    d.keys("Escape", "4")        # Escape 4 (F4) on the main window ends the program
    check(d.exit_status() == 0, "exit status")
    same_as_demo(d, ["bin.txt", "binpack.txt", "q4pbl.txt", "book.txt", "data.txt"])


def test_refused_terminals(d):
    """The program is started by the scenario itself, once per case."""
    cases = [
        ({"TERM": "dumb"}, "the terminal type dumb cannot place the cursor"),
        ({"TERM": "no-such-terminal"}, "unknown terminal type no-such-terminal"),
        ({"TERM": ""}, "unknown terminal type (TERM not set)"),
        ({"OSTRA_WEDGE_GAP_MS": "fast"}, "OSTRA_WEDGE_GAP_MS must be a whole number"),
        ({"OSTRA_WEDGE_PREFIX": "0x0d"}, "OSTRA_WEDGE_PREFIX must be one ASCII character"),
        ({"OSTRA_ESCAPE_MS": "10"}, 'OSTRA_ESCAPE_MS must be a whole number from 50 to 5000, '
                                    'not "10"'),
    ]
    for number, (env, message) in enumerate(cases):
        # A server of its own each time: one that is still ending cannot clash.
        run = Device(d.bin, d.demo, "refused-%d" % number, columns=200, env=env)
        try:
            screen = run.shows(message)
            # A setting's value is named with its range, not blamed on the terminal.
            setting = next(iter(env)).startswith("OSTRA_")
            if setting:
                check("cannot run in this terminal" not in flat(screen),
                      "a setting blamed on the terminal:\n" + screen)
            else:
                check("cannot run in this terminal" in flat(screen) and "--script" in screen,
                      "the refusal does not say what to do:\n" + screen)
            check(run.exit_status() == 2, "exit status of a refused start")
        finally:
            run.close()


# --- keyboard-wedge scanners ----------------------------------------------------


def test_wedge_bins_after_storage(d):
    open_bins_after_storage(d)
    d.keys("y")
    d.hides("Do you want to append?")
    d.wait(lambda s: "Bin Update" in s and count_after(s, "Packs") == "12", "Total 12")
    burst(d, "A-01-01")
    d.wait(lambda s: field_after(s, "Location") == "A-01-01", "the scanned bin")
    # A pack read by the scanner is a pack, wherever the caret stands.
    burst(d, "NV26S999001")
    d.wait(lambda s: field_after(s, "Pack No") == "NV26S999001" and
           count_after(s, "Packs") == "13" and "ACCEPT" in s, "the scanned pack, Total 13")
    check(lines_of(d.file("binpack.txt"))[-1] == b"A-01-01,NV26S999001", "binpack.txt")
    # A bin typed by a person is typing: it goes into Location key by key.
    retype_field(d, "Location", 7, "A-01-02")
    press_slowly(d, "Enter")
    d.wait(lambda s: count_after(s, "Packs") == "13" and "Loc" in s, "the typed bin checked")
    burst(d, "NV26S999002", end="\t")  # a scanner set to end with Tab
    d.wait(lambda s: field_after(s, "Pack No") == "NV26S999002" and
           count_after(s, "Packs") == "14", "the pack in the typed bin")
    check(lines_of(d.file("binpack.txt"))[-1] == b"A-01-02,NV26S999002", "binpack.txt")
    # A pack number typed slowly into Location is a bin that is not in the list.
    retype_field(d, "Location", 7, "NV26S999003")
    press_slowly(d, "Enter")
    answer_notice(d, "Invalid Bin Location")
    d.keys("Escape")
    d.hides("Bin Update")
    d.keys("F4")
    check(d.exit_status() == 0, "exit status")
    check(len(lines_of(d.file("binpack.txt"))) == 14, "binpack.txt holds 14 lines")


def test_wedge_read_split_by_a_pause(d):
    """A scanner on a weak link: a read cut by a pause is refused as
    incomplete, in both orders (a short head then the tail, a long head then a
    short tail), and the head typed into the field is taken back; the program
    journals it and gives the driver's refuse signal (lamps, one set of bells:
    the display rings none of its own). Scanned again whole, it is a pack."""
    open_bins_after_storage(d)
    d.keys("y")
    d.hides("Do you want to append?")
    d.wait(lambda s: "Bin Update" in s and count_after(s, "Packs") == "12", "Total 12")
    burst(d, "A-01-01")
    d.wait(lambda s: field_after(s, "Location") == "A-01-01", "the scanned bin")
    d.watch_output()
    before = d.file("binpack.txt")
    for number, (head, tail) in enumerate([("P00", "0123"), ("P0001", "23")], 1):
        d.type(head)
        d.wait(lambda s: field_after(s, "Location") == "A-01-01" + head, "the head typed")
        time.sleep(0.3)  # the link's pause, part of the input
        burst(d, tail)
        screen = d.shows("Incomplete scan. Scan again.")
        check(field_after(screen, "Location") == "A-01-01",
              "the head is kept in Location:\n" + screen)
        d.wait_bells(2 * number, "the refusal's two bells")
        screen = d.wait(lambda s: "2\u25cb 3\u25cf" in s, "the driver's refuse lamps")
        check("Incomplete scan. Scan again." in screen,
              "the notice gone with the driver's signal:\n" + screen)
        time.sleep(0.6)  # a second signal's bells would have come by now
        check(d.bells() == 2 * number, "bells given twice: %d" % d.bells())
        check(d.file("binpack.txt") == before, "binpack.txt changed (%s)" % head)
    unread = [line.split(b",")[4:7] for line in lines_of(d.file("journal.txt"))
              if line.split(b",")[3] == b"unread"]
    check(unread == [[b"P000123", b"refused", b"incomplete scan"]] * 2,
          "the refused reads in the journal: %r" % unread)
    burst(d, "P000123")
    d.wait(lambda s: field_after(s, "Pack No") == "P000123" and count_after(s, "Packs") == "13",
           "the read again whole, a pack")
    check(lines_of(d.file("binpack.txt"))[-1] == b"A-01-01,P000123", "binpack.txt")
    d.keys("Escape")
    d.hides("Bin Update")
    d.keys("F4")
    check(d.exit_status() == 0, "exit status")


def test_wedge_physical_balance(d):
    d.shows("Options")
    d.keys("F8")
    d.shows("q4pbl.txt exists. Do you want to append?")
    d.keys("n")
    d.hides("Do you want to append?")
    d.wait(lambda s: "Updating Physical Balance" in s and count_after(s, "Packs") == "0", "Total 0")
    burst(d, "C-03-02")
    d.wait(lambda s: field_after(s, "Bin") == "C-03-02", "the scanned bin")
    burst(d, "NV26S888001")
    d.wait(lambda s: field_after(s, "Pack No") == "NV26S888001" and
           count_after(s, "Packs") == "1", "the scanned pack")
    retype_field(d, "Bin", 7, "NV26S888002")
    press_slowly(d, "Enter")
    answer_notice(d, "Invalid Bin Location")
    d.keys("Escape")
    d.hides("Updating Physical Balance")
    d.keys("F4")
    check(d.exit_status() == 0, "exit status")
    rows = lines_of(d.file("q4pbl.txt"))
    check(len(rows) == 1 and rows[0].startswith(b"C-03-02,NV26S888001,"), "q4pbl.txt: %r" % rows)


def test_wedge_packs_for_dispatch(d):
    pack, material = first_pack_of_booking(d, 0)
    typed, _ = first_pack_of_booking(d, 1)
    d.shows("Options")
    d.keys("F5")
    d.wait(lambda s: "Packs for Loading" in s and field_after(s, "Location") == "L1", "Location L1")
    burst(d, pack)
    d.wait(lambda s: field_after(s, "Pack No") == pack and field_after(s, "Material") == material
           and pack + "  ACCEPTED" in s, "the scanned pack, reported with its text")
    check(lines_of(d.file("data.txt"))[-1] == (pack + ",L1").encode(), "data.txt")
    # A code too short for a scan is typing even when it comes at once.
    d.keys("End", "BSpace", "BSpace")
    d.wait(lambda s: field_after(s, "Location") == "", "an empty Location")
    burst(d, "L2")
    d.wait(lambda s: field_after(s, "Location") == "L2", "the location typed at once")
    # A pack typed by hand into Pack No is typing too, and Enter loads it.
    d.keys("Tab")
    retype_field(d, "Pack No", len(pack), typed)
    press_slowly(d, "Enter")
    d.wait(lambda s: field_after(s, "Material") is not None and "ACCEPT" in s and
           lines_of(d.file("data.txt"))[-1] == (typed + ",L2").encode(), "the typed pack loaded")
    # A burst while the scan prompt is open closes it and shows its outcome.
    third, _ = first_pack_of_booking(d, 2)
    d.keys("F2")
    d.shows("Scan:")
    burst(d, third)
    d.wait(lambda s: "Scan:" not in s and third + "  ACCEPTED" in s,
           "the prompt closed and the burst's outcome shown")
    check(lines_of(d.file("data.txt"))[-1] == (third + ",L2").encode(), "data.txt after the burst")
    d.keys("Escape")
    d.hides("Packs for Loading")
    d.keys("F4")
    check(d.exit_status() == 0, "exit status")


def test_wedge_loading_report(d):
    d.shows("Options")
    d.keys("F6")
    d.wait(lambda s: "Validating Loading Report" in s and field_after(s, "Scanned") == "5",
           "Scanned 5")
    burst(d, "NV26L720009")
    d.wait(lambda s: field_after(s, "Scanned") == "6" and field_after(s, "Pack No") == "NV26L720009",
           "the scanned pack, Scanned 6")
    # Typed by hand, a planned pack is no scan: the form has no field that
    # takes it, and Enter checks the pack shown again.
    type_slowly(d, "NV26L720018")
    press_slowly(d, "Enter")
    answer_notice(d, "Duplicate Pack")
    burst(d, "NV26L720021")
    d.wait(lambda s: field_after(s, "Pack No") == "NV26L720021", "the next scanned pack")
    screen = d.wait(lambda s: field_after(s, "Scanned") in ("7", "8"), "Scanned after the scan")
    check(field_after(screen, "Scanned") == "7", "the typed pack was counted:\n" + screen)
    d.keys("Escape")
    d.hides("Validating Loading Report")
    d.keys("F4")
    check(d.exit_status() == 0, "exit status")
    statuses = {line.split(b",")[5]: line.split(b",")[6] for line in lines_of(d.file("LR.TXT"))[1:]}
    check(statuses[b"NV26L720018"] == b"N" and statuses[b"NV26L720021"] == b"Y",
          "LR.TXT: %r" % statuses)


def test_wedge_burst_while_too_small_is_refused(d):
    pack, _ = first_pack_of_booking(d, 0)
    before = d.file("data.txt")
    d.shows("Options")
    d.keys("F5")
    d.wait(lambda s: "Packs for Loading" in s and field_after(s, "Location") == "L1", "Location L1")
    d.tmux("resize-window", "-t", "main", "-x", "30", "-y", "10")
    d.shows("Terminal too small")
    d.watch_output()
    burst(d, pack)
    d.shows("Scan refused")
    d.wait_bells(2, "the refusal")
    time.sleep(0.6)  # a second signal's bells would have come by now
    check(d.bells() == 2, "bells given twice: %d" % d.bells())
    d.tmux("resize-window", "-t", "main", "-x", "40", "-y", "25")
    screen = d.shows(pack + "  REFUSED")
    check("2\u25cb 3\u25cf" in screen, "the driver's refuse lamps:\n" + screen)
    unread = [line.split(b",")[4:7] for line in lines_of(d.file("journal.txt"))
              if line.split(b",")[3] == b"unread"]
    check(unread == [[pack.encode(), b"refused", b"terminal too small"]],
          "the refused read in the journal: %r" % unread)
    check(d.file("data.txt") == before, "a burst was taken while the form could not be seen")
    check(field_after(screen, "Pack No") == "" and field_after(screen, "Location") == "L1",
          "the refused burst reached a field:\n" + screen)
    burst(d, pack)  # once the form shows, the same burst is a scan again
    d.wait(lambda s: field_after(s, "Pack No") == pack and pack + "  ACCEPTED" in s,
           "the pack taken once the form shows")
    check(lines_of(d.file("data.txt"))[-1] == (pack + ",L1").encode(), "data.txt")
    d.keys("Escape")
    d.hides("Packs for Loading")
    d.keys("F4")
    check(d.exit_status() == 0, "exit status")


def test_wedge_prefix_at_typing_speed(d):
    """A scanner set to send ~ first: its reads count however slowly they come."""
    open_bins_after_storage(d)
    d.keys("y")
    d.hides("Do you want to append?")
    d.wait(lambda s: "Bin Update" in s and count_after(s, "Packs") == "12", "Total 12")
    type_slowly(d, "~A-01-01")
    press_slowly(d, "Enter")
    d.wait(lambda s: field_after(s, "Location") == "A-01-01", "the bin read with the prefix")
    type_slowly(d, "~NV26S999001")
    press_slowly(d, "Enter")
    d.wait(lambda s: field_after(s, "Pack No") == "NV26S999001" and
           count_after(s, "Packs") == "13", "the pack read with the prefix")
    d.keys("Escape")
    d.hides("Bin Update")
    d.keys("F4")
    check(d.exit_status() == 0, "exit status")
    check(lines_of(d.file("binpack.txt"))[-1] == b"A-01-01,NV26S999001", "binpack.txt")


# --- the handheld's screen ----------------------------------------------------


def golden_screen(d, name):
    with open(os.path.join(GOLDEN, name + ".txt"), encoding="utf-8") as f:
        return f.read()


def same_screen(shown, golden):
    rows = [line.rstrip() for line in shown.split("\n")]
    return "\n".join(rows).rstrip("\n") == golden.rstrip("\n")


def shows_golden(d, name):
    golden = golden_screen(d, name)
    try:
        return d.wait(lambda s: same_screen(s, golden), "the golden screen " + name)
    except Failure as failure:
        raise Failure("%s\nexpected (tests/terminal/golden/%s.txt):\n%s" % (failure, name, golden))


def test_golden_screens_at_40x25(d):
    shows_golden(d, "main")
    d.keys("F7")
    d.shows("Binpack.txt exists.")
    d.keys("y")
    d.hides("Do you want to append?")
    scan(d, "A-01-01")
    scan(d, "NV26S999001")
    shows_golden(d, "bins")
    scan(d, "NV26S999001")
    shows_golden(d, "bins-box")
    d.keys("Enter")
    d.shows("NV26S999001  REFUSED")
    d.keys("Escape")
    d.hides("Bin Update")
    d.keys("F8")
    d.shows("q4pbl.txt exists.")
    d.keys("n")
    d.hides("Do you want to append?")
    scan(d, "C-03-02")
    scan(d, "NV26S888001")
    shows_golden(d, "balance")
    d.keys("Escape")
    d.hides("Updating Physical Balance")
    d.keys("F5")
    d.shows("Packs for Loading")
    scan(d, "NV26D510185")
    shows_golden(d, "dispatch")
    d.keys("Escape")
    d.hides("Packs for Loading")
    d.keys("F6")
    d.shows("Validating Loading Report")
    scan(d, "NV26L720009")
    shows_golden(d, "report")
    scan(d, "NV26L999999")
    shows_golden(d, "report-box")
    # F4 closes the window in front: the box, as its Cancel, which refuses the pack.
    d.keys("F4")
    d.wait(lambda s: "Update Anyway?" not in flat(s) and "Validating Loading Report" in s
           and field_after(s, "Total Packs") == "39" and "NV26L999999  REFUSED" in s,
           "the box closed by F4, the pack left out and refused")
    check(b"NV26L999999" not in d.file("LR.TXT"), "F4 answered the question with Yes")
    d.keys("Escape")
    d.hides("Validating Loading Report")
    d.keys("F10", "Right", "Right", "Enter")
    shows_golden(d, "about")
    d.keys("Escape")
    d.hides("About Norvane")
    quit_with_close_button(d)


def test_centred_on_a_large_terminal(d):
    screen = d.wait(lambda s: s.split("\n")[9].startswith(" " * 46 + " Updation")
                    and "F2/Esc2 Scan" in s.split("\n")[33], "the 40 x 25 screen centred")
    row, line = row_of(screen, "PD   LV")
    d.click(row, line.index("PD"))  # a click lands on the moved toolbar
    screen = d.shows("Packs for Loading")
    row, line = row_of(screen, "Packs for Loading")
    check(line.index("Packs for Loading") == 47, "the form is not centred:\n" + screen)
    d.keys("Escape")
    d.hides("Packs for Loading")
    quit_with_close_button(d)


def test_every_form_at_40x20(d):
    """The tallest form, the dispatch form, between the bands and the status row."""
    d.shows("Options")
    for key, caption, last, question in [("F5", "Packs for Loading", "Weight", None),
                                         ("F6", "Validating Loading Report", "Scanned", None),
                                         ("F7", "Bin Update", "Packs", "Binpack.txt exists.")]:
        d.keys(key)
        if question:
            d.shows(question)
            d.keys("c")
            d.hides(question)
        screen = d.wait(lambda s: caption in s and last in s and
                        s.split("\n")[19].startswith(" F2/Esc2 Scan"), caption + " whole")
        lines = screen.split("\n")
        check(lines[0].startswith(" Updation") and "Options" in lines[1],
              "the bands are covered:\n" + screen)
        check(row_of(screen, last)[0] < 19, "the form runs into the status row:\n" + screen)
        d.keys("Escape")
        d.hides(caption)
    quit_with_close_button(d)

# --- what the operator sees and hears after a scan ---------------------------------


def is_reversed(line_with_escapes):
    """Whether the first cell of a captured line is drawn in reverse video."""
    match = re.match(r"\x1b\[([0-9;]*)m", line_with_escapes)
    if not match:
        return False
    codes = match.group(1).split(";")
    i = 0
    while i < len(codes):
        if codes[i] in ("38", "48"):
            i += 3 if i + 1 < len(codes) and codes[i + 1] == "5" else 5
            continue
        if codes[i] == "7":
            return True
        i += 1
    return False


def test_each_outcome_on_the_status_row_and_in_bells(d):
    pack, _ = first_pack_of_booking(d, 0)
    d.shows("Options")
    d.watch_output()
    d.keys("F5")
    d.shows("Packs for Loading")
    scan(d, pack)
    d.shows(pack + "  ACCEPTED")
    d.wait_bells(1, "the accept")
    scan(d, pack)
    # The refusal flashes the whole screen and rings its two bells at once,
    # with its notice open: the operator feels it before answering.
    deadline = time.monotonic() + LIMIT
    flashed = False
    while time.monotonic() < deadline and not flashed:
        flashed = is_reversed(d.screen(escapes=True).split("\n")[0])
    check(flashed, "the refusal did not flash the screen")
    d.wait_bells(3, "the accept's one and the refusal's two")
    screen = d.wait(lambda s: not is_reversed(d.screen(escapes=True).split("\n")[0]),
                    "the flash's end")
    check("Duplicate Pack" in flat(screen) and "2\u25cb 3\u25cf" in screen,
          "the notice is not open under the refuse lamps:\n" + screen)
    d.keys("Enter")
    d.shows(pack + "  REFUSED")
    check(d.bells() == 3, "bells after answering the notice: %d" % (d.bells() - 3))
    # A pack that is not booked changes nothing: said so, no bell, the lamps
    # keep the last signal.
    scan(d, "NV26D519999")
    screen = d.shows("NV26D519999  IGNORED")
    check("Scan:" not in screen, "the prompt stayed open")
    check(d.bells() == 3, "bells after an ignored scan: %d" % (d.bells() - 3))
    check("2\u25cb 3\u25cf" in screen, "the lamps changed:\n" + screen)
    d.keys("Tab")  # the next key brings the keys back
    d.shows("F2/Esc2 Scan Tab Next")
    d.keys("Escape")
    d.hides("Packs for Loading")
    quit_with_close_button(d)


def test_journal_shows_the_refusal(d):
    """F3 (Esc 3) shows the journal's last lines of the open mode: what was
    refused and why. The files live in a device folder apart from the
    executable, and the journal is read from there."""
    pack, _ = first_pack_of_booking(d, 0)
    d.shows("Options")
    d.keys("F5")
    d.shows("Packs for Loading")
    scan(d, pack)
    d.shows(pack + "  ACCEPTED")
    scan(d, pack)
    answer_notice(d, "Duplicate Pack")
    d.shows(pack + "  REFUSED F3/Esc3 Log")
    d.keys("Escape", "3")
    screen = d.wait(lambda s: "Journal: Packs For Dispatch" in s and
                    pack + " refused: Duplicate Pack" in flat(s), "the refusal in the journal")
    words = flat(screen)
    check("open Packs For Dispatch" in words, "the mode's opening is not shown:\n" + screen)
    check(words.index(pack + " accepted") < words.index(pack + " refused"),
          "the journal's lines are not in their order:\n" + screen)
    check("Esc/F3 Close" in screen.split("\n")[24], "the closing key:\n" + screen)
    d.keys("Tab")  # no key but the closing ones reaches the form behind
    d.shows("Esc closes the journal first")
    d.keys("Escape")
    d.wait(lambda s: "Journal:" not in s and "Packs for Loading" in s, "the form again")
    # A scan does not wait behind the journal: it closes, the scan is taken.
    d.keys("F3")
    d.shows("Journal: Packs For Dispatch")
    other, _ = first_pack_of_booking(d, 1)
    burst(d, other)
    d.wait(lambda s: "Journal:" not in s and field_after(s, "Pack No") == other and
           other + "  ACCEPTED" in s, "the burst taken, the journal closed")
    check(lines_of(d.file("data.txt"))[-1] == (other + ",L1").encode(), "data.txt")
    d.keys("Escape")
    d.hides("Packs for Loading")
    quit_with_close_button(d)
    check(not os.path.exists(os.path.join(d.folder, "journal.txt")),
          "a journal beside the executable")


def test_scan_while_too_small_is_refused(d):
    pack, _ = first_pack_of_booking(d, 0)
    before = d.file("data.txt")
    d.shows("Options")
    d.keys("F5")
    d.shows("Packs for Loading")
    d.tmux("resize-window", "-t", "main", "-x", "30", "-y", "10")
    d.shows("Terminal too small")
    d.watch_output()
    d.read_scanner(pack)
    d.shows("Scan refused")
    d.wait_bells(2, "the refusal")
    check(d.file("data.txt") == before, "a scan was taken while the form could not be seen")
    d.tmux("resize-window", "-t", "main", "-x", "40", "-y", "25")
    d.shows("Scan  REFUSED")
    # The refused read is gone: the next read is the one the next scan takes.
    other, _ = first_pack_of_booking(d, 1)
    d.read_scanner(other)
    d.wait(lambda s: field_after(s, "Pack No") == other and "Scan  ACCEPTED" in s,
           "the next pack taken")
    check(lines_of(d.file("data.txt"))[-1] == (other + ",L1").encode(), "data.txt")
    check(pack.encode() not in d.file("data.txt"), "the refused read was taken later")
    d.keys("Escape")
    d.hides("Packs for Loading")
    quit_with_close_button(d)


def status_row(screen):
    rows = screen.rstrip("\n").split("\n")
    return rows[-1] if rows else ""


def status_shows(d, text):
    return d.wait(lambda s: text in status_row(s), "the status row with " + repr(text))


def start_bins(d):
    open_bins_after_storage(d)
    d.keys("y")
    d.hides("Do you want to append?")
    d.wait(lambda s: "Bin Update" in s and count_after(s, "Packs") == "12", "Total 12")


def scan_bin_and_pack(d, write, pack, total):
    """A bin and a pack read by the scanner device; the pack recorded."""
    write("A-01-01")
    d.wait(lambda s: field_after(s, "Location") == "A-01-01", "the scanned bin")
    write(pack)
    d.wait(lambda s: field_after(s, "Pack No") == pack and count_after(s, "Packs") == str(total),
           "the scanned pack " + pack)
    check(lines_of(d.file("binpack.txt"))[-1] == b"A-01-01," + pack.encode(), "binpack.txt")


def journal_events(d):
    """(event, text) of each journal.txt line, in order."""
    return [tuple(line.split(b",")[3:5]) for line in lines_of(d.file("journal.txt"))]


def check_journal(d, wanted):
    """wanted, in its order, among the journal's events (others between)."""
    events = journal_events(d)
    at = 0
    for event in events:
        if at < len(wanted) and event == wanted[at]:
            at += 1
    check(at == len(wanted), "the journal lacks %r in order: %r" % (wanted[at:], events))


def test_scanner_missing_at_start_then_created(d):
    d.shows("Options")
    status_shows(d, "Scanner lost: retrying")
    start_bins(d)
    status_shows(d, "Scanner lost: retrying")  # still, on the form's status row
    os.mkfifo(d.scanner)
    status_shows(d, "Scanner back")
    scan_bin_and_pack(d, d.read_scanner, "NV26S999001", 13)
    d.keys("Escape")
    d.hides("Bin Update")
    quit_with_close_button(d)
    # Lost before the form opened: said after its files line.
    check_journal(d, [(b"files", b" "), (b"scanner", b"lost"), (b"scanner", b"back"),
                      (b"scan", b"NV26S999001")])


def test_scanner_unplugged_and_plugged_in_again(d):
    start_bins(d)
    scan_bin_and_pack(d, d.read_line, "NV26S999001", 13)
    d.unplug()
    status_shows(d, "Scanner lost: retrying")
    d.plug_in()
    status_shows(d, "Scanner back")
    scan_bin_and_pack(d, d.read_line, "NV26S999002", 14)
    # Typing goes on meanwhile: a key clears the remark, the keys are back.
    d.keys("Tab")
    status_shows(d, "Esc Close")
    d.keys("Escape")
    d.hides("Bin Update")
    quit_with_close_button(d)
    check_journal(d, [(b"scan", b"NV26S999001"), (b"scanner", b"lost"), (b"scanner", b"back"),
                      (b"scan", b"NV26S999002")])


def test_scanner_fifo_replaced(d):
    start_bins(d)
    scan_bin_and_pack(d, d.read_scanner, "NV26S999001", 13)
    os.remove(d.scanner)
    os.mkfifo(d.scanner)
    status_shows(d, "Scanner back")  # the lost remark may come and go between two looks
    scan_bin_and_pack(d, d.read_scanner, "NV26S999002", 14)
    d.keys("Escape")
    d.hides("Bin Update")
    quit_with_close_button(d)
    check_journal(d, [(b"scan", b"NV26S999001"), (b"scanner", b"lost"), (b"scanner", b"back"),
                      (b"scan", b"NV26S999002")])


def test_host_sync_state_on_the_status_row(d):
    """collected.txt written by hand, as the host would: the open mode's
    result file against it, read again as either changes."""
    kept = len(lines_of(d.file("binpack.txt")))
    size = len(d.file("binpack.txt"))
    d.put("collected.txt", b"binpack.txt,%d,%d,2024-05-06 12:03:41\r\n"
          b"data.txt,1,9,2024-05-06 11:58:00\r\n" % (kept, size))
    d.shows("Options")
    check("host:" not in status_row(d.screen()), "a host state without a mode open")
    start_bins(d)
    status_shows(d, "host: all %d lines" % kept)
    scan(d, "A-01-01")
    scan(d, "NV26S999001")
    d.wait(lambda s: count_after(s, "Packs") == "13", "the pack recorded")
    d.keys("Tab")  # the scan's report gives way to the standing remarks
    status_shows(d, "host: 1 line behind, 12:03")
    d.put("collected.txt", b"binpack.txt,%d,%d,2024-05-06 12:04:10\r\n"
          % (kept + 1, len(d.file("binpack.txt"))))
    status_shows(d, "host: all %d lines" % (kept + 1))
    d.put("collected.txt", b"binpack.txt,13,garbled\r\n")
    d.wait(lambda s: "host:" not in status_row(s) and "Esc Close" in status_row(s),
           "no host state for a garbled collected.txt")
    # Scanning goes on the same without it.
    scan(d, "NV26S999002")
    d.wait(lambda s: count_after(s, "Packs") == "14", "the next pack recorded")
    d.keys("Escape")
    d.hides("Bin Update")
    quit_with_close_button(d)


SCENARIOS = [
    (test_main_window_menu_and_about, {}),
    (test_bins_after_storage, {}),
    (test_bins_question_cancel_and_form_close_button, {}),
    (test_physical_balance_from_menu, {}),
    (test_packs_for_dispatch, {}),
    (test_loading_report, {}),
    (test_each_mode_from_toolbar_key_menu_and_click, {}),
    (test_resize_while_a_form_is_open, {"env": {"TERM": "screen"}}),  # 8 colours
    (test_too_small_terminal, {"columns": 36, "rows": 12}),
    (test_tiny_terminal_notice_fits, {"columns": 20, "rows": 5}),
    (test_golden_screens_at_40x25, {}),
    (test_centred_on_a_large_terminal, {"columns": 132, "rows": 43}),
    (test_every_form_at_40x20, {"columns": 40, "rows": 20}),
    (test_each_outcome_on_the_status_row_and_in_bells, {}),
    (test_scan_while_too_small_is_refused, {"scanner": True}),
    (test_journal_shows_the_refusal, {"device": True}),
    (test_monochrome_uses_reverse_video, {"env": {"TERM": "xterm-mono"}}),
    (test_monochrome_uses_reverse_video, {"env": {"NO_COLOR": "1"}}),
    (test_fatal_signal_restores_the_terminal, {}),
    (test_read_only_fields_look_their_own, {}),
    (test_read_only_fields_look_their_own, {"env": {"TERM": "screen"}}),
    (test_read_only_fields_look_their_own, {"env": {"TERM": "xterm-mono"}}),
    (test_screen_left_as_it_was, {"env": {"TERM": "vt100"}}),
    (test_screen_left_as_it_was, {"env": {"TERM": "linux"}}),
    (test_screen_left_as_it_was, {"env": {"TERM": "screen-256color"}}),
    (test_second_copy_on_the_same_folder, {}),
    (test_every_mode_without_function_keys, {"env": {"TERM": "vt100"}}),
    (test_every_mode_without_function_keys, {"env": {"TERM": "xterm-mono"}}),
    (test_refused_terminals, {}),
    (test_wedge_bins_after_storage, {}),
    (test_wedge_physical_balance, {}),
    (test_wedge_read_split_by_a_pause, {}),
    (test_wedge_packs_for_dispatch, {}),
    (test_wedge_loading_report, {}),
    (test_wedge_bins_after_storage, {"env": {"TERM": "vt100"}}),
    (test_wedge_prefix_at_typing_speed, {"env": {"OSTRA_WEDGE_PREFIX": "~"}}),
    (test_wedge_burst_while_too_small_is_refused, {}),
    (test_scanner_missing_at_start_then_created, {"scanner": "missing"}),
    (test_scanner_unplugged_and_plugged_in_again, {"scanner": "pty"}),
    (test_scanner_fifo_replaced, {"scanner": True}),
    (test_host_sync_state_on_the_status_row, {}),
]


# Groups that CTest runs side by side; every other scenario is "display".
GROUPS = {
    "keys": [test_every_mode_without_function_keys, test_refused_terminals],
    "wedge": [test_wedge_bins_after_storage, test_wedge_physical_balance,
              test_wedge_read_split_by_a_pause,
              test_wedge_packs_for_dispatch, test_wedge_loading_report,
              test_wedge_prefix_at_typing_speed, test_wedge_burst_while_too_small_is_refused],
    "scanner": [test_scanner_missing_at_start_then_created,
                test_scanner_unplugged_and_plugged_in_again, test_scanner_fifo_replaced,
                test_host_sync_state_on_the_status_row],
}


def group_of(scenario):
    for group, members in GROUPS.items():
        if scenario in members:
            return group
    return "display"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--bin", required=True)
    parser.add_argument("--demo", required=True)
    parser.add_argument("--golden", required=True)
    parser.add_argument("-k", default="")
    parser.add_argument("--group", default="", help="display, keys, wedge or scanner (default: all)")
    args = parser.parse_args()
    global GOLDEN
    GOLDEN = args.golden
    failed = 0
    for scenario, options in SCENARIOS:
        if args.group and group_of(scenario) != args.group:
            continue
        name = scenario.__name__[5:]
        if "env" in options:
            name += "[" + ",".join("%s=%s" % item for item in options["env"].items()) + "]"
        if args.k not in name:
            continue
        device = Device(args.bin, args.demo, name, **options)
        try:
            scenario(device)
            print("ok    " + name)
        except Exception as error:  # a failure of one scenario does not stop the rest
            failed += 1
            print("FAIL  " + name)
            if isinstance(error, Failure):
                print(str(error))
            else:
                traceback.print_exc()
        finally:
            device.close()
    print("%d failed" % failed)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
