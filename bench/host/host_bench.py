#!/usr/bin/env python3
# The host's figures (bench/README.md), on SQLite and on a PostgreSQL server
# of its own (fsync on):
#
#   host_bench.py BIN_DIR [sqlite|pg ...] [--quick] [--only=backlog|lag|lag_program|memory]
#
# backlog   50 devices x 20,000 data.txt lines collected by `collect --once`,
#           against host_bulk_insert's insert of the same rows (SQLite: one
#           transaction of prepared inserts; PostgreSQL: COPY): the ratio.
# lag       50 devices appending a synced line every 50 ms each (1,000 lines a
#           second in all) for 10 s while `collect` runs: from the line's sync
#           (the accept signal) to the commit that holds it, seen by a reader
#           polling the checkpoints every 2 ms; median and 99th percentile,
#           with change notification and with polling every 0.5 s.
# lag_program  the same lag with 50 real ostrascan sessions in script mode,
#           a scan every 50 ms each, from the transcript's accept signal.
# memory    200 devices, 500 lines each per round, 10 rounds (1,000,000
#           lines): the host's resident size after rounds 1, 5 and 10.
import os
import shutil
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "host"))
import pgserver  # noqa: E402

QUICK = "--quick" in sys.argv
ROOTS = []


def fresh_root():
    root = tempfile.mkdtemp(prefix="ostra-hbench-")
    ROOTS.append(root)
    ROOTS.append(root + "-peer")
    return root


class Db:
    def __init__(self, kind, root, pg):
        self.kind = kind
        self.pg = pg
        self.url = os.path.join(root, "w.db") if kind == "sqlite" else pg.fresh_db()

    def taken(self):
        """{device: lines taken} of data.txt."""
        return self.taken_of("data.txt")

    def taken_of(self, file):
        sql = ("SELECT device, SUM(taken_lines) FROM generations WHERE file = '%s' GROUP BY device"
               % file)
        if self.kind == "sqlite":
            con = sqlite3.connect(self.url, timeout=30)
            try:
                return {d: int(n) for d, n in con.execute(sql)}
            finally:
                con.close()
        out = self.pg.psql(sql, self.url.split("?")[0].rsplit("/", 1)[1])
        return {d: int(n) for d, n in (line.split("|") for line in out.splitlines() if line)}


def make_devices(root, count, lines):
    folders = []
    for n in range(count):
        folder = os.path.join(root, f"hh{n:03d}")
        os.makedirs(folder)
        if lines:
            with open(os.path.join(folder, "data.txt"), "wb") as f:
                f.write(b"".join(b"D%07d,A1\r\n" % i for i in range(lines)))
        folders.append(folder)
    return folders


def backlog(bin_dir, kind, pg):
    devices, lines = (10, 5000) if QUICK else (50, 20000)
    root = fresh_root()
    folders = make_devices(root, devices, lines)
    db = Db(kind, root, pg)
    host = os.path.join(bin_dir, "ostrascan-host")
    subprocess.run([host, "init", "--db", db.url], check=True, stdout=subprocess.DEVNULL)
    start = time.time()
    subprocess.run([host, "collect", "--once", "--db", db.url] + folders, check=True)
    collected = time.time() - start
    assert sum(db.taken().values()) == devices * lines
    peer = Db(kind, root + "-peer" if kind == "sqlite" else root, pg)
    if kind == "sqlite":
        os.makedirs(root + "-peer")
    out = subprocess.run([os.path.join(bin_dir, "host_bulk_insert"), peer.url] + folders,
                         check=True, stdout=subprocess.PIPE).stdout.split()
    bulk = float(out[0])
    print(f"{kind} backlog {devices}x{lines}: collect --once {collected:.2f} s, bulk insert "
          f"{bulk:.2f} s, ratio {collected / bulk:.2f}", flush=True)


