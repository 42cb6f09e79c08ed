"""Tavo beside DB Browser for SQLite on a 2,000,000-row SQLite file, as a user does it, timed through
the accessibility tree as the journeys are.

    /usr/bin/python3 bench/sqlite_beside_peer.py --tavo build/src/tavo

Each round copies the file afresh and runs both programs on it, one after the other (which goes
first alternates). Every start runs in an X server and home of its own (a copy of the home the
untimed first run left, its cache empty), driven by a child process of this script that is on that
desktop's accessibility bus. Each start goes through three steps:
  open:   from starting the program with the file to the table's first rows shown (Tavo opens its
          saved connection for the file and the table is double-clicked in its sidebar, the pointer's
          way there not counted; DB Browser is started with "-t items");
  filter: from Return in the filter's value (qty is 42, 1% of the rows) to those rows shown;
  commit: from a click on the control that writes one edited cell (Tavo's Commit, DB Browser's Write
          Changes, the pointer already on it) to the edit written (Tavo's Commit gone, DB Browser's
          Write Changes greyed); the file is then read back to check it.
The clock starts when the key or click is sent and the looks begin at once: xdotool runs beside
them, so its own run (about 100 ms for a click) counts for neither side.
A first run of each program, not timed, finds where it shows its grid and sidebar, so that the
timed runs look there at once instead of searching the whole tree on every look.
Prints each side's median and spread per step, the median of the per-round ratios (Tavo's time
over the peer's) beside the best round's and the ratio of the medians, the load average, and PASS
when each median ratio is under its target (0.5 for open and filter, 1.0 for commit).
--baseline OLDER_TAVO runs an older build in the same rounds, each side taking each place in turn,
and prints its figures beside the new one's per-round ratio to it.
TAVO_BENCH_ROUNDS sets the number of timed rounds (7); QT_LOGGING_RULES and QT_MESSAGE_PATTERN
reach the programs, whose output each start keeps in its own artifacts folder.
"""

import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "tests" / "journeys"))

Atspi = None  # loaded by the child that drives one start, on its own desktop's bus


def load_accessibility():
    global Atspi
    import gi
    gi.require_version("Atspi", "2.0")
    from gi.repository import Atspi as loaded
    Atspi = loaded

ROWS = 2_000_000
TABLE = "items"
FILTER_VALUE = "42"  # qty = id % 100: one row in a hundred
EDITED_ROW = 42      # the first row the filter shows
# Opening and filtering in half the peer's time; a commit is one written cell and one sync of the
# file on either side, and Tavo's also reads its page again before Commit goes: the peer's time.
TARGETS = {"open": 0.5, "filter": 0.5, "commit": 1.0}
STEPS = tuple(TARGETS)
LOOK_INTERVAL = 0.005


def log(line):
    print(f"  {line}", file=sys.stderr, flush=True)


def make_template(folder: Path) -> Path:
    path = folder / "template.db"
    script = (f"CREATE TABLE {TABLE}(id INTEGER PRIMARY KEY, name TEXT NOT NULL, qty INTEGER, note TEXT);"
              f"WITH RECURSIVE g(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM g WHERE n < {ROWS}) "
              f"INSERT INTO {TABLE} SELECT n, 'item ' || n, n % 100, 'note ' || (n * 7919 % 1000003) FROM g;")
    subprocess.run(["sqlite3", str(path)], input=script, text=True, check=True)
    return path


def read_back(path: Path, row: int) -> str:
    return subprocess.run(["sqlite3", "-batch", "-noheader", str(path), f"SELECT name FROM {TABLE} WHERE id = {row};"],
                          capture_output=True, text=True, check=True).stdout.strip()


# ----- looking at one place of the tree

def path_of(node):
    """The child indices from the application down to the node."""
    indices = []
    accessible = node.accessible
    while accessible is not None and accessible.get_role() != Atspi.Role.APPLICATION:
        indices.append(accessible.get_index_in_parent())
        accessible = accessible.get_parent()
    return list(reversed(indices))


def follow(app, indices, role=None):
    """The node at those child indices, or None while it is not there (yet)."""
    from person import Node
    accessible = app.accessible
    try:
        for index in indices:
            if index < 0 or index >= accessible.get_child_count():
                return None
            accessible = accessible.get_child_at_index(index)
            if accessible is None:
                return None
        node = Node(accessible)
        return node if role is None or node.role == role else None
    except Exception:
        return None


