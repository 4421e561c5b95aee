#!/usr/bin/env python3
# The host collects a file while a form has it open: between two scans a
# second process moves, deletes, empties or replaces it (or rewrites the
# loading report in place). The real ostrascan runs in script mode with its
# script on a pipe, so each change happens at a known point between scans.
#
#   collect_test.py BIN_DIR
#
# A result file (binpack.txt, q4pbl.txt, data.txt): every scan is accepted;
# the collected file keeps exactly the lines written before it was taken and
# the file at the path holds every line after (behind what a replacing file
# held). LR.TXT: the scan after the change is refused with a notice and no
# accept signal, and neither the taken report nor the new one is written.
import os
import select
import shutil
import subprocess
import sys

import reliability as rel

CHANGED = b"LR.TXT was changed by another program. Close the form and open it again."
TIMEOUT = 30


class Live:
    """ostrascan reading its script from a pipe, one command at a time."""

    def __init__(self, device):
        # Unbuffered, so that select sees every line not yet taken.
        self.proc = subprocess.Popen([device.exe, "--script", "-"], cwd="/", bufsize=0,
                                     stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL)
        self.indicator2 = b"0"

    def send(self, *commands):
        for command in commands:
            self.proc.stdin.write(command.encode("latin-1") + b"\n")

    def line(self):
        ready, _, _ = select.select([self.proc.stdout], [], [], TIMEOUT)
        if not ready:
            raise RuntimeError("ostrascan gave no transcript line in time")
        text = self.proc.stdout.readline()
        if not text:
            raise RuntimeError("ostrascan ended early")
        return text.rstrip(b"\n")

    def step(self, marker, *commands):
        """Sends the commands and a show; (accepted, boxes) of what they gave."""
        self.send(*commands, f"show {marker}")
        accepted, boxes = False, []
        while True:
            text = self.line()
            if text.startswith(b"error"):
                raise RuntimeError(text.decode("latin-1"))
            if text.startswith(b"indicator 2 "):
                self.indicator2 = text.split(b'"')[1]
            elif text == b"goodread" and self.indicator2 == b"1":
                accepted = True
            elif text.startswith(b"box "):
                boxes.append(text)
            elif text.startswith(b"field "):
                return accepted, boxes

    def finish(self):
        self.proc.stdin.close()
        self.proc.stdout.read()
        return self.proc.wait(TIMEOUT)


# --- what the second process does ---

def move(device, name):
    os.rename(device.path(name), device.path("outbox.txt"))


def delete(device, name):
    os.unlink(device.path(name))


def empty(device, name):
    subprocess.run(["sh", "-c", f": > '{device.path(name)}'"], check=True)


def replace(device, name, data):
    with open(device.path("incoming.tmp"), "wb") as f:
        f.write(data)
    os.rename(device.path("incoming.tmp"), device.path(name))


def rewrite(device, name, data):
    with open(device.path(name), "r+b") as f:
        f.truncate(0)
        f.write(data)


# --- result files ---

class ResultMode:
    def __init__(self, name, command, result, master, opening, packs, line):
        self.name, self.command, self.result = name, command, result
        self.master, self.opening, self.packs, self.line = master, opening, packs, line


RESULT_MODES = [
    ResultMode("Bins After Storage", 15101, "binpack.txt", ("bin.txt", b"B01\r\nB02\r\n"),
               ['scan "B01"'], ["P0001", "P0002", "P0003", "P0004"],
               lambda p: f"B01,{p}\r\n"),
    ResultMode("Physical Balance", 15202, "q4pbl.txt", ("bin.txt", b"B01\r\nB02\r\n"),
               ['scan "B01"'], ["P0001", "P0002", "P0003", "P0004"],
               lambda p: f"B01,{p},{rel.DATE},{rel.TIME}\r\n"),
    ResultMode("Packs For Dispatch", 15203, "data.txt",
               ("book.txt", b",M,B,G,1000,\r\n" + b"".join(
                   f"D00{i},M,B,G,10,\r\n".encode() for i in range(1, 5))),
               ["focus 318", 'type "A1"'], ["D001", "D002", "D003", "D004"],
               lambda p: f"{p},A1\r\n"),
]

KEPT = b"X9,KEPT\r\n"  # what a replacing file holds


