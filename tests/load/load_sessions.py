#!/usr/bin/env python3
"""Many sessions of the terminal program in one tmux server, as on a server
that runs one session per handheld: each session has its own device folder
(half of them by --device DIR, half by OSTRA_DEVICE) and its own scanner FIFO
(the driver's OSTRA_SCANNER_DEVICE); the executable and its driver libraries
sit in one installed folder that no session writes to. Each session opens
Bins After Storage, takes a bin label and then its packs at full speed; at
the end every session's binpack.txt holds exactly its own packs, each once,
in the order they were scanned, and each session quits with status 0.

Two ways to feed the scans:
  default      all of a session's scans are written to its FIFO at once (the
               check; the scans per second the server held are printed)
  --probe LIB  the measurement: the sync probe (bench/load/sync_probe.c) is
               preloaded into every session and reports each sync; each
               session gets its next scan as soon as its last one is synced,
               and the time from writing a scan to the FIFO to the sync of its
               line is measured for every scan (median, 99th percentile)

usage: load_sessions.py --bin DIR --demo DIR [--sessions N] [--scans M] [--probe LIB]
"""
import argparse
import os
import selectors
import shutil
import subprocess
import sys
import tempfile
import time

POLL = 0.05
BIN = "A-01-01"


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def pack_of(session, number):
    return "NV26S%02d%05d" % (session, number)


def line_of(session, number):
    return ("%s,%s\r\n" % (BIN, pack_of(session, number))).encode()


class Server:
    """One tmux server holding every session."""

    def __init__(self, root):
        self.socket = "ostra-load-%d" % os.getpid()
        self.root = root

    def tmux(self, *args):
        environment = dict(os.environ)
        environment.pop("TMUX", None)
        return subprocess.run(["tmux", "-u", "-L", self.socket, "-f", "/dev/null"] + list(args),
                              check=True, capture_output=True, text=True,
                              env=environment).stdout

    def close(self):
        try:
            self.tmux("kill-server")
        except subprocess.CalledProcessError:
            pass


class Session:
    def __init__(self, server, number, installed, demo, probe):
        self.server = server
        self.number = number
        self.name = "s%02d" % number
        root = server.root
        self.device = os.path.join(root, "device-%02d" % number)
        os.mkdir(self.device)
        shutil.copy2(os.path.join(demo, "bin.txt"), self.device)
        self.fifo = os.path.join(root, "scanner-%02d" % number)
        os.mkfifo(self.fifo)
        self.status = os.path.join(root, "status-%02d" % number)
        variables = ["TERM=screen", "LANG=C.UTF-8", "LC_ALL=C.UTF-8",
                     "OSTRA_SCANNER_DEVICE=" + self.fifo]
        options = ""
        if number % 2:
            variables.append("OSTRA_DEVICE=" + self.device)
        else:
            options = " --device " + self.device
        self.probe = None
        if probe:
            self.probe = os.path.join(root, "probe-%02d" % number)
            os.mkfifo(self.probe)
            # Opened before the program starts, so its writer never waits.
            self.probe_fd = os.open(self.probe, os.O_RDONLY | os.O_NONBLOCK)
            variables += ["LD_PRELOAD=" + probe, "OSTRA_SYNC_PROBE=" + self.probe]
        command = ("cd / && env %s %s/ostrascan%s; echo $? > %s; exec cat"
                   % (" ".join(variables), installed, options, self.status))
        server.tmux("new-session", "-d", "-s", self.name, "-x", "80", "-y", "24",
                    "sh", "-c", command)
        if number == 0:
            server.tmux("set-option", "-g", "status", "off")
        self.writer = None
        self.sent = 0

    def screen(self):
        return self.server.tmux("capture-pane", "-p", "-t", self.name)

    def keys(self, *keys):
        self.server.tmux("send-keys", "-t", self.name, *keys)

    def wait(self, predicate, what, limit):
        deadline = time.monotonic() + limit
        shown = ""
        while time.monotonic() < deadline:
            check(not os.path.exists(self.status),
                  "%s ended early; the screen shows:\n%s" % (self.name, self.screen()))
            shown = self.screen()
            if predicate(shown):
                return
            time.sleep(POLL)
        raise Failure("%s waited for %s; the screen shows:\n%s" % (self.name, what, shown))

    def open_bins_after_storage(self, limit):
        self.wait(lambda s: "Updation" in s, "the main window", limit)
        self.keys("F7")  # the toolbar's UB button: Bins After Storage
        self.wait(lambda s: "Bin Update" in s and "Location" in s, "the Bin Update form", limit)
        # The driver opened the FIFO when the program registered with it.
        try:
            self.writer = os.open(self.fifo, os.O_WRONLY | os.O_NONBLOCK)
        except OSError as error:
            raise Failure("%s: the scanner FIFO has no reader: %s" % (self.name, error))
        os.set_blocking(self.writer, True)

    def send(self, text):
        data = text.encode() + b"\n"
        check(os.write(self.writer, data) == len(data), "a short write to " + self.fifo)

    def binpack(self):
        path = os.path.join(self.device, "binpack.txt")
        if not os.path.exists(path):
            return b""
        with open(path, "rb") as f:
            return f.read()

    def quit(self, limit):
        self.keys("Escape")
        self.wait(lambda s: "Bin Update" not in s, "the form to close", limit)
        self.keys("F4")
        deadline = time.monotonic() + limit
        while time.monotonic() < deadline:
            if os.path.exists(self.status):
                with open(self.status) as f:
                    text = f.read().strip()
                if text:
                    check(text == "0", "%s ended with status %s" % (self.name, text))
                    return
            time.sleep(POLL)
        raise Failure("%s did not end; the screen shows:\n%s" % (self.name, self.screen()))


