#!/usr/bin/env python3
# Nothing accepted is ever lost: one work mode's session run against faults.
#
#   crash_test.py BIN_DIR MODE cut    [--soak]   the process ends at a write
#                                                point (0, 1, half and all but
#                                                one byte of a write; before a
#                                                sync, truncate, delete)
#   crash_test.py BIN_DIR MODE error  [--soak]   the N-th file operation fails
#                                                once, or from then on
#   crash_test.py BIN_DIR MODE kill   [--soak]   SIGKILL at random moments of a
#                                                long session (real ostrascan)
#
# After each run the files are checked (reliability.py: every scan shown as
# accepted is in its file exactly once, at most one fragment, never merged,
# LR.TXT changed only in status bytes), then the program is started again on
# them and must refuse what was accepted and accept new packs.
# Without --soak a representative subset of the points is taken. Exit status
# 0 when every run passed; the figures go to standard output.
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile

import reliability as rel

FAULT_EXE = "ostrascan-faults"
ERROR_CODES = (112, 29, 5)  # disk full, write fault, access denied


def logged_run(bin_dir, mode):
    """One clean run of the session: (exit status, transcript, operation log)."""
    device = rel.Device(bin_dir, FAULT_EXE, mode.data_dir)
    log_path = device.folder + ".log"
    status, lines = device.run(mode.script, {"OSTRA_FAULT_LOG": log_path})
    log = rel.read_log(log_path)
    os.unlink(log_path)
    device.remove()
    return status, lines, log


def counting_run(bin_dir, mode):
    """The session twice without a fault: its operation log, its transcript,
    and problems if it failed or the two runs did different operations (the
    numbers N of the later runs would then mean nothing)."""
    status, lines, log = logged_run(bin_dir, mode)
    again_status, _, again = logged_run(bin_dir, mode)
    problems = []
    if status != 0 or again_status != 0:
        problems.append(f"the clean session ended with {status} and {again_status}")
    if again != log:
        problems.append("two clean runs did different file operations")
    return log, lines, problems


def restart_and_check(device, mode, accepted, allowance):
    """Checks the files, starts the program again on them, checks again."""
    problems = mode.check(device, accepted, allowance)
    script = mode.restart_script(device, accepted)
    status, lines = device.run(script)
    again = rel.accepted_scans(script, lines)
    if status != 0:
        problems.append(f"the restart ended with {status}: {lines[-1:]!r}")
    if again != list(mode.new_packs):
        problems.append(f"the restart accepted {again}, not {list(mode.new_packs)}")
    problems += mode.check(device, accepted + again, allowance)
    return problems


def pick(points, soak, keep):
    """All points with --soak; else the first, the last and every keep-th."""
    if soak or len(points) <= 3:
        return points
    return points[:2] + points[2:-1][::keep] + points[-1:]


