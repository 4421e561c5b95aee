#!/usr/bin/env python3
# At most 6 system calls per accepted scan on the write path, the journal's
# share included (its batch sync and free-space look, one each per 32 lines,
# aside), in Bins After
# Storage, Packs For Dispatch and Loading Report: the benchmark's count
# (bench/syscalls/scan_syscalls.py, strace on the real executable) held as a
# bound. Counting calls is exact, not timing: the same build gives the same
# count on any machine.
#
#   scan_syscalls_test.py BIN_DIR
import os
import subprocess
import sys

BENCH = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "bench",
                     "syscalls", "scan_syscalls.py")
LIMIT = 6.0
SCANS = 100
# Calls a session makes once at its first write (the open file's identity and
# length, the last byte before the first append), spread over its scans.
ONCE = 3


def main(argv):
    failed = False
    for mode in ("bins", "dispatch", "report"):
        out = subprocess.run([sys.executable, "-B", BENCH, argv[1], str(SCANS), "--mode", mode],
                             stdout=subprocess.PIPE, check=True, text=True).stdout
        print(out, end="")
        total = float(next(l for l in out.splitlines() if l.startswith("without")).split()[1])
        if total > LIMIT + ONCE / SCANS:
            print(f"FAIL: {mode}: {total} system calls per accepted scan, more than {LIMIT}")
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
