#!/usr/bin/env python3
# ostrascan-host collect, lines, archive and deliver on one database kind:
#
#   collect_test.py BIN_DIR sqlite|pg [CASE...]
#
# Each case builds device folders (with the real ostrascan in script mode, or
# a writer appending lines as it does), collects them, and checks what the
# database holds against the files byte for byte (hostlib.expect_lines).
import fcntl
import os
import shutil
import subprocess
import sys
import time

import hostlib as h

SESSIONS = os.path.join(h.HERE, "..", "reliability", "sessions")


def session(name):
    with open(os.path.join(SESSIONS, name, "session.script"), encoding="latin-1") as f:
        return f.read()


def real_sessions(suite, root, db):
    """The four work modes through the real program: every line once, collected.txt right."""
    prog = h.Program(suite.bin_dir)
    host = h.Host(suite.bin_dir, db)
    devices = {}
    for mode in ("bin_update", "physical_balance", "dispatch", "loading_report"):
        d = h.Device(root, mode)
        for name in os.listdir(os.path.join(SESSIONS, mode)):
            if name != "session.script":
                shutil.copy(os.path.join(SESSIONS, mode, name), d.folder)
        prog.run(d, session(mode))
        devices[mode] = d
    host.once(*(d.spec for d in devices.values()))
    files = {"bin_update": "binpack.txt", "physical_balance": "q4pbl.txt",
             "dispatch": "data.txt", "loading_report": "LR.TXT"}
    for mode, d in devices.items():
        h.expect_lines(host, d, files[mode], d.read(files[mode]))
        h.expect_lines(host, d, "journal.txt", d.read("journal.txt"))
        state = d.collected()
        for name in (files[mode], "journal.txt"):
            data = h.complete(d.read(name))
            assert state[name] == (data.count(b"\n"), len(data)), (mode, name, state)
    rows = db.scalar("SELECT count(*) FROM journal")
    host.once(*(d.spec for d in devices.values()))
    assert db.scalar("SELECT count(*) FROM journal") == rows, "a second collect stored lines again"
    # The typed cells: the loading report's header and a carried-over mark.
    report = devices["loading_report"]
    assert db.query("SELECT dc_date FROM report_lines WHERE line_no = 0") == [("TRUCK9",)]
    loaded = db.scalar("SELECT count(*) FROM report_lines WHERE status = 'Y'")
    assert loaded == report.read("LR.TXT").count(b",Y,"), loaded
    assert db.scalar("SELECT count(*) FROM journal WHERE event = 'scan' AND outcome = 'accepted'") > 0


