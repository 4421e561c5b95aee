#!/usr/bin/env python3
# The supervisor's page as a user sees it: two device folders are collected
# into a database by `ostrascan-host collect --once`, `serve` runs on a free
# loopback port, and a real headless Chromium loads the page.
# The test reads the DOM Chromium built (not the HTML the host sent) and
# keeps a screenshot in the build folder.
#
#   serve_browser_test.py --host BIN/ostrascan-host --out DIR [--postgres]
#
# What it checks:
#   - a pack `<script>alert(1)</script>` read from a label is shown as text,
#     in the search result and among the refusals, and no script of it runs
#     (the DOM holds the page's own script only, and that one did run);
#   - per device: mode open, accepted / refused / ignored today, the lines
#     not yet collected (two lines appended after the collection);
#   - the loading report's counts and the widths of its bar;
#   - the dispatch against the booking read from book.txt (a Windows-1252
#     byte shown converted), and the note for a device without one;
#   - the scans per hour and the refusals with their notices;
#   - the pack search (bin, dispatch location, vehicle);
#   - access: a non-loopback address without a token does not start; with a
#     token, a request without it is refused, the token given once in the
#     query is kept in a cookie for the page, and the token never reaches
#     the log; only GET is served; the database is not changed;
#   - PostgreSQL stopped while the page runs: the page says so, and shows the
#     day again once the server is back.
import argparse
import datetime
import html.parser
import http.client
import os
import re
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import urllib.error
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pgserver  # noqa: E402

HOSTILE = "<script>alert(1)</script>"  # 25 characters: a whole pack number
TODAY = datetime.date.today()
JDATE = TODAY.strftime("%d/%m/%Y")
TOKEN = "page-test-token-0123456789abcdef"

failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL:", what)


# --- the device folders -----------------------------------------------------

def journal_cell(text):
    out = ""
    for ch in text:
        if ch == "\\":
            out += "\\\\"
        elif ch in ',"' or ord(ch) < 0x20:
            out += "\\x%02X" % ord(ch)
        else:
            out += ch
    return out or " "


def journal_line(time_, mode, event, text, outcome="", detail=""):
    cells = [JDATE, time_, mode, event, text, outcome, detail, "", ""]
    return ",".join(journal_cell(c) for c in cells)


def crlf(lines):
    return b"".join(line.encode("cp1252") + b"\r\n" for line in lines)


def make_devices(root):
    dock1 = os.path.join(root, "dock-1")
    dock2 = os.path.join(root, "dock-2")
    os.makedirs(dock1)
    os.makedirs(dock2)
    files = {
        (dock1, "binpack.txt"): crlf(["B01,P0001", "B02," + HOSTILE]),
        (dock1, "data.txt"): crlf(["D001,A1", "D002,A1", "D003,B2", "X999,B2"]),
        (dock1, "LR.TXT"): crlf([
            "TRUCK-7,REF,,,,,Y,,,,",
            "02/01/2027,DC1,M1,BA1,G1,L001,Y,Mat,Batch,Grade,Co",
            "02/01/2027,DC1,M1,BA1,G1,L002,N,Mat,Batch,Grade,Co",
            "02/01/2027,DC1,M1,BA1,G1,L003,Y,Mat,Batch,Grade,Co",
            "02/01/2027,DC1,M1,BA1,G1,L004,N,Mat,Batch,Grade,Co",
            " , , , , ,D001,Y, , , , ",
        ]),
        (dock1, "journal.txt"): crlf([
            journal_line("07:59:00", "Packs For Dispatch", "open", "Packs For Dispatch"),
            journal_line("08:01:00", "Packs For Dispatch", "scan", "D001", "accepted",
                         "data.txt: D001,A1"),
            journal_line("08:02:00", "Packs For Dispatch", "scan", "D002", "accepted",
                         "data.txt: D002,A1"),
            journal_line("09:10:00", "Packs For Dispatch", "scan", HOSTILE, "refused",
                         "Pack not found in book.txt"),
            journal_line("09:11:00", "Packs For Dispatch", "scan", "D003", "accepted",
                         "data.txt: D003,B2"),
            journal_line("09:12:00", "Packs For Dispatch", "busy", "D004", "refused",
                         'Pack "D001" already loaded, <b>twice</b>'),
            journal_line("09:13:00", "Packs For Dispatch", "scan", "B01", "ignored",
                         "nothing recorded"),
        ]),
        # The booking as the program reads it: a second requirement of the
        # same material, batch and grade is refused but takes serial 1; BEL
        # separates cells too and quotes are dropped; a pack of no
        # requirement counts nowhere; a material with a Windows-1252 byte; a
        # requirement of 0.4, which the program limits at 0.4 (not "0").
        (dock1, "book.txt"): b"".join([
            b",MAT1,B1,G1,2000,\r\n",
            b"D001,MAT1,B1,G1,40.5,\r\n",
            b",MAT1,B1,G1,9999,\r\n",
            b'"D002"\aMAT1\aB1\aG1\a30\a\r\n',
            b"X999,NOREQ,B9,G9,10,\r\n",
            b",MAT\xe9,B2,G2,500,\r\n",
            b"D003,MAT\xe9,B2,G2,25,\r\n",
            b"D004,MAT\xe9,B2,G2,25,\r\n",
            b",MAT3,B3,G3,0.4,\r\n",
        ]),
        (dock2, "data.txt"): crlf(["E001,C3"]),
        (dock2, "journal.txt"): crlf([
            journal_line("10:00:00", "Loading Report", "open", "Loading Report"),
            journal_line("10:05:00", "Loading Report", "close", "Loading Report"),
        ]),
    }
    for (folder, name), data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    return dock1, dock2