def column_of(table, name):
    try:
        for column in range(Atspi.Table.get_n_columns(table.accessible)):
            header = Atspi.Table.get_column_header(table.accessible, column)
            if header is not None and header.get_name() == name:
                return column
    except Exception:
        pass
    return None


def cell_text(table, row, column):
    try:
        cell = Atspi.Table.get_accessible_at(table.accessible, row, column)
        return cell.get_name() if cell is not None else None
    except Exception:
        return None


def cell_node(table, row, column):
    from person import Node
    return Node(Atspi.Table.get_accessible_at(table.accessible, row, column))


def find_outside_tables(root, role, name=None, predicate=None, limit=4000):
    """The first showing node of that role (any, for None) and name under root, breadth first, without listing a
    table's children: DB Browser's grid offers every cell of the file as one, millions of them."""
    from person import Node
    queue = [root]
    seen = 0
    while queue and seen < limit:
        node = queue.pop(0)
        seen += 1
        try:
            node_role = node.role
            if (role is None or node_role == role) and (name is None or node.name == name) and (predicate is None or predicate(node)):
                return node
            if node_role == "table":
                continue
            count = node.accessible.get_child_count()
        except Exception:
            continue
        for index in range(count):
            try:
                child = node.accessible.get_child_at_index(index)
            except Exception:
                continue
            if child is not None:
                child_node = Node(child)
                if child_node.showing:
                    queue.append(child_node)
    return None


def wait(what, condition, timeout=60):
    deadline = time.monotonic() + timeout
    while True:
        value = condition()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"{what}: not seen within {timeout} s")
        time.sleep(LOOK_INTERVAL)


class Places:
    """Where a program shows what the steps look at, found once."""

    def __init__(self, grid=None, sidebar_table=None, name_column=None):
        self.grid = grid
        self.sidebar_table = sidebar_table
        self.name_column = name_column

    def to_json(self):
        return json.dumps(self.__dict__)

    @staticmethod
    def from_json(text):
        return Places(**json.loads(text))


def first_rows_shown(app, places):
    grid = follow(app, places.grid, "table")
    return grid if grid is not None and cell_text(grid, 0, places.name_column) == "item 1" else None


def filtered_rows_shown(grid, places):
    return cell_text(grid, 0, places.name_column) == f"item {EDITED_ROW}"


def press(*arguments):
    """Sends one key or click and returns at once, so that the looks start with it; the caller
    waits for the returned process after its look."""
    return subprocess.Popen(["xdotool", *arguments])


def timed_press(times, step, arguments, what, condition, timeout=60):
    """The step's time: from sending the key or click to the condition seen."""
    started = time.monotonic()
    hands = press(*arguments)
    try:
        wait(what, condition, timeout)
        times[step] = time.monotonic() - started
    finally:
        hands.wait()


# ----- the two programs

