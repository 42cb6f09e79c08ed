"""Runs the journeys, each on its own private desktop with a fresh home folder.

    run.py --tavo PATH --artifacts DIR [--set installed] [--jobs N] [NAME...]

A journey is tests/journeys/journeys/NAME.py (or installed/NAME.py, the journeys of the program
installed from its package, run with --tavo tavo) with a function run(journey). Each one runs in a
child process that sees only its desktop's buses. A failed journey leaves, beside its log, a
screenshot and the visible accessibility tree, and the step that failed is named; a program that
crashed as it ended, or a sanitizer's report, fails it too.
Under CI=true a desktop that cannot start fails the journey; otherwise it is skipped.
Journeys run side by side, N at a time (--jobs, or TAVO_JOURNEY_JOBS; by default half the cores, at
most 8), each on its own desktop, the longest of the last run first. One that uses the test servers (a
module that sets SERVER_DATABASES = True) gets a PostgreSQL and a MariaDB database of its own, named
after it (TAVO_TEST_PG_DATABASE and TAVO_TEST_MYSQL_DATABASE in its environment), made afresh before it
runs and dropped after.
"""

import argparse
import ast
import concurrent.futures
import importlib
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import traceback
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))

from journey import SANITIZER_REPORT  # noqa: E402
from person import SLOWDOWN  # noqa: E402

JOURNEY_TIMEOUT = float(os.environ.get("TAVO_JOURNEY_LIMIT", "90")) * SLOWDOWN
# The journeys of the built program, and those of the program installed from its package.
JOURNEY_SETS = ("journeys", "installed")


def available(journey_set):
    return sorted(path.stem for path in (HERE / journey_set).glob("*.py") if not path.stem.startswith("_"))


def uses_server_databases(journey_set, name):
    """Whether the journey's module sets SERVER_DATABASES = True, read without importing it."""
    tree = ast.parse((HERE / journey_set / f"{name}.py").read_text())
    for node in tree.body:
        if isinstance(node, ast.Assign) and any(getattr(target, "id", None) == "SERVER_DATABASES" for target in node.targets):
            return isinstance(node.value, ast.Constant) and node.value.value is True
    return False


class ServerDatabases:
    """A journey's own database on each test server, so that journeys run side by side without
    meeting each other's tables."""

    def __init__(self, name):
        if not re.fullmatch(r"[a-z0-9_]+", name):
            raise ValueError(f"no database can be named after the journey {name!r}")
        self.name = f"journey_{name}"

    @staticmethod
    def _run(argv, sql, env):
        subprocess.run(argv, input=sql, capture_output=True, text=True, timeout=60, check=True,
                       env={**os.environ, **env})

    def _psql(self, sql):
        self._run(["psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", os.environ["TAVO_TEST_PG_HOST"],
                   "-p", os.environ["TAVO_TEST_PG_PORT"], "-U", os.environ["TAVO_TEST_PG_USER"], "-d", "postgres"],
                  sql, {"PGPASSWORD": os.environ["TAVO_TEST_PG_PASSWORD"]})

    def _mariadb(self, sql):
        self._run(["mariadb", "--no-defaults", "--batch", "--protocol=TCP", "-h", os.environ["TAVO_TEST_MYSQL_HOST"],
                   "-P", os.environ["TAVO_TEST_MYSQL_PORT"], "-u", os.environ["TAVO_TEST_MYSQL_USER"]],
                  sql, {"MYSQL_PWD": os.environ["TAVO_TEST_MYSQL_PASSWORD"]})

    def create(self):
        """Makes the databases afresh; gives the variables that name them to the journey."""
        self.drop()
        self._psql(f'CREATE DATABASE "{self.name}";')
        self._mariadb(f"CREATE DATABASE `{self.name}` CHARACTER SET utf8mb4;")
        return {"TAVO_TEST_PG_DATABASE": self.name, "TAVO_TEST_MYSQL_DATABASE": self.name}

    def drop(self):
        self._psql(f'DROP DATABASE IF EXISTS "{self.name}" WITH (FORCE);')
        self._mariadb(f"DROP DATABASE IF EXISTS `{self.name}`;")


