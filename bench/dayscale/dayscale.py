#!/usr/bin/env python3
"""A day's files on the real executable, in script mode, mode by mode.

For each work mode it writes a device folder with a day's files:

  Bins After Storage   bin.txt of 100,000 bins, binpack.txt of 100,000 packs
  Physical Balance     the same bin.txt, q4pbl.txt of 100,000 packs
  Packs For Dispatch   book.txt of 300 requirements and 200,000 packs,
                       data.txt of 200,000 lines (199,000 booked packs and
                       1,000 packs outside the booking)
  Loading Report       LR.TXT of 100,000 lines (header and 99,999 packs)

and a script that opens the mode (the append question answered Yes) and
makes accepted scans (the bin modes into the bin that holds 1,000 packs), and
reports against the goals:

  rss        peak RSS of the process (GNU time's %M), opening and 1,000 scans:
             at most 24 MiB
  open       instructions of the mode's initialisation (callgrind, inclusive
             cost of its init handler), and per line read: at most 1,500
  scan       instructions per accepted scan (inclusive cost of
             HandleScannerMessage over the scans made) at the day's scale
             (1,000 packs in the bin; 200,000 or 100,000 lines loaded) and on a
             small device (10 packs in the bin; 10 lines loaded; Loading
             Report 110 lines): large at most 1.2 x small

Usage: dayscale.py BIN_DIR [--work DIR] [--modes bins,balance,dispatch,report]
                   [--only rss,open,scan] [--runner "qemu-arm -L /usr/arm-linux-gnueabihf"]
                   [--shuffle]
BIN_DIR holds ostrascan and its driver libraries (a build's bin folder).
With --runner the executable is started through it (the rss figure is then
the emulator's, whose own share is reported beside it from an empty run).
With --shuffle the files' lines come in a fixed shuffled order (scanning
order) instead of sorted by their keys.
"""
import argparse
import os
import random
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

CRLF = "\r\n"
SCANS_RSS = 1000
SCANS_COUNTED = 100
MIB = 1024 * 1024


# --shuffle: the files' lines in scanning order (shuffled) instead of sorted
# by their keys, to see what a file in any order costs.
SHUFFLE = None


def scanning_order(lines):
    lines = list(lines)
    if SHUFFLE is not None:
        SHUFFLE.shuffle(lines)
    return lines


def write(folder, name, lines):
    with open(os.path.join(folder, name), "w", newline="", encoding="latin-1") as f:
        f.write("".join(line + CRLF for line in lines))


# --- the files ---------------------------------------------------------------

def bin_lines(count):
    return ["B%06d" % i for i in range(count)]


def pack_rows(total, big, small):
    """(bin, pack) of total packs: bin 0 holds big, bin 1 small, the rest one
    or so each over the other bins."""
    rows = []
    for i in range(total):
        if i < big:
            b = 0
        elif i < big + small:
            b = 1
        else:
            b = 2 + (i - big - small) % 99998
        rows.append(("B%06d" % b, "P%08d" % i))
    return rows


def make_bins(folder, day, balance):
    bins = 100000 if day else 10
    packs = pack_rows(100000, 1000, 10) if day else pack_rows(10, 10, 0)
    write(folder, "bin.txt", scanning_order(bin_lines(bins)))
    packs = scanning_order(packs)
    if balance:
        write(folder, "q4pbl.txt", ["%s,%s,02/01/2027,08:00:00" % r for r in packs])
    else:
        write(folder, "binpack.txt", ["%s,%s" % r for r in packs])


def bin_script(command, scans):
    lines = ["clock 2027-01-02 09:00:00", "command %d" % command, "answer yes",
             'settext 318 "B000000"']
    lines += ['scan "N%08d"' % i for i in range(scans)]
    return lines


REQUIREMENTS = 300


def requirement_cells(r):
    return "MAT%03d,BATCH%03d,GRADE%d" % (r, r, r % 7)