class TavoSide:
    name = "Tavo"

    def __init__(self, program, artifacts):
        from journey import Journey
        self.j = Journey(os.path.abspath(program), artifacts, lambda line: None)
        self.places = Places()

    def prepare(self, path):
        """The saved connection for the file, made as a user makes it, and where the grid shows."""
        import flows
        p = self.j.person
        flows.open_sqlite_file(self.j, path)
        sidebar_item = flows.wait_for_table_list(self.j, TABLE)
        self.places.sidebar_table = path_of(sidebar_item)
        grid = flows.open_table(self.j, TABLE, "item 1")
        self.places.grid = path_of(grid)
        self.places.name_column = column_of(grid, "name")
        if self.places.name_column is None:
            raise AssertionError("Tavo's grid has no column header 'name'")
        p.click(p.find("push button", "Filter"))
        p.find("push button", "Apply")
        self.j.stop_tavo()

    def run(self, path, times):
        import flows
        j = self.j
        p = j.person
        places = self.places
        started = time.monotonic()
        j.start_tavo(str(path))
        item = wait("the sidebar's table", lambda: follow(p.app, places.sidebar_table))
        listed = time.monotonic() - started
        # The pointer's way to the table is the hands' time, not the program's.
        p.hover(item)
        opening = {}
        timed_press(opening, "open", ["click", "--repeat", "2", "--delay", "30", "1"], "the first rows",
                    lambda: first_rows_shown(p.app, places))
        times["open"] = listed + opening["open"]
        times["listed"] = listed
        grid = first_rows_shown(p.app, places)

        # The filter bar may still be open from the prepared run; its field is set afresh.
        if not p.find_all("push button", "Apply"):
            p.click(p.find("push button", "Filter"))
        p.find("push button", "Apply")

        def filter_row():
            """The condition's row and its field button, looked up afresh: the bar rebuilds its rows."""
            removes = lambda node: (node.name or "").startswith("Remove filter for ")
            found = p.find("push button", predicate=removes).parent()
            buttons = [node for node in found.children() if node.role == "push button" and not removes(node)]
            return found, buttons[0]

        row, field_button = filter_row()
        if field_button.name != "qty":
            # The field's menu opens under its button, a pop-up that a screen reader finds through
            # the item under the pointer: the pointer goes down onto its first item.
            p.last_focused = None
            p.click(field_button)
            x, y, width, height = field_button.extents()
            p.xdotool("mousemove", str(x + width // 4), str(y + height + 8))
            p.click(p.menu_item("qty", timeout=10))
            wait("the field set", lambda: filter_row()[1].name == "qty", timeout=10)
            row, field_button = filter_row()
        value = p.find("text", within=row, predicate=lambda node: node.has_state("editable"))
        p.replace_text(value, FILTER_VALUE)
        timed_press(times, "filter", ["key", "Return"], "the filtered rows", lambda: filtered_rows_shown(grid, places))

        flows.edit_cell(j, grid, f"item {EDITED_ROW}", f"edited {EDITED_ROW}")
        commit = p.find("push button", "Commit")
        p.hover(commit)
        timed_press(times, "commit", ["click", "1"], "the edit written", lambda: not commit.showing)
        j.stop_tavo()


class PeerSide:
    name = "DB Browser for SQLite"

    def __init__(self, artifacts):
        from person import Person
        self.person = Person(lambda line: None)
        self.places = Places()
        self.process = None

    def start(self, path):
        self.process = subprocess.Popen(["sqlitebrowser", "-t", TABLE, str(path)], stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL, start_new_session=True)

    def stop(self):
        if self.process is not None and self.process.poll() is None:
            os.killpg(self.process.pid, 15)
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                os.killpg(self.process.pid, 9)
                self.process.wait()

    def prepare(self, path):
        try:
            self.start(path)
            app = self.person.attach(self.process, timeout=60)
            grid = wait("DB Browser's grid", lambda: find_outside_tables(
                app, "table", predicate=lambda node: column_of(node, "name") is not None))
            self.places.grid = path_of(grid)
            self.places.name_column = column_of(grid, "name")
        finally:
            self.stop()

    def run(self, path, times):
        p = self.person
        places = self.places
        started = time.monotonic()
        try:
            self.start(path)
            app = wait("on the accessibility bus", lambda: self.application())
            grid = wait("the first rows", lambda: first_rows_shown(app, places))
            times["open"] = time.monotonic() - started
            # It counts the rows after showing the first ones.
            wait("DB Browser's row count", lambda: find_outside_tables(
                app, None, predicate=lambda node: (node.name or "").endswith(f" of {ROWS}")), timeout=120)

            # The filter line of a column sits in the lower half of its header; it is no child in
            # the accessibility tree, but its focus is announced. While it still reads rows in the
            # background, DB Browser answers a click there with a dialog asking whether to stop
            # that: it is told no, and the click is made again a moment later.
            header = Atspi.Table.get_column_header(grid.accessible, column_of(grid, "qty"))
            rect = header.get_extents(Atspi.CoordType.SCREEN)
            deadline = time.monotonic() + 120
            while True:
                p.last_focused = None
                p.xdotool("mousemove", str(rect.x + rect.width // 2), str(rect.y + rect.height * 3 // 4))
                p.xdotool("click", "1")
                try:
                    p.wait_until("the filter line focused",
                                 lambda: p.last_focused is not None and p.last_focused.role == "text", timeout=2)
                    break
                except AssertionError:
                    if time.monotonic() > deadline:
                        raise
                    refusal = find_outside_tables(app, "push button", "No")
                    if refusal is not None:
                        p.click(refusal)
                    time.sleep(0.5)
            p.type("=" + FILTER_VALUE)
            timed_press(times, "filter", ["key", "Return"], "the filtered rows",
                        lambda: filtered_rows_shown(grid, places))

            # The filtered rows are counted after they show; an edit waits for that, as the filter did.
            wait("DB Browser's filtered row count", lambda: find_outside_tables(
                app, None, predicate=lambda node: (node.name or "").endswith(f" of {ROWS // 100}")), timeout=120)
            # A double-click edits the cell in its Edit Database Cell pane, whose Apply sets it.
            p.double_click(cell_node(grid, 0, places.name_column))
            p.key("ctrl+a")
            p.type(f"edited {EDITED_ROW}")
            p.click(wait("the cell pane's Apply", lambda: find_outside_tables(app, "push button", "Apply"), timeout=10))
            wait("the edited cell", lambda: cell_text(grid, 0, places.name_column) == f"edited {EDITED_ROW}", timeout=10)
            write = wait("Write Changes", lambda: find_outside_tables(app, "push button", "Write Changes"), timeout=10)
            wait("Write Changes offered", lambda: write.enabled, timeout=10)
            p.hover(write)
            timed_press(times, "commit", ["click", "1"], "the changes written", lambda: not write.enabled)
        finally:
            self.stop()

    def application(self):
        from person import Node
        desktop = Atspi.get_desktop(0)
        for index in range(desktop.get_child_count()):
            child = desktop.get_child_at_index(index)
            try:
                if child is not None and child.get_process_id() == self.process.pid:
                    child.set_cache_mask(Atspi.Cache.NONE)
                    self.person.app = Node(child)
                    self.person.process = self.process
                    return self.person.app
            except Exception:
                continue
        return None


BASELINE = "Tavo baseline"


def make_side(name, tavo, artifacts):
    return TavoSide(tavo, artifacts) if name in (TavoSide.name, BASELINE) else PeerSide(artifacts)


# ----- one start, in a child on its desktop

def drive(arguments):
    """Runs one side on the desktop this process was started in; prints its places (prepare) or
    its times as the last line."""
    load_accessibility()
    side = make_side(arguments.side, arguments.tavo, Path(arguments.artifacts))
    if arguments.prepare:
        side.prepare(Path(arguments.file))
        print(side.places.to_json())
    else:
        side.places = Places.from_json(arguments.places)
        times = {}
        side.run(Path(arguments.file), times)
        print(json.dumps(times))
    return 0


HOME_FOLDERS = ("home", "config", "data")  # kept from the prepared run; the cache starts empty


def on_own_desktop(folder, home, child_arguments):
    """Starts a desktop in folder with a copy of home, runs this script there with those arguments
    and gives the last line it printed; the desktop ends with it."""
    from desktop import Desktop
    for sub in HOME_FOLDERS:
        if home is not None and (home / sub).exists():
            shutil.copytree(home / sub, folder / sub, symlinks=True)
    desktop = Desktop(folder).start()
    # The program's own step log, when asked for, is kept in the start's artifacts.
    logging = {key: os.environ[key] for key in ("QT_LOGGING_RULES", "QT_MESSAGE_PATTERN") if key in os.environ}
    try:
        done = subprocess.run([sys.executable, str(Path(__file__).resolve()), *child_arguments],
                              env={**desktop.env, **logging}, capture_output=True, text=True, timeout=600)
    finally:
        desktop.stop()
    if done.returncode != 0:
        raise AssertionError(f"{child_arguments[:2]} failed:\n{done.stderr[-3000:]}")
    return done.stdout.strip().splitlines()[-1]


def spread(values):
    return min(values), statistics.median(values), max(values)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tavo", required=True)
    parser.add_argument("--artifacts", default=None)
    parser.add_argument("--baseline", default=None,
                        help="an older tavo, run in the same rounds: its figures and the new one's per-round ratio to it")
    parser.add_argument("--side", help=argparse.SUPPRESS)
    parser.add_argument("--file", help=argparse.SUPPRESS)
    parser.add_argument("--places", help=argparse.SUPPRESS)
    parser.add_argument("--prepare", action="store_true", help=argparse.SUPPRESS)
    arguments = parser.parse_args()
    if arguments.side:
        return drive(arguments)
    rounds = int(os.environ.get("TAVO_BENCH_ROUNDS", "7"))
    if not shutil.which("sqlitebrowser"):
        print("sqlite_beside_peer: DB Browser for SQLite (sqlitebrowser) is not installed: no figures")
        return 1

    # The program runs as a user runs it, without the journeys' heap checks.
    os.environ["TAVO_JOURNEY_MEMORY_CHECKS"] = "none"
    folder = Path(tempfile.mkdtemp(prefix="tavo-beside-peer-"))
    artifacts = Path(arguments.artifacts or folder / "artifacts")
    artifacts.mkdir(parents=True, exist_ok=True)
    template = make_template(folder)
    # One path for every start: Tavo's saved connection names it.
    path = folder / "files" / "rows.db"
    path.parent.mkdir(parents=True, exist_ok=True)
    sides = (TavoSide.name, PeerSide.name) + ((BASELINE,) if arguments.baseline else ())
    programs = {TavoSide.name: arguments.tavo, PeerSide.name: arguments.tavo, BASELINE: arguments.baseline}
    common = {side: ["--tavo", programs[side], "--artifacts", str(artifacts), "--file", str(path)] for side in sides}
    homes, places = {}, {}
    for index, side in enumerate(sides):
        shutil.copy(template, path)
        homes[side] = folder / f"prepared-{index}"
        places[side] = on_own_desktop(homes[side], None, ["--side", side, "--prepare", *common[side]])
        shutil.rmtree(homes[side] / "cache", ignore_errors=True)
    results = {side: {step: [] for step in STEPS} for side in sides}
    loads = []
    starts = 0
    for round_index in range(rounds):
        # Who goes first alternates (and with a baseline, each side takes each place in turn).
        order = sides if round_index % 2 == 0 else tuple(reversed(sides))
        if len(sides) > 2:
            shift = round_index % len(sides)
            order = sides[shift:] + sides[:shift]
        for side in order:
            shutil.copy(template, path)
            starts += 1
            loads.append(os.getloadavg()[0])
            start_artifacts = ["--artifacts", str(artifacts / f"start-{starts}")]
            (artifacts / f"start-{starts}").mkdir(parents=True, exist_ok=True)
            times = json.loads(on_own_desktop(folder / f"start-{starts}", homes[side],
                                              ["--side", side, "--places", places[side], *common[side],
                                               *start_artifacts]))
            written = read_back(path, EDITED_ROW)
            if written != f"edited {EDITED_ROW}":
                raise AssertionError(f"{side} left {written!r} in row {EDITED_ROW}")
            for step in STEPS:
                results[side][step].append(times[step])
            log(f"round {round_index + 1} {side}: " + ", ".join(f"{s} {times[s]:.3f} s" for s in STEPS)
                + (f" (listed at {times['listed']:.3f} s)" if "listed" in times else ""))
            shutil.rmtree(folder / f"start-{starts}", ignore_errors=True)

    print(f"sqlite_beside_peer: {ROWS:,} rows, {rounds} alternating rounds, each start on its own desktop, "
          f"load average {min(loads):.1f} - {max(loads):.1f}")
    passed = True
    for step in STEPS:
        ours = results[TavoSide.name][step]
        theirs = results[PeerSide.name][step]
        ratios = [a / b for a, b in zip(ours, theirs)]
        figure = statistics.median(ratios)
        target = TARGETS[step]
        ok = figure < target
        passed = passed and ok
        lo, mid, hi = spread(ours)
        plo, pmid, phi = spread(theirs)
        print(f"  {step:7} Tavo median {mid:6.3f} s ({lo:.3f} - {hi:.3f}); peer median {pmid:6.3f} s "
              f"({plo:.3f} - {phi:.3f}); median of per-round ratios {figure:.2f} (best {min(ratios):.2f}, "
              f"worst {max(ratios):.2f}), ratio of medians {mid / pmid:.2f}; target under {target:.1f}  "
              f"{'PASS' if ok else 'FAIL'}")
    if arguments.baseline:
        for step in STEPS:
            ours, before, theirs = (results[side][step] for side in (TavoSide.name, BASELINE, PeerSide.name))
            lo, mid, hi = spread(before)
            print(f"  {step:7} baseline median {mid:6.3f} s ({lo:.3f} - {hi:.3f}); its median ratio to the peer "
                  f"{statistics.median([a / b for a, b in zip(before, theirs)]):.2f}; new over baseline per round: "
                  f"median {statistics.median([a / b for a, b in zip(ours, before)]):.2f}")
    print("PASS" if passed else "FAIL")
    return 0 if passed else 1


if __name__ == "__main__":
    sys.exit(main())
