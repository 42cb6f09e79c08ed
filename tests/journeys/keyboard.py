"""A person going round a window with the keyboard alone, as a screen reader reads each stop:
Tab (Ctrl+Tab out of a text view that types Tab) forward and Shift+Tab back, until the focus
comes back to where it started."""

import re
import time
from pathlib import Path

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

import contrast  # noqa: E402
from person import Node, walk  # noqa: E402

# A symbol's name (the keys of the program's symbol table) is what a control without a name of its
# own would be read by; it is no name for a person.
SYMBOL_TABLE = Path(__file__).resolve().parents[2] / "src" / "platform" / "SymbolIcons.cpp"
SYMBOL_NAMES = set(re.findall(r'\{QStringLiteral\("([^"]+)"\), QStringLiteral', SYMBOL_TABLE.read_text()))
# Roles that say nothing of what a stop does.
ROLELESS = {"", "unknown", "filler", "panel", "redundant object", "invalid", "frame", "window"}
# What a mouse can press, and so the keyboard must reach.
PRESSABLE = {"push button", "toggle button", "check box", "radio button", "combo box", "slider", "spin button",
             "text", "password text", "page tab list", "list", "table", "tree", "tree table", "canvas", "chart"}
# Stops whose own keys take Tab, left with Ctrl+Tab as the program asks of every text view.
TYPES_TAB = {"text"}


_SILENCED = []


