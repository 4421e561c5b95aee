#!/usr/bin/env python3
"""The Windows build's smoke test under Wine, against the Linux build.

    wine_smoke.py LINUX_BIN WINDOWS_BUILD OUT

Each case is a script of the Linux build's script mode with its data files.
It runs twice, on two fresh device folders made from the same data: once
with the Linux ostrascan in script mode, once with ostrascan.exe under Wine
driven by winprobe.exe (menu by keyboard, or the toolbar by mouse; scans
through the driver DLL's named pipe, or its serial port). Then:
  - every data file is the same, byte for byte, in both folders (the date
    and time stamps of q4pbl.txt excepted after a `clock` line, and those of
    journal.txt always: Windows takes them from the real clock; they are
    checked for their number);
  - the forms and message boxes shown, with their captions and texts, are
    the same and in the same order;
  - the driver's feedback (indicators, vibrator, good read) that the DLLs
    wrote to SCANNER.LOG is what the Linux transcript shows;
  - both runs met every expect of the script;
  - a screenshot of the main window and of each form is saved in OUT/shots.
The desktop cases run under a window manager (openbox, started for them
and stopped after): the mouse behind an open box, the main window's frame,
sizing and close button, and the scanner's device lost and back (the pipe's
server restarted, the serial line unplugged and plugged in again, the pipe
missing at the start), each with screenshots; their scripts' "#!" lines are
winprobe's desktop steps, comments for the Linux build, so both runs must
still leave the same files (the Windows journal's scanner lines, which the
Linux run has no cause for, are required and then left out).
Must run with an X display (xvfb-run). Wine uses a private prefix in
WINDOWS_BUILD/wineprefix, without network. Exit status 0 when all held.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))

# name, data folder (its data files; .script and .transcript files skipped),
# script, and the driver family: the first (SCANAPIAX.dll, SYSAPIAX.DLL) unless
# a case names the second (DECODER.DLL, DEVICEAPI.DLL: loaded, no reads, and
# disconnected at exit).
FIRST_FAMILY = ("SCANAPIAX.dll", "SYSAPIAX.DLL")
SECOND_FAMILY = ("DECODER.DLL", "DEVICEAPI.DLL")
# The four modes, each through its end-to-end script (the script comparison
# plays them too).
MODE_CASES = [
    ("bin_update", "tests/modes_bins/e2e/bin_update", "tests/modes_bins/e2e/bin_update/session.script"),
    ("physical_balance", "tests/modes_bins/e2e/physical_balance",
     "tests/modes_bins/e2e/physical_balance/session.script"),
    ("dispatch", "tests/modes_dispatch/e2e/dispatch", "tests/modes_dispatch/e2e/dispatch/dispatch.script"),
    ("loading_report", "tests/modes_report/e2e/report", "tests/modes_report/e2e/report/report.script"),
]
CASES = MODE_CASES + [
    ("about", "data/demo", "tests/windows/cases/about.script"),
    ("second_family", "data/demo", "tests/windows/cases/about.script", SECOND_FAMILY),
    # The scans through a serial port: COM7 read by the driver, COM8 written
    # by winprobe, the two ends of a pseudo-terminal pair (socat).
    ("dispatch_serial", "tests/modes_dispatch/e2e/dispatch", "tests/modes_dispatch/e2e/dispatch/dispatch.script",
     FIRST_FAMILY, "COM"),
    # The mode chosen with the mouse from the toolbar instead of the menu.
    ("report_toolbar", "tests/modes_report/e2e/report", "tests/modes_report/e2e/report/report.script",
     FIRST_FAMILY, "pipe", "--toolbar"),
]
# Under the window manager; the last item says what else the case needs:
# "scanner" (the journal's scanner lost and back lines), "replug" (the port
# pair restarted when winprobe asks).
DESKTOP = "tests/windows/cases/desktop/"
DISPATCH_DATA = "tests/modes_dispatch/e2e/dispatch"
DESKTOP_CASES = [
    ("box_holds_form", "tests/modes_bins/e2e/bin_update", DESKTOP + "box_holds_form.script",
     FIRST_FAMILY, "pipe", None, ()),
    ("frame_and_close", "data/demo", DESKTOP + "frame_and_close.script", FIRST_FAMILY, "pipe", None, ()),
    ("pipe_restarted", DISPATCH_DATA, DESKTOP + "pipe_restarted.script", FIRST_FAMILY, "pipe", None,
     ("scanner",)),
    ("port_replugged", DISPATCH_DATA, DESKTOP + "port_replugged.script", FIRST_FAMILY, "COM", None,
     ("scanner", "replug")),
    ("missing_at_start", DISPATCH_DATA, DESKTOP + "missing_at_start.script", FIRST_FAMILY, "pipe",
     "--pipe-later", ()),
]
SCANNER_LINE = re.compile(rb"[^\r\n]*,scanner,(lost|back),[^\r\n]*\r\n")
# The program, its drivers and logs, the hold on the device folder that
# only the Windows build makes a file of (Linux locks the folder itself),
# and winprobe's requests to the harness.
PROGRAM_FILES = {"ostrascan", "ostrascan.exe", "scanapiax.dll", "sysapiax.dll", "decoder.dll",
                 "deviceapi.dll", "scanner.txt", "scanner.log", "transcript.out", "ostrascan.lock",
                 "harness.request", "harness.done"}
STAMP = re.compile(rb"\d\d/\d\d/\d{4},\d\d:\d\d:\d\d")
# In journal.txt also the stamps of the q4pbl.txt lines it quotes, whose
# commas it writes escaped.
JOURNAL_STAMP = re.compile(rb"\d\d/\d\d/\d{4}(,|\\x2C)\d\d:\d\d:\d\d")
PROBE_LIMIT = 240  # seconds for one case under Wine


def find_wine():
    for name in ("wine64", "wine"):
        path = shutil.which(name)
        if path:
            return path
    for path in ("/usr/lib/wine/wine64", "/usr/lib/wine/wine"):
        if os.path.exists(path):
            return path
    sys.exit("wine_smoke: no wine64 (Debian package wine64)")


def find_wineserver():
    for path in (shutil.which("wineserver"), "/usr/lib/wine/wineserver64", "/usr/lib/wine/wineserver"):
        if path and os.path.exists(path):
            return path
    return None


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def make_device(folder, data_dir, program_files):
    os.makedirs(folder)
    for name in sorted(os.listdir(data_dir)):
        source = os.path.join(data_dir, name)
        if os.path.isfile(source) and not name.endswith((".script", ".transcript")):
            shutil.copy(source, folder)
    for path in program_files:
        shutil.copy(path, folder)


def shown_lines(transcript):
    """form and box lines, the form's template number left out."""
    lines = []
    for line in transcript.splitlines():
        if line.startswith("form "):
            lines.append("form " + line.split(" ", 2)[2] if re.match(r"form \d+ ", line) else line)
        elif line.startswith("box "):
            lines.append(line)
    return lines


