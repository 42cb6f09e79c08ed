"""An SQLite file opened from the command line: its connection created, a table opened, one cell
edited and committed; the file then holds exactly that change."""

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
    flows.edit_cell(j, grid, "pear", "quince")
    with p.step("nothing is written before Commit"):
        assert j.sqlite(path, ROWS) == before, "the edit reached the file before Commit"
    flows.press(j, "Commit")
    with p.step("the commit finishes"):
        p.absent("push button", "Commit", timeout=15)
        p.find("table cell", "quince", within=grid)
    with p.step("the file holds exactly that change"):
        p.wait_until(f"the file reads {expected!r}", lambda: j.sqlite(path, ROWS) == expected, timeout=5)
