"""An SQLite file opened from the command line: its connection created, a table opened (its page
bar tells the counted rows), one cell edited and committed, the saved value staying on screen while
the page is read again and the keys staying on the grid; the file then holds exactly that change.
Then a cell edited and another row deleted with Backspace: the bar, grown by Restore Deleted,
Discard and Commit, keeps its Filter inside the window, and so it does once the commit took those
buttons away; each time a click on Filter opens the filter row. The file then holds both changes.
The bar's AI Search opens a prompt a screen reader names, and Escape closes it again."""

import time

import flows

ROWS = "SELECT id, name, qty FROM items ORDER BY id;"


def run(j):
    p = j.person
    path = flows.make_sqlite_file(j)
    before = j.sqlite(path, ROWS)
    expected = before.replace("2|pear|5", "2|quince|5")
    assert expected != before, f"the seed rows are not the expected ones: {before!r}"
    flows.open_sqlite_file(j, path)
    grid = flows.open_table(j, "items", "apple")
    with p.step("the page bar tells the rows once counted"):
        p.find("label", "Page 1 of 1")
    flows.edit_cell(j, grid, "pear", "quince")
    with p.step("nothing is written before Commit"):
        assert j.sqlite(path, ROWS) == before, "the edit reached the file before Commit"
    flows.press(j, "Commit")
    with p.step("the commit finishes, the old value never shown again"):
        deadline = time.monotonic() + 15
        while (p.find_all("push button", "Commit") or p.find_all("push button", "Saving…")) \
                and time.monotonic() < deadline:
            assert not p.find_all("table cell", "pear", within=grid), "the saved cell showed its old value"
            p.hear_events()
        p.absent("push button", "Commit", timeout=1)
        assert not p.find_all("table cell", "pear", within=grid), "the saved cell showed its old value"
        p.find("table cell", "quince", within=grid)
    with p.step("the grid keeps the keys: Up goes from the row below back to the saved cell"):
        # Return ended the edit one row down.
        p.wait_until("the cell 'plum' current", lambda: p.find("table cell", "plum", within=grid).focused, timeout=5)
        p.key("Up")
        p.wait_until("the cell 'quince' current", lambda: p.find("table cell", "quince", within=grid).focused, timeout=5)
    with p.step("the file holds exactly that change"):
        p.wait_until(f"the file reads {expected!r}", lambda: j.sqlite(path, ROWS) == expected, timeout=5)

    flows.edit_cell(j, grid, "plum", "fig")
    with p.step("select another row and delete it with Backspace"):
        apple = p.find("table cell", "apple", within=grid)
        p.click(apple)
        p.wait_until("the cell 'apple' current", lambda: apple.focused, timeout=5)
        p.key("BackSpace")
        p.find("push button", "Restore Deleted")
    open_filter_row(j, "after the deletion")
    flows.press(j, "Commit")
    with p.step("the commit takes Restore Deleted, Discard and Commit away"):
        for name in ("Commit", "Discard", "Restore Deleted"):
            p.absent("push button", name)
    open_filter_row(j, "after the commit")
    with p.step("the file holds the edit and the deletion"):
        final = expected.replace("1|apple|3\n", "").replace("3|plum|7", "3|fig|7")
        p.wait_until(f"the file reads {final!r}", lambda: j.sqlite(path, ROWS) == final, timeout=5)

    with p.step("the bar's AI Search opens a prompt a screen reader names, focused"):
        p.click(p.find("push button", "AI Search"))
        prompt = p.find("text", "AI search")
        p.wait_until("the prompt focused", lambda: prompt.focused, timeout=5)
    with p.step("Escape closes the prompt and brings the bar back"):
        p.key("Escape")
        p.absent("text", "AI search", timeout=5)
        p.find("push button", "AI Search")


def open_filter_row(j, when):
    """The bar's Filter lies wholly inside the window, and a click on it opens the filter row; a
    second click closes it again."""
    p = j.person
    with p.step(f"{when}, a click on the bar's Filter opens the filter row"):
        button = p.find("push button", "Filter")
        window = p.window(role="frame")
        x, y, width, height = button.extents()
        left, top, window_width, window_height = window.extents()
        assert left <= x and x + width <= left + window_width and top <= y and y + height <= top + window_height, \
            f"Filter at {x}..{x + width} lies outside the window's {left}..{left + window_width}"
        p.click(button)
        p.find("text", contains="Value for")
    with p.step("a second click closes the filter row"):
        p.click(button)
        p.absent("text", contains="Value for")