# --- the browser --------------------------------------------------------------

def chromium_command(profile):
    exe = os.environ.get("OSTRA_CHROMIUM") or shutil.which("chromium")
    if not exe:
        print("chromium not found: install it (scripts/packages.txt) or set OSTRA_CHROMIUM")
        sys.exit(1)
    command = [exe, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
               "--disable-background-networking", "--disable-component-update",
               "--disable-sync", "--user-data-dir=" + profile, "--hide-scrollbars"]
    if os.geteuid() == 0:
        command.append("--no-sandbox")
    return command


def browse(url, *, screenshot=None):
    """The DOM Chromium built from the page (or a screenshot of it)."""
    profile = tempfile.mkdtemp(prefix="ostra-chromium-")
    try:
        command = chromium_command(profile) + ["--virtual-time-budget=2000"]
        if screenshot:
            command += ["--window-size=1100,1300", "--screenshot=" + screenshot]
        else:
            command += ["--dump-dom"]
        done = subprocess.run(command + [url], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=120)
        if done.returncode != 0:
            print(done.stderr.decode(errors="replace")[-2000:])
        return done.stdout.decode("utf-8")
    finally:
        shutil.rmtree(profile, ignore_errors=True)


class Dom(html.parser.HTMLParser):
    """Tables by id (rows of cell texts), the bar's rects, the hour columns,
    the body's attributes, and every script element."""

    def __init__(self, text):
        super().__init__(convert_charrefs=True)
        self.tables, self.scripts, self.bars, self.hours = {}, [], [], {}
        self.body, self.texts = {}, []
        self._table, self._row, self._cell, self._script = None, None, None, None
        self._section = None
        self.feed(text)

    def handle_starttag(self, tag, attrs):
        a = dict(attrs)
        if tag == "body":
            self.body = a
        elif tag == "div" and a.get("id") == "search":
            self._section = "search"
            self.tables["search"] = []
            self._table = "search"
        elif tag == "table":
            self._table = a.get("id") or self._table
            self.tables.setdefault(self._table, [])
        elif tag == "tr" and self._table:
            self._row = []
        elif tag in ("td", "th") and self._row is not None:
            self._cell = ""
        elif tag == "script":
            self._script = ""
        elif tag == "svg" and a.get("class") == "bar":
            self.bars.append({})
        elif tag == "rect" and self.bars and a.get("class") in ("loaded", "missing", "outside"):
            self.bars[-1][a["class"]] = int(a["width"])
        elif tag == "g" and a.get("class") == "hour":
            self.hours[int(a["data-hour"])] = int(a["data-scans"])

    def handle_endtag(self, tag):
        if tag in ("td", "th") and self._cell is not None:
            self._row.append(self._cell.strip())
            self._cell = None
        elif tag == "tr" and self._row is not None:
            self.tables[self._table].append(self._row)
            self._row = None
        elif tag == "table":
            self._table = "search" if self._section == "search" else None
        elif tag == "div" and self._section == "search":
            self._section, self._table = None, None
        elif tag == "script":
            self.scripts.append(self._script)
            self._script = None

    def handle_data(self, data):
        if self._cell is not None:
            self._cell += data
        if self._script is not None:
            self._script += data
        self.texts.append(data)

    def rows(self, table):
        return self.tables.get(table, [])[1:]  # without the header row


# --- the server ---------------------------------------------------------------

class Serve:
    def __init__(self, host, db, *extra):
        self.log = tempfile.TemporaryFile()
        self.proc = subprocess.Popen([host, "serve", "--db", db, "--listen", "127.0.0.1:0",
                                      *extra], stdout=subprocess.PIPE, stderr=self.log)
        line = self.proc.stdout.readline().decode()
        match = re.match(r"serving on (http://127\.0\.0\.1:\d+/)", line)
        if not match:
            self.stop()
            raise RuntimeError("serve did not start: " + line + self.errors())
        self.url = match.group(1)

    def errors(self):
        self.log.seek(0)
        return self.log.read().decode(errors="replace")

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        check(self.proc.returncode == 0, f"serve ended with {self.proc.returncode} on SIGTERM")


