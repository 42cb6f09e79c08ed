"""One journey's world: the started program, its private home folder, and the test servers'
command-line clients to read back what the program wrote."""

import json
import os
import signal
import subprocess
import time
from pathlib import Path

from person import SLOWDOWN, Person


# The sanitizers write a report each as this name with the process id after it.
SANITIZER_REPORT = "sanitizer"
# A program ended by one of these crashed.
CRASH_SIGNALS = {signal.SIGSEGV, signal.SIGABRT, signal.SIGBUS, signal.SIGFPE, signal.SIGILL}


class Journey:
    def __init__(self, tavo, artifacts: Path, log):
        self.tavo = tavo
        self.artifacts = artifacts
        self.log = log
        self.person = Person(log)
        self.process = None
        self.app_log = None
        self.starts = 0
        self.servers = []
        self.scratch = Path(os.environ["HOME"]) / "files"
        self.scratch.mkdir(parents=True, exist_ok=True)

    # ----- the program

    @property
    def settings_file(self):
        return Path(os.environ["XDG_CONFIG_HOME"]) / "Tavo" / "settings.json"

    def write_settings(self, **values):
        """Sets keys of the settings file, as the program's settings would before it starts."""
        path = self.settings_file
        path.parent.mkdir(parents=True, exist_ok=True)
        current = json.loads(path.read_text()) if path.exists() else {}
        current.update(values)
        path.write_text(json.dumps(current, indent=2))

    def start_tavo(self, *arguments, appearance=None):
        return self.start_program([self.tavo, *arguments], appearance=appearance)

    def start_program(self, argv, appearance=None, env=None):
        """Starts tavo by this command line (with env added to its environment) and waits for it to appear."""
        if appearance is not None:
            self.write_settings(appearance=appearance)
        # Analytics and crash reports stay off: nothing is sent anywhere from a journey.
        self.write_settings(sendAnalytics=False, reportCrashes=False)
        self.starts += 1
        self.app_log = open(self.artifacts / f"tavo-{self.starts}.log", "wb")
        self.process = subprocess.Popen(argv, stdout=self.app_log, stderr=subprocess.STDOUT, cwd=self.scratch,
                                        start_new_session=True, env={**self.program_environment(), **(env or {})})
        self.log(f"started {' '.join(argv)} (pid {self.process.pid})")
        self.person.attach(self.process)
        return self.person.app

    def program_environment(self):
        """The environment the program starts in: with glibc's heap checks on a plain build (a corrupted
        heap or a freed block used again ends it), with the sanitizers' reports kept as evidence on a
        sanitized one."""
        env = dict(os.environ)
        checks = env.get("TAVO_JOURNEY_MEMORY_CHECKS", "glibc")
        if checks == "glibc":
            # glibc 2.36 checks the heap only with its debugging allocator preloaded.
            env.update(MALLOC_CHECK_="3", MALLOC_PERTURB_="165",
                       LD_PRELOAD=" ".join(filter(None, ["libc_malloc_debug.so.0", env.get("LD_PRELOAD")])))
        elif checks == "sanitizers":
            report = f"log_path={self.artifacts / SANITIZER_REPORT}"
            for key in ("ASAN_OPTIONS", "UBSAN_OPTIONS"):
                env[key] = ":".join(filter(None, [env.get(key), report]))
        elif checks != "none":
            raise AssertionError(f"TAVO_JOURNEY_MEMORY_CHECKS is {checks!r}: glibc, sanitizers or none")
        return env

    def sanitizer_reports(self):
        """The reports the sanitizers wrote for the started programs."""
        return sorted(self.artifacts.glob(f"{SANITIZER_REPORT}.*"))

    def wait_for_exit(self, timeout=15):
        try:
            self.process.wait(timeout)
        except subprocess.TimeoutExpired as error:
            raise AssertionError(f"tavo did not end within {timeout} s") from error
        self.person.process = None
        return self.process.returncode

    def stop_tavo(self):
        """Ends the program as the desktop ends it at logout (a termination signal); gives its exit code,
        or None when it was not running."""
        if self.process is None or self.process.poll() is not None:
            return None
        os.killpg(self.process.pid, signal.SIGTERM)
        try:
            self.process.wait(10 * SLOWDOWN)
        except subprocess.TimeoutExpired:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()
        self.person.process = None
        return self.process.returncode

    def finish(self):
        """Ends the program at the end of a journey and checks that it did not crash on its way out."""
        code = self.stop_tavo()
        if code is not None and -code in CRASH_SIGNALS:
            raise AssertionError(f"tavo crashed as it ended ({signal.Signals(-code).name})")

    def close(self):
        """Ends the program and the servers the journey started."""
        self.stop_tavo()
        for server in self.servers:
            server.stop()
        self.servers = []

    # ----- reading back

    def run_client(self, argv, stdin=None, env=None):
        started = time.monotonic()
        result = subprocess.run(argv, input=stdin, capture_output=True, text=True, timeout=30,
                                env={**os.environ, **(env or {})})
        if result.returncode != 0:
            raise AssertionError(f"{argv[0]} failed ({result.returncode}): {result.stderr.strip()}")
        self.log(f"  {argv[0]} answered in {time.monotonic() - started:.2f} s")
        return result.stdout

    def sqlite(self, path, sql):
        return self.run_client(["sqlite3", "-batch", "-noheader", "-separator", "|", str(path)], stdin=sql)

    @staticmethod
    def server(prefix):
        """The test server's address, and the journey's own database on it."""
        keys = ("HOST", "PORT", "USER", "PASSWORD", "DATABASE")
        missing = [key for key in keys if f"{prefix}_{key}" not in os.environ]
        if missing:
            raise AssertionError(f"the test servers are not running ({prefix}_{missing[0]} is not set)")
        return {key.lower(): os.environ[f"{prefix}_{key}"] for key in keys}

    def psql(self, sql, database=None):
        pg = self.server("TAVO_TEST_PG")
        database = database or pg["database"]
        return self.run_client(["psql", "-X", "-q", "-t", "-A", "-v", "ON_ERROR_STOP=1", "-h", pg["host"], "-p", pg["port"],
                                "-U", pg["user"], "-d", database], stdin=sql, env={"PGPASSWORD": pg["password"]})

    def mariadb(self, sql, database=None):
        my = self.server("TAVO_TEST_MYSQL")
        argv = ["mariadb", "--no-defaults", "--batch", "--skip-column-names", "--protocol=TCP", "-h", my["host"],
                "-P", my["port"], "-u", my["user"]]
        if database:
            argv.append(database)
        return self.run_client(argv, stdin=sql, env={"MYSQL_PWD": my["password"]})

    def mongodb(self):
        """A MongoDB server of the journey's own (the project's loopback wire server)."""
        program = os.environ.get("TAVO_MONGO_WIRE_SERVER")
        if not program:
            raise AssertionError("TAVO_MONGO_WIRE_SERVER names no MongoDB server program")
        server = MongoWireServer(program, self.log)
        self.servers.append(server)
        return server

    def model(self):
        """A scripted AI model of the journey's own (the project's fake AWS peers), with tavo's AI
        settings pointed at it; start tavo after this."""
        program = os.environ.get("TAVO_FAKE_MODEL_SERVER")
        if not program:
            raise AssertionError("TAVO_FAKE_MODEL_SERVER names no model server program")
        server = FakeModelServer(program, self.log)
        self.servers.append(server)
        self.write_settings(**server.settings)
        return server

    def home_folders(self):
        return [Path(os.environ[key]) for key in ("HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME")]

    def files_holding(self, secret):
        """Every file of the home folders whose bytes hold the secret in clear."""
        needle = secret.encode()
        found = []
        for folder in self.home_folders():
            for path in folder.rglob("*"):
                if path.is_file() and not path.is_symlink():
                    try:
                        if needle in path.read_bytes():
                            found.append(path)
                    except OSError:
                        continue
        return found


