#!/usr/bin/env python3
"""The exit with a serial scanner still reading: a FIFO stands for the
scanner and is fed reads without a pause while the program closes. The
driver's reader thread posts each read into the window queue until the exit
teardown unloads the driver; the queue must still be there for it. Under
AddressSanitizer a queue destroyed first shows as a use after free in
PostMessageW; in any build the run must end with status 0 and nothing on
standard error.

usage: exit_race_test.py BIN_DIR [--runs N]
"""
import os
import shutil
import subprocess
import sys
import tempfile
import threading

DRIVERS = ("SCANAPIAX.dll", "SYSAPIAX.DLL")
# Reads that reach no form are dropped; the end of the script closes the
# main window, and the program leaves through its normal exit path.
SCRIPT = "command 15300\nok\nexpect form none\n"


def feed(fifo, stop):
    """Writes reads into the FIFO until the program has gone."""
    try:
        with open(fifo, "wb", buffering=0) as scanner:
            while not stop.is_set():
                # Bursts of reads with short pauses: the reads keep coming
                # through the exit, and the script still gets its turns.
                scanner.write(b"P1\n" * 50)
                stop.wait(0.001)
    except (BrokenPipeError, OSError):
        pass


def summary(errors):
    """The sanitizer's verdict and the first frames of its report, or the
    end of standard error."""
    lines = errors.decode("latin-1", "replace").splitlines()
    kept = [l for l in lines if "ERROR:" in l or "SUMMARY:" in l or l.strip().startswith("#")]
    return "\n".join(kept[:12]) if kept else "\n".join(lines[-5:])


def run_once(bin_dir):
    """One run on a fresh device; a problem text, or None."""
    folder = tempfile.mkdtemp(prefix="ostra-exit-")
    try:
        for name in ("ostrascan",) + DRIVERS:
            shutil.copy(os.path.join(bin_dir, name), folder)
        with open(os.path.join(folder, "bin.txt"), "wb") as f:
            f.write(b"A-01\r\n")
        fifo = os.path.join(folder, "scanner")
        os.mkfifo(fifo)
        with open(folder + ".script", "w") as f:
            f.write(SCRIPT)
        stop = threading.Event()
        feeder = threading.Thread(target=feed, args=(fifo, stop))
        feeder.start()
        env = dict(os.environ, OSTRA_SCANNER_DEVICE=fifo)
        done = subprocess.run([os.path.join(folder, "ostrascan"), "--script", folder + ".script"],
                              cwd="/", env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=60)
        stop.set()
        # The feeder may still wait to open the FIFO when the program ended
        # before its reader opened it: open it once from here to free it.
        try:
            os.close(os.open(fifo, os.O_RDONLY | os.O_NONBLOCK))
        except OSError:
            pass
        feeder.join()
        if done.returncode != 0 or done.stderr:
            return f"status {done.returncode}: {summary(done.stderr)}"
        return None
    finally:
        if os.path.exists(folder + ".script"):
            os.unlink(folder + ".script")
        shutil.rmtree(folder, ignore_errors=True)


def main(argv):
    bin_dir = argv[1]
    runs = int(argv[argv.index("--runs") + 1]) if "--runs" in argv else 5
    failed = 0
    for i in range(runs):
        problem = run_once(bin_dir)
        if problem:
            failed += 1
            if failed <= 3:
                print(f"run {i + 1}: {problem}")
    print(f"{failed} of {runs} runs failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