def cut_points(log, soak):
    """(kind, n, bytes) for every write point of the log, or a subset."""
    writes = [size for kind, size in log if kind == "write"]
    per_write = []
    for n, size in enumerate(writes, 1):
        cuts = sorted({0, 1, size // 2, size - 1} & set(range(size)))
        per_write.append([("write", n, k) for k in cuts])
    points = [p for group in pick(per_write, soak, 6) for p in group]
    for kind in ("truncate", "unlink", "dirsync", "sync"):
        count = sum(1 for k, _ in log if k == kind)
        points += [(kind, n, 0) for n in pick(list(range(1, count + 1)), soak, 9)]
    return points


def run_cuts(bin_dir, mode, soak):
    log, _, problems = counting_run(bin_dir, mode)
    points = cut_points(log, soak)
    for kind, n, k in points:
        device = rel.Device(bin_dir, FAULT_EXE, mode.data_dir)
        status, lines = device.run(mode.script, {"OSTRA_FAULT": f"{kind}:{n}:crash:{k}"})
        where = f"cut at {kind} {n} after {k} bytes"
        if status != 86:
            problems.append(f"{where}: the process ended with {status}, not at the cut")
        accepted = rel.accepted_scans(mode.script, lines)
        problems += [f"{where}: {p}" for p in restart_and_check(device, mode, accepted, 1)]
        device.remove()
    writes = sum(1 for kind, _ in log if kind == "write")
    print(f"{mode.name}: {len(log)} operations, {writes} writes, {len(points)} cut points,"
          f" {2 * len(points)} runs")
    return problems


def run_errors(bin_dir, mode, soak):
    log, clean, problems = counting_run(bin_dir, mode)
    clean_accepted = rel.accepted_scans(mode.script, clean)
    numbers = pick(list(range(1, len(log) + 1)), soak, 13)
    runs = 0
    for n in numbers:
        for how in ("once", "always"):
            code = ERROR_CODES[(n + (how == "always")) % len(ERROR_CODES)]
            device = rel.Device(bin_dir, FAULT_EXE, mode.data_dir)
            status, lines = device.run(mode.script, {"OSTRA_FAULT": f"any:{n}:{how}:{code}"})
            runs += 1
            where = f"operation {n} ({log[n - 1][0]}) failing {how} with {code}"
            accepted = rel.accepted_scans(mode.script, lines)
            if status not in (0, 2) or b"Sanitizer" in device.stderr:
                problems.append(f"{where}: the process ended with {status}")
            changed = lines != clean
            told = any(rel.ACTIONABLE.search(b) for b in rel.boxes(lines))
            # A session stopped before its first scan (the opening went
            # otherwise) has no outcome to tell: its first scan gets the notice.
            scanned = any(line.startswith(b"field ") for line in lines)
            if changed and scanned and not told and accepted != clean_accepted:
                problems.append(f"{where}: the outcome changed and no notice told why")
            allowance = 1 if how == "always" else 0
            problems += [f"{where}: {p}" for p in
                         restart_and_check(device, mode, accepted, allowance)]
            device.remove()
    print(f"{mode.name}: {len(log)} operations, {len(numbers)} failing operations, {runs} runs")
    return problems


# --- kill -9 ---


def long_session(mode, folder, scans):
    """Writes a long session's master files and script into folder."""
    steps = [rel.CLOCK, f"command {mode.command}"]
    packs = [f"K{i:05d}" for i in range(1, scans + 1)]
    if mode.name in ("bin_update", "physical_balance"):
        with open(os.path.join(folder, "bin.txt"), "w") as f:
            f.write("".join(f"B0{i}\r\n" for i in range(1, 6)))
        steps += ['scan "B01"', f"show {mode.marker}"]
    elif mode.name == "dispatch":
        with open(os.path.join(folder, "book.txt"), "w") as f:
            f.write(",MAT1,B1,G1,999999,\r\n")
            f.write("".join(f"{p},MAT1,B1,G1,1,\r\n" for p in packs))
            f.write("".join(f"{p},MAT1,B1,G1,1,\r\n" for p in mode.new_packs))
        steps += ["focus 318", 'type "A1"']
    else:
        with open(os.path.join(folder, "LR.TXT"), "w", newline="") as f:
            f.write("TRUCK1,,,,,,N,,,,\r\n")
            for p in packs + list(mode.new_packs):
                f.write(f"01/02/2026,DC1,M1,B1,G1,{p},N,Coil,Batch,Prime,ACME\r\n")
    for i, pack in enumerate(packs):
        steps += rel.scan_steps([pack], None, mode.marker)
        if i % 97 == 50:  # now and then the same pack again: refused
            steps += rel.scan_steps([pack], "ok", mode.marker)
    with open(os.path.join(folder, "session.script"), "w") as f:
        f.write("\n".join(steps) + "\n")


def run_kills(bin_dir, mode, soak):
    kills, scans = (300, 3000) if soak else (4, 1000)
    folder = tempfile.mkdtemp(prefix="ostra-long-")
    long_session(mode, folder, scans)
    long_mode = type(mode)(folder)
    rng = random.Random(f"{mode.name}-kill")
    problems, killed = [], 0
    for attempt in range(kills):
        device = rel.Device(bin_dir, "ostrascan", folder)
        script_path = device.folder + ".script"
        with open(script_path, "w") as f:
            f.write(long_mode.script)
        process = subprocess.Popen([device.exe, "--script", script_path], cwd="/",
                                   stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        limit = rng.randint(1, 4 * scans)
        lines = []
        for line in process.stdout:
            lines.append(line.rstrip(b"\n"))
            if len(lines) == limit:
                process.send_signal(signal.SIGKILL)
                break
        lines += [line.rstrip(b"\n") for line in process.stdout]
        status = process.wait()
        os.unlink(script_path)
        if status == -signal.SIGKILL:
            killed += 1
        elif status != 0:
            problems.append(f"kill {attempt}: the session ended with {status}")
        accepted = rel.accepted_scans(long_mode.script, lines)
        problems += [f"kill {attempt} after {limit} lines: {p}" for p in
                     restart_and_check(device, long_mode, accepted, 1)]
        device.remove()
    shutil.rmtree(folder, ignore_errors=True)
    print(f"{mode.name}: {kills} runs of {scans} scans, {killed} killed before their end")
    return problems


def main(argv):
    bin_dir, mode_name, kind = argv[1:4]
    soak = "--soak" in argv
    mode = rel.MODES[mode_name]()
    run = {"cut": run_cuts, "error": run_errors, "kill": run_kills}[kind]
    problems = run(bin_dir, mode, soak)
    for problem in problems[:50]:
        print("FAIL", problem)
    print(f"{len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
