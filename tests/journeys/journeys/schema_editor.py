"""The schema editor: a column added to a table and saved; the server then has that column."""

import flows

# Works in databases of its own on the test servers (the harness makes them).
SERVER_DATABASES = True

COLUMNS = ("SELECT column_name || '|' || data_type FROM information_schema.columns "
           "WHERE table_name = 'journey_fruit' ORDER BY ordinal_position;")


def run(j):
    p = j.person
    j.psql("DROP TABLE IF EXISTS journey_fruit;"
           "CREATE TABLE journey_fruit(id integer PRIMARY KEY, name text NOT NULL, qty integer);"
           "INSERT INTO journey_fruit VALUES (1, 'apple', 3), (2, 'pear', 5);")
    before = j.psql(COLUMNS)
    flows.connect_to_server(j, "PostgreSQL", j.server("TAVO_TEST_PG"))
    flows.open_table(j, "journey_fruit", "apple")
    flows.press(j, "Structure")
    with p.step("the structure lists the columns"):
        schema = p.find("table", predicate=lambda node: bool(p.find_all("table column header", "Null", within=node)))
        p.find("table cell", "qty", within=schema)
    flows.press(j, "New Field")
    with p.step("a new column row appears"):
        p.find("table cell", "new_column", within=schema)
    flows.edit_cell(j, schema, "new_column", "rating")
    with p.step("nothing is changed on the server before Commit"):
        assert j.psql(COLUMNS) == before, "the column reached the server before Commit"
    flows.press(j, "Commit")
    with p.step("the server has the new column"):
        p.absent("push button", "Commit", timeout=15)
        p.wait_until("the column on the server", lambda: j.psql(COLUMNS).splitlines()[-1].startswith("rating|"),
                     timeout=10)
        after = j.psql(COLUMNS).splitlines()
        assert after[:-1] == before.splitlines(), f"other columns changed: {after}"