def status_of(url, method="GET", headers=None):
    request = urllib.request.Request(url, method=method, headers=headers or {})
    try:
        with urllib.request.urlopen(request, timeout=10) as response:
            return response.status, response.read().decode()
    except urllib.error.HTTPError as e:
        return e.code, e.read().decode()


# --- the checks ---------------------------------------------------------------

def check_page(dom, kind):
    own = [s for s in dom.scripts if "location.reload" in s]
    check(len(dom.scripts) == 1 and len(own) == 1,
          f"{kind}: the DOM holds scripts other than the page's own: {dom.scripts}")
    check(dom.body.get("data-script") == "ran", f"{kind}: the page's own script did not run")

    devices = {r[0]: r for r in dom.rows("devices")}
    check(set(devices) == {"dock-1", "dock-2"}, f"{kind}: devices {sorted(devices)}")
    d1 = devices.get("dock-1", [""] * 7)
    check(d1[2:6] == ["Packs For Dispatch", "3", "2", "1"],
          f"{kind}: dock-1 mode and counts {d1[2:6]}")
    check(d1[6].startswith("2 lines"), f"{kind}: dock-1 not yet collected: {d1[6]!r}")
    d2 = devices.get("dock-2", [""] * 7)
    check(d2[2:6] == ["none", "0", "0", "0"], f"{kind}: dock-2 mode and counts {d2[2:6]}")
    check(d2[6] == "0 lines", f"{kind}: dock-2 not yet collected: {d2[6]!r}")

    vehicles = dom.rows("vehicles")
    check(len(vehicles) == 1 and vehicles[0][:2] == ["dock-1", "TRUCK-7"]
          and vehicles[0][3:7] == ["4", "2", "1", "2"],
          f"{kind}: the loading report's row {vehicles}")
    # 4 planned + 1 outside = 240 units: loaded 2/5, missing 2/5, outside 1/5.
    check(dom.bars == [{"loaded": 96, "missing": 96, "outside": 48}],
          f"{kind}: the progress bar {dom.bars}")

    requirements = [r[:8] for r in dom.rows("requirements")]
    check(requirements == [["dock-1", "0", "MAT1", "B1", "G1", "70.5", "2000", "2"],
                           ["dock-1", "2", "MAT\u00e9", "B2", "G2", "25.0", "500", "1"],
                           ["dock-1", "3", "MAT3", "B3", "G3", "0.0", "0.4", "0"]],
          f"{kind}: dispatch against the booking {requirements}")
    note = " ".join(dom.texts)
    check("does not keep the booking" in note and "dock-2" in note,
          f"{kind}: no note for the device without a booking")
    check(dom.rows("dispatch") == [["dock-2", "C3", "1"]],
          f"{kind}: the dispatch without booking {dom.rows('dispatch')}")

    hours = {h: n for h, n in dom.hours.items() if n}
    check(hours == {8: 2, 9: 3}, f"{kind}: scans per hour {hours}")

    refusals = [r[3:5] for r in dom.rows("refusals")]
    check(refusals == [["D004", 'Pack "D001" already loaded, <b>twice</b>'],
                       [HOSTILE, "Pack not found in book.txt"]],
          f"{kind}: refusals {refusals}")


def check_search(dom, kind, pack, expected):
    hits = sorted(r[:4] for r in dom.rows("search"))
    check(hits == sorted(expected), f"{kind}: search for {pack!r}: {hits}")
    check(len(dom.scripts) == 1, f"{kind}: search for {pack!r} put a script in the DOM")


def table_dump(db):
    with sqlite3.connect(db) as c:
        return "\n".join(c.iterdump())


def check_outage(serve, kind, stop, start):
    """The database going away shows on the page, and the page comes back
    with it."""
    stop()
    dom = Dom(browse(serve.url))
    check("could not be read" in " ".join(dom.texts) and not dom.rows("devices"),
          f"{kind}: the page while the database is down")
    start()
    dom = Dom(browse(serve.url))
    check(len(dom.rows("devices")) == 2, f"{kind}: the page after the database came back")


