#!/usr/bin/env python3
# Hostile master files and scans, each with the outcome the program must give:
# what it accepts, the notices it shows and the exact bytes of the file it
# writes. Every case also must end normally (no crash, no sanitizer report,
# within CTest's timeout: no hang) and stay within its memory bound.
#
#   hostile_test.py BIN_DIR [--soak] [--sanitized]
#
# --soak takes 10 million empty lines where the default takes one million
# (the same path, a tenth of the time); --sanitized skips the memory bounds,
# which the sanitizers' own memory would blur.
import os
import subprocess
import sys

import reliability as rel

BINS = "command 15101"
REPORT = "command 15201"
DISPATCH = "command 15203\nfocus 318\ntype \"A1\""
NO_BIN = "Please select valid bin location before scanning pack."
UNSTORABLE = "Pack number contains a character that cannot be stored."
APPEND = "Binpack.txt exists. Do you want to append?"
TOO_LONG = "LR.TXT has more lines than can be numbered"
MIB = 1 << 20

LR_HEAD = b"T1,,,,,,Y,,,,\r\n"
LR_LINE = b"01/02/2026,DC1,M1,B1,G1,%s,N,Coil,Batch,Prime,ACME\r\n"


def steps(*scans):
    """Script lines for scans: (text, answer) or text; a show after each."""
    out = []
    for scan in scans:
        text, answer = scan if isinstance(scan, tuple) else (scan, None)
        out.append(text if text.startswith("scanraw") else f'scan "{text}"')
        if answer:
            out.append(f"answer {answer}")
        out.append("show 316")
    return out


def report_steps(*scans):
    return [s.replace("show 316", "show 301") for s in steps(*scans)]


def case(name, opening, files, script, accepted, boxes=(), result=None, per_line=0):
    """accepted: the scans accepted, in order; boxes: the notices, in order;
    result: (file, its exact bytes afterwards); per_line: bytes of memory a
    line of the master files may cost (the cell index and the table keep a
    slot for every line, even an empty one: a bin list's cost)."""
    return dict(name=name, opening=opening, files=files, script=script, accepted=accepted,
                boxes=list(boxes), result=result, per_line=per_line)