def feedback_lines(text):
    return [l for l in text.splitlines() if re.match(r"(indicator|vibrator|goodread)\b", l)]


def data_files(folder):
    return {name.lower(): os.path.join(folder, name) for name in os.listdir(folder)
            if name.lower() not in PROGRAM_FILES}


def scanner_lines_dropped(path):
    """The Windows journal's scanner lines: lost then back, each once; the
    journal without them is returned for the comparison."""
    text = open(path, "rb").read()
    found = [m.group(1) for m in SCANNER_LINE.finditer(text)]
    problem = None if found == [b"lost", b"back"] else \
        "the Windows journal's scanner lines are %r, not lost then back" % found
    return SCANNER_LINE.sub(b"", text), problem


def compare_files(linux_dev, windows_dev, masked, scanner_events=False):
    problems = []
    linux, windows = data_files(linux_dev), data_files(windows_dev)
    if sorted(linux) != sorted(windows):
        problems.append("files differ: Linux %s, Windows %s" % (sorted(linux), sorted(windows)))
    for name in sorted(set(linux) & set(windows)):
        a = open(linux[name], "rb").read()
        b = open(windows[name], "rb").read()
        if scanner_events and name == "journal.txt":
            b, problem = scanner_lines_dropped(windows[name])
            if problem:
                problems.append(problem)
        stamp = None
        if name == "journal.txt":
            stamp = JOURNAL_STAMP
        elif masked and name == "q4pbl.txt":
            stamp = STAMP
        if stamp:
            if len(stamp.findall(a)) != len(stamp.findall(b)):
                problems.append("%s: %d stamps on Linux, %d on Windows" %
                                (name, len(stamp.findall(a)), len(stamp.findall(b))))
            a, b = stamp.sub(b"<stamp>", a), stamp.sub(b"<stamp>", b)
        if a != b:
            problems.append("%s differs:\n  Linux   %r\n  Windows %r" % (name, a, b))
    return problems


