"""Keyboard alone in a notebook with a query, a chart and a text block and the agent pane open, in
light (keyboard_notebook_dark walks it in dark): a block added at the end is scrolled into sight;
from the query's editor Tab passes that block's own controls to the band below it; a Tab round
forward and back stops on every control a mouse can press, each named with its role, no editor
traps it, a screen reader reads what the chart shows, and the text on the screen reads at 4.5:1 at
least."""

import time

import flows
import keyboard

APPEARANCES = {"light": 1, "dark": 2}
# Text that stands in for what is not typed yet.
PLACEHOLDERS = {"Ask data question...", "Add a description..."}


def pick(p, control, item):
    """Opens a picker's list with a click and picks the item with the mouse; the pointer moves
    down a row first, onto the list wherever it opened."""
    p.last_focused = None
    flows.click_in_sight(p, control)
    time.sleep(0.3)
    p.xdotool("mousemove_relative", "--", "0", "22")
    p.click(p.menu_item(item, timeout=10))


def visit(j, appearance):
    """The whole walk in one appearance (each appearance is a journey of its own, to keep within
    a journey's time)."""
    p = j.person
    value = APPEARANCES[appearance]
    path = flows.make_sqlite_file(j, f"{appearance}.db")
    flows.open_sqlite_file(j, path, appearance=value)
    with p.step(f"{appearance}: open a new notebook from the home screen"):
        p.click(p.find("page tab", "Home"))
        home = p.window(name="Home")
        p.click(p.find("push button", "New Notebook", within=home))
        p.find("text", "Ask a data question", timeout=20)
    with p.step(f"{appearance}: a query block on the file's connection"):
        p.click(p.find("push button", "Add Query block", predicate=lambda node: node.showing))
        picker = p.find(contains="Connection", predicate=lambda node: node.role == "combo box", timeout=10)
        p.click(picker)
        # The list of sources opens with its first row, the only connection, focused.
        time.sleep(0.3)
        p.key("Return")
        p.find("combo box", f"Connection: {appearance}", timeout=10)
        editor = p.find("text", "Query editor", predicate=lambda node: node.has_state("editable"))
        flows.type_query(j, editor, "SELECT name, qty FROM items")
        flows.run_query(j)
        p.find("push button", "Expand results")
    with p.step(f"{appearance}: a chart of the file's table"):
        flows.click_in_sight(p, p.find("push button", "Add Chart block", predicate=lambda node: node.showing
                                       and node.parent().name == "Add block"))
        source = p.find("combo box", "Choose a data source", timeout=10)
        flows.click_in_sight(p, source)
        # The list of sources opens with its first row focused: the query block has no output
        # name, so that is the file's connection.
        time.sleep(0.3)
        p.key("Return")
        p.wait_until("the source's table is chosen",
                     lambda: p.find_all(name="Table", predicate=lambda node: node.showing), timeout=20)
        pick(p, p.find("combo box", "X-axis: Select column", timeout=20), "name")
        pick(p, p.find("combo box", "Y-axis: Add column", timeout=20), "qty")
        chart = p.find("chart", contains="chart", timeout=20)
    with p.step(f"{appearance}: the chart reads its points"):
        description = chart.description
        j.log(f"  chart: {chart.name!r}: {description!r}")
        for part in ("X-axis: name", "apple: 3", "pear: 5", "plum: 7"):
            assert part in description, f"the chart's description lacks {part!r}: {description!r}"
    with p.step(f"{appearance}: a text block"):
        flows.click_in_sight(p, p.find("push button", "Add Text block", predicate=lambda node: node.showing
                                       and node.parent().name == "Add block"))
        text = p.find("text", "Text block", predicate=lambda node: node.showing and node.has_state("editable"))
        p.wait_until("the text block has the keyboard", lambda: text.focused, timeout=5)
        p.type("Stock by fruit")
    with p.step(f"{appearance}: the text block, added below the fold, is scrolled into sight"):
        window = p.wait_until("the notebook's window", lambda: next(
            (child for child in p.app.children() if child.showing and child.has_state("active")), None))
        p.wait_until("the whole text block is in sight", lambda: keyboard.in_sight(text, window), timeout=5)
    with p.step(f"{appearance}: from the query's editor, Tab passes the query's own controls to the band below it"):
        editor = p.find("text", "Query editor", predicate=lambda node: node.has_state("editable"))
        flows.click_in_sight(p, editor)
        p.wait_until("the editor has the keyboard", lambda: editor.focused, timeout=5)
        band = p.find("push button", "Add block below Untitled Query", predicate=lambda node: node.showing)
        passed = flows.tab_to(p, band)
        strays = [f"{node}" for node in passed if node is None or flows.block_of(node) != "Untitled Query"]
        assert not strays, f"Tab from the editor left the query block for {', '.join(strays)} before its band"
    with p.step(f"{appearance}: the agent pane"):
        p.click(p.find("push button", "Chat"))
        composer = p.find("text", predicate=lambda node: node.has_state("editable")
                          and node.name == "Message", timeout=10)
        p.wait_until("the composer has the keyboard", lambda: composer.focused, timeout=5)
    keyboard.walk_round(j, window, f"{appearance} notebook")
    blocks = p.find(name="Notebook blocks", within=window)

    def under_compact_header(node):
        """Block text scrolled under the notebook's compact header, which hides it."""
        top = blocks.extents()[1]
        y = node.extents()[1]
        if not top <= y < top + flows.COMPACT_HEADER:
            return False
        container = node.parent()
        while container is not None and container != window:
            if container == blocks:
                return True
            container = container.parent()
        return False

    keyboard.read_contrast(j, window, f"{appearance} notebook", placeholders=PLACEHOLDERS,
                           covered=under_compact_header)
    flows.quit_tavo(j)


def run(j):
    visit(j, "light")