def lay_out_installed(root, bin_dir):
    installed = os.path.join(root, "installed")
    os.mkdir(installed)
    for entry in os.listdir(bin_dir):
        if entry == "ostrascan" or entry.lower().endswith(".dll"):
            shutil.copy2(os.path.join(bin_dir, entry), installed)
    return installed


def feed_all_at_once(sessions, scans, limit):
    """Every scan of every session into its FIFO; waits for every line."""
    start = time.monotonic()
    for s in sessions:
        s.send("\n".join([BIN] + [pack_of(s.number, k) for k in range(1, scans + 1)]))
    size = len(line_of(0, 1)) * scans
    deadline = start + limit
    while time.monotonic() < deadline:
        if all(len(s.binpack()) >= size for s in sessions):
            return time.monotonic() - start
        time.sleep(0.01)
    return None


def read_probe(session, buffers):
    """The (time, size) records that came from the session's probe."""
    try:
        data = os.read(session.probe_fd, 65536)
    except BlockingIOError:
        return []
    buffers[session.number] += data
    *lines, buffers[session.number] = buffers[session.number].split(b"\n")
    return [tuple(int(field) for field in line.split()) for line in lines if line]


def feed_one_at_a_time(sessions, scans, limit):
    """Each session's next scan as soon as its last one's line is synced.
    Result: (elapsed seconds, latencies in ns)."""
    line = len(line_of(0, 1))
    selector = selectors.DefaultSelector()
    buffers = {}
    for s in sessions:
        buffers[s.number] = b""
        read_probe(s, buffers)  # the syncs of opening the form
        selector.register(s.probe_fd, selectors.EVENT_READ, s)
    latencies = []
    begun = time.monotonic_ns()
    for s in sessions:
        s.send(BIN)
        s.sent, s.written = 1, time.monotonic_ns()
        s.send(pack_of(s.number, 1))
    waiting = len(sessions)
    deadline = time.monotonic() + limit
    while waiting:
        check(time.monotonic() < deadline, "the scans did not all arrive within %d s" % limit)
        for key, _ in selector.select(timeout=1.0):
            s = key.data
            for moment, size in read_probe(s, buffers):
                if s.sent > scans or size < line * s.sent:
                    continue
                latencies.append(moment - s.written)
                s.sent += 1
                if s.sent > scans:
                    waiting -= 1
                    continue
                s.written = time.monotonic_ns()
                s.send(pack_of(s.number, s.sent))
    return (time.monotonic_ns() - begun) / 1e9, latencies


def percentile(values, fraction):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(fraction * len(ordered)))]


def check_files(sessions, scans, installed):
    for s in sessions:
        data = s.binpack()
        expected = b"".join(line_of(s.number, k) for k in range(1, scans + 1))
        if data == expected:
            continue
        lines = data.split(b"\r\n")
        if lines[-1] == b"":
            lines.pop()
        own = [l for l in lines if l.startswith(("%s,NV26S%02d" % (BIN, s.number)).encode())]
        raise Failure("%s: binpack.txt holds %d lines (%d distinct), %d of them foreign, "
                      "%d of its %d packs missing" %
                      (s.name, len(lines), len(set(lines)), len(lines) - len(own),
                       scans - len(set(own)), scans))
    extra = [e for e in os.listdir(installed)
             if e != "ostrascan" and not e.lower().endswith(".dll")]
    check(not extra, "files written beside the executable: %r" % extra)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--bin", required=True, help="folder of ostrascan and its drivers")
    parser.add_argument("--demo", required=True, help="folder of the demo data (bin.txt)")
    parser.add_argument("--sessions", type=int, default=4)
    parser.add_argument("--scans", type=int, default=100)
    parser.add_argument("--probe", help="the sync probe library: measure the latency")
    args = parser.parse_args()
    limit = float(os.environ.get("OSTRA_LOAD_LIMIT", "60")) + 0.05 * args.sessions * args.scans
    root = tempfile.mkdtemp(prefix="ostra-load-")
    server = Server(root)
    try:
        installed = lay_out_installed(root, args.bin)
        sessions = [Session(server, n, installed, args.demo, args.probe)
                    for n in range(args.sessions)]
        for s in sessions:
            s.open_bins_after_storage(limit)
        total = args.sessions * args.scans
        if args.probe:
            elapsed, latencies = feed_one_at_a_time(sessions, args.scans, limit)
            check(len(latencies) == total, "%d latencies for %d scans" % (len(latencies), total))
        else:
            elapsed = feed_all_at_once(sessions, args.scans, limit)
            if elapsed is None:
                check_files(sessions, args.scans, installed)
                raise Failure("the files are whole but were late")
        check_files(sessions, args.scans, installed)
        for s in sessions:
            s.quit(limit)
        print("%d sessions x %d scans: every scan in its own session's file once" %
              (args.sessions, args.scans))
        print("scans per second held: %.0f (%.2f s)" % (total / elapsed, elapsed))
        if args.probe:
            print("scan written to the FIFO -> its line synced: median %.2f ms, "
                  "99th percentile %.2f ms, max %.2f ms" %
                  (percentile(latencies, 0.5) / 1e6, percentile(latencies, 0.99) / 1e6,
                   max(latencies) / 1e6))
        print("load average: %s" % " ".join(open("/proc/loadavg").read().split()[:3]))
        return 0
    except Failure as failure:
        print("load test failed: %s" % failure, file=sys.stderr)
        return 1
    finally:
        server.close()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