def cases(empty_lines):
    bin_list = {"bin.txt": b"B01\r\n"}
    long_pack = "A" * 25
    # Lines 0 (the header) to 99,999: the most a five-digit number can name.
    full_report = b"".join(LR_LINE % b"P%06d" % i for i in range(99999))
    last = LR_LINE % b"P099998"
    table = [
        # --- bin.txt ---
        case("cr_only_line_ends", BINS, {"bin.txt": b"B01\rB02\r"},
             steps(("B01", "ok"), "B01B02", "P1"), ["P1"], [NO_BIN],
             ("binpack.txt", b"B01B02,P1\r\n")),
        case("utf8_byte_order_mark", BINS, {"bin.txt": b"\xef\xbb\xbfB01\r\nB02\r\n"},
             steps(("B01", "ok"), "\\xEF\\xBB\\xBFB01", "P1"), ["P1"], [NO_BIN],
             ("binpack.txt", b"\xef\xbb\xbfB01,P1\r\n")),
        # A NUL ends the bin's text: the bin is the text before it.
        case("nul_bytes", BINS, {"bin.txt": b"B\x0001\r\nB02\r\n"},
             steps("B", "P0", "B02", "P1"), ["P0", "P1"], [],
             ("binpack.txt", b"B,P0\r\nB02,P1\r\n")),
        case("ff_bytes", BINS, {"bin.txt": b"\xff\xfe01\r\n"},
             steps("\\xFF\\xFE01", "P\\xFF1"), ["P\\xFF1"], [],
             ("binpack.txt", b"\xff\xfe01,P\xff1\r\n")),
        case("one_mib_line", BINS, {"bin.txt": b"B01\r\n" + b"X" * MIB + b"\r\nB02\r\n"},
             steps("B02", "P1"), ["P1"], [], ("binpack.txt", b"B02,P1\r\n")),
        case("truncated_mid_line", BINS, {"bin.txt": b"B01\r\nB0"},
             steps("B0", "P1"), ["P1"], [], ("binpack.txt", b"B0,P1\r\n")),
        case("many_empty_lines", BINS, {"bin.txt": b"\n" * empty_lines + b"B01\n"},
             steps("P1", "B01", "P2"), ["P1", "P2"], [],
             ("binpack.txt", b" ,P1\r\nB01,P2\r\n"), per_line=80),
        case("more_cells_than_columns", BINS, {"bin.txt": b"B01,extra,more,cells\r\n"},
             steps("B01", "P1"), ["P1"], [], ("binpack.txt", b"B01,P1\r\n")),
        case("duplicate_keys", BINS + "\nanswer yes",
             {"bin.txt": b"B01\r\nB01\r\n", "binpack.txt": b"B01,P1\r\nB01,P1\r\n"},
             steps("B01", ("P1", "ok"), "P2"), ["P2"], [APPEND, "This pack is already scanned at B01"],
             ("binpack.txt", b"B01,P1\r\nB01,P1\r\nB01,P2\r\n")),
        # A fragment (a last line cut short: its scan was never signalled) is
        # taken out at opening: what it names is not recorded, and the line
        # after it starts where it began.
        case("result_fragment", BINS + "\nanswer yes",
             {"bin.txt": b"B01\r\n", "binpack.txt": b"B01,P1\r\nB01,P"},
             steps("B01", "P2", "P"), ["P2", "P"], [APPEND],
             ("binpack.txt", b"B01,P1\r\nB01,P2\r\nB01,P\r\n")),
        # --- scans, at bin B01 ---
        # An empty read is no pack: ignored, nothing asked or written.
        case("scan_of_0_bytes", BINS, bin_list, steps("B01", "", ""), [], [],
             ("binpack.txt", b"")),
        case("scan_of_1_byte", BINS, bin_list, steps("B01", "1"), ["1"], [],
             ("binpack.txt", b"B01,1\r\n")),
        case("scans_of_1023_1024_100000_bytes", BINS, bin_list,
             steps("B01", "A" * 1023, ("A" * 1024, "ok"), ("A" * 100000, "ok")), ["A" * 1023],
             ["This pack is already scanned at B01"] * 2,
             ("binpack.txt", b"B01," + long_pack.encode() + b"\r\n")),
        # The link hands texts on as strings: a NUL ends the text, so does CR.
        case("scan_with_nul", BINS, bin_list, steps("B01", 'scanraw "]C0)AB\\x00CD\\r"'),
             ['scanraw "]C0)AB\\x00CD\\r"'], [], ("binpack.txt", b"B01,AB\r\n")),
        case("scan_with_cr", BINS, bin_list, steps("B01", "A\\rB"), ["A\\rB"], [],
             ("binpack.txt", b"B01,A\r\n")),
        case("scans_with_lf_bel_comma_quote", BINS, bin_list,
             steps("B01", ('scanraw "]C0)X\\nY\\r"', "ok"), ("X\\x07Y", "ok"), ("X,Y", "ok"),
                   ('X\\"Y', "ok")), [], [UNSTORABLE] * 4, ("binpack.txt", b"")),
        case("scan_with_gs", BINS, bin_list, steps("B01", "A\\x1DB"), ["A\\x1DB"], [],
             ("binpack.txt", b"B01,A\x1dB\r\n")),
        # --- LR.TXT: only the status byte of the scanned pack's first line ---
        case("report_cr_only_line_ends", REPORT,
             {"LR.TXT": (LR_HEAD + LR_LINE % b"L001").replace(b"\r\n", b"\r")},
             report_steps(("L001", "no")), [],
             ["This pack in not in loading plan.Update Anyway?"],
             ("LR.TXT", (LR_HEAD + LR_LINE % b"L001").replace(b"\r\n", b"\r"))),
        case("report_duplicate_keys", REPORT, {"LR.TXT": LR_HEAD + LR_LINE % b"L001" * 2},
             report_steps("L001"), ["L001"], [],
             ("LR.TXT", LR_HEAD + (LR_LINE % b"L001").replace(b",N,", b",Y,") +
              LR_LINE % b"L001")),
        case("report_fewer_cells", REPORT, {"LR.TXT": LR_HEAD + b"01,DC,M,B,G,L001\r\n"},
             report_steps(("L001", "ok")), [], ["Duplicate Pack"],
             ("LR.TXT", LR_HEAD + b"01,DC,M,B,G,L001\r\n")),
        case("report_truncated_mid_line", REPORT,
             {"LR.TXT": LR_HEAD + b"01,DC,M,B,G,L001,N,Co"},
             report_steps("L001", ("U1", "yes")), ["L001", "U1"],
             ["This pack in not in loading plan.Update Anyway?"],
             ("LR.TXT", LR_HEAD + b"01,DC,M,B,G,L001,Y,Co\r\n , , , , ,U1,Y, , , , \r\n")),
        case("report_nul_and_ff", REPORT,
             {"LR.TXT": LR_HEAD + b"\x00\xff,DC,M,B,G,L001,N,\xff\x00,B,G,C\r\n"},
             report_steps("L001"), ["L001"], [],
             ("LR.TXT", LR_HEAD + b"\x00\xff,DC,M,B,G,L001,Y,\xff\x00,B,G,C\r\n")),
        # A line number has five digits: a longer report is refused whole,
        # before a cut number could rewrite another pack's status byte.
        case("report_many_empty_lines", REPORT,
             {"LR.TXT": LR_HEAD + b"\n" * empty_lines + LR_LINE % b"L001"},
             ["answer ok"], [], [TOO_LONG],
             ("LR.TXT", LR_HEAD + b"\n" * empty_lines + LR_LINE % b"L001")),
        case("report_of_100000_lines", REPORT, {"LR.TXT": LR_HEAD + full_report},
             report_steps("P099998"), ["P099998"], [],
             ("LR.TXT", LR_HEAD + full_report[: -len(last)] + last.replace(b",N,", b",Y,"))),
        case("report_more_lines_than_five_digits", REPORT,
             {"LR.TXT": LR_HEAD + b"".join(LR_LINE % b"P%06d" % i for i in range(100000))},
             ["answer ok"], [], [TOO_LONG],
             ("LR.TXT", LR_HEAD + b"".join(LR_LINE % b"P%06d" % i for i in range(100000)))),
        # --- book.txt ---
        case("book_more_cells_and_duplicate_packs", DISPATCH,
             {"book.txt": b",MAT1,B1,G1,100,\r\nD001,MAT1,B1,G1,40,,x,y,z\r\n"
                          b"D001,MAT1,B1,G1,99999,\r\n"},
             steps("D001"), ["D001"], [], ("data.txt", b"D001,A1\r\n")),
        case("book_fewer_cells", DISPATCH, {"book.txt": b",MAT1,B1,G1,100,\r\nD001,MAT1\r\n"},
             steps(("D001", "ok")), ["D001"], ["000-1"], ("data.txt", b"D001,A1\r\n")),
        case("burst_of_10000_reads", DISPATCH,
             {"book.txt": b",MAT1,B1,G1,100,\r\n" +
                          b"".join(b"D%03d,MAT1,B1,G1,1,\r\n" % i for i in range(10))},
             burst(), [f"D{i:03d}" for i in range(10)], [],
             ("data.txt", b"".join(b"D%03d,A1\r\n" % i for i in range(10)))),
    ]
    return table


