#!/usr/bin/env python3
"""Every end-to-end script run on both builds, compared line for line and byte for byte.

    script_compare.py LINUX_BIN WINDOWS_BUILD OUT [--mutant]

Each case is a script with its data files: the golden-transcript scripts of
each mode and of the script language (tests/*/e2e/), the reliability
suite's sessions, and the runnable examples of docs/script.md, taken from
the document itself. Each runs twice on two fresh device folders made from
the same data: with the Linux build's `ostrascan --script` and with the
Windows build's `ostrascan.exe --script` under Wine. The case holds when
the exit statuses, the transcripts and the bytes of every file left in the
device folder (the program and its driver files aside) are the same.

A script that never sets the clock is run, on both, with a `clock` line in
front of it, so that the stamps in journal.txt and q4pbl.txt are the same
on both sides and nothing is masked.

Deliberate differences between the builds are listed in docs/script.md and
in DELIBERATE below (a case name to the transcript lines each side has in
its place); the comparison prints each one it applies.

OSTRA_COMPARE_CASES=a,b in the environment runs only the cases named.

--mutant: the check of the check. The Windows program is replaced by a copy
in which one notice text is changed, and the comparison must then fail on
the case that shows that notice; exit status 0 when it did.

Must run with an X display (xvfb-run). Exit status 0 when every case held.
"""
import os
import re
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
from wine_smoke import FIRST_FAMILY, MODE_CASES, find_wine, find_wineserver, make_device, windows_path  # noqa: E402
# name, data folder, script (a path, or ("docs", marker): the first code
# block after the line starting with marker in docs/script.md)
CASES = MODE_CASES + [
    ("overlap", "tests/e2e/overlap", "tests/e2e/overlap/overlap.script"),
    ("about", "data/demo", "tests/windows/cases/about.script"),
    ("sessions_bins", "tests/reliability/sessions/bin_update", "tests/reliability/sessions/bin_update/session.script"),
    ("sessions_balance", "tests/reliability/sessions/physical_balance",
     "tests/reliability/sessions/physical_balance/session.script"),
    ("sessions_dispatch", "tests/reliability/sessions/dispatch", "tests/reliability/sessions/dispatch/session.script"),
    ("sessions_report", "tests/reliability/sessions/loading_report",
     "tests/reliability/sessions/loading_report/session.script"),
    ("doc_example", "tests/modes_dispatch/e2e/dispatch", ("docs", "## Example")),
    ("doc_day", "tests/windows/cases/two_bins", ("docs", "A day of Bins After Storage")),
    ("doc_replayed_day", "tests/windows/cases/two_bins", ("docs", "and `ostrascan --replay journal.txt` gives")),
]
# The harness's own rules (fail lines, errors, the exit statuses), each
# script a case on the dispatch data.
HARNESS_CASES = "tests/windows/cases/harness"
CASES += [("harness_" + name[:-len(".script")], "tests/modes_dispatch/e2e/dispatch",
           os.path.join(HARNESS_CASES, name))
          for name in sorted(os.listdir(os.path.join(ROOT, HARNESS_CASES))) if name.endswith(".script")]
# Another copy holds the device folder: the notice goes to standard error,
# which must be the same, and the run ends with status 2.
CASES.append(("already_running", "tests/modes_dispatch/e2e/dispatch",
              "tests/windows/cases/harness/fails.script", "held"))
# Deliberate differences: case -> (Linux lines, Windows lines) that stand for
# each other. None today (see docs/script.md).
DELIBERATE = {}
# The mutant: a notice text and its changed copy, of the same length.
MUTANT_CASE = "dispatch"
MUTANT_TEXT = ("Duplicate Pack", "Duplicate Pick")
# The program and its driver, and the hold on the folder that only the Windows
# build makes a file of (Linux locks the folder itself).
PROGRAM_FILES = {"ostrascan", "ostrascan.exe", "scanapiax.dll", "sysapiax.dll", "scanner.txt",
                 "scanner.log", "ostrascan.lock"}
CLOCK_LINE = "clock 2024-01-02 03:04:05\n"
CASE_LIMIT = 240  # seconds for one run under Wine


