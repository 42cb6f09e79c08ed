"""Keyboard alone in a connection window and on the home screen, in light and dark: a Tab round
forward and back stops on every control a mouse can press, each named with its role, and no stop
traps it; the text of both (the sidebar header's "Connected" among it) reads at 4.5:1 at least."""

import flows
import keyboard

APPEARANCES = {"light": 1, "dark": 2}


def active_window(p):
    return p.wait_until("the active window", lambda: next(
        (child for child in p.app.children() if child.showing and child.has_state("active")), None))


def run(j):
    p = j.person
    for appearance, value in APPEARANCES.items():
        path = flows.make_sqlite_file(j, f"{appearance}.db")
        flows.open_sqlite_file(j, path, appearance=value)
        flows.open_table(j, "items", "apple")
        editor = flows.open_query_tab(j)
        flows.type_query(j, editor, "SELECT name FROM items")
        window = active_window(p)
        keyboard.walk_round(j, window, f"{appearance} connection window")
        keyboard.read_contrast(j, window, f"{appearance} connection window")
        with p.step(f"{appearance}: the home screen"):
            p.click(p.find("page tab", "Home"))
            home = p.window(name="Home")
            p.find("push button", "New Notebook", within=home)
        keyboard.walk_round(j, home, f"{appearance} home")
        keyboard.read_contrast(j, home, f"{appearance} home")
        flows.quit_tavo(j)
