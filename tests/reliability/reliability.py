# What the reliability tests share: a device folder, a run of the executable
# in script mode, the scans a transcript shows as accepted, and for each work
# mode the check of its files after a cut, a failure or a kill.
#
# A session script follows one rule: every `scan` is followed (after the
# `answer` its box needs, if any) by exactly one `show`, so that the transcript
# splits into one segment per scan at its `field` lines. A scan is accepted
# when its segment holds a good-read signal given while indicator 2 is on
# (the accept signal; the refuse signal switches indicator 2 off).
import os
import re
import shutil
import subprocess
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SESSIONS = os.path.join(HERE, "sessions")
CLOCK = "clock 2026-12-22 10:00:00"
DATE, TIME = "22/12/2026", "10:00:00"
DRIVERS = ("SCANAPIAX.dll", "SYSAPIAX.DLL")

# Notices an operator can act on when a file cannot be written or read.
ACTIONABLE = re.compile(rb"could not|cannot|missing|being used", re.I)


class Device:
    """A fresh device folder: the executable, the driver stand-in, the data."""

    def __init__(self, bin_dir, exe, data_dir):
        self.folder = tempfile.mkdtemp(prefix="ostra-rel-")
        for name in (exe,) + DRIVERS:
            shutil.copy(os.path.join(bin_dir, name), self.folder)
        self.exe = os.path.join(self.folder, exe)
        for name in os.listdir(data_dir):
            if not name.endswith(".script"):
                shutil.copy(os.path.join(data_dir, name), self.folder)

    def path(self, name):
        return os.path.join(self.folder, name)

    def read(self, name):
        try:
            with open(self.path(name), "rb") as f:
                return f.read()
        except FileNotFoundError:
            return None

    def run(self, script, env=None):
        """Runs a script (text); (exit status, transcript lines)."""
        script_path = self.folder + ".script"
        with open(script_path, "w", encoding="latin-1") as f:
            f.write(script)
        full_env = dict(os.environ)
        full_env.update(env or {})
        done = subprocess.run([self.exe, "--script", script_path], cwd="/",
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=full_env)
        os.unlink(script_path)
        self.stderr = done.stderr
        return done.returncode, done.stdout.splitlines()

    def remove(self):
        shutil.rmtree(self.folder, ignore_errors=True)


def script_scans(script):
    """The texts of the script's scans, in order."""
    return [m.group(1) for m in re.finditer(r'^scan "(.*)"$', script, re.M)]


def accepted_scans(script, lines):
    """The scans the transcript shows as accepted, as texts."""
    scans = script_scans(script)
    accepted, segment, indicator2 = [], 0, b"0"
    for line in lines:
        if line.startswith(b"indicator 2 "):
            indicator2 = line.split(b'"')[1]
        elif line == b"goodread" and indicator2 == b"1" and segment < len(scans):
            accepted.append(scans[segment])
        elif line.startswith(b"field "):
            segment += 1
    return accepted


def boxes(lines):
    return [line for line in lines if line.startswith(b"box ")]


def scan_steps(texts, answer, marker):
    steps = []
    for text in texts:
        steps.append(f'scan "{text}"')
        if answer:
            steps.append(f"answer {answer}")
        steps.append(f"show {marker}")
    return steps


# --- the modes ---


class Mode:
    """One work mode's session and what its files must hold."""

    name = command = marker = result = None
    question = None  # the file whose existence makes opening ask to append
    new_packs = ()  # packs no session scans: the restart accepts them

    def __init__(self, data_dir=None):
        self.data_dir = data_dir or os.path.join(SESSIONS, self.name)
        with open(os.path.join(self.data_dir, "session.script"), encoding="latin-1") as f:
            self.script = f.read()
        self.scans = script_scans(self.script)
        self.original = {n: open(os.path.join(self.data_dir, n), "rb").read()
                         for n in os.listdir(self.data_dir) if not n.endswith(".script")}

    def opening(self, device):
        steps = [CLOCK, f"command {self.command}"]
        if self.question and device.read(self.question) is not None:
            steps.append("answer yes")
        return steps

    def restart_script(self, device, accepted):
        """Opens the mode on the files as they are, scans again what was
        accepted (each must be refused) and then packs never scanned (each
        must be accepted)."""
        steps = self.opening(device) + self.before_packs()
        steps += scan_steps([p for p in accepted if p not in self.labels()], "ok", self.marker)
        steps += scan_steps(self.new_packs, None, self.marker)
        return "\n".join(steps) + "\n"

    def before_packs(self):
        return []

    def labels(self):
        return set()

    def check(self, device, accepted, cuts):
        """Problems found in the device's files, as texts (empty: none)."""
        raise NotImplementedError


def split_lines(data):
    """Complete lines (each without its CR LF) and the incomplete rest."""
    parts = data.split(b"\n")
    complete = [p[:-1] if p.endswith(b"\r") else p for p in parts[:-1]]
    return complete, parts[-1]


def check_appended(data, possible, cuts, problems):
    """Lines after the original part: each a record the mode can write, or a
    fragment of one (at most one per cut, never merged with a record).
    Returns the complete records."""
    complete, rest = split_lines(data)
    records, fragments = [], 0
    for line in complete + ([rest] if rest else []):
        text = line.decode("latin-1")
        if text in possible and line is not rest:
            records.append(text)
        elif any(r.startswith(text.rstrip("\r")) for r in possible):
            fragments += 1
        else:
            problems.append(f"line {text!r} is neither a record nor a fragment of one")
    if fragments > cuts:
        problems.append(f"{fragments} fragments after {cuts} cuts")
    return records