class SerialPair:
    """Two Wine serial ports joined by a pseudo-terminal pair: what the one
    is written, the other reads."""

    def __init__(self, prefix, folder):
        self.folder = folder
        self.links = [os.path.join(prefix, "dosdevices", name) for name in ("com7", "com8")]
        ends = [os.path.join(folder, end) for end in ("port-a", "port-b")]
        os.makedirs(folder, exist_ok=True)
        for end in ends:
            if os.path.lexists(end):
                os.remove(end)
        self.socat = subprocess.Popen(["socat", "pty,raw,echo=0,link=" + ends[0],
                                       "pty,raw,echo=0,link=" + ends[1]],
                                      stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(100):
            if all(os.path.exists(end) for end in ends):
                break
            time.sleep(0.05)
        for link, end in zip(self.links, ends):
            if os.path.lexists(link):
                os.remove(link)
            os.symlink(os.path.realpath(end), link)

    def close(self):
        self.socat.terminate()
        self.socat.wait(timeout=10)
        for link in self.links:
            if os.path.lexists(link):
                os.remove(link)


def window_of(title):
    """The X window of the top-level window with that title, or None."""
    found = subprocess.run(["xdotool", "search", "--name", "^%s$" % re.escape(title)],
                           capture_output=True, text=True).stdout.split()
    return found[0] if found else None


def click_close_button(title):
    """A real click (on the X display) on the close button that the window
    manager draws in the window's frame: the right end of its title bar.
    None, or why it could not be done."""
    window = window_of(title)
    if not window:
        return "no X window titled %r" % title
    actions = subprocess.run(["xprop", "-id", window, "_NET_WM_ALLOWED_ACTIONS"],
                             capture_output=True, text=True).stdout
    if "_NET_WM_ACTION_CLOSE" not in actions:
        return "the window manager offers no close button: %s" % actions.strip()
    extents = subprocess.run(["xprop", "-id", window, "_NET_FRAME_EXTENTS"], capture_output=True,
                             text=True).stdout
    numbers = [int(n) for n in re.findall(r"\d+", extents.split("=")[-1])]
    info = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True).stdout
    place = dict((m.group(1), int(m.group(2))) for m in
                 re.finditer(r"(Absolute upper-left X|Absolute upper-left Y|Width):\s+(-?\d+)", info))
    if len(numbers) != 4 or len(place) != 3:
        return "the frame's size is not known: %r %r" % (extents, info)
    right, top = numbers[1], numbers[2]
    x = place["Absolute upper-left X"] + place["Width"] + right - 11
    y = place["Absolute upper-left Y"] - top // 2
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], check=True)
    return None