class FocusWatch:
    """Follows the focus through the accessibility events the program sends."""

    def __init__(self):
        self.latest = None
        self.count = 0
        self._closed = False
        self._listener = Atspi.EventListener.new(self._heard)
        self._listener.register("object:state-changed:focused")

    def _heard(self, event):
        if event.detail1 and not self._closed:
            self.latest = Node(event.source)
            self.count += 1

    def pump(self, seconds):
        context = GLib.MainContext.default()
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            while context.iteration(False):
                pass
            time.sleep(0.01)

    def next_focus(self, before, seconds=1.5):
        """Waits for the focus to move after a key; the same node when it did not."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            self.pump(0.03)
            if self.count != before:
                # Let a burst of events (a focus passed on by a proxy) settle on its last stop.
                self.pump(0.08)
                return self.latest
        return None

    def close(self):
        # Deregistering the event type would also silence the person's own focus listener (the
        # bus keeps one match rule per type), so the listener stays, kept alive, and stops listening.
        self._closed = True
        _SILENCED.append(self)


def describe(node):
    return f"{node.role} {node.name!r} at {node.extents()}"


def leaves_with_ctrl(node):
    return node.role in TYPES_TAB and node.has_state("multi_line")


def tab_round(p, watch, backward=False, limit=160):
    """The stops of one round, from the focused stop round to it again. Raises when a key does
    not move the focus (a trap) or the round does not close."""
    start = watch.latest
    assert start is not None, "nothing has the keyboard focus"
    stops = [start]
    current = start
    for _ in range(limit):
        key = "shift+Tab" if backward else "Tab"
        if leaves_with_ctrl(current):
            key = "ctrl+" + key
        before = watch.count
        p.key(key)
        moved = watch.next_focus(before)
        if moved is None and current.has_state("editable"):
            # A text view that types Tab is left with Ctrl+Tab; one that does not type it (a chat
            # composer) is left with Tab itself.
            key = key.removeprefix("ctrl+") if key.startswith("ctrl+") else "ctrl+" + key
            p.key(key)
            moved = watch.next_focus(before)
        if moved is None:
            raise AssertionError(f"{key} does not leave {describe(current)}: the round is trapped there")
        current = moved
        if current == start:
            return stops
        if current in stops:
            raise AssertionError(f"the round loops back to {describe(current)} without reaching the start "
                                 f"{describe(start)}")
        stops.append(current)
    raise AssertionError(f"the round did not come back to {describe(start)} within {limit} stops")


def unnamed_or_roleless(stops):
    problems = []
    for node in stops:
        name = node.name.strip()
        if not name:
            problems.append(f"{describe(node)} has no name")
        elif name in SYMBOL_NAMES:
            problems.append(f"{describe(node)} is named by its symbol")
        if node.role in ROLELESS:
            problems.append(f"{describe(node)} has no role a screen reader can tell")
    return problems


def plain_containers(window):
    """Named nodes exposed as plain containers: a name says the program meant a control or a
    region there, and a screen reader cannot tell which."""
    return [f"{describe(node)} is exposed as a plain container" for node in walk(window)
            if node.role == "filler" and node.name.strip() and node.extents()[2] > 1]


def unreached(p, window, stops):
    """Showing, enabled controls a mouse can press that the round never landed on, nor on a stop
    that holds them (a list holds its rows)."""
    reached = set(stops)
    problems = []

    def visit(node, inside_stop):
        for child in node.children():
            if not child.showing:
                continue
            here = inside_stop or child in reached
            if (not here and child.role in PRESSABLE and child.enabled
                    and child.extents()[2] > 1 and child.extents()[3] > 1):
                problems.append(f"{describe(child)} is never reached")
            visit(child, here)

    visit(window, False)
    return problems


def walk_round(j, window, what):
    """Forward and backward rounds through the window from the stop that has the focus; checks
    the stops and returns them."""
    p = j.person
    watch = FocusWatch()
    try:
        with p.step(f"{what}: the focus is somewhere to start from"):
            watch.latest = p.wait_until("a focused stop", lambda: watch.latest or _focused_in(window), timeout=5)
        with p.step(f"{what}: a forward Tab round comes back to its start"):
            forward = tab_round(p, watch)
            j.log(f"  {len(forward)} stops: " + "; ".join(f"{n.role} {n.name!r}" for n in forward))
        with p.step(f"{what}: a backward round passes the same stops"):
            backward = tab_round(p, watch, backward=True)
            missing = [describe(n) for n in forward if n not in backward]
            assert not missing, "Shift+Tab never reaches: " + "; ".join(missing)
        with p.step(f"{what}: every stop has a name and a role, every control a mouse can press is reached"):
            problems = unnamed_or_roleless(forward) + plain_containers(window) + unreached(p, window, forward)
            assert not problems, "\n".join(problems)
    finally:
        watch.close()
    return forward


ITEM_ROLES = {"table cell", "list item", "tree item", "page tab"}
# Text a person must read, and a placeholder that stands in for text not yet typed.
READABLE = 4.5
PLACEHOLDER = 3.0


def in_sight(node, window):
    """Whether the node lies wholly inside each of its containers (a scrolled view clips it)."""
    x, y, width, height = node.extents()
    container = node.parent()
    while container is not None:
        left, top, container_width, container_height = container.extents()
        if container_width > 0 and container_height > 0 and not (
                left <= x and top <= y and x + width <= left + container_width and y + height <= top + container_height):
            return False
        if container == window:
            return True
        container = container.parent()
    return True


def read_contrast(j, window, what, placeholders=(), covered=lambda node: False, also=()):
    """Measures, on a screenshot, every label in sight against what is drawn under it: at least
    4.5:1, or 3:1 for the placeholders named. covered tells the labels an overlay hides; also
    names more nodes whose text is measured (a button drawn as a coloured plate)."""
    p = j.person
    with p.step(f"{what}: its text measures at least {READABLE}:1 ({PLACEHOLDER}:1 for placeholders)"):
        shot = contrast.Screenshot()
        problems = []
        labels = [node for node in walk(window) if node.role == "label" and node.name.strip()
                  and node.extents()[2] > 4 and node.extents()[3] > 4 and in_sight(node, window)
                  and not covered(node)] + list(also)
        assert labels, f"{what} shows no text to measure"
        for node in labels:
            value, ground, text = contrast.text_contrast(shot.colours(node.extents(), inset=1), thin=True)
            minimum = PLACEHOLDER if node.name in placeholders else READABLE
            j.log(f"  {node.name[:40]!r}: {value:.2f} ({text} on {ground})")
            if value < minimum:
                problems.append(f"{describe(node)} measures {value:.2f}:1 ({text} on {ground}), under {minimum}:1")
        assert not problems, "\n".join(problems)


def _focused_in(window):
    """The stop with the keyboard: of the nodes that say they are focused (a stop's containers and
    the current item of a list say so too), the deepest that is a control."""
    focused = [node for node in walk(window) if node.focused]
    controls = [node for node in focused if node.role not in ROLELESS | ITEM_ROLES]
    return (controls or focused or [None])[-1]
