#!/usr/bin/env python3
# ostrascan-host under faults, on one database kind:
#
#   faults_test.py BIN_DIR sqlite|pg [--soak] [CASE...]
#
# Each case ends with the check of hostlib.expect_lines: the database holds
# every complete line of every device file once, and nothing else.
import os
import random
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

import hostlib as h

SOAK = "--soak" in sys.argv or os.environ.get("OSTRA_SOAK") == "ON"


class Scanning:
    """The real ostrascan in Bins After Storage, its script fed through a pipe
    at a steady pace, so that it scans while the host is killed."""

    def __init__(self, bin_dir, device, packs, pace=0.001, env=None):
        with open(device.path("bin.txt"), "wb") as f:
            f.write(b"B01\r\n")
        full_env = dict(os.environ)
        full_env.update(env or {})
        self.proc = h.spawn([os.path.join(bin_dir, "ostrascan"), "--device", device.folder,
                                      "--script", "-"], stdin=subprocess.PIPE,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                     env=full_env)
        self.thread = threading.Thread(target=self._feed, args=(packs, pace))
        self.thread.start()

    def _feed(self, packs, pace):
        pipe = self.proc.stdin
        pipe.write(b'clock 2026-12-22 10:00:00\ncommand 15101\nscan "B01"\n')
        for n in range(packs):
            pipe.write(b'scan "P%05d"\n' % n)
            pipe.flush()
            time.sleep(pace)
        pipe.close()

    def running(self):
        return self.thread.is_alive()

    def finish(self):
        self.thread.join()
        assert self.proc.wait(60) == 0


class Appending:
    """A writer that appends data.txt lines as the program does, one write and
    one sync a line, until stopped."""

    def __init__(self, device, pace=0.002):
        self.device = device
        self.stop = threading.Event()
        self.count = 0
        self.thread = threading.Thread(target=self._run, args=(pace,))
        self.thread.start()

    def _run(self, pace):
        # Opened for each line, so that a file moved away is made anew at its
        # path, as the program does.
        while not self.stop.is_set():
            fd = os.open(self.device.path("data.txt"), os.O_WRONLY | os.O_APPEND | os.O_CREAT, 0o644)
            os.write(fd, b"D%07d,A1\r\n" % self.count)
            os.fsync(fd)
            os.close(fd)
            self.count += 1
            time.sleep(pace)

    def finish(self):
        self.stop.set()
        self.thread.join()


def kill_while_scanning(suite, root, db):
    """The host SIGKILLed at random moments while the real program scans on three
    devices (the journal rotating once on each)."""
    host = h.Host(suite.bin_dir, db)
    devices = [h.Device(root, f"hh{n:02d}") for n in range(3)]
    packs = 6000 if SOAK else 1500
    env = {"OSTRA_JOURNAL_LIMIT": str(packs * 70)}
    scanning = [Scanning(suite.bin_dir, d, packs, pace=0.002, env=env) for d in devices]
    rng = random.Random(os.environ.get("OSTRA_SEED", "25"))
    kills = 0
    while any(s.running() for s in scanning):
        proc = host.start(*(d.spec for d in devices), poll="0.1")
        time.sleep(rng.uniform(0.02, 0.35))
        proc.send_signal(signal.SIGKILL)
        proc.wait()
        kills += 1
    for s in scanning:
        s.finish()
    host.once(*(d.spec for d in devices))
    assert kills >= 5, kills
    for d in devices:
        h.expect_lines(host, d, "binpack.txt", d.read("binpack.txt"))
        assert os.path.exists(d.path("journal.old")), "the journal did not rotate"
        h.expect_lines(host, d, "journal.txt", d.read("journal.old"), d.read("journal.txt"))
        assert d.read("binpack.txt").count(b"\n") == packs
    print(f"     {kills} kills", flush=True)


def pg_restart(suite, root, db):
    """The PostgreSQL server stopped (fast, then immediate) and started again while
    the host collects three writers' lines."""
    if db.kind != "pg":
        return
    host = h.Host(suite.bin_dir, db)
    devices = [h.Device(root, f"hh{n:02d}") for n in range(3)]
    writers = [Appending(d) for d in devices]
    telling = h.Telling(host.start(*(d.spec for d in devices), poll="0.1"))
    for mode in ("fast", "immediate"):
        time.sleep(0.8)
        suite.pg.stop(mode)
        # Down until the host has met it (a fixed time would not be enough
        # on a busy machine), then a while longer.
        stopped = telling.text.count(b"collection stopped, trying again")
        h.wait_for(lambda: telling.text.count(b"collection stopped, trying again") > stopped,
                   what=f"the host to meet the server stopped ({mode})")
        time.sleep(0.5)
        suite.pg.start()
    time.sleep(0.8)
    for w in writers:
        w.finish()
    h.wait_for(lambda: db.scalar("SELECT count(*) FROM dispatch") == sum(w.count for w in writers),
               what="every line after the restarts")
    err = telling.stop()
    assert err.count(b"collection stopped, trying again") >= 2, err
    assert err.count(b"takes commits again") >= 2, err
    for d in devices:
        h.expect_lines(host, d, "data.txt", d.read("data.txt"))