def run(host, out, kind, db, root, outage=None):
    subprocess.run([host, "init", "--db", db], check=True, stdout=subprocess.DEVNULL)
    dock1, dock2 = make_devices(root)
    devices = [("dock-1", dock1), ("dock-2", dock2)]
    subprocess.run([host, "collect", "--once", "--db", db] + [f"{n}={f}" for n, f in devices],
                   check=True, stdout=subprocess.DEVNULL)
    # Two lines the host has not collected yet, and the start of a third.
    with open(os.path.join(dock1, "binpack.txt"), "ab") as f:
        f.write(b"B03,P0003\r\nB03,P0004\r\nB03,P00")
    before = table_dump(db) if kind == "sqlite" else None

    serve = Serve(host, db)
    try:
        dom = Dom(browse(serve.url))
        check_page(dom, kind)
        check_search(Dom(browse(serve.url + "?pack=%3Cscript%3Ealert%281%29%3C%2Fscript%3E")),
                     kind, HOSTILE, [["dock-1", "bin", "B02", ""]])
        check_search(Dom(browse(serve.url + "?pack=D001")), kind, "D001",
                     [["dock-1", "dispatch", "A1", ""],
                      ["dock-1", "vehicle", "TRUCK-7", "status Y"]])
        check_search(Dom(browse(serve.url + "?pack=NOPE")), kind, "NOPE", [])
        shot = os.path.join(out, f"serve-page-{kind}.png")
        browse(serve.url + "?pack=D001", screenshot=shot)
        check(os.path.exists(shot) and open(shot, "rb").read(8) == b"\x89PNG\r\n\x1a\n",
              f"{kind}: no screenshot at {shot}")
        code, _ = status_of(serve.url, method="POST")
        check(code == 405, f"{kind}: POST answered {code}")
        code, _ = status_of(serve.url, headers={"Host": "rebind.example:80"})
        check(code == 403, f"{kind}: a foreign Host answered {code}")
        if outage:
            check_outage(serve, kind, *outage)
    finally:
        serve.stop()
    if before is not None:
        check(table_dump(db) == before, f"{kind}: serving changed the database")


def run_access(host, db, root):
    token_file = os.path.join(root, "token")
    with open(token_file, "w") as f:
        f.write(TOKEN + "\n")
    os.chmod(token_file, 0o600)

    started = subprocess.run([host, "serve", "--db", db, "--listen", "0.0.0.0:0"],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=10)
    check(started.returncode == 2 and b"--token" in started.stderr,
          f"a non-loopback listen without a token: {started.returncode} {started.stderr!r}")

    serve = Serve(host, db, "--token", token_file)
    try:
        code, body = status_of(serve.url)
        check(code == 401 and "dock-1" not in body, f"a request without the token: {code}")
        code, _ = status_of(serve.url, headers={"Authorization": "Bearer " + TOKEN[:-1] + "X"})
        check(code == 401, f"a wrong token: {code}")
        code, body = status_of(serve.url, headers={"Authorization": "Bearer " + TOKEN})
        check(code == 200 and "dock-1" in body, f"the token as a header: {code}")
        # The token in the query: a redirect to the page itself (never to a
        # path of the request's), with the cookie.
        port = int(serve.url.rsplit(":", 1)[1].strip("/"))
        connection = http.client.HTTPConnection("127.0.0.1", port, timeout=10)
        connection.request("GET", "//elsewhere.example/x?token=" + TOKEN + "&pack=a%20b")
        answer = connection.getresponse()
        check(answer.status == 303 and answer.getheader("Location") == "/?pack=a%20b"
              and TOKEN in (answer.getheader("Set-Cookie") or ""),
              f"the token in the query: {answer.status} {answer.getheaders()}")
        connection.close()
        # Chromium given the token once in the query: redirected, with the cookie.
        dom = Dom(browse(serve.url + "?token=" + TOKEN))
        check(len(dom.rows("devices")) == 2, "the page with the token in the query")
        check(TOKEN not in " ".join(dom.texts), "the token is shown on the page")
        dom = Dom(browse(serve.url))
        check(len(dom.rows("devices")) == 0, "the page without the token showed devices")
    finally:
        serve.stop()
    log = serve.errors()
    check("refused GET /" in log, f"refusals are not logged: {log!r}")
    check(TOKEN not in log and TOKEN[:12] not in log, "the token reached the log")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--host", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--postgres", action="store_true")
    args = parser.parse_args()
    os.makedirs(args.out, exist_ok=True)
    root = tempfile.mkdtemp(prefix="ostra-page-")
    try:
        if args.postgres:
            if not pgserver.available():
                print("PostgreSQL is not installed (scripts/packages.txt)")
                return 1
            with pgserver.PgServer() as pg:
                run(args.host, args.out, "postgres", pg.fresh_db(), root,
                    outage=(lambda: pg.stop("immediate"), pg.start))
        else:
            db = os.path.join(root, "warehouse.db")
            run(args.host, args.out, "sqlite", db, root)
            run_access(args.host, db, root)
    finally:
        shutil.rmtree(root, ignore_errors=True)
    if failures:
        print(f"{len(failures)} check(s) failed")
        return 1
    print("the page shows what the device files hold")
    return 0


if __name__ == "__main__":
    sys.exit(main())