def make_dispatch(folder, day):
    requirements = REQUIREMENTS if day else 10
    packs = 200000 if day else 200
    book = [",%s,99999999," % requirement_cells(r) for r in range(requirements)]
    book += scanning_order("PK%08d,%s,12.5," % (i, requirement_cells(i % requirements))
                           for i in range(packs))
    write(folder, "book.txt", book)
    step = packs // SCANS_RSS if day else packs // SCANS_COUNTED
    if day:
        data = ["PK%08d,L%d" % (i, i % 10) for i in range(packs) if i % step != 0]
        data += ["XK%08d,L%d" % (i, i % 10) for i in range(200000 - len(data))]
    else:
        data = ["PK%08d,L%d" % (i, i % 10) for i in range(packs) if i % step != 0][:10]
    write(folder, "data.txt", scanning_order(data))
    return ["PK%08d" % i for i in range(0, packs, step)]


def dispatch_script(scanned, scans):
    lines = ["clock 2027-01-02 09:00:00", "command 15203"]
    lines += ['scan "%s"' % p for p in scanned[:scans]]
    return lines


def report_line(i, status):
    return ("02/01/2027,DC%06d/2027/NORTH,MAT%04d,BAT%06d,GR%02d,PK%08d,%s,"
            "Steel plate material number %04d hot rolled,Batch %06d of the morning shift,"
            "Grade %02d prime quality,ACME STEEL" % (i // 50, i % 1000, i // 20, i % 40, i, status,
                                                    i % 1000, i // 20, i % 40))


def make_report(folder, day):
    packs = 99999 if day else 110
    write(folder, "LR.TXT",
          ["TRUCK7,,,,,,N,,,,"] + scanning_order(report_line(i, "N") for i in range(packs)))
    step = packs // SCANS_RSS if day else 1
    return ["PK%08d" % i for i in range(0, packs, step)]


def report_script(scanned, scans):
    lines = ["clock 2027-01-02 09:00:00", "command 15201"]
    lines += ['scan "%s"' % p for p in scanned[:scans]]
    return lines


# Each mode: its name, its init handler, the lines read at opening, and a
# maker (folder, day, scans) -> script lines.
def bins_maker(folder, day, scans):
    make_bins(folder, day, False)
    return bin_script(15101, scans)


def balance_maker(folder, day, scans):
    make_bins(folder, day, True)
    return bin_script(15202, scans)


def dispatch_maker(folder, day, scans):
    return dispatch_script(make_dispatch(folder, day), scans)


def report_maker(folder, day, scans):
    return report_script(make_report(folder, day), scans)


MODES = {
    "bins": ("Bins After Storage", "BinUpdateInit", 200000, 300e6, bins_maker),
    "balance": ("Physical Balance", "PhysicalBalanceInit", 200000, 300e6, balance_maker),
    "dispatch": ("Packs For Dispatch", "DispatchInit", 400300, 600e6, dispatch_maker),
    "report": ("Loading Report", "LoadingReportInit", 100000, 150e6, report_maker),
}


# --- running -----------------------------------------------------------------

def device(work, mode, day, scans):
    folder = os.path.join(work, "%s-%s-%d" % (mode, "day" if day else "small", scans))
    if os.path.isdir(folder):
        shutil.rmtree(folder)
    os.makedirs(folder)
    script = MODES[mode][4](folder, day, scans)
    path = folder + ".script"
    with open(path, "w") as f:
        f.write("\n".join(script) + "\n")
    return folder, path


def run(cmd, expect_scans):
    """Runs cmd; returns (ru_maxrss in KiB, transcript). Checks that every scan
    was accepted (goodread per scan, no refuse indicator)."""
    proc = subprocess.run(cmd, capture_output=True)
    text = proc.stdout.decode("latin-1")
    if proc.returncode != 0:
        sys.exit("dayscale: %s exited %d\n%s%s" % (cmd[0], proc.returncode, text[-2000:],
                                                   proc.stderr.decode("latin-1")[-2000:]))
    reads = text.count("\ngoodread")
    if reads != expect_scans or 'indicator 2 "0"' in text:
        sys.exit("dayscale: %d good reads of %d scans, or a refusal:\n%s" %
                 (reads, expect_scans, text[-3000:]))
    return text


def peak_rss(cmd, expect_scans):
    """Peak RSS (KiB) of cmd, as GNU time reports it. Not from a child of this
    process: a child forked from it would count this process's own memory
    (the files it made) in its high-water mark, which exec keeps."""
    with tempfile.NamedTemporaryFile("r", suffix=".rss") as report:
        proc = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report.name] + cmd,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if proc.returncode != 0:
            sys.exit("dayscale: %s exited with status %d" % (" ".join(cmd), proc.returncode))
        return int(report.read().split()[-1])


def callgrind(cmd, out_file, expect_scans):
    vg = ["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out_file]
    run(vg + cmd, expect_scans)


def inclusive(out_file, function):
    """Inclusive instructions of function in a callgrind output."""
    text = subprocess.run(["callgrind_annotate", "--inclusive=yes", "--threshold=100", out_file],
                          capture_output=True, text=True, check=True).stdout
    for line in text.splitlines():
        m = re.match(r"\s*([\d,]+)\s.*\b%s\(" % re.escape(function), line)
        if m:
            return int(m.group(1).replace(",", ""))
    sys.exit("dayscale: no %s in %s" % (function, out_file))


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("bin_dir")
    parser.add_argument("--work", default=None)
    parser.add_argument("--modes", default="bins,balance,dispatch,report")
    parser.add_argument("--only", default="rss,open,scan")
    parser.add_argument("--runner", default="")
    parser.add_argument("--shuffle", action="store_true",
                        help="the files' lines in a fixed shuffled order, not sorted")
    args = parser.parse_args()
    global SHUFFLE
    if args.shuffle:
        SHUFFLE = random.Random(21)
    exe = os.path.join(os.path.abspath(args.bin_dir), "ostrascan")
    runner = shlex.split(args.runner)
    work = args.work or tempfile.mkdtemp(prefix="dayscale-")
    os.makedirs(work, exist_ok=True)
    only = args.only.split(",")
    failed = False

    def command(folder, script):
        return runner + [exe, "--device", folder, "--script", script]

    base = 0
    if "rss" in only and runner:
        empty = os.path.join(work, "empty")
        os.makedirs(empty, exist_ok=True)
        with open(empty + ".script", "w") as f:
            f.write("clock 2027-01-02 09:00:00\n")
        base = peak_rss(command(empty, empty + ".script"), 0)
        print("runner alone (the program started and closed): %.1f MiB" % (base / 1024))

    for mode in args.modes.split(","):
        name, init, lines_read, open_goal, _ = MODES[mode]
        print("== %s" % name)
        if "rss" in only:
            folder, script = device(work, mode, True, SCANS_RSS)
            kib = peak_rss(command(folder, script), SCANS_RSS)
            ok = kib <= 24 * 1024
            failed |= not ok
            above = " (%.1f MiB above the runner alone)" % ((kib - base) / 1024) if base else ""
            print("  peak RSS, opening and %d scans: %.1f MiB%s (goal at most 24) %s" %
                  (SCANS_RSS, kib / 1024, above, "ok" if ok else "OVER"))
        if "open" in only or "scan" in only:
            folder, script = device(work, mode, True, SCANS_COUNTED)
            out = folder + ".callgrind"
            callgrind(command(folder, script), out, SCANS_COUNTED)
            opening = inclusive(out, init)
            large = inclusive(out, "HandleScannerMessage") / SCANS_COUNTED
            if "open" in only:
                ok = opening <= open_goal
                failed |= not ok
                print("  instructions to open: %.0f M, %.0f a line read of %d (goal %.0f M, "
                      "1,500 a line) %s" % (opening / 1e6, opening / lines_read, lines_read,
                                            open_goal / 1e6, "ok" if ok else "OVER"))
            if "scan" in only:
                folder, script = device(work, mode, False, SCANS_COUNTED)
                out = folder + ".callgrind"
                callgrind(command(folder, script), out, SCANS_COUNTED)
                small = inclusive(out, "HandleScannerMessage") / SCANS_COUNTED
                ok = large <= 1.2 * small
                failed |= not ok
                print("  instructions per accepted scan: day %.0f, small %.0f, ratio %.2f "
                      "(goal at most 1.2) %s" % (large, small, large / small,
                                                 "ok" if ok else "OVER"))
        sys.stdout.flush()
    print("work folder: %s" % work)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
