#!/usr/bin/env python3
# The day's journal through the real executable: each mode's scripted session
# writes the expected journal (golden files); its replay against the same
# starting files gives the same result files and the same journal byte for
# byte, also with its boxes answered and its form closed later, and after
# Enter and Tab in each field of each form; a damaged journal is refused; a
# journal that cannot be written leaves scanning and the result files as
# without it; the size limit rotates once and keeps both files whole.
#
#   journal_test.py BIN_DIR [--update]   (--update rewrites the golden files)
import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "reliability"))
import reliability  # noqa: E402

MODES = ("bin_update", "physical_balance", "dispatch", "loading_report")
FAILURE_NOTICE = b"journal.txt could not be written. Scanning goes on without it."
OWN_FILES = ("journal.txt", "journal.old", "ostrascan") + reliability.DRIVERS


def session(mode):
    folder = os.path.join(reliability.SESSIONS, mode)
    with open(os.path.join(folder, "session.script"), encoding="latin-1") as f:
        return folder, f.read()


def result_files(device):
    """Every data file of the device folder but the journal's, by name."""
    return {name: device.read(name) for name in sorted(os.listdir(device.folder))
            if name not in OWN_FILES}


def run_session(bin_dir, mode, script=None, env=None, prepare=None):
    folder, text = session(mode)
    device = reliability.Device(bin_dir, "ostrascan", folder)
    if prepare:
        prepare(device)
    status, lines = device.run(script if script is not None else text, env)
    return device, status, lines


