"""Keyboard alone through each settings pane, in light and dark: a Tab round forward and back stops
on every control a mouse can press, each named with its role, no stop traps it, and the pane's
text reads at least 4.5:1 on the screen."""

import flows
import keyboard

APPEARANCES = {"light": 1, "dark": 2}
PANES = ("General", "Account", "Keymap", "About")


def run(j):
    p = j.person
    for appearance, value in APPEARANCES.items():
        with p.step(f"{appearance}: open Settings from the menu bar"):
            j.start_tavo(appearance=value)
            p.window(name="Home", timeout=20)
            p.click(p.find("menu item", "Tavo", predicate=lambda node: node.parent().role == "menu bar"))
            p.click(p.find("menu item", "Settings\u2026"))
            window = p.window(name="General")
        for pane in PANES:
            with p.step(f"{appearance}: show {pane} from the pane list"):
                p.click(p.find("list item", pane, within=window))
                window = p.window(name=pane)
            keyboard.walk_round(j, window, f"{appearance} {pane}")
            keyboard.read_contrast(j, window, f"{appearance} {pane}")
        with p.step(f"{appearance}: Ctrl+W closes the settings window"):
            p.key("ctrl+w")
            p.wait_until("the settings window closed", lambda: not window.showing, timeout=5)
        flows.quit_tavo(j)