def lag(bin_dir, kind, pg, poll=None):
    devices, seconds, pace = 50, (4 if QUICK else 10), 0.05
    root = fresh_root()
    folders = make_devices(root, devices, 0)
    db = Db(kind, root, pg)
    host = os.path.join(bin_dir, "ostrascan-host")
    subprocess.run([host, "init", "--db", db.url], check=True, stdout=subprocess.DEVNULL)
    args = ["--poll", str(poll), "--no-notify"] if poll else ["--poll", "1"]
    proc = subprocess.Popen([host, "collect", "--db", db.url] + args +
                            [f"hh{n:03d}={f}" for n, f in enumerate(folders)])
    time.sleep(0.5)
    written = {f"hh{n:03d}": [] for n in range(devices)}
    seen = {name: [] for name in written}
    stop = threading.Event()

    def writer(name, folder):
        path = os.path.join(folder, "data.txt")
        n = 0
        next_at = time.time()
        while not stop.is_set():
            fd = os.open(path, os.O_WRONLY | os.O_APPEND | os.O_CREAT, 0o644)
            os.write(fd, b"D%07d,A1\r\n" % n)
            os.fsync(fd)
            os.close(fd)
            written[name].append(time.time())
            n += 1
            next_at += pace
            time.sleep(max(0, next_at - time.time()))

    def observer():
        while not stop.is_set() or any(len(seen[d]) < len(written[d]) for d in written):
            now = time.time()
            for name, count in db.taken().items():
                while len(seen[name]) < count:
                    seen[name].append(now)
            time.sleep(0.002)

    threads = [threading.Thread(target=writer, args=(f"hh{n:03d}", f)) for n, f in enumerate(folders)]
    watch = threading.Thread(target=observer)
    for t in threads:
        t.start()
    watch.start()
    time.sleep(seconds)
    stop.set()
    for t in threads:
        t.join()
    watch.join(60)
    proc.terminate()
    proc.wait()
    lags = sorted(s - w for d in written for w, s in zip(written[d], seen[d]))
    p99 = lags[int(len(lags) * 0.99)]
    mode = f"polling every {poll} s" if poll else "change notification"
    print(f"{kind} lag, {devices} devices, {len(lags)} lines, {mode}: median "
          f"{statistics.median(lags) * 1000:.0f} ms, p99 {p99 * 1000:.0f} ms", flush=True)


def lag_program(bin_dir, kind, pg, poll=None):
    """The lag with the real program: 50 ostrascan sessions in script mode
    (Bins After Storage) fed a scan every 50 ms each; the accept signal is the
    transcript's good-read while indicator 2 is on, the commit as above."""
    devices, seconds, pace = 50, (4 if QUICK else 10), 0.05
    root = fresh_root()
    folders = make_devices(root, devices, 0)
    db = Db(kind, root, pg)
    host = os.path.join(bin_dir, "ostrascan-host")
    subprocess.run([host, "init", "--db", db.url], check=True, stdout=subprocess.DEVNULL)
    args = ["--poll", str(poll), "--no-notify"] if poll else ["--poll", "1"]
    collector = subprocess.Popen([host, "collect", "--db", db.url] + args +
                                 [f"hh{n:03d}={f}" for n, f in enumerate(folders)])
    time.sleep(0.5)
    names = [f"hh{n:03d}" for n in range(devices)]
    accepted = {name: [] for name in names}
    seen = {name: [] for name in names}
    stop = threading.Event()
    programs = []
    for name, folder in zip(names, folders):
        with open(os.path.join(folder, "bin.txt"), "wb") as f:
            f.write(b"B01\r\n")
        programs.append(subprocess.Popen([os.path.join(bin_dir, "ostrascan"), "--device", folder,
                                          "--script", "-"], stdin=subprocess.PIPE,
                                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, bufsize=0))

    def reader(name, proc):
        indicator = b"0"
        for line in proc.stdout:
            if line.startswith(b"indicator 2 "):
                indicator = line.split(b'"')[1]
            elif line.strip() == b"goodread" and indicator == b"1":
                accepted[name].append(time.time())

    def feeder(proc):
        proc.stdin.write(b'clock 2026-12-22 10:00:00\ncommand 15101\nscan "B01"\n')
        n = 0
        next_at = time.time()
        while not stop.is_set():
            proc.stdin.write(b'scan "P%05d"\n' % n)
            n += 1
            next_at += pace
            time.sleep(max(0, next_at - time.time()))
        proc.stdin.close()

    def observer():
        while not stop.is_set() or any(len(seen[d]) < len(accepted[d]) for d in names):
            now = time.time()
            rows = db.taken_of("binpack.txt")
            for name, count in rows.items():
                while len(seen[name]) < count:
                    seen[name].append(now)
            time.sleep(0.002)

    threads = [threading.Thread(target=reader, args=(n, p)) for n, p in zip(names, programs)]
    threads += [threading.Thread(target=feeder, args=(p,)) for p in programs]
    watch = threading.Thread(target=observer)
    for t in threads:
        t.start()
    watch.start()
    time.sleep(seconds)
    stop.set()
    for p in programs:
        p.wait(60)
    for t in threads:
        t.join()
    watch.join(60)
    collector.terminate()
    collector.wait()
    lags = sorted(s - a for d in names for a, s in zip(accepted[d], seen[d]))
    p99 = lags[int(len(lags) * 0.99)]
    mode = f"polling every {poll} s" if poll else "change notification"
    print(f"{kind} lag with the real program, {devices} sessions, {len(lags)} accepted scans, "
          f"{mode}: median {statistics.median(lags) * 1000:.0f} ms, p99 {p99 * 1000:.0f} ms",
          flush=True)