class _LineServer:
    """A test server of ours driven over its standard input and output, one line a command."""

    what = "the server"

    def __init__(self, program):
        self.process = subprocess.Popen([program], stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True,
                                        bufsize=1)

    def _ask(self, line):
        self.process.stdin.write(line + "\n")
        self.process.stdin.flush()
        answer = self.process.stdout.readline().rstrip("\n")
        if answer.startswith("error:"):
            raise AssertionError(f"{self.what} refused {line!r}: {answer}")
        return answer

    def stop(self):
        if self.process.poll() is None:
            self.process.stdin.close()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


class MongoWireServer(_LineServer):
    """Talks to tavo_mongo_wire_server over its standard input and output, one line a command."""

    what = "the MongoDB server"

    def __init__(self, program, log):
        super().__init__(program)
        self.log = log
        first = self.process.stdout.readline().split()
        if len(first) != 2 or first[0] != "port":
            self.stop()
            raise AssertionError(f"the MongoDB server did not start: {' '.join(first)!r}")
        self.port = int(first[1])
        log(f"MongoDB wire server on port {self.port}")

    def uri(self, database):
        return f"mongodb://127.0.0.1:{self.port}/{database}"

    def insert(self, database, collection, document_json):
        self._ask(f"insert {database} {collection} {document_json}")

    def dump(self, database, collection):
        """The collection's documents as compact Extended JSON texts, in stored order."""
        documents = []
        line = self._ask(f"dump {database} {collection}")
        while line != "end":
            documents.append(line)
            line = self.process.stdout.readline().rstrip("\n")
        return documents


class FakeModelServer(_LineServer):
    """Says what the scripted model answers next, over the program's standard input, one line a command."""

    what = "the model server"

    def __init__(self, program, log):
        super().__init__(program)
        first = self.process.stdout.readline()
        if not first.startswith("settings "):
            self.stop()
            raise AssertionError(f"the model server did not start: {first!r}")
        self.settings = json.loads(first.removeprefix("settings "))
        log(f"model server at {self.settings['bedrockRuntimeEndpoint']}")

    def calls_tool(self, name, tool_input):
        """The next model round calls the tool with this input (a dict)."""
        self._ask(f"tool {name} {json.dumps(tool_input)}")

    def calls_tools(self, calls):
        """The next model round calls these tools, in order: a list of (name, input dict) pairs."""
        self._ask("tools " + json.dumps([{"name": name, "input": tool_input} for name, tool_input in calls]))

    def says(self, text):
        """The next model round answers this text."""
        self._ask(f"text {text}")

    def requests(self):
        return int(self._ask("requests"))

