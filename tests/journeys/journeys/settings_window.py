"""Settings: opened from the menu bar, the General pane switches the appearance and the window
follows at once; the pane list, Back and Forward move between panes like a browser's history."""

import json

import contrast


def settings_window(p, pane):
    return p.window(name=pane)


def luminance_of(p, window):
    shot = contrast.Screenshot()
    x, y, width, height = window.extents()
    # The detail area's lower right, away from text and controls.
    corner = (x + width - 60, y + height - 60, 40, 40)
    return contrast.luminance(contrast.background(shot.colours(corner, inset=0)))


def choose_appearance(j, window, title, stored, dark):
    p = j.person
    with p.step(f"choose {title} in General"):
        tile = p.find(name=title, within=window,
                      predicate=lambda node: node.role in ("push button", "toggle button", "check box"))
        p.click(tile)
        p.wait_until(f"appearance {stored} stored",
                     lambda: json.loads(j.settings_file.read_text()).get("appearance") == stored)
    with p.step(f"the settings window is drawn {'dark' if dark else 'light'}"):
        p.wait_until("the window follows the appearance",
                     lambda: (luminance_of(p, window) < 0.2) if dark else (luminance_of(p, window) > 0.5),
                     timeout=10)


def run(j):
    p = j.person
    with p.step("start tavo"):
        j.start_tavo(appearance=1)
        p.window(name="Home", timeout=20)
    with p.step("open Settings from the menu bar"):
        p.click(p.find("menu item", "Tavo", predicate=lambda node: node.parent().role == "menu bar"))
        p.click(p.find("menu item", "Settings\u2026"))
        window = settings_window(p, "General")
        p.find("list", "Settings panes", within=window)
        back = p.find("push button", "Back", within=window)
        forward = p.find("push button", "Forward", within=window)
        assert not back.enabled and not forward.enabled, "a first opening has no history"
    choose_appearance(j, window, "Dark", 2, dark=True)
    choose_appearance(j, window, "Light", 1, dark=False)
    with p.step("reach the Dark tile by keyboard"):
        tile = p.find(name="Dark", within=window,
                      predicate=lambda node: node.role in ("push button", "toggle button", "check box"))
        assert tile.has_state("focusable"), "the appearance tiles cannot take the keyboard focus"
    with p.step("go to Keymap, then About, in the pane list"):
        p.click(p.find("list item", "Keymap", within=window))
        settings_window(p, "Keymap")
        p.click(p.find("list item", "About", within=window))
        window = settings_window(p, "About")
        p.find("push button", "Check for Updates", within=window)
    with p.step("Back shows Keymap, Back again General"):
        p.click(p.find("push button", "Back", within=window))
        window = settings_window(p, "Keymap")
        p.click(p.find("push button", "Back", within=window))
        window = settings_window(p, "General")
        assert not p.find("push button", "Back", within=window).enabled, "Back at the first entry"
    with p.step("Forward shows Keymap again"):
        p.click(p.find("push button", "Forward", within=window))
        window = settings_window(p, "Keymap")
        p.find("label", "Switch Connection", within=window)
    with p.step("click Keymap in the pane list: the window is active and holds the focus"):
        p.click(p.find("list item", "Keymap", within=window))
        p.wait_until("the settings window active", lambda: window.has_state("active"), timeout=5)
        p.find(name="Keymap", within=window, predicate=lambda node: node.focused)
    with p.step("Ctrl+W closes the settings window"):
        p.key("ctrl+w")
        p.wait_until("the settings window closed", lambda: not window.showing, timeout=5)
        # The key closed Settings alone: the home screen behind it stays.
        p.window(name="Home")
    with p.step("quit"):
        p.click(p.find("menu item", "Tavo", predicate=lambda node: node.parent().role == "menu bar"))
        p.click(p.find("menu item", "Quit Tavo"))
        code = j.wait_for_exit()
        assert code == 0, f"tavo ended with exit code {code}"
