#!/usr/bin/env python3
# A result file emptied in place while scans go on: a second process empties
# binpack.txt (truncate to 0, as `: > binpack.txt` does) in a tight loop while
# the real ostrascan accepts scan after scan in script mode.
#
#   emptying_race_test.py BIN_DIR [--scans N] [--exe NAME]
#
# Every scan must be accepted (no notice, an accept signal each), and the file
# must never hold a NUL byte or a line that is not one the program wrote: an
# append goes to the file's end as it is at the moment of the write.
import os
import re
import shutil
import subprocess
import sys
import tempfile

LINE = re.compile(rb"^B01,P\d{6}\r$")


def emptier(path, stop, copies):
    """A second process that, as a careless host does, copies path (appending
    the copy to copies) and empties it, again and again after a pause of up to
    a millisecond, until stop exists; its Popen (it prints its count)."""
    code = ("import os, random, sys, time\n"
            "path, stop, copies = sys.argv[1:4]\n"
            "n = 0\n"
            "with open(copies, 'ab') as out:\n"
            "    while not os.path.exists(stop):\n"
            "        try:\n"
            "            with open(path, 'rb') as f:\n"
            "                out.write(f.read())\n"
            "            os.truncate(path, 0); n += 1\n"
            "        except FileNotFoundError:\n"
            "            pass\n"
            "        time.sleep(random.random() / 1000)\n"
            "print(n)\n")
    return subprocess.Popen([sys.executable, "-c", code, path, stop, copies],
                            stdout=subprocess.PIPE)


def main(argv):
    bin_dir = argv[1]
    scans = int(argv[argv.index("--scans") + 1]) if "--scans" in argv else 1500
    exe = argv[argv.index("--exe") + 1] if "--exe" in argv else "ostrascan"
    folder = tempfile.mkdtemp(prefix="ostra-empty-")
    try:
        with open(os.path.join(folder, "bin.txt"), "wb") as f:
            f.write(b"B01\r\n")
        binpack = os.path.join(folder, "binpack.txt")
        script = ["command 15101", "expect form 113", 'scan "B01"']
        script += [f'scan "P{i:06d}"' for i in range(1, scans + 1)]
        script += ["key escape", "expect form none"]
        stop = os.path.join(folder, "stop")
        copies = os.path.join(folder, "copies")
        other = emptier(binpack, stop, copies)
        done = subprocess.run([os.path.join(bin_dir, exe), "--device", folder, "--script", "-"],
                              input=("\n".join(script) + "\n").encode(), stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=600)
        open(stop, "w").close()
        emptied = int(other.communicate(timeout=30)[0] or b"0")
        transcript = done.stdout.splitlines()
        problems = []
        if done.returncode != 0:
            problems.append(f"exit status {done.returncode}: {done.stderr.decode('latin-1')}")
        boxes = [t for t in transcript if t.startswith(b"box ")]
        if boxes:
            problems.append(f"{len(boxes)} notices, the first: {boxes[0].decode('latin-1')}")
        accepted, indicator2 = 0, b"0"
        for text in transcript:
            if text.startswith(b"indicator 2 "):
                indicator2 = text.split(b'"')[1]
            elif text == b"goodread" and indicator2 == b"1":
                accepted += 1
        if accepted != scans:
            problems.append(f"{accepted} of {scans} scans accepted")
        with open(copies, "rb") as f:
            taken = f.read()
        with open(binpack, "rb") as f:
            data = f.read()
        nuls, lines = (taken + data).count(b"\0"), data.count(b"\n")
        if nuls:
            problems.append(f"the copies and the file held {nuls} NUL bytes")
        bad = [l for l in (taken + data).split(b"\n")[:-1] if not LINE.match(l)]
        if bad or (data and not data.endswith(b"\n")):
            problems.append(f"lines the program never wrote: {bad[:3]!r}")
        print(f"{scans} scans, the file emptied {emptied} times, {lines} lines left")
        if emptied == 0:
            problems.append("the second process never emptied the file")
        for p in problems:
            print("FAIL:", p)
        return 1 if problems else 0
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