def moves_and_rotation(suite, root, db):
    """A hand move into the archive folder, one within the folder, the journal's rotation:
    each moved file read to its end, the new one from its start."""
    host = h.Host(suite.bin_dir, db)
    d = h.Device(root, "hh01")
    first = b"".join(b"B01,P%05d\r\n" % n for n in range(100))
    d.append("binpack.txt", first)
    d.append("data.txt", b"D1,A1\r\n")
    d.append("journal.txt", b"22/12/2026,10:00:00,Bins After Storage,open,Bins After Storage, , , , \r\n")
    host.once(d.spec)
    # Lines land in the file after it was moved (a write begun before the move).
    os.makedirs(d.path("archive"))
    os.rename(d.path("binpack.txt"), d.path("archive", "binpack-0812.txt"))
    d.append("archive/binpack-0812.txt", b"B01,P00100\r\nB01,P00101\r\n")
    d.append("binpack.txt", b"B02,P00102\r\n")
    os.rename(d.path("data.txt"), d.path("outbox.txt"))
    d.append("outbox.txt", b"D2,A1\r\n")
    d.append("data.txt", b"D3,A1\r\n")
    os.rename(d.path("journal.txt"), d.path("journal.old"))
    d.append("journal.old", b"22/12/2026,10:00:01,Bins After Storage,close,Bins After Storage, , , , \r\n")
    d.append("journal.txt", b"22/12/2026,10:00:02,Bins After Storage,open,Bins After Storage, , , , \r\n")
    host.once(d.spec)
    h.expect_lines(host, d, "binpack.txt", d.read("archive", "binpack-0812.txt"), d.read("binpack.txt"))
    h.expect_lines(host, d, "data.txt", d.read("outbox.txt"), d.read("data.txt"))
    h.expect_lines(host, d, "journal.txt", d.read("journal.old"), d.read("journal.txt"))
    # A file the host never saw, moved by hand into the archive folder, and a
    # new one made at its name: the moved one's lines come first.
    d.append("q4pbl.txt", b"B01,Q1,22/12/2026,10:00:00\r\n")
    os.rename(d.path("q4pbl.txt"), d.path("archive", "q4pbl-0900.txt"))
    d.append("q4pbl.txt", b"B01,Q2,22/12/2026,10:00:01\r\n")
    host.once(d.spec)
    h.expect_lines(host, d, "q4pbl.txt", d.read("archive", "q4pbl-0900.txt"), d.read("q4pbl.txt"))
    assert d.collected()["binpack.txt"] == (1, 12), d.collected()
    # A host on another machine sees the same share under another device
    # number: the files are still the ones it knows.
    if db.kind == "sqlite":
        con = __import__("sqlite3").connect(db.url)
        con.execute("UPDATE generations SET fs_dev = fs_dev + 1")
        con.commit()
        con.close()
    else:
        db.pg.psql("UPDATE generations SET fs_dev = fs_dev + 1", db.url.split("?")[0].rsplit("/", 1)[1])
    d.append("binpack.txt", b"B02,P00103\r\n")
    host.once(d.spec)
    h.expect_lines(host, d, "binpack.txt", d.read("archive", "binpack-0812.txt"), d.read("binpack.txt"))
    h.expect_lines(host, d, "journal.txt", d.read("journal.old"), d.read("journal.txt"))


def shrink_and_replace(suite, root, db):
    """A file emptied in place, one cut back, one replaced: never re-read from 0."""
    host = h.Host(suite.bin_dir, db)
    d = h.Device(root, "hh01")
    old = b"".join(b"B01,P%05d\r\n" % n for n in range(10))
    d.append("binpack.txt", old)
    host.once(d.spec)
    with open(d.path("binpack.txt"), "r+b") as f:
        f.truncate(0)
    host.once(d.spec)
    d.append("binpack.txt", b"B09,P00900\r\n")
    host.once(d.spec)
    h.expect_lines(host, d, "binpack.txt", old, b"B09,P00900\r\n")
    # Cut back past the checkpoint with its first line kept (a write undone
    # after the host took it): the lines after the cut are taken anew.
    d.append("binpack.txt", b"B09,P00901\r\nB09,P00902\r\n")
    host.once(d.spec)
    size = len(b"B09,P00900\r\nB09,P00901\r\n")
    with open(d.path("binpack.txt"), "r+b") as f:
        f.truncate(size)
    d.append("binpack.txt", b"B09,P00903\r\n")
    host.once(d.spec)
    h.expect_lines(host, d, "binpack.txt", old, b"B09,P00900\r\nB09,P00901\r\nB09,P00902\r\n",
                   b"B09,P00903\r\n")
    problems = db.scalar("SELECT count(*) FROM problems WHERE file = 'binpack.txt'")
    assert problems == 2, problems
    # A file replaced at its path (renamed over) is a new generation.
    with open(d.path("new.tmp"), "wb") as f:
        f.write(b"B10,P01000\r\n")
    os.rename(d.path("new.tmp"), d.path("binpack.txt"))
    host.once(d.spec)
    assert d.collected()["binpack.txt"] == (1, 12)
    assert db.scalar("SELECT count(*) FROM binpack WHERE pack = 'P01000'") == 1


