"""An SQLite file opened from the command line: its connection created, a table opened (its page
bar tells the counted rows), one cell edited and committed, the saved value staying on screen while
the page is read again and the keys staying on the grid; the file then holds exactly that change."""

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