def run_probe(command, env, pair, windows_dev, problems):
    """winprobe to its end, carrying out what it asks of the harness (a file
    harness.request in the device folder naming the action, answered by
    harness.done): "replug" restarts the port pair, "closebutton" clicks the
    window manager's close button of the main window. The output, the exit
    status (or "timeout") and the pair in use."""
    request = os.path.join(windows_dev, "harness.request")
    done = os.path.join(windows_dev, "harness.done")
    with tempfile.TemporaryFile() as output:
        probe = subprocess.Popen(command, stdout=output, stderr=subprocess.STDOUT, env=env)
        deadline = time.monotonic() + PROBE_LIMIT
        status = None
        while status is None:
            if os.path.exists(request):
                with open(request) as f:
                    action = f.read().strip()
                os.remove(request)
                if action == "replug" and pair:
                    pair.close()
                    pair = SerialPair(env["WINEPREFIX"], pair.folder)
                elif action == "closebutton":
                    why = click_close_button("Norvane Barcode Utilities")
                    if why:
                        problems.append(why)
                else:
                    problems.append("winprobe asked the harness to %r" % action)
                open(done, "w").close()
            if time.monotonic() > deadline:
                probe.kill()
                probe.wait()
                status = "timeout"
                break
            try:
                status = probe.wait(timeout=0.1)
            except subprocess.TimeoutExpired:
                pass
        output.seek(0)
        return output.read().decode(errors="replace"), status, pair


def run_case(name, data_dir, script, family, scan_way, choose, linux_bin, windows_build, out, wine,
             env, needs=()):
    case_dir = os.path.join(out, name)
    shutil.rmtree(case_dir, ignore_errors=True)
    linux_dev = os.path.join(case_dir, "linux")
    windows_dev = os.path.join(case_dir, "windows")
    second = family == SECOND_FAMILY
    linux_drivers = os.path.join(linux_bin, "variants", "second") if second else linux_bin
    make_device(linux_dev, data_dir, [os.path.join(linux_bin, "ostrascan")] +
                [os.path.join(linux_drivers, f) for f in family])
    device = os.path.join(windows_build, "device")
    windows_drivers = os.path.join(windows_build, "bin", "variants", "second") if second else device
    make_device(windows_dev, data_dir, [os.path.join(device, "ostrascan.exe")] +
                [os.path.join(windows_drivers, f) for f in family])
    if scan_way == "COM":
        setting_line, pipe = "COM7", "COM8"
    else:
        pipe = "ostrascan-smoke-" + name
        setting_line = "\\\\.\\pipe\\" + pipe
    with open(os.path.join(windows_dev, "SCANNER.TXT"), "w") as setting:
        setting.write(setting_line + "\r\n")
    shots = os.path.join(out, "shots", name)
    os.makedirs(shots, exist_ok=True)

    linux = subprocess.run([os.path.join(linux_dev, "ostrascan"), "--script", script],
                           capture_output=True, text=True, errors="replace", timeout=120)
    probe = os.path.join(windows_build, "bin", "winprobe.exe")
    pair = SerialPair(env["WINEPREFIX"], os.path.join(case_dir, "ports")) if scan_way == "COM" else None
    harness = []  # what the harness could not do for winprobe
    command = [wine, probe, windows_path(windows_dev), windows_path(script), pipe,
               windows_path(shots)] + ([choose] if choose else [])
    try:
        windows_out, windows_status, pair = run_probe(command, env, pair, windows_dev, harness)
    finally:
        if pair:
            pair.close()
    with open(os.path.join(case_dir, "linux.transcript"), "w") as f:
        f.write(linux.stdout)
    with open(os.path.join(case_dir, "windows.transcript"), "w") as f:
        f.write(windows_out)

    problems = list(harness)
    if linux.returncode != 0:
        problems.append("Linux run ended with %s:\n%s" % (linux.returncode, linux.stdout + linux.stderr))
    if windows_status != 0:
        problems.append("Windows run ended with %s:\n%s" % (windows_status, windows_out))
    if shown_lines(linux.stdout) != shown_lines(windows_out):
        problems.append("shown differently:\n  Linux   %s\n  Windows %s" %
                        ("\n          ".join(shown_lines(linux.stdout)),
                         "\n          ".join(shown_lines(windows_out))))
    log_path = os.path.join(windows_dev, "SCANNER.LOG")
    log = open(log_path).read() if os.path.exists(log_path) else ""
    events = [l for l in log.splitlines() if l in ("API_Register", "API_Unregister", "decDisconnect")]
    wanted = ["decDisconnect"] if second else ["API_Register", "API_Unregister"]
    if events != wanted:
        problems.append("driver events %s, not %s (SCANNER.LOG: %r)" % (events, wanted, log))
    if feedback_lines(linux.stdout) != feedback_lines(log):
        problems.append("feedback differs:\n  Linux   %s\n  Windows %s" %
                        (feedback_lines(linux.stdout), feedback_lines(log)))
    masked = any(line.startswith("clock ") for line in open(script))
    problems += compare_files(linux_dev, windows_dev, masked, "scanner" in needs)
    forms = [l for l in shown_lines(windows_out) if l.startswith("form ")]
    for line in forms:
        caption = re.sub(r"[^A-Za-z0-9]", "-", line[len("form "):].strip('"'))
        if not os.path.exists(os.path.join(shots, "form-%s.bmp" % caption)):
            problems.append("no screenshot of %s" % line)
    if not os.path.exists(os.path.join(shots, "main.bmp")):
        problems.append("no screenshot of the main window")
    if not forms:
        problems.append("no form was shown")
    return problems


