#!/usr/bin/env python3
# The journal leaves the result files their room: on a small file system (a
# 512 KiB tmpfs) with a journal reserve of 256 KiB, Bins After Storage takes
# 12,000 packs; every one is accepted and in binpack.txt, the journal stops
# once less than the reserve is free and says so once. The same session with
# no reserve fills the disk with journal lines and refuses packs long before:
# the reserve is what gives the result files the space.
#
#   journal_reserve_test.py BIN_DIR
#
# Needs root (to mount the tmpfs); skipped (status 77) without it.
import os
import subprocess
import sys
import tempfile

SCANS = 12000
NOTICE = b"journal.txt could not be written. Scanning goes on without it."
SKIPPED = 77


def session(exe, folder, reserve):
    """(accepted, boxes, binpack lines, journal bytes) of the session."""
    for name in os.listdir(folder):
        os.unlink(os.path.join(folder, name))
    with open(os.path.join(folder, "bin.txt"), "wb") as f:
        f.write(b"B01\r\n")
    script = ["command 15101", "expect form 113", 'scan "B01"']
    script += [f'scan "P{i:06d}"' for i in range(1, SCANS + 1)]
    script += ["key escape"]
    env = dict(os.environ, OSTRA_JOURNAL_RESERVE=str(reserve))
    done = subprocess.run([exe, "--device", folder, "--script", "-"], env=env,
                          input=("\n".join(script) + "\n").encode(), stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, timeout=600)
    accepted, indicator2, boxes = 0, b"0", []
    for text in done.stdout.splitlines():
        if text.startswith(b"indicator 2 "):
            indicator2 = text.split(b'"')[1]
        elif text == b"goodread" and indicator2 == b"1":
            accepted += 1
        elif text.startswith(b"box "):
            boxes.append(text)
    with open(os.path.join(folder, "binpack.txt"), "rb") as f:
        lines = f.read().count(b"\n")
    journal = os.path.getsize(os.path.join(folder, "journal.txt"))
    return accepted, boxes, lines, journal


def main(argv):
    exe = os.path.join(argv[1], "ostrascan")
    folder = tempfile.mkdtemp(prefix="ostra-reserve-")
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=512k", "tmpfs", folder],
                      stderr=subprocess.DEVNULL).returncode != 0:
        print("skipped: cannot mount a small tmpfs (not root)")
        os.rmdir(folder)
        return SKIPPED
    problems = []
    try:
        accepted, boxes, lines, journal = session(exe, folder, 256 * 1024)
        print(f"reserve 256 KiB: {accepted} of {SCANS} accepted, {lines} lines, "
              f"journal {journal} bytes, notices {len(boxes)}")
        if accepted != SCANS or lines != SCANS:
            problems.append(f"with the reserve {accepted} accepted, {lines} lines, not {SCANS}")
        if [b for b in boxes if NOTICE in b] != boxes or len(boxes) != 1:
            problems.append(f"with the reserve the notices were {boxes[:3]!r}, not the journal's once")
        if journal > 512 * 1024 - 256 * 1024:
            problems.append(f"the journal took {journal} bytes, into the reserve")
        accepted, boxes, lines, journal = session(exe, folder, 0)
        print(f"no reserve:      {accepted} of {SCANS} accepted, {lines} lines, "
              f"journal {journal} bytes, notices {len(boxes)}")
        if accepted >= SCANS:
            problems.append("without the reserve every pack fitted too: the test shows nothing")
    finally:
        subprocess.run(["umount", folder])
        os.rmdir(folder)
    for p in problems:
        print("FAIL:", p)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
