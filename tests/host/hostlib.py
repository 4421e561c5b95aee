# What the host tests share: the host executable, a database of either kind
# (SQLite file or a database on a PostgreSQL server of the test's own), device
# folders, the real ostrascan in script mode, and a writer that appends lines
# as the program does (one write a line, synced).
#
# The one check every test ends with: for each device file, `ostrascan-host
# lines` gives back exactly the bytes of the file's generations, in order:
# every complete line stored once, nothing else.
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import time

import pgserver

SKIPPED = 77  # CTest's SKIP_RETURN_CODE for these tests

HERE = os.path.dirname(os.path.abspath(__file__))


class Backend:
    """A database for one test: .url, and queries for the checks."""

    def __init__(self, kind, root, pg=None):
        self.kind = kind
        self.pg = pg
        if kind == "sqlite":
            self.url = os.path.join(root, "warehouse.db")
        else:
            self.url = pg.fresh_db()

    def query(self, sql):
        if self.kind == "sqlite":
            con = sqlite3.connect(self.url, timeout=30)
            try:
                return [tuple(r) for r in con.execute(sql).fetchall()]
            finally:
                con.close()
        out = self.pg.psql(sql, self.url.split("?")[0].rsplit("/", 1)[1])
        return [tuple(line.split("|")) for line in out.splitlines() if line]

    def scalar(self, sql):
        rows = self.query(sql)
        return int(rows[0][0]) if rows and rows[0][0] not in (None, "") else 0


# Every host process a case starts, stopped at the case's end even when it failed.
STARTED = []


def stop_started():
    while STARTED:
        proc = STARTED.pop()
        if proc.poll() is None:
            proc.kill()
            proc.wait()


class Host:
    def __init__(self, bin_dir, backend):
        self.exe = os.path.join(bin_dir, "ostrascan-host")
        self.db = backend
        self.run("init")

    def run(self, command, *args, check=True, timeout=120):
        done = subprocess.run([self.exe, command, "--db", self.db.url] + list(args),
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)
        if check and done.returncode != 0:
            raise AssertionError(f"ostrascan-host {command} {args}: exit {done.returncode}: "
                                 f"{done.stderr.decode(errors='replace')}")
        return done

    def once(self, *devices):
        return self.run("collect", "--once", *devices)

    def start(self, *devices, poll="0.2", notify=True):
        """collect running in the background."""
        options = ["--poll", poll] + ([] if notify else ["--no-notify"])
        return spawn([self.exe, "collect", "--db", self.db.url] + options + list(devices),
                     stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)

    def lines(self, device, name):
        return self.run("lines", device, name).stdout


def spawn(command, **kwargs):
    proc = subprocess.Popen(command, **kwargs)
    STARTED.append(proc)
    return proc


class Device:
    """A device folder; files are named as the program names them."""

    def __init__(self, root, name):
        self.name = name
        self.folder = os.path.join(root, name)
        os.makedirs(self.folder)

    @property
    def spec(self):
        return f"{self.name}={self.folder}"

    def path(self, *parts):
        return os.path.join(self.folder, *parts)

    def read(self, *parts):
        with open(self.path(*parts), "rb") as f:
            return f.read()

    def append(self, name, data, sync=False):
        """One write at the end, as the program writes a line."""
        fd = os.open(self.path(name), os.O_WRONLY | os.O_APPEND | os.O_CREAT, 0o644)
        try:
            os.write(fd, data)
            if sync:
                os.fsync(fd)
        finally:
            os.close(fd)

    def collected(self):
        """collected.txt as {FILE: (LINES, BYTES)}."""
        out = {}
        for line in self.read("collected.txt").split(b"\r\n"):
            if line:
                name, lines, size, _stamp = line.decode("cp1252").split(",")
                out[name] = (int(lines), int(size))
        return out


def complete(data):
    """The bytes of a file's complete lines (up to its last LF)."""
    return data[:data.rfind(b"\n") + 1]


def expect_lines(host, device, name, *generations):
    got = host.lines(device.name, name)
    want = b"".join(complete(g) for g in generations)
    if got != want:
        raise AssertionError(f"{device.name} {name}: the database holds {len(got)} bytes, the "
                             f"files {len(want)}; first difference at "
                             f"{next((i for i, (a, b) in enumerate(zip(got, want)) if a != b), min(len(got), len(want)))}")