class BinMode(Mode):
    bins = ["B01", "B02", "B03", "B04", "B05"]
    dropped_allowed = False

    def labels(self):
        return set(self.bins)

    def record(self, bin_label, pack):
        return f"{bin_label},{pack}"

    def possible(self):
        packs = [s for s in self.scans if s and s not in self.bins] + list(self.new_packs)
        return {self.record(b, p) for b in self.bins for p in packs}

    def check(self, device, accepted, cuts):
        problems = []
        data = device.read(self.result) or b""
        original = self.original.get(self.result, b"")
        if data.startswith(original):
            data = data[len(original):]
        elif not self.dropped_allowed:
            problems.append(f"{self.result} lost its earlier lines")
        records = check_appended(data, self.possible(), cuts, problems)
        packs = [r.split(",")[1] for r in records]
        for pack in accepted:
            if pack in self.bins:
                continue
            if packs.count(pack) != 1:
                problems.append(f"accepted {pack} is in {self.result} {packs.count(pack)} times")
        unsignalled = {p for p in packs if p not in accepted}
        if len(unsignalled) > cuts:
            problems.append(f"recorded without an accept signal: {sorted(unsignalled)}")
        return problems


class BinUpdate(BinMode):
    name, command, marker, result = "bin_update", 15101, 316, "binpack.txt"
    question = "binpack.txt"
    new_packs = ("N0001", "N0002")

    def before_packs(self):
        return ['scan "B01"', "show 316"]


class PhysicalBalance(BinMode):
    name, command, marker, result = "physical_balance", 15202, 316, "q4pbl.txt"
    question = "q4pbl.txt"
    new_packs = ("N0001", "N0002")
    dropped_allowed = True  # the session answers No: the earlier count goes

    def record(self, bin_label, pack):
        return f"{bin_label},{pack},{DATE},{TIME}"

    def before_packs(self):
        return ['scan "B04"', "show 316"]


class Dispatch(Mode):
    name, command, marker, result = "dispatch", 15203, 316, "data.txt"
    new_packs = ("D049", "D050")

    def before_packs(self):
        # The field shows the location data.txt ends on: empty it first.
        return ["focus 318", "key end"] + ["key backspace"] * 4 + ['type "A1"']

    def check(self, device, accepted, cuts):
        problems = []
        book = self.original["book.txt"].decode("latin-1").splitlines()
        booked = [line.split(",")[0] for line in book if not line.startswith(",")]
        possible = {f"{p},A1" for p in booked}
        records = check_appended(device.read(self.result) or b"", possible, cuts, problems)
        packs = [r.split(",")[0] for r in records]
        for pack in accepted:
            if packs.count(pack) != 1:
                problems.append(f"accepted {pack} is in data.txt {packs.count(pack)} times")
        unsignalled = {p for p in packs if p not in accepted}
        if len(unsignalled) > cuts:
            problems.append(f"recorded without an accept signal: {sorted(unsignalled)}")
        return problems


class LoadingReport(Mode):
    name, command, marker, result = "loading_report", 15201, 301, "LR.TXT"
    new_packs = ("L039", "L040")

    def status_offsets(self):
        """Pack number -> offset of its status byte in the original LR.TXT."""
        offsets, start = {}, 0
        for line in self.original["LR.TXT"].split(b"\n")[:-1]:
            cells = line.split(b",")
            if start > 0:
                offsets[cells[5].decode()] = start + len(b",".join(cells[:6])) + 1
            start += len(line) + 1
        return offsets

    def check(self, device, accepted, cuts):
        problems = []
        original = self.original["LR.TXT"]
        data = device.read("LR.TXT") or b""
        offsets = self.status_offsets()
        status_at = {v: k for k, v in offsets.items()}
        if len(data) < len(original):
            return [f"LR.TXT shrank to {len(data)} bytes"]
        for i, (old, new) in enumerate(zip(original, data[: len(original)])):
            if old != new and not (i in status_at and new == ord("Y")):
                problems.append(f"LR.TXT byte {i} changed from {old!r} to {new!r}")
        unplanned = sorted({s for s in self.scans if s not in offsets})
        possible = {f" , , , , ,{p},Y, , , , " for p in unplanned}
        records = check_appended(data[len(original):], possible, cuts, problems)
        added = [r.split(",")[5] for r in records]
        had_previous = "LR.PRV" in self.original
        carried = ["L003", "L004"] if had_previous else []
        marked = {p for p, at in offsets.items() if data[at] == ord("Y") and original[at] != ord("Y")}
        for pack in accepted:
            if pack in offsets and pack not in marked and original[offsets[pack]] != ord("Y"):
                problems.append(f"accepted {pack} is not Y in LR.TXT")
            if pack not in offsets and added.count(pack) != 1:
                problems.append(f"accepted {pack} is added {added.count(pack)} times")
        previous = device.read("LR.PRV")
        if previous is not None and previous != self.original.get("LR.PRV"):
            problems.append("LR.PRV changed")
        if previous is None:
            for pack in carried:
                if pack not in marked:
                    problems.append(f"LR.PRV deleted before {pack} was carried over")
        unsignalled = (marked - set(accepted) - set(carried)) | (set(added) - set(accepted))
        if len(unsignalled) > cuts:
            problems.append(f"recorded without an accept signal: {sorted(unsignalled)}")
        return problems


MODES = {m.name: m for m in (BinUpdate, PhysicalBalance, Dispatch, LoadingReport)}


def read_log(path):
    """The operation log of ostrascan-faults: [(kind, bytes), ...]."""
    with open(path) as f:
        return [(kind, int(count)) for kind, count in (line.split() for line in f)]