def two_hosts(suite, root, db):
    """Two hosts collecting the same devices into one database (one of them killed now
    and then) while the files are moved away by hand, so that both meet each new file
    at once: every line once."""
    host = h.Host(suite.bin_dir, db)
    devices = [h.Device(root, f"hh{n:02d}") for n in range(4)]
    writers = [Appending(d, pace=0.001) for d in devices]
    steady = host.start(*(d.spec for d in devices), poll="0.1")
    rng = random.Random(7)
    end = time.time() + (20 if SOAK else 4)
    moved = 0
    for d in devices:
        os.mkdir(d.path("archive"))
    while time.time() < end:
        other = host.start(*(d.spec for d in reversed(devices)), poll="0.1")
        for _ in range(3):
            time.sleep(rng.uniform(0.05, 0.2))
            for d in devices:
                if os.path.exists(d.path("data.txt")):
                    os.rename(d.path("data.txt"), d.path("archive", f"data-{moved:04d}.txt"))
            moved += 1
        other.send_signal(signal.SIGKILL if rng.random() < 0.5 else signal.SIGTERM)
        other.wait()
    for w in writers:
        w.finish()
    h.wait_for(lambda: db.scalar("SELECT count(*) FROM dispatch") == sum(w.count for w in writers),
               what="every line")
    steady.terminate()
    steady.wait(60)
    for d in devices:
        parts = [d.read("archive", n) for n in sorted(os.listdir(d.path("archive")))]
        h.expect_lines(host, d, "data.txt", *parts, d.read("data.txt"))


def full_disk(suite, root, db):
    """SQLite on a full file system (a small tmpfs): a clear message, the lines before
    kept, and everything after room is made."""
    if db.kind != "sqlite":
        return
    mnt = os.path.join(root, "small")
    os.mkdir(mnt)
    if subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", mnt],
                      stderr=subprocess.DEVNULL).returncode != 0:
        print("     skipped: cannot mount a small tmpfs (not root)")
        return
    try:
        db.url = os.path.join(mnt, "warehouse.db")
        host = h.Host(suite.bin_dir, db)
        d = h.Device(root, "hh01")
        d.append("binpack.txt", b"".join(b"B01,P%07d\r\n" % n for n in range(150000)))
        done = host.run("collect", "--once", d.spec, check=False)
        assert done.returncode == 1, done
        assert b"full" in done.stderr, done.stderr
        held = host.lines("hh01", "binpack.txt")
        assert d.read("binpack.txt").startswith(held)
        assert subprocess.run(["mount", "-o", "remount,size=64m", mnt]).returncode == 0
        host.once(d.spec)
        h.expect_lines(host, d, "binpack.txt", d.read("binpack.txt"))
        print(f"     {len(held)} bytes held when the disk was full", flush=True)
    finally:
        subprocess.run(["umount", "-l", mnt])


