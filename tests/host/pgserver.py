# A PostgreSQL server of a test's own: initdb and pg_ctl from the system's
# PostgreSQL 15, a data folder and a unix socket in a temporary folder, no TCP
# port, run as an unprivileged user when the test runs as root. stop() (or
# the end of a `with` block, or the exit of the test process) stops it, so
# nothing is left running.
import atexit
import os
import pwd
import shutil
import subprocess
import tempfile

PG_BIN = os.environ.get("OSTRA_PG_BIN", "/usr/lib/postgresql/15/bin")


def available():
    return os.path.exists(os.path.join(PG_BIN, "initdb"))


class PgServer:
    def __init__(self, fsync=False):
        # fsync off makes the tests quicker; the benchmarks keep it on.
        self.fsync = "on" if fsync else "off"
        self.root = tempfile.mkdtemp(prefix="ostra-pg-")
        os.chmod(self.root, 0o755)
        self.data = os.path.join(self.root, "data")
        self.sock = os.path.join(self.root, "sock")
        os.mkdir(self.sock)
        self.user = None
        if os.geteuid() == 0:
            # PostgreSQL refuses to run as root.
            self.user = "nobody"
            info = pwd.getpwnam(self.user)
            for path in (self.root, self.sock):
                os.chown(path, info.pw_uid, info.pw_gid)
        self.running = False
        self._as(["initdb", "-D", self.data, "-A", "trust", "-U", "ostra", "--no-sync",
                  "-E", "UTF8", "--locale=C"])
        self.start()
        atexit.register(self.close)
        self.count = 0

    def _as(self, command, check=True):
        command = [os.path.join(PG_BIN, command[0])] + command[1:]
        if self.user:
            command = ["runuser", "-u", self.user, "--"] + command
        return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              check=check, cwd=self.root)

    def start(self):
        self._as(["pg_ctl", "-D", self.data, "-l", os.path.join(self.root, "log"), "-w", "-o",
                  f"-k {self.sock} -c listen_addresses='' -c fsync={self.fsync} -c max_connections=300",
                  "start"])
        self.running = True

    def stop(self, mode="fast"):
        if self.running:
            self._as(["pg_ctl", "-D", self.data, "-m", mode, "-w", "stop"], check=False)
            self.running = False

    def url(self, dbname="postgres"):
        return f"postgresql:///{dbname}?host={self.sock}&user=ostra"

    def psql(self, sql, dbname="postgres"):
        done = subprocess.run([os.path.join(PG_BIN, "psql"), "-X", "-q", "-A", "-t", "-v",
                               "ON_ERROR_STOP=1", "-h", self.sock, "-U", "ostra", "-d", dbname,
                               "-c", sql], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              check=True)
        return done.stdout.decode()

    def fresh_db(self):
        """A new empty database; its URL."""
        self.count += 1
        name = f"t{os.getpid()}_{self.count}"
        self.psql(f"CREATE DATABASE {name}")
        return self.url(name)

    def close(self):
        self.stop("immediate")
        shutil.rmtree(self.root, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()
