"""What a journey may do: read the accessibility tree as a screen reader does, point, click and
type as a person does. Nothing here reaches into the program's objects.

Every wait polls the tree until a condition holds or its time is up; no step sleeps blindly.
"""

import contextlib
import ctypes
import os
import subprocess
import time
from pathlib import Path

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402

DEFAULT_TIMEOUT = float(os.environ.get("TAVO_JOURNEY_TIMEOUT", "15"))
# A sanitized build runs several times slower: every wait, and every time a journey checks, is this much longer.
SLOWDOWN = float(os.environ.get("TAVO_JOURNEY_SLOWDOWN", "1"))


class StepFailed(Exception):
    def __init__(self, step, message):
        super().__init__(f"step '{step}': {message}")
        self.step = step
        self.message = message


class Node:
    """One accessible object, read afresh on every call (no cached state)."""

    def __init__(self, accessible):
        self.accessible = accessible

    def __eq__(self, other):
        return isinstance(other, Node) and self.accessible == other.accessible

    def __hash__(self):
        return hash(self.accessible)

    def _text_of(self, read):
        try:
            return read() or ""
        except Exception:  # the object went away
            return ""

    @property
    def role(self):
        return self._text_of(self.accessible.get_role_name)

    @property
    def name(self):
        return self._text_of(self.accessible.get_name)

    @property
    def description(self):
        return self._text_of(self.accessible.get_description)

    def states(self):
        try:
            state_set = self.accessible.get_state_set()
        except Exception:
            return set()
        return {Atspi.StateType(value).value_nick for value in range(int(Atspi.StateType.LAST_DEFINED))
                if state_set.contains(Atspi.StateType(value))}

    def has_state(self, state):
        try:
            return self.accessible.get_state_set().contains(getattr(Atspi.StateType, state.upper()))
        except Exception:
            return False

    @property
    def showing(self):
        return self.has_state("showing")

    @property
    def enabled(self):
        return self.has_state("enabled")

    @property
    def focused(self):
        return self.has_state("focused")

    def children(self):
        try:
            count = self.accessible.get_child_count()
        except Exception:
            return []
        result = []
        for index in range(count):
            try:
                child = self.accessible.get_child_at_index(index)
            except Exception:
                continue
            if child is not None:
                result.append(Node(child))
        return result

    def parent(self):
        try:
            parent = self.accessible.get_parent()
        except Exception:
            return None
        return Node(parent) if parent is not None else None

    def extents(self):
        """(x, y, width, height) on the screen."""
        rect = self.accessible.get_extents(Atspi.CoordType.SCREEN)
        return rect.x, rect.y, rect.width, rect.height

    def center(self):
        x, y, width, height = self.extents()
        return x + width // 2, y + height // 2

    @property
    def text(self):
        """The text a screen reader reads from a text object, or the name elsewhere."""
        try:
            iface = self.accessible.get_text_iface()
        except Exception:
            iface = None
        if iface is None:
            return self.name
        count = Atspi.Text.get_character_count(self.accessible)
        return Atspi.Text.get_text(self.accessible, 0, count) or ""

    def has_text_interface(self):
        try:
            return self.accessible.get_text_iface() is not None
        except Exception:
            return False

    def caret(self):
        return Atspi.Text.get_caret_offset(self.accessible)

    def action_names(self):
        try:
            count = Atspi.Action.get_n_actions(self.accessible)
        except Exception:
            return []
        return [Atspi.Action.get_action_name(self.accessible, index) for index in range(count)]

    def do_action(self, name):
        """Does the named action, as a screen reader's activate does."""
        names = self.action_names()
        if name not in names:
            raise AssertionError(f"{self} has no action {name!r}, only {names}")
        return Atspi.Action.do_action(self.accessible, names.index(name))

    def set_text(self, text):
        """Sets the text through the editable-text interface, as a screen reader would."""
        if self.accessible.get_editable_text_iface() is None:
            raise AssertionError(f"{self} has no editable text")
        return Atspi.EditableText.set_text_contents(self.accessible, text)

    def __repr__(self):
        return f"[{self.role} {self.name!r}]"


def walk(node, only_showing=True, limit=4000):
    """The node and its descendants, breadth first, skipping hidden branches."""
    queue = [node]
    seen = 0
    while queue and seen < limit:
        current = queue.pop(0)
        seen += 1
        yield current
        for child in current.children():
            if only_showing and not child.showing:
                continue
            queue.append(child)


def matches(node, role=None, name=None, contains=None, predicate=None):
    if role is not None and node.role != role:
        return False
    if name is not None and node.name != name:
        return False
    if contains is not None and contains not in node.name:
        return False
    if predicate is not None and not predicate(node):
        return False
    return True


def describe(role=None, name=None, contains=None):
    parts = [role or "anything"]
    if name is not None:
        parts.append(f"named {name!r}")
    if contains is not None:
        parts.append(f"whose name holds {contains!r}")
    return " ".join(parts)