class Program:
    """The real ostrascan on a device folder, in script mode."""

    def __init__(self, bin_dir):
        self.exe = os.path.join(bin_dir, "ostrascan")

    def run(self, device, script_text):
        path = device.folder + ".script"
        with open(path, "w", encoding="latin-1") as f:
            f.write(script_text)
        done = subprocess.run([self.exe, "--device", device.folder, "--script", path],
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=300)
        os.unlink(path)
        return done

    def start(self, device, script_text):
        path = device.folder + ".script"
        with open(path, "w", encoding="latin-1") as f:
            f.write(script_text)
        return spawn([self.exe, "--device", device.folder, "--script", path],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def bins_script(packs, first=1, bin_label="B01", answer=False):
    """Bins After Storage: one bin, then `packs` packs."""
    lines = ["clock 2026-12-22 10:00:00", "command 15101"]
    if answer:
        lines.append("answer yes")
    lines.append(f'scan "{bin_label}"')
    lines += [f'scan "P{n:05d}"' for n in range(first, first + packs)]
    return "\n".join(lines) + "\n"


class Telling:
    """A host process's stderr read as it comes (by a thread of its own), so
    that a test waits for what the host says instead of for a fixed time."""

    def __init__(self, proc):
        import threading
        self.proc = proc
        self.text = b""
        self.lock = threading.Lock()
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()

    def _read(self):
        for chunk in iter(lambda: self.proc.stderr.read1(4096), b""):
            with self.lock:
                self.text += chunk

    def said(self, words):
        with self.lock:
            return words in self.text

    def wait_said(self, words, what=None):
        try:
            wait_for(lambda: self.said(words), what=what or f"the host to say {words!r}")
        except AssertionError as e:
            # What the host did say (and whether it is still running) is what
            # tells a slow host from one that said something else.
            with self.lock:
                said = self.text[-2000:]
            raise AssertionError(f"{e}; exit {self.proc.poll()}, it said: {said!r}") from None

    def stop(self, timeout=60):
        """SIGTERM, its exit, and all it said."""
        self.proc.terminate()
        self.proc.wait(timeout)
        self.thread.join(timeout)
        return self.text


# Generous: a busy machine (a parallel test run, CI's two cores) may take
# many times an idle one's time; a wait ends as soon as its condition holds.
WAIT_SECONDS = 120


def wait_for(predicate, timeout=WAIT_SECONDS, what="a condition"):
    end = time.time() + timeout
    while time.time() < end:
        if predicate():
            return
        time.sleep(0.05)
    raise AssertionError(f"timed out waiting for {what}")


class Suite:
    """Runs named cases on one backend kind, each in a folder of its own."""

    def __init__(self, bin_dir, kind):
        self.bin_dir = bin_dir
        self.kind = kind
        if kind == "pg" and not pgserver.available():
            print(f"skipped: no PostgreSQL server programs in {pgserver.PG_BIN}")
            sys.exit(SKIPPED)
        self.pg = pgserver.PgServer() if kind == "pg" else None
        self.failed = []

    def case(self, fn):
        root = tempfile.mkdtemp(prefix=f"ostra-host-{fn.__name__}-")
        os.chmod(root, 0o755)
        backend = Backend(self.kind, root, self.pg)
        start = time.time()
        try:
            fn(self, root, backend)
            print(f"ok   {self.kind} {fn.__name__} ({time.time() - start:.1f}s)", flush=True)
            shutil.rmtree(root, ignore_errors=True)
        except Exception as e:  # noqa: BLE001 - every failure is reported
            import traceback
            traceback.print_exc()
            print(f"FAIL {self.kind} {fn.__name__}: {e} (files kept in {root})", flush=True)
            self.failed.append(fn.__name__)
        finally:
            stop_started()

    def finish(self):
        if self.pg:
            self.pg.close()
        if self.failed:
            print("failed:", " ".join(self.failed))
            return 1
        return 0


def main(cases):
    """BIN_DIR KIND [--soak] [CASE...]: the cases named (all when none) on one kind."""
    args = [a for a in sys.argv[1:] if a != "--soak"]
    bin_dir, kind = args[0], args[1]
    wanted = set(args[2:])
    suite = Suite(bin_dir, kind)
    for case in cases:
        if not wanted or case.__name__ in wanted:
            suite.case(case)
    return suite.finish()