def burst():
    """10,000 reads in a row, with no look between them: unbooked packs
    (ignored without a word) and now and then a booked one."""
    lines = []
    for i in range(10000):
        lines.append(f'scan "D{i // 1000:03d}"' if i % 1000 == 999 else f'scan "U{i:05d}"')
    return lines + ["show 316"]


def run(bin_dir, c):
    """Runs one case on a fresh device: (problems, bytes of its files, peak
    resident bytes)."""
    folder = rel.tempfile.mkdtemp(prefix="ostra-hostile-")
    for name in ("ostrascan",) + rel.DRIVERS:
        rel.shutil.copy(os.path.join(bin_dir, name), folder)
    size = 0
    for name, data in c["files"].items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
        size += len(data)
    script = "\n".join([rel.CLOCK, c["opening"]] + c["script"]) + "\n"
    with open(folder + ".script", "w", encoding="latin-1") as f:
        f.write(script)
    process = subprocess.Popen([os.path.join(folder, "ostrascan"), "--script", folder + ".script"],
                               cwd="/", stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    out = process.stdout.read()
    err = process.stderr.read()
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(status)
    lines = out.splitlines()
    problems = []
    if process.returncode != 0 or b"Sanitizer" in err or b"runtime error" in err:
        problems.append(f"ended with {process.returncode}: {lines[-1:]!r} {err[-300:]!r}")
    scans = [s if s.startswith("scanraw") else f'scan "{s}"' for s in c["accepted"]]
    got = accepted_lines(script, lines)
    if got != scans:
        problems.append(f"accepted {shorten(got)}, expected {shorten(scans)}")
    shown = [b.split(b'"')[3].decode("latin-1") for b in rel.boxes(lines)]
    if shown != c["boxes"]:
        problems.append(f"notices {shown}, expected {c['boxes']}")
    if c["result"]:
        name, expected = c["result"]
        path = os.path.join(folder, name)
        data = open(path, "rb").read() if os.path.exists(path) else b""
        if data != expected:
            problems.append(f"{name} holds {data[:200]!r}, expected {expected[:200]!r}")
    os.unlink(folder + ".script")
    rel.shutil.rmtree(folder, ignore_errors=True)
    return problems, size, usage.ru_maxrss * 1024


def accepted_lines(script, lines):
    """The accepted reads as their script lines (scan or scanraw)."""
    reads = [line for line in script.splitlines() if line.startswith(("scan ", "scanraw "))]
    accepted, segment, indicator2 = [], 0, b"0"
    burst_mode = sum(1 for line in script.splitlines() if line.startswith("show")) < len(reads)
    goodreads = 0
    for line in lines:
        if line.startswith(b"indicator 2 "):
            indicator2 = line.split(b'"')[1]
        elif line == b"goodread" and indicator2 == b"1":
            goodreads += 1
            if not burst_mode and segment < len(reads):
                accepted.append(reads[segment])
        elif line.startswith(b"field "):
            segment += 1
    if burst_mode:  # no marker per read: the accepted ones are the booked ones
        booked = [r for r in reads if '"D' in r]
        return booked if goodreads == len(booked) else [f"{goodreads} reads"]
    return accepted


def shorten(items):
    return [i if len(i) < 40 else i[:20] + f"...({len(i)})" for i in items]


def main(argv):
    bin_dir = argv[1]
    soak, sanitized = "--soak" in argv, "--sanitized" in argv
    problems = []
    table = cases(10_000_000 if soak else 1_000_000)
    baseline = None
    for c in table:
        found, size, rss = run(bin_dir, c)
        if baseline is None:
            baseline = rss
        lines = sum(data.count(b"\n") + 1 for data in c["files"].values())
        bound = baseline + 4 * size + c["per_line"] * lines + 16 * MIB
        if not sanitized and rss > bound:
            found.append(f"memory {rss // MIB} MiB over the bound of {bound // MIB} MiB")
        print(f"{c['name']}: {'ok' if not found else 'FAILED'}, {size} bytes of files,"
              f" {rss // MIB} MiB resident at most")
        problems += [f"{c['name']}: {p}" for p in found]
    for problem in problems:
        print("FAIL", problem)
    print(f"{len(table)} cases, {len(problems)} problems")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
