"""Both appearances readable: in light and in dark, a connection window with a table and a query
tab names every control it shows, lets the keyboard reach it, renders the text of its controls
with a contrast of at least 4.5:1, and draws the menu bar and the window-tab strip in the
appearance chosen."""

import re
from pathlib import Path

import contrast
import flows

APPEARANCES = {"light": 1, "dark": 2}  # the "appearance" setting's values
CONTROLS = {"push button", "toggle button", "check box", "radio button", "text", "password text", "combo box",
            "page tab", "list item", "menu item", "spin button", "slider"}
# A symbol's name (the keys of the program's symbol table) is what a control without a name of
# its own would be read by; it is no name for a person.
SYMBOL_TABLE = Path(__file__).resolve().parents[3] / "src" / "platform" / "SymbolIcons.cpp"
SYMBOL_NAMES = set(re.findall(r'\{QStringLiteral\("([^"]+)"\), QStringLiteral', SYMBOL_TABLE.read_text()))
MINIMUM_CONTRAST = 4.5


def text_controls(p):
    """The controls of the query tab whose label is text, measured against WCAG AA for text: the
    Run button, the database picker, the window tabs and the menu bar's menus."""
    controls = [p.find("push button", "Run"), p.find("push button", contains="Database: ")]
    controls += p.find_all("page tab")
    controls += p.find_all("menu item", predicate=lambda node: node.parent().role == "menu bar")
    return controls


def controls(p):
    return [node for node in p.find_all(predicate=lambda node: node.role in CONTROLS)
            if node.extents()[2] > 0 and node.extents()[3] > 0]


def unnamed(nodes):
    problems = []
    for node in nodes:
        name = node.name.strip()
        if not name:
            problems.append(f"{node.role} at {node.extents()} has no name")
        elif name in SYMBOL_NAMES:
            problems.append(f"{node.role} at {node.extents()} is named by its symbol {name!r}")
    return problems


def unreachable(nodes):
    return [f"{node.role} {node.name!r} cannot take the keyboard focus" for node in nodes
            if node.role in ("push button", "toggle button", "check box", "text", "combo box")
            and node.enabled and not node.has_state("focusable")]


def visit(j, appearance):
    path = flows.make_sqlite_file(j, f"{appearance}.db")
    flows.open_sqlite_file(j, path, appearance=APPEARANCES[appearance])
    flows.open_table(j, "items", "apple")
    editor = flows.open_query_tab(j)
    flows.type_query(j, editor, "SELECT name FROM items")


def check_window(j, appearance):
    p = j.person
    with p.step(f"{appearance}: every control is named"):
        nodes = controls(p)
        assert len(nodes) > 20, f"only {len(nodes)} controls seen"
        problems = unnamed(nodes)
        assert not problems, "\n".join(problems)
    with p.step(f"{appearance}: every control is reachable by keyboard"):
        problems = unreachable(nodes)
        assert not problems, "\n".join(problems)
    with p.step(f"{appearance}: text on controls has contrast of at least {MINIMUM_CONTRAST}:1"):
        shot = contrast.Screenshot()
        measured = []
        for node in text_controls(p):
            value, ground, text = contrast.text_contrast(shot.colours(node.extents()))
            measured.append(f"{node}: {value:.2f} ({text} on {ground})")
            j.log(f"  contrast of {measured[-1]}")
            assert value >= MINIMUM_CONTRAST, f"{measured[-1]} is below {MINIMUM_CONTRAST}:1"
    with p.step(f"{appearance}: the menu bar and the window-tab strip follow the appearance"):
        for role in ("menu bar", "page tab list"):
            ground = contrast.background(shot.colours(p.find(role).extents(), inset=0))
            lightness = contrast.luminance(ground)
            j.log(f"  {role} background {ground}, luminance {lightness:.2f}")
            if appearance == "dark":
                assert lightness < 0.2, f"the {role} stays light in dark appearance ({ground})"
            else:
                assert lightness > 0.5, f"the {role} is dark in light appearance ({ground})"


def run(j):
    for appearance in APPEARANCES:
        visit(j, appearance)
        check_window(j, appearance)
        flows.quit_tavo(j)
