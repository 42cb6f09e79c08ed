"""Runs the journeys, each on its own private desktop with a fresh home folder.

    run.py --tavo PATH --artifacts DIR [--set installed] [--jobs N] [NAME...]

A journey is tests/journeys/journeys/NAME.py (or installed/NAME.py, the journeys of the program
installed from its package, run with --tavo tavo) with a function run(journey). Each one runs in a
child process that sees only its desktop's buses. A failed journey leaves, beside its log, a
screenshot and the visible accessibility tree, and the step that failed is named; a program that
crashed as it ended, or a sanitizer's report, fails it too.
Under CI=true a desktop that cannot start fails the journey; otherwise it is skipped.
Journeys run side by side, N at a time (--jobs, or TAVO_JOURNEY_JOBS; 4 by default), each on its own
desktop; those that write to the shared test servers (a module that sets SHARED_SERVERS = True) run
one after another, as they use the same tables.
"""

import argparse
import ast
import concurrent.futures
import importlib
import os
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


def uses_shared_servers(journey_set, name):
    """Whether the journey's module sets SHARED_SERVERS = True, read without importing it."""
    tree = ast.parse((HERE / journey_set / f"{name}.py").read_text())
    for node in tree.body:
        if isinstance(node, ast.Assign) and any(getattr(target, "id", None) == "SHARED_SERVERS" for target in node.targets):
            return isinstance(node.value, ast.Constant) and node.value.value is True
    return False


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
    started = time.monotonic()
    try:
        try:
            desktop.start()
        except (DesktopError, OSError, subprocess.SubprocessError) as error:
            outcome = "FAIL" if ci else "SKIP"
            return outcome, time.monotonic() - started, f"the desktop did not start: {error}"
        env = {**desktop.env, **{k: v for k, v in os.environ.items() if k.startswith("TAVO_")},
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
    parser.add_argument("--jobs", type=int, default=int(os.environ.get("TAVO_JOURNEY_JOBS", "4")))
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

    def run_and_report(name):
        outcome, elapsed, reason = run_one(journey_set, name, tavo, artifacts, ci)
        line = f"{outcome} {name} ({elapsed:.1f} s)"
        if reason:
            line += f": {reason}"
        if outcome == "FAIL":
            line += f"\n     evidence: {artifacts / name}"
        with printing:
            counts[outcome] += 1
            print(line, flush=True)

    def run_in_turn(names_in_turn):
        for name in names_in_turn:
            run_and_report(name)

    shared = [name for name in names if uses_shared_servers(journey_set, name)]
    own = [name for name in names if name not in shared]
    jobs = max(1, arguments.jobs)
    suite_started = time.monotonic()
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        # The shared servers' journeys go first, as one long lane the others fill in beside.
        lanes = ([pool.submit(run_in_turn, shared)] if shared else []) + [pool.submit(run_and_report, name)
                                                                          for name in own]
        for lane in lanes:
            lane.result()
    print(f"journeys took {time.monotonic() - suite_started:.1f} s")
    print(f"{counts['PASS']} passed, {counts['FAIL']} failed, {counts['SKIP']} skipped")
    sys.exit(1 if counts["FAIL"] else 0)


if __name__ == "__main__":
    main()
