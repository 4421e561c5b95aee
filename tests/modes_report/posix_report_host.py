#!/usr/bin/env python3
# A host as a plain POSIX program delivering a loading report: takes the
# report lock named on its command line (flock, exclusive, as docs/files.md
# tells a host to), prints "held" once it has it, and keeps it until its
# standard input ends. Exit 1 when the lock is taken (the form is open).
import fcntl
import os
import sys

fd = os.open(sys.argv[1], os.O_RDWR | os.O_CREAT, 0o666)
try:
    fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
except BlockingIOError:
    print("busy", flush=True)
    sys.exit(1)
print("held", flush=True)
sys.stdin.read()