def report_marks(suite, root, db):
    """LR.TXT: each mark an event with its time; a new report a new one, the old one kept;
    the old report's last marks taken before deliver replaces it."""
    host = h.Host(suite.bin_dir, db)
    d = h.Device(root, "hh01")
    lines = [b"TRUCK1,,,,,,N,,,,\r\n"] + [b"01/02/2026,DC1,M1,B1,G1,L%03d,N,Coil,Batch,Prime,ACME\r\n" % n
                                         for n in range(20)]
    d.append("LR.TXT", b"".join(lines))
    host.once(d.spec)

    def mark(n, status=b"Y"):
        offset = sum(len(x) for x in lines[:n + 1]) + lines[n + 1].index(b",N,") + 1
        with open(d.path("LR.TXT"), "r+b") as f:
            f.seek(offset)
            f.write(status)

    mark(3)
    mark(7)
    host.once(d.spec)
    assert db.query("SELECT line_no, status_from, status_to FROM report_status ORDER BY line_no") == \
        [(4, "N", "Y"), (8, "N", "Y")] or db.kind == "pg", db.query("SELECT * FROM report_status")
    assert db.scalar("SELECT count(*) FROM report_status") == 2
    d.append("LR.TXT", b" , , , , ,X999,Y, , , , \r\n")
    mark(9)
    # Delivered anew while the old report was being marked: the mark of line
    # 10 is taken first.
    new = os.path.join(root, "LR.TXT")
    with open(new, "wb") as f:
        f.write(b"TRUCK2,,,,,,N,,,,\r\n01/02/2026,DC2,M1,B1,G1,K001,N,Coil,Batch,Prime,ACME\r\n")
    old_bytes = d.read("LR.TXT")
    host.run("deliver", d.spec, new)
    assert d.read("LR.TXT") == open(new, "rb").read()
    assert db.scalar("SELECT count(*) FROM report_status") == 3
    host.once(d.spec)
    h.expect_lines(host, d, "LR.TXT", old_bytes, d.read("LR.TXT"))
    assert db.scalar("SELECT count(*) FROM generations WHERE file = 'LR.TXT'") == 2