def default_jobs():
    """Half the cores, at most 8: each journey keeps a program, its desktop and the hands busy."""
    return str(min(8, max(1, (os.cpu_count() or 2) // 2)))


# ----- the child: one journey on the desktop whose variables it was given

def run_child(journey_set, name, tavo, artifacts: Path):
    from journey import Journey
    from person import StepFailed

    log_file = open(artifacts / "journey.log", "a", buffering=1)

    def log(line):
        stamp = f"{time.monotonic() - started:7.2f}"
        log_file.write(f"{stamp} {line}\n")

    started = time.monotonic()
    journey = Journey(tavo, artifacts, log)
    module = importlib.import_module(f"{journey_set}.{name}")
    try:
        module.run(journey)
        with journey.person.step("the program ends without a crash"):
            journey.finish()
    except BaseException as error:  # noqa: BLE001 - the failure is reported with its evidence
        step = error.step if isinstance(error, StepFailed) else journey.person.current_step
        message = error.message if isinstance(error, StepFailed) else f"{type(error).__name__}: {error}"
        log(f"FAILED at step '{step}': {message}")
        log(traceback.format_exc())
        journey.person.screenshot(artifacts / "failure.png")
        journey.person.save_tree(artifacts / "failure-tree.txt")
        (artifacts / "failed-step.txt").write_text(f"{step}\n{message}\n")
        journey.close()
        return 1
    finally:
        journey.close()
    log("passed")
    return 0


# ----- the parent: a desktop per journey

def first_error(report: Path):
    """The line of a sanitizer's report that names what went wrong."""
    lines = report.read_text(errors="replace").splitlines()
    for line in lines:
        if "ERROR:" in line or "runtime error:" in line or line.startswith("SUMMARY:"):
            return line.strip()
    return lines[0].strip() if lines else "an empty report"


def run_one(journey_set, name, tavo, artifacts_root: Path, ci):
    from desktop import Desktop, DesktopError

    artifacts = artifacts_root / name
    shutil.rmtree(artifacts, ignore_errors=True)
    artifacts.mkdir(parents=True)
    folder = Path(tempfile.mkdtemp(prefix=f"tavo-journey-{name}-"))
    desktop = Desktop(folder)
    # Without the servers' variables the journey itself fails, saying the servers are not running.
    databases = (ServerDatabases(name) if uses_server_databases(journey_set, name) and "TAVO_TEST_PG_HOST" in os.environ
                 else None)
    started = time.monotonic()
    try:
        try:
            own_databases = databases.create() if databases else {}
        except (OSError, subprocess.SubprocessError) as error:
            detail = getattr(error, "stderr", "") or ""
            return "FAIL", time.monotonic() - started, f"its databases could not be made: {error} {detail.strip()}"
        try:
            desktop.start()
        except (DesktopError, OSError, subprocess.SubprocessError) as error:
            outcome = "FAIL" if ci else "SKIP"
            return outcome, time.monotonic() - started, f"the desktop did not start: {error}"
        env = {**desktop.env, **{k: v for k, v in os.environ.items() if k.startswith("TAVO_")}, **own_databases,
               "PYTHONDONTWRITEBYTECODE": "1"}
        child = subprocess.Popen([sys.executable, str(Path(__file__).resolve()), "--set", journey_set, "--child", name,
                                  "--tavo", tavo, "--artifacts", str(artifacts)], env=env, cwd=folder,
                                 stdout=open(artifacts / "journey.log", "ab"), stderr=subprocess.STDOUT)
        try:
            code = child.wait(JOURNEY_TIMEOUT)
        except subprocess.TimeoutExpired:
            child.kill()
            child.wait()
            subprocess.run(["import", "-window", "root", str(artifacts / "failure.png")], env=desktop.env,
                           check=False, timeout=20, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            return "FAIL", time.monotonic() - started, f"no end after {JOURNEY_TIMEOUT:.0f} s"
        elapsed = time.monotonic() - started
        # A sanitizer's report fails the journey even where the program went on, or ended as asked.
        reports = sorted(artifacts.glob(f"{SANITIZER_REPORT}.*"))
        if reports:
            return "FAIL", elapsed, f"a sanitizer reported: {first_error(reports[0])} (in {reports[0].name})"
        if code == 0:
            return "PASS", elapsed, ""
        failed = artifacts / "failed-step.txt"
        reason = failed.read_text().strip().replace("\n", ": ") if failed.exists() else f"exit code {code}"
        return "FAIL", elapsed, reason
    finally:
        desktop.stop()
        if databases:
            try:
                databases.drop()
            except (OSError, subprocess.SubprocessError):
                pass  # made afresh by the next run
        logs = folder / "logs"
        if logs.exists():
            shutil.copytree(logs, artifacts / "desktop", dirs_exist_ok=True)
        shutil.rmtree(folder, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tavo", required=True)
    parser.add_argument("--artifacts", required=True)
    parser.add_argument("--child")
    parser.add_argument("--set", choices=JOURNEY_SETS, default="journeys")
    parser.add_argument("--jobs", type=int, default=int(os.environ.get("TAVO_JOURNEY_JOBS", default_jobs())))
    parser.add_argument("names", nargs="*")
    arguments = parser.parse_args()
    artifacts = Path(arguments.artifacts).resolve()
    # A bare name is the program on the PATH, as a desktop starts it.
    tavo = arguments.tavo if "/" not in arguments.tavo else str(Path(arguments.tavo).resolve())
    journey_set = arguments.set
    if arguments.child:
        sys.exit(run_child(journey_set, arguments.child, tavo, artifacts))

    names = arguments.names or available(journey_set)
    unknown = [name for name in names if not (HERE / journey_set / f"{name}.py").exists()]
    if unknown:
        print(f"no such journey: {', '.join(unknown)} (there are: {', '.join(available(journey_set))})",
              file=sys.stderr)
        sys.exit(2)
    ci = os.environ.get("CI", "").lower() in ("1", "true", "yes")
    counts = {"PASS": 0, "FAIL": 0, "SKIP": 0}
    printing = threading.Lock()

    times_file = artifacts / "times.json"
    times = json.loads(times_file.read_text()) if times_file.exists() else {}

    def run_and_report(name):
        outcome, elapsed, reason = run_one(journey_set, name, tavo, artifacts, ci)
        times[name] = round(elapsed, 1)
        line = f"{outcome} {name} ({elapsed:.1f} s)"
        if reason:
            line += f": {reason}"
        if outcome == "FAIL":
            line += f"\n     evidence: {artifacts / name}"
        with printing:
            counts[outcome] += 1
            print(line, flush=True)

    # The longest first, so that no long one starts last; one not timed yet counts as the longest.
    ordered = sorted(names, key=lambda name: (-times.get(name, float("inf")), name))
    jobs = max(1, arguments.jobs)
    suite_started = time.monotonic()
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for run in [pool.submit(run_and_report, name) for name in ordered]:
            run.result()
    times_file.write_text(json.dumps(times, indent=1, sort_keys=True) + "\n")
    print(f"journeys took {time.monotonic() - suite_started:.1f} s")
    print(f"{counts['PASS']} passed, {counts['FAIL']} failed, {counts['SKIP']} skipped")
    sys.exit(1 if counts["FAIL"] else 0)


if __name__ == "__main__":
    main()
