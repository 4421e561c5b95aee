#!/usr/bin/env python3
# System calls per accepted scan on the write path, counted with strace on the
# real executable in script mode. A session of N accepted scans against the
# same session with none scanned, the difference divided by N; counted are
# the calls on the device folder's files (by path, or on a descriptor opened
# from there): the result file's and the journal's, nothing of the transcript
# or the event loop.
#
#   bench/syscalls/scan_syscalls.py [BIN_DIR] [N] [--mode bins|dispatch|report]
#
# Prints the calls per scan by file (result files, journal) and name, in all,
# and without the journal's batch calls (its sync and its look at the free
# space, each once per 32 of its lines), against the goal (6). A
# benchmark, not a test: tests/reliability/scan_syscalls_test.py holds the
# bound as a behaviour test.
import os
import re
import shutil
import subprocess
import sys
import tempfile

CALL = re.compile(r"^(?:\d+ +)?(\w+)\((.*)\) += (-?\d+)")
GOAL = 6

MODES = {
    # mode: (files, opening commands, scan of pack i, what shows the count)
    "bins": ({"bin.txt": "B01\r\n"}, ["command 15101", "expect form 113", 'scan "B01"'],
             lambda i: f'scan "P{i:06d}"', "binpack.txt"),
    "dispatch": (None, ["command 15203", "expect form 116", "focus 318", 'type "A1"'],
                 lambda i: f'scan "D{i:05d}"', "data.txt"),
    "report": (None, ["command 15201", "expect form 114"], lambda i: f'scan "R{i:05d}"', None),
}


def report_files(n):
    lines = ["TRUCK7,,,,,,N,,,,"]
    lines += [f"01/02/2026,DC1,M1,B1,G1,R{i:05d},N,Coil,Batch,Prime,ACME"
              for i in range(1, max(n, 1) + 1)]
    return {"LR.TXT": "\r\n".join(lines) + "\r\n"}


def dispatch_files(n):
    lines = [",MAT1,B1,G1,99999999,"]
    lines += [f"D{i:05d},MAT1,B1,G1,1," for i in range(1, max(n, 1) + 1)]
    return {"book.txt": "\r\n".join(lines) + "\r\n"}


def session(folder, mode, packs, booked):
    files, opening, scan, result = MODES[mode]
    os.makedirs(folder)
    # Lines beyond the scanned ones, so that no scan reads its line at the end.
    made = files or (report_files(booked + 10) if mode == "report" else dispatch_files(booked))
    for name, text in made.items():
        with open(os.path.join(folder, name), "w", newline="") as f:
            f.write(text)
    script = opening + [scan(i) for i in range(1, packs + 1)] + ["key escape", "expect form none"]
    with open(folder + ".script", "w") as f:
        f.write("\n".join(script) + "\n")
    return result


def count(exe, folder):
    """{(file kind, call): count} of the calls on the folder's files; the kind
    is "journal" for journal.txt / journal.old, else "files"."""
    log = folder + ".strace"
    # LeakSanitizer cannot work under ptrace (a sanitizer build).
    env = dict(os.environ)
    env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
    subprocess.run(["strace", "-f", "-qq", "-o", log, exe, "--device", folder, "--script",
                    folder + ".script"], stdout=subprocess.PIPE, check=True, env=env)
    fds, calls = {}, {}
    with open(log, encoding="latin-1") as f:
        for line in f:
            m = CALL.match(line)
            if not m:
                continue
            call, args, result = m.group(1), m.group(2), int(m.group(3))
            first = args.split(",")[0].strip()
            kind = None
            if f'"{folder}' in args:
                name = os.path.basename(args.split('"')[1])
                # Only the journal asks the folder's free space (its reserve).
                kind = "journal" if name.startswith("journal.") or call == "statfs" else "files"
            elif first in fds:
                kind = fds[first]
            if call in ("openat", "open") and result >= 0 and kind:
                fds[str(result)] = kind
            elif call == "close" and first in fds:
                del fds[first]
            if kind:
                calls[(kind, call)] = calls.get((kind, call), 0) + 1
    return calls


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    mode = sys.argv[sys.argv.index("--mode") + 1] if "--mode" in sys.argv else "bins"
    args = [a for a in args if a not in MODES]
    bin_dir = args[0] if args else "build/normal/bin"
    n = int(args[1]) if len(args) > 1 else 200
    exe = os.path.join(os.path.abspath(bin_dir), "ostrascan")
    work = tempfile.mkdtemp()
    try:
        none, many = os.path.join(work, "none"), os.path.join(work, "many")
        session(none, mode, 0, n)
        result = session(many, mode, n, n)
        base, full = count(exe, none), count(exe, many)
        with open(os.path.join(many, result or "LR.TXT"), "rb") as f:
            data = f.read()
        written = data.count(b"\n") if result else data.count(b",Y,")
        if written != n:
            sys.exit(f"scan_syscalls: {written} scans recorded, not {n}")
        per = {c: (full.get(c, 0) - base.get(c, 0)) / n for c in full}
        total = sum(v for v in per.values() if v > 0)
        batch = per.get(("journal", "fdatasync"), 0) + per.get(("journal", "statfs"), 0)
        for (kind, c), v in sorted(per.items(), key=lambda kv: (kv[0][0], -kv[1])):
            if v >= 0.005:
                print(f"{kind:<8} {c:<12} {v:6.2f}")
        print(f"{'all':<21} {total:6.2f}  per accepted scan ({mode}, {n} scans)")
        print(f"{'without':<21} {total - batch:6.2f}  the journal's batch calls (its sync and "
              f"free-space look, every 32 lines) left out; goal {GOAL}")
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
