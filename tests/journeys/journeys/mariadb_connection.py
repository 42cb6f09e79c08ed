"""A new MariaDB connection (the MySQL kind) through the connection form, a row edited and committed;
then a table of flags and places, whose BIT flag shows its bit and is edited like any text, and whose
POINT shows its WKT; the Row Detail types each of its fields as the server names the column."""

import flows
import server_connection

# Works in databases of its own on the test servers (the harness makes them).
SERVER_DATABASES = True

ROWS = "SELECT CONCAT(id, '|', name, '|', qty) FROM journey_fruit ORDER BY id;"
FLAGS = "SELECT CONCAT(id, '|', BIN(fresh), '|', ST_AsText(spot)) FROM journey_flags ORDER BY id;"


def run(j):
    server = j.server("TAVO_TEST_MYSQL")
    p = j.person

    def execute(sql):
        return j.mariadb(sql, server["database"])

    execute("DROP TABLE IF EXISTS journey_fruit;"
            "CREATE TABLE journey_fruit(id int PRIMARY KEY, name varchar(40) NOT NULL, qty int);"
            "INSERT INTO journey_fruit VALUES (1, 'apple', 3), (2, 'pear', 5), (3, 'plum', 7);"
            "DROP TABLE IF EXISTS journey_flags;"
            "CREATE TABLE journey_flags(id int PRIMARY KEY, name varchar(40), fresh BIT(1), spot POINT);"
            "INSERT INTO journey_flags VALUES (10, 'kiwi', b'1', POINT(1.5, -2)), (20, 'lime', b'0', POINT(3, 4));")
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
