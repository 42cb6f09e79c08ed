"""A new PostgreSQL connection through the connection form, a row edited and committed; then a
materialized view made before the edits is listed among the tables, opens to the rows it holds under
its own columns with no New Row, and its Row Detail offers no Delete and, asked to edit, no field to
type in. Its Structure and then its Data clicked, Ctrl+T opens a query tab."""

import flows
import server_connection

# Works in databases of its own on the test servers (the harness makes them).
SERVER_DATABASES = True

ROWS = "SELECT id || '|' || name || '|' || qty FROM journey_fruit ORDER BY id;"


def run(j):
    p = j.person
    j.psql("DROP MATERIALIZED VIEW IF EXISTS journey_stock;"
           "DROP TABLE IF EXISTS journey_fruit;"
           "CREATE TABLE journey_fruit(id integer PRIMARY KEY, name text NOT NULL, qty integer);"
           "INSERT INTO journey_fruit VALUES (1, 'apple', 3), (2, 'pear', 5), (3, 'plum', 7);"
           "CREATE MATERIALIZED VIEW journey_stock AS SELECT name AS fruit, qty * 10 AS boxes FROM journey_fruit;")
    server_connection.run(j, "PostgreSQL", j.server("TAVO_TEST_PG"), j.psql, ROWS)

    with p.step("back to the connection's window"):
        p.click(p.find("page tab", "Journey PostgreSQL"))
    grid = flows.open_table(j, "journey_stock", "pear")
    with p.step("the materialized view shows the rows it holds under its own columns"):
        for column in ("fruit", "boxes"):
            p.find("table column header", column, within=grid)
        for value in ("apple", "30", "pear", "50", "plum", "70"):
            p.find("table cell", value, within=grid)
        # It was made before the edits, and holds the rows as they were then.
        for edited in ("quince", "damson"):
            assert not p.find_all("table cell", edited, within=grid), f"the view shows {edited!r}, which it never held"
    with p.step("the view's tab offers no new row, as the server writes none"):
        p.find("push button", "Structure")
        assert not p.find_all("push button", "New Row"), "the view's tab offers New Row"
    with p.step("select the row of pear"):
        p.click(p.find("table cell", "pear", within=grid))
    flows.press(j, "Toggle Row Details")
    with p.step("the Row Detail shows the row's fields"):
        for column, value in (("fruit", "pear"), ("boxes", "50")):
            p.find("text", column, predicate=lambda node, value=value: node.text == value, timeout=10)
        p.find("push button", "Copy as JSON")
        assert not p.find_all("push button", "Delete"), "the Row Detail offers to delete a row of the view"
    flows.press(j, "Edit")
    with p.step("asked to edit, the Row Detail offers no field to type in"):
        p.find("push button", "Save Changes", timeout=10)
        fields = [p.find("text", column, timeout=10) for column in ("fruit", "boxes")]
        editable = [field.name for field in fields if field.has_state("editable")]
        assert not editable, f"the view's fields {editable} read as editable"
    flows.press(j, "Cancel")
    with p.step("the server's view is unchanged"):
        p.find("push button", "Edit", timeout=10)
        held = j.psql("SELECT fruit || '|' || boxes FROM journey_stock ORDER BY boxes;")
        assert held == "apple|30\npear|50\nplum|70\n", f"the view holds {held!r}"
    with p.step("a click in the grid gives it the keys"):
        p.click(p.find("table cell", "plum", within=grid))
    flows.press(j, "Structure")
    with p.step("the view's structure shows"):
        p.find("push button", "Data", timeout=10)
    flows.press(j, "Data")
    with p.step("its rows show again, the grid holding the keys"):
        grid = p.find("table", predicate=lambda node: bool(p.find_all("table cell", "plum", within=node)), timeout=20)
        p.wait_until("the grid focused", lambda: grid.focused, timeout=10)
    flows.open_query_tab(j)