def deliver_lock(suite, root, db):
    """deliver refuses LR.TXT while Loading Report holds report.lock; --wait waits."""
    host = h.Host(suite.bin_dir, db)
    d = h.Device(root, "hh01")
    new = os.path.join(root, "LR.TXT")
    with open(new, "wb") as f:
        f.write(b"TRUCK3,,,,,,N,,,,\r\n")
    book = os.path.join(root, "BOOK.TXT")
    with open(book, "wb") as f:
        f.write(b",MAT1,B1,G1,2000,\r\n")
    lock = os.open(d.path("report.lock"), os.O_RDWR | os.O_CREAT, 0o666)
    fcntl.flock(lock, fcntl.LOCK_EX)
    done = host.run("deliver", d.spec, new, check=False)
    assert done.returncode == 3, done
    assert b"Loading Report is open on hh01; deliver when it is closed" in done.stderr
    assert not os.path.exists(d.path("LR.TXT"))
    # bin.txt and book.txt need no lock (and are spelt as the program spells them).
    host.run("deliver", d.spec, book)
    assert d.read("book.txt") == open(book, "rb").read()
    waiting = h.spawn([host.exe, "deliver", "--db", db.url, "--wait", d.spec, new],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    time.sleep(0.7)
    assert waiting.poll() is None, "deliver --wait did not wait"
    os.close(lock)
    assert waiting.wait(20) == 0
    assert d.read("LR.TXT") == open(new, "rb").read()
    assert sorted(os.listdir(d.folder)) == ["LR.TXT", "book.txt", "report.lock"], \
        os.listdir(d.folder)
    bad = host.run("deliver", d.spec, os.path.join(root, "other.txt"), check=False)
    assert bad.returncode == 2 and b"only bin.txt, book.txt, LR.TXT and LR.PRV" in bad.stderr


def archive_while_scanning(suite, root, db):
    """ostrascan-host archive while the real program scans: every line once."""
    prog = h.Program(suite.bin_dir)
    host = h.Host(suite.bin_dir, db)
    d = h.Device(root, "hh01")
    shutil.copy(os.path.join(SESSIONS, "bin_update", "bin.txt"), d.folder)
    running = prog.start(d, h.bins_script(12000))
    archived = 0
    while running.poll() is None:
        if os.path.exists(d.path("binpack.txt")):
            done = host.run("archive", d.spec)
            archived += done.stdout.count(b"moved to")
    assert running.wait(60) == 0
    host.once(d.spec)
    parts = [d.read("archive", n) for n in sorted(os.listdir(d.path("archive")))
             if n.startswith("binpack")]
    if os.path.exists(d.path("binpack.txt")):
        parts.append(d.read("binpack.txt"))
    assert archived >= 2, archived
    h.expect_lines(host, d, "binpack.txt", *parts)
    total = sum(p.count(b"\n") for p in parts)
    assert total == 12000, total
    assert db.scalar("SELECT count(*) FROM generations WHERE state = 'archived'") == archived


def hostile_files(suite, root, db):
    """Over-long lines, NUL, bytes Windows-1252 leaves undefined, a journal cut anywhere,
    links in the files' places."""
    host = h.Host(suite.bin_dir, db)
    d = h.Device(root, "hh01")
    d.append("binpack.txt", b"B01,P1\r\n" + b"B" * 100000 + b",P2\r\n" + b"B\x00\x81,P\x9d3\r\n" +
             b"B01,P4,,,,,,,,,,,,,,,,,,,\r\n" + b"\r\n" + b"B01,P5")
    journal = (b"22/12/2026,10:00:00,Bins After Storage,scan,P\\x2C1,accepted,binpack.txt: B01\\x2CP1,"
               b"318=B01,\r\n")
    d.append("journal.txt", journal * 3 + journal[:37])
    host.once(d.spec)
    got = host.lines("hh01", "binpack.txt")
    # The over-long line is stored cut, with a record saying so; the others as read.
    assert got.startswith(b"B01,P1\r\n" + b"B" * 65536) and got.endswith(
        b"B\x00\x81,P\x9d3\r\nB01,P4,,,,,,,,,,,,,,,,,,,\r\n\r\n"), got[-60:]
    what = [r[0] for r in db.query("SELECT what FROM problems ORDER BY byte_offset")]
    assert any("stored cut to 65536" in w for w in what), what
    assert any("NUL" in w for w in what), what
    assert db.query("SELECT pack FROM binpack WHERE line_no = 2") == [("P\u009d3",)]
    h.expect_lines(host, d, "journal.txt", d.read("journal.txt"))
    assert db.query("SELECT text, detail FROM journal WHERE line_no = 0") == \
        [("P,1", "binpack.txt: B01,P1")]
    # A link in a file's place is never followed: neither read (a secret
    # outside the folder) nor written through (collected.tmp).
    secret = os.path.join(root, "secret.txt")
    with open(secret, "wb") as f:
        f.write(b"SECRET,LINE\n")
    os.symlink(secret, d.path("data.txt"))
    os.symlink(secret, d.path("collected.tmp"))
    d.append("binpack.txt", b"\r\nB01,P6\r\n")
    host.once(d.spec)
    assert db.scalar("SELECT count(*) FROM dispatch") == 0
    assert open(secret, "rb").read() == b"SECRET,LINE\n"
    assert not os.path.islink(d.path("collected.txt"))
    # The journal's cut line completed later is taken whole, once.
    d.append("journal.txt", journal[37:])
    host.once(d.spec)
    h.expect_lines(host, d, "journal.txt", d.read("journal.txt"))
    assert db.scalar("SELECT count(*) FROM journal") == 4


def folder_comes_back(suite, root, db):
    """A device folder that goes away (and its permission) and comes back."""
    host = h.Host(suite.bin_dir, db)
    d = h.Device(root, "hh01")
    d.append("data.txt", b"D1,A1\r\n")
    proc = host.start(d.spec)
    h.wait_for(lambda: db.scalar("SELECT count(*) FROM dispatch") == 1, what="the first line")
    os.rename(d.folder, d.folder + ".away")
    time.sleep(0.6)
    with open(os.path.join(d.folder + ".away", "data.txt"), "ab") as f:
        f.write(b"D2,A1\r\n")
    h.wait_for(lambda: db.scalar("SELECT count(*) FROM devices WHERE last_error IS NOT NULL") == 1,
               what="the folder's error recorded")
    os.rename(d.folder + ".away", d.folder)
    d.append("data.txt", b"D3,A1\r\n")
    h.wait_for(lambda: db.scalar("SELECT count(*) FROM dispatch") == 3, what="the lines after")
    h.wait_for(lambda: db.scalar("SELECT count(*) FROM devices WHERE last_error IS NULL") == 1,
               what="the error cleared")
    proc.terminate()
    err = proc.communicate(timeout=20)[1]
    assert proc.returncode == 0, err
    assert b"device hh01: cannot read the folder" in err and b"can be read again" in err, err
    h.expect_lines(host, d, "data.txt", d.read("data.txt"))


def deliver_against_the_program(suite, root, db):
    """The real program's Loading Report open: deliver refuses the new report; with
    --wait it replaces it once the form closes, after taking the marks the
    program made."""
    host = h.Host(suite.bin_dir, db)
    d = h.Device(root, "hh01")
    shutil.copy(os.path.join(SESSIONS, "loading_report", "LR.TXT"), d.folder)
    planned = d.read("LR.TXT")
    host.once(d.spec)
    program = h.spawn([os.path.join(suite.bin_dir, "ostrascan"), "--device", d.folder, "--script", "-"],
                      stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    program.stdin.write(b'clock 2026-12-22 10:00:00\ncommand 15201\nscan "L001"\nscan "L005"\n')
    program.stdin.flush()
    h.wait_for(lambda: d.read("LR.TXT").count(b",Y,") == planned.count(b",Y,") + 2,
               what="the program's two marks")
    new = os.path.join(root, "LR.TXT")
    with open(new, "wb") as f:
        f.write(b"TRUCK2,,,,,,N,,,,\r\n01/02/2026,DC2,M1,B1,G1,K001,N,Coil,Batch,Prime,ACME\r\n")
    done = host.run("deliver", d.spec, new, check=False)
    assert done.returncode == 3 and b"Loading Report is open on hh01" in done.stderr, done
    waiting = h.spawn([host.exe, "deliver", "--db", db.url, "--wait", d.spec, new],
                      stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    program.stdin.write(b'scan "L006"\n')
    program.stdin.flush()
    h.wait_for(lambda: d.read("LR.TXT").count(b",Y,") == planned.count(b",Y,") + 3,
               what="the third mark")
    old = d.read("LR.TXT")
    program.stdin.close()
    assert program.wait(30) == 0
    assert waiting.wait(30) == 0, waiting.stderr.read()
    assert d.read("LR.TXT") == open(new, "rb").read()
    host.once(d.spec)
    h.expect_lines(host, d, "LR.TXT", old, d.read("LR.TXT"))
    marked = db.query("SELECT r.pack FROM report_status s JOIN report_lines r "
                      "ON r.generation = s.generation AND r.line_no = s.line_no ORDER BY s.line_no")
    assert sorted(p[0] for p in marked) == ["L001", "L005", "L006"], marked


def polling_only(suite, root, db):
    """Without change notification (a network share): each line within a poll interval."""
    host = h.Host(suite.bin_dir, db)
    d = h.Device(root, "hh01")
    d.append("data.txt", b"D1,A1\r\n")
    proc = host.start(d.spec, poll="0.3", notify=False)
    h.wait_for(lambda: db.scalar("SELECT count(*) FROM dispatch") == 1, what="the first line")
    for n in range(2, 5):
        d.append("data.txt", b"D%d,A1\r\n" % n, sync=True)
        written = time.time()
        h.wait_for(lambda: db.scalar("SELECT count(*) FROM dispatch") == n, what=f"line {n}")
        assert time.time() - written < 2, "a line took longer than a poll interval and then some"
    proc.terminate()
    assert proc.wait(20) == 0
    h.expect_lines(host, d, "data.txt", d.read("data.txt"))


CASES = [real_sessions, moves_and_rotation, shrink_and_replace, report_marks, deliver_lock,
         deliver_against_the_program,
         archive_while_scanning, hostile_files, folder_comes_back, polling_only]



if __name__ == "__main__":
    sys.exit(h.main(CASES))
