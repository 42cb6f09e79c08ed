"""The installed program, started as a desktop starts it: from its desktop entry by the PATH, then
handed a SQLite file through its MIME type and a "tavo:" address through its URL scheme, both by
xdg-open, as a file manager and a browser hand them over."""

import configparser
import json
import os
import shlex
import shutil
import subprocess
import threading
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path
from urllib.parse import parse_qs, urlencode, urlsplit

import flows
from person import SLOWDOWN

PROJECT = "Journey Project"


def desktop_entry():
    """The program's desktop entry, where the desktop looks for it."""
    folders = os.environ.get("XDG_DATA_DIRS") or "/usr/local/share:/usr/share"
    for folder in folders.split(":"):
        path = Path(folder) / "applications" / "tavo.desktop"
        if path.exists():
            entry = configparser.ConfigParser(interpolation=None)
            entry.optionxform = str
            entry.read(path)
            return path, entry["Desktop Entry"]
    raise AssertionError(f"no tavo.desktop in {folders}")


def offered_programs(mime_type):
    """The programs that the desktop's caches of desktop entries offer for a type, in their order."""
    folders = os.environ.get("XDG_DATA_DIRS") or "/usr/local/share:/usr/share"
    programs = []
    for folder in folders.split(":"):
        cache = configparser.ConfigParser(interpolation=None)
        cache.optionxform = str
        cache.read(Path(folder) / "applications" / "mimeinfo.cache")
        if cache.has_option("MIME Cache", mime_type):
            programs += [name for name in cache["MIME Cache"][mime_type].split(";") if name]
    return programs


def xdg(j, *argv):
    """Runs an xdg-utils command in the journey's session; gives what it printed."""
    result = subprocess.run(argv, capture_output=True, text=True, timeout=30 * SLOWDOWN,
                            env=j.program_environment())
    if result.returncode != 0:
        raise AssertionError(f"{' '.join(argv)} failed ({result.returncode}): {result.stderr.strip()}")
    return result.stdout.strip()


class ConvexStandIn(BaseHTTPRequestHandler):
    """Convex's token and management addresses: a code becomes a token, the token names its project."""
    exchanged = []

    def do_POST(self):
        form = parse_qs(self.rfile.read(int(self.headers.get("Content-Length", 0))).decode())
        self.exchanged.append(form)
        self.answer({"access_token": "journey-deploy-key"})

    def do_GET(self):
        if self.path != "/v1/token_details" or self.headers.get("Authorization") != "Bearer journey-deploy-key":
            self.send_error(404)
            return
        self.answer({"projectId": 7, "projectName": PROJECT, "teamName": "Journey Team"})

    def answer(self, body):
        data = json.dumps(body).encode()
        self.send_response(200)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def log_message(self, *arguments):
        pass


def run(j):
    p = j.person
    convex = ThreadingHTTPServer(("127.0.0.1", 0), ConvexStandIn)
    threading.Thread(target=convex.serve_forever, daemon=True).start()
    base = f"http://127.0.0.1:{convex.server_address[1]}"
    j.write_settings(convexOAuthAuthorizeURL=f"{base}/authorize", convexOAuthTokenURL=f"{base}/token",
                     convexManagementAPIURL=base, convexOAuthClientId="journey-client")
    # The browser of this session writes down the address it was asked to open.
    opened = j.scratch / "browser-opened.txt"
    browser = j.scratch / "browser"
    browser.write_text(f"#!/bin/sh\nprintf '%s\\n' \"$1\" >> {shlex.quote(str(opened))}\n")
    browser.chmod(0o755)
    try:
        with p.step("the desktop entry starts tavo from the PATH"):
            path, entry = desktop_entry()
            command = [word for word in shlex.split(entry["Exec"]) if not word.startswith("%")]
            program = shutil.which(command[0])
            assert program, f"{command[0]} is not on the PATH"
            for scheme in ("application/vnd.sqlite3", "x-scheme-handler/tavo"):
                assert scheme in entry["MimeType"].split(";"), f"{path} does not claim {scheme}"
            j.log(f"  {path} starts {program}")
            j.start_program(command, env={"BROWSER": str(browser)})
            p.find("label", "Welcome to Tavo", within=p.window(name="Home"))

        database = flows.make_sqlite_file(j, "shop.sqlite")
        with p.step("the desktop knows the file as SQLite, and offers tavo for it"):
            assert xdg(j, "xdg-mime", "query", "filetype", str(database)) == "application/vnd.sqlite3"
            for mime_type in ("application/vnd.sqlite3", "application/x-sqlite3", "x-scheme-handler/tavo"):
                assert "tavo.desktop" in offered_programs(mime_type), \
                    f"the desktop offers {offered_programs(mime_type)} for {mime_type}, not tavo"
            # Nothing else opens tavo: addresses, so they go to tavo without being asked.
            assert xdg(j, "xdg-mime", "query", "default", "x-scheme-handler/tavo") == "tavo.desktop"
        with p.step("choose tavo as the program for SQLite files"):
            # Where another installed program claims SQLite files too, the desktop picks the first
            # it finds until the person chooses, as "Open With" does; the choice is this session's.
            xdg(j, "xdg-mime", "default", "tavo.desktop", "application/vnd.sqlite3")
            assert xdg(j, "xdg-mime", "query", "default", "application/vnd.sqlite3") == "tavo.desktop"
        with p.step("xdg-open hands the file to the running tavo"):
            xdg(j, "xdg-open", str(database))
        form = flows.accept_sqlite_prompt(j, database)
        with p.step("connect to the file"):
            p.click(p.find("push button", "Connect", within=form))
            p.wait_until("the form closed", lambda: not form.showing)
        flows.wait_for_table_list(j, "items")

        with p.step("sign in to Convex: the browser is sent to the authorization address"):
            p.click(p.find("page tab", "Home"))
            p.click(flows.new_connection_button(j))
            form = p.window(role="dialog")
            p.click(p.find("push button", "Convex", within=form))
            p.click(p.find("push button", "Sign in with Convex", within=form))
            p.find("label", "Waiting for Convex in your browser...", within=form)
            p.wait_until("the browser opened", lambda: opened.exists() and opened.read_text().strip())
            address = urlsplit(opened.read_text().splitlines()[-1])
            query = parse_qs(address.query)
            assert f"{address.scheme}://{address.netloc}{address.path}" == f"{base}/authorize", address.geturl()
            assert query["redirect_uri"] == ["tavo://convex"], query
        with p.step("the browser hands Convex's answer back by the tavo: address"):
            xdg(j, "xdg-open", "tavo://convex?" + urlencode({"code": "journey-code", "state": query["state"][0]}))
            p.wait_until("tavo exchanged the code", lambda: ConvexStandIn.exchanged)
            assert [sent["code"] for sent in ConvexStandIn.exchanged] == [["journey-code"]], ConvexStandIn.exchanged
        with p.step("the home screen lists the authorized project"):
            p.click(p.find("page tab", "Home"))
            p.find("list item", contains=PROJECT, within=p.window(name="Home"))
    finally:
        convex.shutdown()