def refused(suite, root, db):
    """A database that refuses the host's writes (permission): a clear message; the
    host goes on by itself once it is allowed again."""
    d = h.Device(root, "hh01")
    d.append("binpack.txt", b"B01,P1\r\n")
    if db.kind == "pg":
        host = h.Host(suite.bin_dir, db)
        name = db.url.split("?")[0].rsplit("/", 1)[1]
        suite.pg.psql("CREATE ROLE collector LOGIN" if not suite.pg.psql(
            "SELECT 1 FROM pg_roles WHERE rolname = 'collector'").strip() else "SELECT 1", name)
        suite.pg.psql("GRANT SELECT, INSERT, UPDATE ON ALL TABLES IN SCHEMA public TO collector; "
                      "REVOKE INSERT ON binpack FROM collector", name)
        url = db.url.replace("user=ostra", "user=collector")
        telling = h.Telling(h.spawn([host.exe, "collect", "--db", url, "--poll", "0.1", d.spec],
                                    stderr=subprocess.PIPE))
        # Refused until the host has been refused (not for a fixed time, which
        # a busy machine could spend before the host first tries).
        telling.wait_said(b"permission denied")
        assert db.scalar("SELECT count(*) FROM binpack") == 0
        suite.pg.psql("GRANT INSERT ON binpack TO collector", name)
        h.wait_for(lambda: db.scalar("SELECT count(*) FROM binpack") == 1, what="the line after the grant")
        d.append("binpack.txt", b"B01,P2\r\n")
        h.wait_for(lambda: db.scalar("SELECT count(*) FROM binpack") == 2, what="the next line")
        err = telling.stop()
        assert b"permission denied" in err and b"takes commits again" in err, err
        h.expect_lines(host, d, "binpack.txt", d.read("binpack.txt"))
        return
    # SQLite: the file's own permissions; root passes them, so the host then runs
    # as an unprivileged user.
    host = h.Host(suite.bin_dir, db)
    as_user = []
    exe = host.exe
    if os.geteuid() == 0:
        import pwd
        info = pwd.getpwnam("nobody")
        # The build may lie under a folder only root may enter (a clone in a
        # mktemp -d folder): the user runs a copy of the host from the case's
        # own folder.
        exe = os.path.join(root, os.path.basename(host.exe))
        shutil.copy2(host.exe, exe)
        os.chown(root, info.pw_uid, info.pw_gid)
        for name in os.listdir(root):
            os.chown(os.path.join(root, name), info.pw_uid, info.pw_gid)
        for name in os.listdir(d.folder):
            os.chown(d.path(name), info.pw_uid, info.pw_gid)
        os.chown(d.folder, info.pw_uid, info.pw_gid)
        as_user = ["runuser", "-u", "nobody", "--"]
    os.chmod(db.url, 0o444)
    proc = h.spawn(as_user + [exe, "collect", "--db", db.url, "--poll", "0.1", d.spec],
                   stderr=subprocess.PIPE)
    telling = h.Telling(proc)
    # Read-only until the host has been refused: a fixed second was spent
    # before the host first tried on a busy machine, and the case then failed.
    telling.wait_said(b"collection stopped, trying again")
    time.sleep(0.3)
    assert proc.poll() is None, "the host gave up"
    assert db.scalar("SELECT count(*) FROM binpack") == 0
    os.chmod(db.url, 0o644)
    h.wait_for(lambda: db.scalar("SELECT count(*) FROM binpack") == 1, what="the line after chmod")
    err = telling.stop()
    assert b"readonly" in err.lower() or b"read-only" in err.lower() or b"permission" in err.lower(), err
    assert b"takes commits again" in err, err
    h.expect_lines(host, d, "binpack.txt", d.read("binpack.txt"))


def moves_while_scanning(suite, root, db):
    """The real program scans while binpack.txt is moved by hand into the archive
    folder again and again and its journal rotates every few hundred lines, the
    host collecting all along (held still now and then): every line once, every
    accepted scan in the journal table once."""
    host = h.Host(suite.bin_dir, db)
    d = h.Device(root, "hh01")
    os.mkdir(d.path("archive"))
    packs = 8000 if SOAK else 2500
    scanning = Scanning(suite.bin_dir, d, packs, pace=0.001, env={"OSTRA_JOURNAL_LIMIT": "30000"})
    proc = host.start(d.spec, poll="0.2")
    moved = 0
    while scanning.running():
        # The host held still a moment now and then, so that files move and
        # the journal rotates with lines in them it has not read yet.
        proc.send_signal(signal.SIGSTOP)
        time.sleep(0.08)
        proc.send_signal(signal.SIGCONT)
        time.sleep(0.07)
        if os.path.exists(d.path("binpack.txt")):
            os.rename(d.path("binpack.txt"), d.path("archive", f"binpack-{moved:04d}.txt"))
            moved += 1
    scanning.finish()
    time.sleep(1)
    proc.terminate()
    proc.wait(60)
    host.once(d.spec)
    parts = [d.read("archive", n) for n in sorted(os.listdir(d.path("archive")))]
    if os.path.exists(d.path("binpack.txt")):
        parts.append(d.read("binpack.txt"))
    h.expect_lines(host, d, "binpack.txt", *parts)
    assert sum(p.count(b"\n") for p in parts) == packs
    accepted = db.query("SELECT COUNT(*), COUNT(DISTINCT text) FROM journal "
                        "WHERE event = 'scan' AND outcome = 'accepted'")
    assert tuple(int(x) for x in accepted[0]) == (packs, packs), accepted
    rotations = db.scalar("SELECT COUNT(*) FROM generations WHERE file = 'journal.txt'")
    assert moved >= 5 and rotations >= 5, (moved, rotations)
    print(f"     {moved} moves, {rotations} journal generations", flush=True)


CASES = [kill_while_scanning, moves_while_scanning, pg_restart, two_hosts, full_disk, refused]



if __name__ == "__main__":
    sys.exit(h.main(CASES))