def tree_text(root, limit_children=60):
    """The visible tree as indented lines: role, name, text, extents and the notable states."""
    lines = []

    def visit(node, depth):
        try:
            extents = node.extents()
        except Exception:
            extents = None
        states = node.states() & {"focused", "selected", "checked", "editable", "sensitive", "active"}
        text = ""
        if node.has_text_interface():
            value = node.text
            if value and value != node.name:
                text = " text=" + repr(value[:120])
        lines.append(f"{'  ' * depth}{node.role} {node.name!r}{text} {extents} {sorted(states)}")
        children = [child for child in node.children() if child.showing]
        for child in children[:limit_children]:
            visit(child, depth + 1)
        if len(children) > limit_children:
            lines.append(f"{'  ' * (depth + 1)}... {len(children) - limit_children} more")

    visit(root, 0)
    return "\n".join(lines) + "\n"


class Person:
    """A journey's hands and eyes on one desktop."""

    def __init__(self, log):
        self.log = log
        self.current_step = "start"
        self.app = None
        self.process = None
        # A pop-up (a menu a control opens) is a window of its own beside the program's windows, and
        # a screen reader meets it first through the focus events: so does a journey.
        self.last_focused = None
        self._focus_listener = Atspi.EventListener.new(self._focus_changed)
        self._focus_listener.register("object:state-changed:focused")

    def _focus_changed(self, event):
        if event.detail1 == 1 and event.source is not None:
            self.last_focused = Node(event.source)

    @staticmethod
    def hear_events():
        """Delivers the accessibility events that arrived meanwhile."""
        context = GLib.MainContext.default()
        while context.iteration(False):
            pass

    # ----- steps and waits

    @contextlib.contextmanager
    def step(self, text):
        self.current_step = text
        started = time.monotonic()
        self.log(f"step: {text}")
        try:
            yield
        except StepFailed:
            raise
        except Exception as error:  # noqa: BLE001 - every failure names its step
            raise StepFailed(text, f"{type(error).__name__}: {error}") from error
        self.log(f"  done in {time.monotonic() - started:.2f} s")

    def wait_until(self, what, condition, timeout=DEFAULT_TIMEOUT, interval=0.05):
        timeout *= SLOWDOWN
        deadline = time.monotonic() + timeout
        last_error = None
        while True:
            self.check_running()
            self.hear_events()
            try:
                value = condition()
                if value:
                    return value
            except AssertionError as error:
                last_error = error
            if time.monotonic() >= deadline:
                detail = f" ({last_error})" if last_error else ""
                raise AssertionError(f"{what}: not seen within {timeout:.0f} s{detail}")
            time.sleep(interval)

    def check_running(self):
        if self.process is not None and self.process.poll() is not None:
            raise AssertionError(f"tavo ended with exit code {self.process.returncode}")

    # ----- the program

    def attach(self, process, timeout=DEFAULT_TIMEOUT):
        """Waits for the started program to appear on the accessibility bus."""
        self.process = process

        def found():
            desktop = Atspi.get_desktop(0)
            for index in range(desktop.get_child_count()):
                child = desktop.get_child_at_index(index)
                try:
                    if child is not None and child.get_process_id() == process.pid:
                        return child
                except Exception:
                    continue
            return None

        application = self.wait_until("tavo on the accessibility bus", found, timeout=timeout)
        # Read every property afresh: a screen reader's cache could hide a change.
        application.set_cache_mask(Atspi.Cache.NONE)
        self.app = Node(application)
        return self.app

    # ----- finding

    def find_all(self, role=None, name=None, contains=None, within=None, predicate=None):
        root = within or self.app
        return [node for node in walk(root) if matches(node, role, name, contains, predicate)]

    def find(self, role=None, name=None, contains=None, within=None, predicate=None, timeout=DEFAULT_TIMEOUT):
        """The first visible node of that role and name; waits until one is there."""
        what = describe(role, name, contains)

        def first():
            found = self.find_all(role, name, contains, within, predicate)
            return found[0] if found else None

        return self.wait_until(what, first, timeout=timeout)

    def absent(self, role=None, name=None, contains=None, within=None, timeout=DEFAULT_TIMEOUT):
        what = describe(role, name, contains) + " gone"
        self.wait_until(what, lambda: not self.find_all(role, name, contains, within), timeout=timeout)

    def menu_item(self, name, timeout=DEFAULT_TIMEOUT):
        """An item of the pop-up menu open now, found as a screen reader finds it: through the item
        that took the focus when the pointer moved onto the menu."""
        menu_roles = ("menu item", "check menu item", "radio menu item")
        moves = []

        def open_menu():
            focused = self.last_focused
            if focused is not None and focused.role in menu_roles and focused.showing:
                return focused.parent()
            # The pointer rests where the menu opened: a small move puts an item under it; down and
            # back up again while the menu is still opening, so the pointer stays where it was.
            if not moves or time.monotonic() - moves[-1] >= 0.25:
                self.xdotool("mousemove_relative", "--", "0", "2" if len(moves) % 2 == 0 else "-2")
                moves.append(time.monotonic())
            return None

        menu = self.wait_until("a menu open with an item under the pointer", open_menu, timeout=timeout)
        return self.wait_until(f"the menu item {name!r}", lambda: next(
            (item for item in menu.children() if item.role in menu_roles and item.name == name), None), timeout=timeout)

    def window(self, name=None, contains=None, role=None, timeout=DEFAULT_TIMEOUT):
        """A top-level window or dialog of the program."""
        def top():
            for child in self.app.children():
                if not child.showing:
                    continue
                if role is not None and child.role != role:
                    continue
                if matches(child, None, name, contains):
                    return child
            return None

        return self.wait_until(f"window {describe(role, name, contains)}", top, timeout=timeout)

    # ----- hands

    def xdotool(self, *arguments):
        subprocess.run(["xdotool", *arguments], check=True, timeout=10)

    def hover(self, node):
        if not node.showing:
            raise AssertionError(f"{node} is not showing")
        x, y = node.center()
        # Not --sync: it waits forever when the pointer is already there.
        self.xdotool("mousemove", str(x), str(y))

    def click(self, node, button=1, repeat=1):
        self.hover(node)
        self.xdotool("click", "--repeat", str(repeat), "--delay", "60", str(button))

    def double_click(self, node):
        self.click(node, repeat=2)

    def key(self, *keys):
        for key in keys:
            self.xdotool("key", "--clearmodifiers", key)

    def type(self, text):
        self.xdotool("type", "--delay", "8", "--", text)

    @staticmethod
    def give_keys(text):
        """Gives each character of the text that the keyboard lacks a key of its own, as a person's
        keyboard layout would. Call it before the program starts: xdotool would bind a spare key for
        each such character as it types it and take it back at once, and a program that reads the
        changed keymap after that loses the character. Gives how many keys it added."""
        x11 = ctypes.CDLL("libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XGetKeyboardMapping.restype = ctypes.POINTER(ctypes.c_ulong)
        x11.XGetKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int, ctypes.POINTER(ctypes.c_int)]
        x11.XChangeKeyboardMapping.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int,
                                               ctypes.POINTER(ctypes.c_ulong), ctypes.c_int]
        display = x11.XOpenDisplay(None)
        if not display:
            raise AssertionError("the X server cannot be reached to give the keyboard its keys")
        try:
            low, high, per = ctypes.c_int(), ctypes.c_int(), ctypes.c_int()
            x11.XDisplayKeycodes(ctypes.c_void_p(display), ctypes.byref(low), ctypes.byref(high))
            count = high.value - low.value + 1
            mapping = x11.XGetKeyboardMapping(display, low.value, count, ctypes.byref(per))
            keysyms = [mapping[index] for index in range(count * per.value)]
            x11.XFree(mapping)
            free = [low.value + code for code in range(count)
                    if not any(keysyms[code * per.value:(code + 1) * per.value])]
            # A Latin-1 character's keysym is its code point; any other's is the code point in 0x1000000.
            wanted = {ord(c) if ord(c) < 0x100 else 0x1000000 + ord(c) for c in text if not c.isascii()}
            missing = sorted(wanted - set(keysyms))
            for keysym in missing:
                if not free:
                    raise AssertionError("the keyboard has no spare key left")
                both = (ctypes.c_ulong * 2)(keysym, keysym)
                x11.XChangeKeyboardMapping(display, free.pop(), 2, both, 1)
            x11.XSync(ctypes.c_void_p(display), 0)
            return len(missing)
        finally:
            x11.XCloseDisplay(ctypes.c_void_p(display))

    def focus(self, node):
        """Gives a control the keyboard focus by clicking it, then checks it has it."""
        self.click(node)
        self.wait_until(f"{node} focused", lambda: node.focused, timeout=5)

    def replace_text(self, field, text):
        """Selects all of a field's text and types the new text in its place."""
        self.focus(field)
        self.key("ctrl+a")
        self.type(text)
        self.wait_until(f"{field} reads {text!r}", lambda: field.text == text, timeout=5)

    # ----- evidence

    def screenshot(self, path: Path):
        subprocess.run(["import", "-window", "root", str(path)], check=False, timeout=20,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def save_tree(self, path: Path):
        if self.app is None:
            path.write_text("tavo never appeared on the accessibility bus\n")
            return
        try:
            path.write_text(tree_text(self.app))
        except Exception as error:  # noqa: BLE001 - evidence is best effort once a step failed
            path.write_text(f"the tree could not be read: {error}\n")