def start_window_manager():
    """openbox on the test's X display, for the desktop cases' run only."""
    if not shutil.which("openbox"):
        sys.exit("wine_smoke: no openbox (Debian package openbox)")
    manager = subprocess.Popen(["openbox", "--sm-disable"], stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    # It has taken the display once the root window names it.
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline and shutil.which("xprop"):
        shown = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture_output=True,
                               text=True).stdout
        if "window id" in shown:
            break
        time.sleep(0.05)
    return manager


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    linux_bin, windows_build, out = (os.path.abspath(a) for a in sys.argv[1:])
    wine = find_wine()
    env = dict(os.environ)
    env.update({"WINEPREFIX": os.path.join(windows_build, "wineprefix"), "WINEDEBUG": "-all",
                "WINEDLLOVERRIDES": "mscoree,mshtml=", "WINEARCH": "win64"})
    env.pop("http_proxy", None)
    if not os.path.isdir(env["WINEPREFIX"]):
        subprocess.run([wine, "wineboot", "--init"], env=env, capture_output=True, timeout=300)
    failed = []
    manager = None
    try:
        # OSTRA_SMOKE_ONLY=name,name runs only those cases (for a developer).
        only = [n for n in os.environ.get("OSTRA_SMOKE_ONLY", "").split(",") if n]
        for case in CASES + DESKTOP_CASES:
            name, data_dir, script = case[:3]
            if only and name not in only:
                continue
            family = case[3] if len(case) > 3 else FIRST_FAMILY
            scan_way = case[4] if len(case) > 4 else "pipe"
            choose = case[5] if len(case) > 5 else None
            needs = case[6] if len(case) > 6 else None
            if needs is not None and manager is None:
                manager = start_window_manager()
                env["OSTRA_WINDOW_MANAGER"] = "openbox"
            problems = run_case(name, os.path.join(ROOT, data_dir), os.path.join(ROOT, script),
                                family, scan_way, choose, linux_bin, windows_build, out, wine, env,
                                needs or ())
            print("%-18s %s" % (name, "ok" if not problems else "FAILED"))
            for problem in problems:
                print("    " + problem.replace("\n", "\n    "))
            if problems:
                failed.append(name)
    finally:
        if manager:
            manager.terminate()
            manager.wait(timeout=10)
        server = find_wineserver()
        if server:
            subprocess.run([server, "-k"], env=env, capture_output=True, timeout=60)
    print("wine smoke: %s" % ("FAILED: " + " ".join(failed) if failed else "everything held"))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
