"""Discard: edits made and discarded leave the file untouched; the window closed and opened again
shows the saved rows."""

import flows

ROWS = "SELECT id, name, qty FROM items ORDER BY id;"


def run(j):
    p = j.person
    path = flows.make_sqlite_file(j)
    before = j.sqlite(path, ROWS)
    flows.open_sqlite_file(j, path)
    grid = flows.open_table(j, "items", "apple")
    flows.edit_cell(j, grid, "pear", "quince")
    flows.edit_cell(j, grid, "plum", "fig")
    flows.press(j, "Discard")
    with p.step("the grid shows the saved rows again"):
        p.find("table cell", "pear", within=grid)
        p.find("table cell", "plum", within=grid)
        p.absent("table cell", "quince", within=grid)
        p.absent("table cell", "fig", within=grid)
        p.absent("push button", "Commit")
    with p.step("nothing was written"):
        assert j.sqlite(path, ROWS) == before, "the discarded edits reached the file"
    flows.quit_tavo(j)
    with p.step("open the file again: its saved connection opens without asking"):
        j.start_tavo(str(path))
        flows.wait_for_table_list(j, "items")
        assert not p.find_all("alert"), "the saved connection was not found again"
    grid = flows.open_table(j, "items", "apple")
    with p.step("the reopened window shows the saved rows"):
        for name in ("apple", "pear", "plum"):
            p.find("table cell", name, within=grid)
        assert not p.find_all("table cell", "quince", within=grid), "a discarded edit came back"
