"""A BOOLEAN column of an SQLite table filtered from the grid's filter bar: its field picked from the
field menu, "true" typed and Return pressed, the grid shows the rows sqlite3's WHERE done gives, and
"0" the rows of WHERE NOT done. "maybe" names no boolean: an alert says which values the column takes,
and the grid keeps the rows it showed."""

import flows

TITLES = ("write", "test", "ship", "rest")


def run(j):
    p = j.person
    path = j.scratch / "tasks.db"
    j.sqlite(path, "CREATE TABLE tasks(id INTEGER PRIMARY KEY, title TEXT, done BOOLEAN);"
                   "INSERT INTO tasks VALUES (1, 'write', 1), (2, 'test', 0), (3, 'ship', 1), (4, 'rest', NULL);")
    flows.open_sqlite_file(j, path, table="tasks")
    grid = flows.open_table(j, "tasks", "write")

    def shown_titles():
        return [title for title in TITLES if p.find_all("table cell", title, within=grid)]

    def client_titles(where):
        return j.sqlite(path, f"SELECT title FROM tasks WHERE {where} ORDER BY id;").split()

    with p.step("a click on the bar's Filter opens the filter row"):
        p.click(p.find("push button", "Filter"))
        p.find("text", contains="Value for")
    with p.step("pick the field done from the field menu"):
        p.click(p.find("push button", "id"))
        p.click(p.find("menu item", "done", timeout=10))
        value = p.find("text", "Value for done equals")
    for typed, where in (("true", "done"), ("0", "NOT done")):
        with p.step(f"{typed!r} and Return show the rows of WHERE {where}"):
            expected = client_titles(where)
            assert expected, f"sqlite3 finds no row WHERE {where}"
            p.replace_text(value, typed)
            p.key("Return")
            p.wait_until(f"the grid shows {expected}", lambda: shown_titles() == expected, timeout=10)

    with p.step("'maybe' is refused in an alert that names the values the column takes"):
        p.replace_text(value, "maybe")
        p.key("Return")
        alert = p.window(role="alert", name="Operation Failed", timeout=10)
        p.find("label", contains="done holds booleans, so its value must be true or false (t or f, yes or no, on or off, 1 or 0)", within=alert)
        p.click(p.find("push button", "OK", within=alert))
        p.wait_until("the alert closed", lambda: not alert.showing)
    with p.step("the grid keeps the rows of the filter applied before"):
        expected = client_titles("NOT done")
        assert shown_titles() == expected, f"the grid shows {shown_titles()}, not {expected}"