def check_result_mode(bin_dir, mode, change):
    problems = []
    device = make_device(bin_dir, {mode.master[0]: mode.master[1]})
    live = Live(device)
    held = None
    try:
        live.step(316, rel.CLOCK, f"command {mode.command}", *mode.opening)
        outcomes = []
        for i, pack in enumerate(mode.packs):
            if i == 2:
                if change == "deleted":  # keeps the deleted file readable
                    held = open(device.path(mode.result), "rb")
                {"moved": move, "deleted": delete, "emptied": empty}.get(
                    change, lambda d, n: replace(d, n, KEPT))(device, mode.result)
            outcomes.append(live.step(316, f'scan "{pack}"'))
        status = live.finish()
        before = "".join(mode.line(p) for p in mode.packs[:2]).encode()
        after = "".join(mode.line(p) for p in mode.packs[2:]).encode()
        if status != 0:
            problems.append(f"exit status {status}")
        for pack, (accepted, boxes) in zip(mode.packs, outcomes):
            if not accepted or boxes:
                problems.append(f"{pack} not accepted as usual: {boxes}")
        taken = {"moved": device.read("outbox.txt"),
                 "deleted": held.read() if held else None}.get(change)
        if change in ("moved", "deleted") and taken != before:
            problems.append(f"the collected file holds {taken!r}, not {before!r}")
        expected = (KEPT if change == "replaced" else b"") + after
        if device.read(mode.result) != expected:
            problems.append(f"{mode.result} holds {device.read(mode.result)!r},"
                            f" not {expected!r}")
    finally:
        if held:
            held.close()
        if live.proc.poll() is None:
            live.proc.kill()
        device.remove()
    return problems


# --- the loading report ---

REPORT = (b"TRUCK9,,,,,,Y,,,,\r\n"
          b"01/02/2026,DC1,M1,B1,G1,L001,N,Coil,Batch 1,Prime,ACME\r\n"
          b"01/02/2026,DC1,M1,B1,G1,L002,N,Coil,Batch 2,Prime,ACME\r\n"
          b"01/02/2026,DC1,M1,B1,G1,L003,N,Coil,Batch 3,Prime,ACME\r\n")
MARKED = REPORT.replace(b"L001,N", b"L001,Y")
# Another vehicle's report of the same shape: other packs at the same offsets.
OTHER = REPORT.replace(b"TRUCK9", b"TRUCK7").replace(b"L00", b"K00")


def check_report(bin_dir, change):
    problems = []
    device = make_device(bin_dir, {"LR.TXT": REPORT})
    live = Live(device)
    try:
        live.step(301, rel.CLOCK, "command 15201")
        accepted, _ = live.step(301, 'scan "L001"')
        if not accepted:
            problems.append("L001 was not accepted before the change")
        held = open(device.path("LR.TXT"), "rb")
        if change == "moved":
            move(device, "LR.TXT")
        elif change == "replaced":
            replace(device, "LR.TXT", OTHER)
        elif change == "rewritten in place":
            rewrite(device, "LR.TXT", OTHER)
        else:
            empty(device, "LR.TXT")
        outcomes = [live.step(301, 'scan "L002"', "answer ok")]
        if change in ("moved", "replaced"):  # an addition outside the plan too
            outcomes.append(live.step(301, 'scan "L999"', "answer yes", "answer ok"))
        status = live.finish()
        if status != 0:
            problems.append(f"exit status {status}")
        for accepted, boxes in outcomes:
            if accepted or not boxes or CHANGED not in boxes[-1]:
                problems.append(f"after the change: accepted {accepted}, boxes {boxes}")
        # The report the form loaded is not written after the change.
        if held.read() != (MARKED if change == "moved" or change == "replaced" else
                           {"rewritten in place": OTHER, "emptied": b""}[change]):
            problems.append("the report the form had open was written after the change")
        held.close()
        at_path = device.read("LR.TXT")
        expected = {"moved": None, "replaced": OTHER, "rewritten in place": OTHER,
                    "emptied": b""}[change]
        if at_path != expected:
            problems.append(f"LR.TXT holds {at_path!r}, not {expected!r}")
    finally:
        if live.proc.poll() is None:
            live.proc.kill()
        device.remove()
    return problems


def make_device(bin_dir, files):
    empty_data = os.path.join(rel.tempfile.mkdtemp(prefix="ostra-collect-data-"))
    try:
        device = rel.Device(bin_dir, "ostrascan", empty_data)
    finally:
        shutil.rmtree(empty_data)
    for name, data in files.items():
        with open(device.path(name), "wb") as f:
            f.write(data)
    return device


def run_case(title, check, *args):
    """Runs one case and prints its outcome; True when it passed."""
    try:
        problems = check(*args)
    except RuntimeError as stopped:  # e.g. no notice came where one must
        problems = [f"the script stopped: {stopped}"]
    print(f"{title}: {'FAIL' if problems else 'ok'}")
    for problem in problems:
        print("  ", problem)
    return not problems


def main(argv):
    passed = True
    for mode in RESULT_MODES:
        for change in ("moved", "deleted", "emptied", "replaced"):
            passed &= run_case(f"{mode.name}, {mode.result} {change}", check_result_mode,
                               argv[1], mode, change)
    for change in ("moved", "replaced", "rewritten in place", "emptied"):
        passed &= run_case(f"Loading Report, LR.TXT {change}", check_report, argv[1], change)
    return 0 if passed else 1


if __name__ == "__main__":
    sys.exit(main(sys.argv))
