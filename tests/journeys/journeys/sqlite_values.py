"""SQLite values go back as the values they were: a number in a column declared without a type,
edited in the grid and committed, is stored as a number again, and so is an infinity of a REAL
column; a row copied with Copy Rows As > INSERT Statement and run in the SQL editor on a twin of
the table stores the same values in the same storage classes, its generated column left to
SQLite. A generated column's cell takes no edit by keys, and in a new row a screen reader hears it as
auto-generated. A NULL is heard as having no value, and only the empty text as an empty value."""

import time

import flows

ROW = "SELECT typeof(reading), quote(reading), typeof(amount), amount FROM {} WHERE id = {};"


def run(j):
    p = j.person
    path = j.scratch / "readings.db"
    j.sqlite(path, "CREATE TABLE readings(id INTEGER PRIMARY KEY, reading, amount REAL, note TEXT, doubled AS (amount * 2));"
                   "CREATE TABLE readings_copy(id INTEGER PRIMARY KEY, reading, amount REAL, note TEXT, doubled AS (amount * 2));"
                   "INSERT INTO readings VALUES (1, 42, 9e999, NULL), (2, 1.25, 0.5, '');")
    flows.open_sqlite_file(j, path, table="readings")
    grid = flows.open_table(j, "readings", "1.25")
    with p.step("the NULL note reads as no value and only the empty one as an empty value"):
        p.find("table cell", "NULL, no value", within=grid)
        emptied = p.find_all("table cell", "empty value", within=grid)
        assert len(emptied) == 1, f"{len(emptied)} cells read \"empty value\" for one empty text"

    flows.edit_cell(j, grid, "1.25", "2.75")
    flows.edit_cell(j, grid, "inf", "-inf")
    flows.press(j, "Commit")
    with p.step("the file holds numbers, not their texts"):
        expected = {1: "integer|42|real|-Inf", 2: "real|2.75|real|0.5"}
        for row, stored in expected.items():
            p.wait_until(f"row {row} reads {stored!r}",
                         lambda: j.sqlite(path, ROW.format("readings", row)).strip() == stored, timeout=10)

    with p.step("the generated column's cell takes no edit by keys"):
        doubled = p.find("table cell", "1.0", within=grid)
        p.click(doubled)
        p.wait_until("the cell '1.0' current", lambda: doubled.focused, timeout=5)
        p.key("Return")
        p.type("7")
        p.key("Return")
        deadline = time.monotonic() + 2
        while time.monotonic() < deadline:
            assert not p.find_all("push button", "Commit"), "a generated cell took an edit"
            p.hear_events()
            time.sleep(0.1)
        p.find("table cell", "1.0", within=grid)
        assert j.sqlite(path, "SELECT doubled FROM readings WHERE id = 2;").strip() == "1.0"
    with p.step("a new row reads as auto-generated in the generated column"):
        p.click(p.find("table cell", "1.0", within=grid))
        p.key("ctrl+i")
        p.find("table cell", "auto-generated, no value yet", within=grid)
        p.key("Escape")
    flows.press(j, "Discard")
    with p.step("the new row goes"):
        p.absent("table cell", "auto-generated, no value yet", within=grid)

    with p.step("copy the first row as an INSERT statement"):
        p.click(p.find("table cell", "42", within=grid))
        p.click(p.find("table cell", "42", within=grid), button=3)
        p.hover(p.menu_item("Copy Rows As", timeout=10))
        p.key("Right")
        p.click(p.menu_item("INSERT Statement", timeout=10))
    editor = flows.open_query_tab(j)
    with p.step("paste it into the editor and aim it at the twin"):
        p.focus(editor)
        p.key("ctrl+v")
        p.wait_until("the editor holds the copied statement",
                     lambda: editor.text.startswith('INSERT INTO "readings" '), timeout=5)
        statement = editor.text.replace('INSERT INTO "readings" ', 'INSERT INTO "readings_copy" ', 1)
        editor.set_text(statement)
        p.wait_until("the editor names the twin", lambda: editor.text == statement, timeout=5)
    flows.run_query(j)
    with p.step("the twin holds the same values in the same storage classes"):
        p.wait_until("the copied row arrives",
                     lambda: j.sqlite(path, ROW.format("readings_copy", 1)).strip() == expected[1],
                     timeout=10)
