"""A new MariaDB connection (the MySQL kind) through the connection form, a row edited and committed;
then a table of flags and places, whose BIT flag shows its bit and is edited like any text, and whose
POINT shows its WKT; the Row Detail types each of its fields as the server names the column. With the
session set outside strict mode in the editor, text a latin1 column cannot hold is stored with a '?'
for each character it lacks: the editor's UPDATE shows the server's warning under the statement, and a
grid edit and a new row committed together are saved with the server's warnings, told in an alert a
screen reader reads and a key dismisses, nothing left pending."""

import flows
import server_connection

# Works in databases of its own on the test servers (the harness makes them).
SERVER_DATABASES = True

ROWS = "SELECT CONCAT(id, '|', name, '|', qty) FROM journey_fruit ORDER BY id;"
FLAGS = "SELECT CONCAT(id, '|', BIN(fresh), '|', ST_AsText(spot)) FROM journey_flags ORDER BY id;"
LATIN = "SELECT CONCAT(id, '|', name) FROM journey_latin ORDER BY id;"
# Texts a latin1 column holds only in part, and what the server outside strict mode stores of them.
FOREIGN_TEXT = "naïve 日本"
STORED_TEXT = "naïve ??"
NEW_FOREIGN_TEXT = "crème 日本"
NEW_STORED_TEXT = "crème ??"
# What a screen reader hears for a NULL cell, as a new row's cells are.
NULL_HEARD = "NULL, no value"


def run(j):
    server = j.server("TAVO_TEST_MYSQL")
    p = j.person

    def execute(sql):
        return j.mariadb(sql, server["database"])

    j.log(f"gave the keyboard {p.give_keys(FOREIGN_TEXT + NEW_FOREIGN_TEXT)} keys")
    execute("DROP TABLE IF EXISTS journey_fruit;"
            "CREATE TABLE journey_fruit(id int PRIMARY KEY, name varchar(40) NOT NULL, qty int);"
            "INSERT INTO journey_fruit VALUES (1, 'apple', 3), (2, 'pear', 5), (3, 'plum', 7);"
            "DROP TABLE IF EXISTS journey_flags;"
            "CREATE TABLE journey_flags(id int PRIMARY KEY, name varchar(40), fresh BIT(1), spot POINT);"
            "INSERT INTO journey_flags VALUES (10, 'kiwi', b'1', POINT(1.5, -2)), (20, 'lime', b'0', POINT(3, 4));"
            "DROP TABLE IF EXISTS journey_latin;"
            "CREATE TABLE journey_latin(id int PRIMARY KEY, name varchar(40) CHARACTER SET latin1);"
            "INSERT INTO journey_latin VALUES (1, 'fig'), (2, 'date');")
    server_connection.run(j, "MySQL", server, execute, ROWS)

    with p.step("back to the connection's window"):
        p.click(p.find("page tab", "Journey MySQL"))
    grid = flows.open_table(j, "journey_flags", "kiwi")
    with p.step("the flags show their bits and the places their WKT"):
        p.find("table cell", "POINT(1.5 -2)", within=grid)
        p.find("table cell", "0", within=grid)
    flows.edit_cell(j, grid, "1", "0")
    flows.press(j, "Commit")
    with p.step("the server holds the flag as the bit typed"):
        p.absent("push button", "Commit", timeout=15)
        expected = "10|0|POINT(1.5 -2)\n20|0|POINT(3 4)"
        p.wait_until(f"the server holds {expected!r}", lambda: execute(FLAGS).strip() == expected, timeout=10)

    with p.step("select the row of kiwi"):
        p.click(p.find("table cell", "kiwi", within=grid))
    flows.press(j, "Toggle Row Details")
    with p.step("the Row Detail types each field as the server names its column"):
        p.find("text", "name", predicate=lambda node: node.text == "kiwi", timeout=10)
        for name in ("INT", "VARCHAR", "BIT", "POINT"):
            p.find("label", name, timeout=10)

    saved_with_warnings(j, execute)


def saved_with_warnings(j, execute):
    """Outside strict mode, set for the program's own session only (MariaDB keeps no sql_mode for a
    database or an account), the server stores what it can of the text and warns."""
    p = j.person
    editor = flows.open_query_tab(j)
    flows.type_query(j, editor, "SET SESSION sql_mode = ''")
    flows.run_query(j)
    with p.step("the session leaves strict mode"):
        p.find("label", "Query executed successfully", timeout=20)
    flows.type_query(j, editor, f"UPDATE journey_latin SET name = '{FOREIGN_TEXT}' WHERE id = 1")
    flows.run_query(j)
    with p.step("the editor shows the server's warning under the UPDATE"):
        p.find("label", predicate=lambda node: node.name.startswith("Warning 1366: Incorrect string value"), timeout=20)
        expected = f"1|{STORED_TEXT}\n2|date"
        p.wait_until(f"the server holds {expected!r}", lambda: execute(LATIN).strip() == expected, timeout=10)

    grid = flows.open_table(j, "journey_latin", "date")
    flows.edit_cell(j, grid, "date", FOREIGN_TEXT)
    with p.step("add a row"):
        p.click(p.find("push button", "New Row"))
        p.wait_until("the new row's two cells", lambda: len(p.find_all("table cell", NULL_HEARD, within=grid)) == 2,
                     timeout=10)
    flows.edit_cell(j, grid, NULL_HEARD, "3")
    flows.edit_cell(j, grid, NULL_HEARD, NEW_FOREIGN_TEXT)
    flows.press(j, "Commit")
    with p.step("the alert says the rows were saved with the server's warnings"):
        alert = p.window(role="alert", name="Saved with Warnings", timeout=20)
        told = p.find("label", contains="written with the server's warnings", within=alert).name
        j.log(f"  the alert reads {told!r}")
        assert told.startswith("2 row(s) were written with the server's warnings:"), f"the alert reads {told!r}"
        assert told.count("Warning 1366: Incorrect string value") == 2, f"the alert reads {told!r}"
    with p.step("Return dismisses the alert from its focused OK"):
        p.wait_until("OK has the keyboard", lambda: p.find("push button", "OK", within=alert).focused, timeout=5)
        p.key("Return")
        p.wait_until("the alert closed", lambda: not alert.showing, timeout=10)
    with p.step("nothing is left pending, and the grid and the server hold what the server stored"):
        p.absent("push button", "Commit", timeout=15)
        expected = f"1|{STORED_TEXT}\n2|{STORED_TEXT}\n3|{NEW_STORED_TEXT}"
        p.wait_until(f"the server holds {expected!r}", lambda: execute(LATIN).strip() == expected, timeout=10)
        p.wait_until("the grid shows the stored texts",
                     lambda: len(p.find_all("table cell", STORED_TEXT, within=grid)) == 2
                     and p.find_all("table cell", NEW_STORED_TEXT, within=grid), timeout=10)
        for typed in (FOREIGN_TEXT, NEW_FOREIGN_TEXT):
            assert not p.find_all("table cell", typed, within=grid), f"the grid still shows {typed!r} as typed"