def doc_block(marker):
    """The first fenced code block after the line that starts with marker."""
    lines = open(os.path.join(ROOT, "docs", "script.md"), encoding="utf-8").read().splitlines()
    start = next(i for i, line in enumerate(lines) if line.startswith(marker))
    opening = next(i for i in range(start + 1, len(lines)) if lines[i].startswith("```"))
    closing = next(i for i in range(opening + 1, len(lines)) if lines[i].startswith("```"))
    return "\n".join(lines[opening + 1:closing]) + "\n"


def script_text(script):
    if isinstance(script, tuple):
        text = doc_block(script[1])
    else:
        text = open(os.path.join(ROOT, script), "rb").read().decode("latin-1")
    if not any(line.startswith("clock ") for line in text.splitlines()):
        text = CLOCK_LINE + text
    return text


def left_files(folder):
    return {name: open(os.path.join(folder, name), "rb").read() for name in sorted(os.listdir(folder))
            if name.lower() not in PROGRAM_FILES}


def compare(name, linux, windows):
    """The differences between the two runs, as lines to print."""
    problems = []
    if linux["status"] != windows["status"]:
        problems.append("exit status: Linux %s, Windows %s" % (linux["status"], windows["status"]))
    a, b = linux["transcript"].splitlines(), windows["transcript"].splitlines()
    if name in DELIBERATE:
        wanted_linux, wanted_windows = DELIBERATE[name]
        print("    deliberate difference applied: Linux %r stands for Windows %r" % (wanted_linux, wanted_windows))
        a = [l for l in a if l not in wanted_linux]
        b = [l for l in b if l not in wanted_windows]
    if a != b:
        import difflib
        problems.append("transcripts differ:\n" + "\n".join(difflib.unified_diff(a, b, "linux", "windows", lineterm="")))
    files_a, files_b = linux["files"], windows["files"]
    if sorted(files_a) != sorted(files_b):
        problems.append("files left: Linux %s, Windows %s" % (sorted(files_a), sorted(files_b)))
    for file in sorted(set(files_a) & set(files_b)):
        if files_a[file] != files_b[file]:
            problems.append("%s differs:\n  Linux   %r\n  Windows %r" % (file, files_a[file], files_b[file]))
    return problems


def run_linux(device, script):
    done = subprocess.run([os.path.join(device, "ostrascan"), "--script", script], capture_output=True,
                          timeout=120)
    return {"status": done.returncode, "transcript": done.stdout.decode("latin-1"),
            "stderr": done.stderr.decode("latin-1")}


def run_windows(device, script, wine, env):
    try:
        done = subprocess.run([wine, os.path.join(device, "ostrascan.exe"), "--script", windows_path(script)],
                              capture_output=True, timeout=CASE_LIMIT, env=env)
        status, out, err = done.returncode, done.stdout, done.stderr
    except subprocess.TimeoutExpired as expired:
        status, out, err = "timeout", expired.stdout or b"", expired.stderr or b""
    return {"status": status, "transcript": out.decode("latin-1"), "stderr": err.decode("latin-1")}


class Holder:
    """Another copy of the program on the device folder, holding it: started,
    and waited for until some process holds the folder (Linux: the folder
    itself open; Windows: its lock file, which on Wine the server holds)."""

    def __init__(self, command, device, env=None):
        self.locks = {os.path.realpath(os.path.join(device, "ostrascan.lock")),
                      os.path.realpath(device)}
        self.process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, env=env)
        deadline = time.time() + 30
        while not self.held() and time.time() < deadline:
            time.sleep(0.1)

    def held(self):
        for pid in os.listdir("/proc"):
            folder = os.path.join("/proc", pid, "fd")
            try:
                if any(os.readlink(os.path.join(folder, fd)) in self.locks for fd in os.listdir(folder)):
                    return True
            except OSError:
                continue
        return False

    def stop(self, by_input=True):
        """Linux: its script on standard input ends, and it ends as after a
        script; Windows (a desktop program): it is ended."""
        self.process.stdin.close()
        try:
            self.process.wait(timeout=10 if by_input else 0.1)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait(timeout=10)


def mutant_program(exe, folder):
    """A copy of exe with MUTANT_TEXT's first text changed to its second."""
    data = open(exe, "rb").read()
    changed = data
    for encoding in ("latin-1", "utf-16-le"):
        old, new = (t.encode(encoding) for t in MUTANT_TEXT)
        changed = changed.replace(old, new)
    if changed == data:
        sys.exit("script_compare: %r is not in %s" % (MUTANT_TEXT[0], exe))
    path = os.path.join(folder, "ostrascan.exe")
    os.makedirs(folder, exist_ok=True)
    open(path, "wb").write(changed)
    return path