def replay(device):
    done = subprocess.run([device.exe, "--replay", device.path("journal.txt")],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    return done.returncode, done.stdout.decode("latin-1")


class Checks:
    def __init__(self):
        self.problems = []

    def expect(self, holds, what):
        if not holds:
            self.problems.append(what)
            print("PROBLEM:", what)


def check_golden_and_replay(bin_dir, mode, checks, update):
    device, status, _ = run_session(bin_dir, mode)
    journal = device.read("journal.txt")
    golden_path = os.path.join(HERE, "golden", mode + ".txt")
    if update:
        with open(golden_path, "wb") as f:
            f.write(journal)
    with open(golden_path, "rb") as f:
        golden = f.read()
    checks.expect(status == 0, f"{mode}: session exit {status}")
    checks.expect(journal == golden, f"{mode}: journal differs from {golden_path}")
    code, script = replay(device)
    checks.expect(code == 0, f"{mode}: --replay exit {code}")
    again, status, lines = run_session(bin_dir, mode, script=script)
    checks.expect(status == 0, f"{mode}: replay exit {status}: {lines[-3:]}")
    checks.expect(result_files(again) == result_files(device),
                  f"{mode}: the replay's result files differ")
    checks.expect(again.read("journal.txt") == journal, f"{mode}: the replay's journal differs")
    device.remove()
    again.remove()


# Typed entries: a bin typed with Enter, one typed over with Backspace and left
# without Enter before a scan, and a Tab; a scan behind an open notice. The
# replay must press the same keys in the same fields with the same texts, and
# scan behind the same box.
TYPED = """clock 2026-12-22 10:00:00
command 15101
answer yes
focus 318
type "B02"
key enter
scan "P9001"
scan "P9001"
scan "P9009"
answer ok
focus 318
key backspace
type "1"
scan "P9002"
key tab
clock 2026-12-22 10:05:00
focus 318
type "X"
key enter
answer ok
scan "P9003"
answer ok
"""


def check_typed_replay(bin_dir, checks):
    device, status, lines = run_session(bin_dir, "bin_update", script=TYPED)
    journal = device.read("journal.txt")
    checks.expect(status == 0, f"typed: exit {status}: {lines[-3:]}")
    checks.expect(journal.count(b",typed,") == 3, "typed: not every Enter / Tab journaled")
    checks.expect(b",busy,P9009,refused," in journal, "typed: the scan behind the box not journaled")
    code, script = replay(device)
    again, status, lines = run_session(bin_dir, "bin_update", script=script)
    checks.expect(code == 0 and status == 0, f"typed: replay exit {code} / {status}: {lines[-3:]}")
    checks.expect(result_files(again) == result_files(device), "typed: the replay's files differ")
    checks.expect(again.read("journal.txt") == journal, "typed: the replay's journal differs")
    device.remove()
    again.remove()


# The operator takes time over each box, a scan comes in behind a notice
# later still, and the form is closed a minute on: the journal stamps each
# answer, busy scan and the close when it happened, and the replay gives
# them at those moments, so its journal matches byte for byte.
TIMED = """clock 2026-12-22 10:00:00
command 15101
clock 2026-12-22 10:00:03
answer yes
clock 2026-12-22 10:00:10
scan "B02"
scan "P9001"
clock 2026-12-22 10:00:20
scan "P9001"
clock 2026-12-22 10:00:25
scan "P9009"
clock 2026-12-22 10:00:31
answer ok
clock 2026-12-22 10:01:00
close
"""


def check_timed_replay(bin_dir, checks):
    device, status, lines = run_session(bin_dir, "bin_update", script=TIMED)
    journal = device.read("journal.txt")
    checks.expect(status == 0, f"timed: exit {status}: {lines[-3:]}")
    for stamp in (b"10:00:03,Bins After Storage,question", b"10:00:25,Bins After Storage,busy",
                  b"10:00:31,Bins After Storage,notice", b"10:01:00,Bins After Storage,close"):
        checks.expect(stamp in journal, f"timed: the session's journal lacks {stamp}")
    code, script = replay(device)
    again, status, lines = run_session(bin_dir, "bin_update", script=script)
    checks.expect(code == 0 and status == 0, f"timed: replay exit {code} / {status}: {lines[-3:]}")
    checks.expect(result_files(again) == result_files(device), "timed: the replay's files differ")
    checks.expect(again.read("journal.txt") == journal,
                  f"timed: the replay's journal differs: {again.read('journal.txt')!r}")
    device.remove()
    again.remove()


# A damaged journal: exit 2, the line named on standard error, nothing on
# standard output.
def check_damaged_replay(bin_dir, checks):
    device, _, _ = run_session(bin_dir, "bin_update", script=TIMED)
    journal = device.read("journal.txt").split(b"\r\n")
    journal[4] = journal[4].replace(b",scan,", b",typed,").rstrip(b" ") + b"318 escape"
    with open(device.path("journal.txt"), "wb") as f:
        f.write(b"\r\n".join(journal))
    done = subprocess.run([device.exe, "--replay", device.path("journal.txt")],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    checks.expect(done.returncode == 2, f"damaged: --replay exit {done.returncode}")
    checks.expect(done.stdout == b"", f"damaged: standard output holds {done.stdout[:80]!r}")
    checks.expect(done.stderr.startswith(b"ostrascan: journal line 5: "),
                  f"damaged: standard error says {done.stderr!r}")
    device.remove()


# Enter and Tab in every field of every mode's form: each one the mode journals must
# be one --replay takes (the converter's list of the fields whose Enter and
# Tab are journaled, forms/journal_modes.h, kept in step with the fields the
# modes subclass), and the replay gives the same journal.
DIALOGS = {"bin_update": "IDD_BIN_UPDATE", "physical_balance": "IDD_PHYSICAL_BALANCE",
           "dispatch": "IDD_DISPATCH", "loading_report": "IDD_LOADING_REPORT"}
ROOT = os.path.join(HERE, "..", "..")


def form_fields(dialog):
    """The control numbers of the edit fields and combo boxes of a dialog."""
    numbers = {}
    with open(os.path.join(ROOT, "resources", "resource.h")) as f:
        for line in f:
            words = line.split()
            if len(words) == 3 and words[0] == "#define":
                numbers[words[1]] = words[2]
    fields, inside = [], False
    with open(os.path.join(ROOT, "resources", "ostrascan.rc"), encoding="latin-1") as f:
        for line in f:
            words = line.replace(",", " ").split()
            if words[:2] == [dialog, "DIALOG"]:
                inside = True
            elif inside and words[:1] == ["END"]:
                break
            elif inside and words[:1] in (["EDITTEXT"], ["COMBOBOX"]):
                fields.append(numbers[words[1]])
    return fields


def opening(mode):
    """The session's lines up to the form's first input: clock, command, answers."""
    _, text = session(mode)
    lines = []
    for line in text.splitlines():
        if line and not line.startswith(("#", "clock", "command", "answer")):
            break
        lines.append(line)
    return "\n".join(lines) + "\n"


def check_tab_in_every_field(bin_dir, mode, checks):
    fields = form_fields(DIALOGS[mode])
    checks.expect(len(fields) >= 4, f"{mode}: the form's fields not found: {fields}")
    for field, key in ((field, key) for field in fields for key in ("enter", "tab")):
        script = opening(mode) + f"focus {field}\nkey {key}\n"
        device, status, lines = run_session(bin_dir, mode, script=script)
        for _ in range(3):  # a box the Tab raised: answer it with its default
            if status != 2 or not reliability.boxes(lines):
                break
            script += "answer " + lines[-2].split(b"default=")[-1].decode() + "\n"
            device.remove()
            device, status, lines = run_session(bin_dir, mode, script=script)
        journal = device.read("journal.txt") or b""
        checks.expect(status == 0, f"{mode}: {key} in {field}: exit {status}: {lines[-3:]}")
        code, replayed = replay(device)
        checks.expect(code == 0, f"{mode}: {key} in {field}: --replay exit {code} (is the field "
                      "in its mode's keyed list in forms/journal_modes.h?)")
        again, status, lines = run_session(bin_dir, mode, script=replayed)
        checks.expect(again.read("journal.txt") == journal,
                      f"{mode}: {key} in {field}: the replay's journal differs")
        device.remove()
        again.remove()


def answering_first_box(script):
    """The script with the journal's notice answered right after the first command."""
    out, done = [], False
    for line in script.splitlines():
        out.append(line)
        if not done and line.startswith("command "):
            out.append("answer ok")
            done = True
    return "\n".join(out) + "\n"


def check_unwritable(bin_dir, mode, checks):
    normal, _, _ = run_session(bin_dir, mode)
    _, text = session(mode)
    blocked, status, lines = run_session(
        bin_dir, mode, script=answering_first_box(text),
        prepare=lambda device: os.mkdir(device.path("journal.txt")))
    notices = [line for line in reliability.boxes(lines) if FAILURE_NOTICE in line]
    checks.expect(status == 0, f"{mode}: unwritable journal: exit {status}: {lines[-3:]}")
    checks.expect(len(notices) == 1, f"{mode}: unwritable journal told {len(notices)} times")
    checks.expect(result_files(blocked) == result_files(normal),
                  f"{mode}: unwritable journal changed the result files")
    normal.remove()
    blocked.remove()


def check_rotation(bin_dir, mode, checks):
    whole, _, _ = run_session(bin_dir, mode)
    journal = whole.read("journal.txt")
    limit = len(journal) * 6 // 10
    device, status, _ = run_session(bin_dir, mode, env={"OSTRA_JOURNAL_LIMIT": str(limit)})
    older, newer = device.read("journal.old"), device.read("journal.txt")
    checks.expect(status == 0, f"{mode}: rotation run exit {status}")
    checks.expect(older is not None and newer is not None, f"{mode}: no rotation at {limit}")
    if older is not None and newer is not None:
        checks.expect(older.endswith(b"\r\n") and newer.endswith(b"\r\n"),
                      f"{mode}: a rotated journal does not end with a whole line")
        checks.expect(older + newer == journal, f"{mode}: the rotated journals lost or split lines")
        before_last_line = older[:-2].rfind(b"\r\n") + 2
        checks.expect(len(older) >= limit > before_last_line,
                      f"{mode}: journal.old rotated at the wrong size")
    whole.remove()
    device.remove()


def main():
    bin_dir = sys.argv[1]
    update = "--update" in sys.argv[2:]
    checks = Checks()
    for mode in MODES:
        check_golden_and_replay(bin_dir, mode, checks, update)
        check_unwritable(bin_dir, mode, checks)
        check_tab_in_every_field(bin_dir, mode, checks)
    check_typed_replay(bin_dir, checks)
    check_timed_replay(bin_dir, checks)
    check_damaged_replay(bin_dir, checks)
    check_rotation(bin_dir, "dispatch", checks)
    print(f"journal tests: {len(checks.problems)} problems")
    return 1 if checks.problems else 0


if __name__ == "__main__":
    sys.exit(main())
