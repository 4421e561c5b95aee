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
Must run with an X display (xvfb-run). Wine uses a private prefix in
WINDOWS_BUILD/wineprefix, without network. Exit status 0 when all held.
"""
import os
import re
import shutil
import subprocess
import sys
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
# The program, its drivers and logs, and the hold on the device folder that
# only the Windows build makes a file of (Linux locks the folder itself).
PROGRAM_FILES = {"ostrascan", "ostrascan.exe", "scanapiax.dll", "sysapiax.dll", "decoder.dll",
                 "deviceapi.dll", "scanner.txt", "scanner.log", "transcript.out", "ostrascan.lock"}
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


def compare_files(linux_dev, windows_dev, masked):
    problems = []
    linux, windows = data_files(linux_dev), data_files(windows_dev)
    if sorted(linux) != sorted(windows):
        problems.append("files differ: Linux %s, Windows %s" % (sorted(linux), sorted(windows)))
    for name in sorted(set(linux) & set(windows)):
        a = open(linux[name], "rb").read()
        b = open(windows[name], "rb").read()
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


def run_case(name, data_dir, script, family, scan_way, choose, linux_bin, windows_build, out, wine,
             env):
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
    try:
        windows = subprocess.run(
            [wine, probe, windows_path(windows_dev), windows_path(script), pipe, windows_path(shots)] +
            ([choose] if choose else []),
            capture_output=True, text=True, errors="replace", timeout=PROBE_LIMIT, env=env)
        windows_out, windows_status = windows.stdout, windows.returncode
    except subprocess.TimeoutExpired as expired:
        windows_out = (expired.stdout or b"").decode(errors="replace") if isinstance(expired.stdout, bytes) \
            else (expired.stdout or "")
        windows_status = "timeout"
    finally:
        if pair:
            pair.close()
    with open(os.path.join(case_dir, "linux.transcript"), "w") as f:
        f.write(linux.stdout)
    with open(os.path.join(case_dir, "windows.transcript"), "w") as f:
        f.write(windows_out)

    problems = []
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
    problems += compare_files(linux_dev, windows_dev, masked)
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
    try:
        for case in CASES:
            name, data_dir, script = case[:3]
            family = case[3] if len(case) > 3 else FIRST_FAMILY
            scan_way = case[4] if len(case) > 4 else "pipe"
            choose = case[5] if len(case) > 5 else None
            problems = run_case(name, os.path.join(ROOT, data_dir), os.path.join(ROOT, script),
                                family, scan_way, choose, linux_bin, windows_build, out, wine, env)
            print("%-18s %s" % (name, "ok" if not problems else "FAILED"))
            for problem in problems:
                print("    " + problem.replace("\n", "\n    "))
            if problems:
                failed.append(name)
    finally:
        server = find_wineserver()
        if server:
            subprocess.run([server, "-k"], env=env, capture_output=True, timeout=60)
    print("wine smoke: %s" % ("FAILED: " + " ".join(failed) if failed else "everything held"))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