def run_case(case, linux_bin, windows_exe, device_files, out, wine, env):
    name, data_dir, script = case[:3]
    case_dir = os.path.join(out, name)
    shutil.rmtree(case_dir, ignore_errors=True)
    os.makedirs(case_dir)
    script_path = os.path.join(case_dir, "case.script")
    with open(script_path, "wb") as f:
        f.write(script_text(script).encode("latin-1"))
    data = os.path.join(ROOT, data_dir)
    linux_dev, windows_dev = os.path.join(case_dir, "linux"), os.path.join(case_dir, "windows")
    make_device(linux_dev, data, [os.path.join(linux_bin, "ostrascan")] +
                [os.path.join(linux_bin, f) for f in FIRST_FAMILY])
    make_device(windows_dev, data, [windows_exe] + device_files)
    held = len(case) > 3 and case[3] == "held"
    holder = Holder([os.path.join(linux_dev, "ostrascan"), "--script", "-"], linux_dev) if held else None
    linux = run_linux(linux_dev, script_path)
    if holder:
        holder.stop()
    holder = Holder([wine, os.path.join(windows_dev, "ostrascan.exe")], windows_dev, env) if held else None
    windows = run_windows(windows_dev, script_path, wine, env)
    if holder:
        holder.stop(by_input=False)
    linux["files"], windows["files"] = left_files(linux_dev), left_files(windows_dev)
    if held and linux["stderr"] != windows["stderr"]:
        linux["status"] = "%s with standard error %r" % (linux["status"], linux["stderr"])
        windows["status"] = "%s with standard error %r" % (windows["status"], windows["stderr"])
    for side, result in (("linux", linux), ("windows", windows)):
        with open(os.path.join(case_dir, side + ".transcript"), "w", encoding="latin-1") as f:
            f.write(result["transcript"])
    problems = compare(name, linux, windows)
    if problems and windows["stderr"].strip():
        problems.append("Windows standard error:\n" + windows["stderr"][-2000:])
    return problems


def main():
    args = [a for a in sys.argv[1:] if a != "--mutant"]
    mutant = "--mutant" in sys.argv[1:]
    if len(args) != 3:
        sys.exit(__doc__)
    linux_bin, windows_build, out = (os.path.abspath(a) for a in args)
    wine = find_wine()
    env = dict(os.environ)
    env.update({"WINEPREFIX": os.path.join(windows_build, "wineprefix"), "WINEDEBUG": "-all",
                "WINEDLLOVERRIDES": "mscoree,mshtml=", "WINEARCH": "win64"})
    env.pop("http_proxy", None)
    if not os.path.isdir(env["WINEPREFIX"]):
        subprocess.run([wine, "wineboot", "--init"], env=env, capture_output=True, timeout=300)
    device = os.path.join(windows_build, "device")
    windows_exe = os.path.join(device, "ostrascan.exe")
    device_files = [os.path.join(device, f) for f in FIRST_FAMILY]
    cases = CASES
    only = os.environ.get("OSTRA_COMPARE_CASES")
    if only:
        cases = [c for c in CASES if c[0] in only.split(",")]
    if mutant:
        out = os.path.join(out, "mutant")
        windows_exe = mutant_program(windows_exe, os.path.join(out, "program"))
        cases = [c for c in CASES if c[0] == MUTANT_CASE]
    print("deliberate differences: %s" % (", ".join(sorted(DELIBERATE)) or "none"))
    failed = []
    try:
        for case in cases:
            problems = run_case(case, linux_bin, windows_exe, device_files, out, wine, env)
            print("%-18s %s" % (case[0], "same" if not problems else "DIFFERENT"))
            for problem in problems:
                print("    " + problem.replace("\n", "\n    "))
            if problems:
                failed.append(case[0])
    finally:
        server = find_wineserver()
        if server:
            subprocess.run([server, "-k"], env=env, capture_output=True, timeout=60)
    if mutant:
        print("mutant: %s" % ("caught" if failed else "NOT CAUGHT: the comparison missed a changed text"))
        return 0 if failed else 1
    print("script comparison: %s" % ("FAILED: " + " ".join(failed) if failed else "both builds the same"))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
