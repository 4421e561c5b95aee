#!/usr/bin/env python3
# Durability order: the system calls of each mode's session, recorded with
# strace, show that every accepted scan's data is synced before its accept
# signal, and that a newly created file's directory is synced before the
# first accept signal after its creation.
#
#   durability_test.py BIN_DIR
#
# The accept signal is the transcript's good-read line written while
# indicator 2 is on (see reliability.py). At that write to standard output:
# every data file written since its last fdatasync must have been synced,
# every directory of a file created since must have been fsynced, and some
# data file must have been written since the previous accept signal. The
# journal is not a data file here: its lines follow an accepted scan's own
# write without a sync of their own, and are synced in batches. A carried-over
# LR.PRV is deleted only after its marks in LR.TXT were synced, by one sync.
import re
import shutil
import subprocess
import sys

import reliability as rel

CALL = re.compile(r"^(?:\d+ +)?(\w+)\((.*)\) += (-?\d+)")
JOURNAL = ("journal.txt", "journal.old")


def trace(bin_dir, mode):
    """The session under strace: (device folder, trace lines, transcript)."""
    device = rel.Device(bin_dir, "ostrascan", mode.data_dir)
    script = device.folder + ".script"
    log = device.folder + ".strace"
    with open(script, "w") as f:
        f.write(mode.script)
    # LeakSanitizer cannot work under ptrace; the same sessions are checked
    # for leaks by the crash tests, untraced.
    env = dict(rel.os.environ)
    env["ASAN_OPTIONS"] = env.get("ASAN_OPTIONS", "") + ":detect_leaks=0"
    try:
        done = subprocess.run(["strace", "-f", "-qq", "-s", "200", "-o", log,
                               "-e", "trace=openat,write,pwrite64,fdatasync,fsync,close,unlink,unlinkat", device.exe,
                               "--script", script], cwd="/", stdout=subprocess.PIPE, check=True,
                              env=env)
        with open(log, encoding="latin-1") as f:
            lines = f.read().splitlines()
    finally:
        for path in (script, log):
            if rel.os.path.exists(path):
                rel.os.unlink(path)
        device.remove()
    return device.folder, lines, done.stdout.splitlines()


def check(folder, lines):
    """(accept signals seen, files created, problems, LR.PRV carried over)."""
    data, dirs = {}, {}  # fd -> path
    unsynced, pending_dirs, problems = set(), set(), []
    indicator2, accepts, created, written_since = "0", 0, 0, False
    carry_syncs = None  # syncs since LR.PRV was opened, until it is deleted
    carried = 0
    for line in lines:
        m = CALL.match(line)
        if not m:
            continue
        call, args, result = m.group(1), m.group(2), int(m.group(3))
        fd = args.split(",")[0].strip()
        if call == "openat" and result >= 0 and f'"{folder}' in args:
            path = args.split('"')[1]
            if "O_DIRECTORY" in args:
                dirs[str(result)] = path
            elif rel.os.path.basename(path) in JOURNAL:
                if "O_CREAT" in args:
                    pending_dirs.add(folder)
            elif rel.os.path.basename(path) == "LR.PRV":
                if carry_syncs is None:  # the delete opens it again to look for holders
                    carry_syncs = 0
            else:
                data[str(result)] = path
                if "O_CREAT" in args:
                    pending_dirs.add(folder)
                    created += 1
        elif call == "fsync" and fd in dirs and result == 0:
            pending_dirs.discard(dirs[fd])
        elif call == "fdatasync" and result == 0:
            unsynced.discard(fd)
            if carry_syncs is not None:
                carry_syncs += 1
        elif call in ("unlink", "unlinkat") and result == 0 and args.count('"') >= 2 and \
                rel.os.path.basename(args.split('"')[1]) == "LR.PRV":
            if unsynced:
                problems.append(f"LR.PRV deleted with {sorted(data[f] for f in unsynced)} "
                                "not synced")
            if carry_syncs != 1:
                problems.append(f"LR.PRV carried over with {carry_syncs} syncs, not one")
            carry_syncs = None
            carried += 1
        elif call == "close":
            data.pop(fd, None)
            dirs.pop(fd, None)
            unsynced.discard(fd)
        elif call in ("write", "pwrite64") and fd in data and result > 0:
            # A status byte is rewritten at its offset (pwrite), a line appended.
            unsynced.add(fd)
            written_since = True
        elif call == "write" and fd == "1":
            if '"indicator 2 ' in args:
                indicator2 = args.split('\\"')[1]
            elif '"goodread\\n"' in args and indicator2 == "1":
                accepts += 1
                if unsynced:
                    problems.append(f"accept {accepts}: {sorted(data[f] for f in unsynced)} "
                                    "not synced")
                if pending_dirs:
                    problems.append(f"accept {accepts}: a new file's directory not synced")
                if not written_since:
                    problems.append(f"accept {accepts}: nothing written for it")
                written_since = False
    return accepts, created, problems, carried


def main(argv):
    if shutil.which("strace") is None:
        print("strace is missing (Debian package strace)")
        return 1
    problems, created = [], 0
    for name, mode_class in rel.MODES.items():
        mode = mode_class()
        folder, lines, transcript = trace(argv[1], mode)
        accepts, new_files, found, carried = check(folder, lines)
        if name == "loading_report" and carried != 1:
            found.append(f"LR.PRV carried over {carried} times, not once")
        created += new_files
        expected = len(rel.accepted_scans(mode.script, transcript))
        if accepts != expected or accepts < 30:
            found.append(f"{accepts} accept signals traced, {expected} in the transcript")
        print(f"{name}: {len(lines)} system calls, {accepts} accept signals in order,"
              f" {new_files} files created")
        problems += [f"{name}: {p}" for p in found]
    if created == 0:  # data.txt of Packs For Dispatch is made by its session
        problems.append("no session created a file: the directory sync went untested")
    for problem in problems:
        print("FAIL", problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