def rss_kib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1])
    return 0


def memory(bin_dir, kind, pg):
    devices, per_round, rounds = (200, 100, 5) if QUICK else (200, 500, 10)
    root = fresh_root()
    folders = make_devices(root, devices, 0)
    db = Db(kind, root, pg)
    host = os.path.join(bin_dir, "ostrascan-host")
    subprocess.run([host, "init", "--db", db.url], check=True, stdout=subprocess.DEVNULL)
    proc = subprocess.Popen([host, "collect", "--db", db.url, "--poll", "1"] +
                            [f"hh{n:03d}={f}" for n, f in enumerate(folders)])
    figures = []
    total = 0
    for r in range(rounds):
        for n, folder in enumerate(folders):
            with open(os.path.join(folder, "data.txt"), "ab") as f:
                f.write(b"".join(b"D%07d,A1\r\n" % (r * per_round + i) for i in range(per_round)))
        total += devices * per_round
        while sum(db.taken().values()) < total:
            time.sleep(0.1)
        figures.append((total, rss_kib(proc.pid)))
    proc.terminate()
    proc.wait()
    shown = ", ".join(f"{lines:,} lines {kib / 1024:.1f} MiB" for lines, kib in figures
                      if lines in (figures[0][0], figures[len(figures) // 2][0], figures[-1][0]))
    print(f"{kind} memory, {devices} devices: {shown}", flush=True)


def main():
    bin_dir = sys.argv[1]
    kinds = [a for a in sys.argv[2:] if a in ("sqlite", "pg")] or ["sqlite", "pg"]
    only = [a[len("--only="):] for a in sys.argv[2:] if a.startswith("--only=")]
    pg = pgserver.PgServer(fsync=True) if "pg" in kinds else None
    try:
        steps = [("backlog", lambda k: backlog(bin_dir, k, pg)),
                 ("lag", lambda k: lag(bin_dir, k, pg)),
                 ("lag", lambda k: lag(bin_dir, k, pg, poll=0.5)),
                 ("lag_program", lambda k: lag_program(bin_dir, k, pg)),
                 ("lag_program", lambda k: lag_program(bin_dir, k, pg, poll=0.5)),
                 ("memory", lambda k: memory(bin_dir, k, pg))]
        for kind in kinds:
            for name, step in steps:
                if not only or name in only:
                    step(kind)
    finally:
        if pg:
            pg.close()
        for root in ROOTS:
            shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    main()
