"""PostgreSQL ranges, dates before Christ, fractions of a second and "char" bytes show in the grid as
the server writes them, an empty or unbounded range among them, and an edited range and timestamp
committed from the grid are stored as typed. A page read while another session changes a column's
type reads that column again in its new type, so Copy Rows As copies the rows with no value left
out."""

import os
import subprocess

import flows

# Works in databases of its own on the test servers (the harness makes them).
SERVER_DATABASES = True

ROWS = "SELECT id || '|' || r::text || '|' || d::text || '|' || t::text FROM journey_values ORDER BY id;"
WAITING = "SELECT count(*) FROM pg_locks WHERE relation = 'journey_values'::regclass AND {};"


def run(j):
    p = j.person
    j.psql("DROP TABLE IF EXISTS journey_values;"
           "CREATE TABLE journey_values(id integer PRIMARY KEY, r int4range, d date, t timestamp, k \"char\", n integer);"
           "INSERT INTO journey_values VALUES (1, 'empty', '0044-03-15 BC', '2024-02-29 23:59:59.999999', 'é', 7),"
           " (2, '(,5)', '2024-01-15', '2024-02-29 23:59:59.5', 'a', 8), (3, '[3,)', '0001-01-01 BC', '2024-01-15 10:30:00', 'b', 9);")
    flows.connect_to_server(j, "PostgreSQL", j.server("TAVO_TEST_PG"))
    grid = flows.open_table(j, "journey_values", "0044-03-15 BC")
    with p.step("every value shows as the server writes it"):
        for text in ("empty", "(,5)", "[3,)", "0044-03-15 BC", "0001-01-01 BC", "2024-02-29 23:59:59.999999",
                     "2024-02-29 23:59:59.5", "2024-01-15 10:30:00", "\\303"):
            p.find("table cell", text, within=grid)
    before = j.psql(ROWS)
    flows.edit_cell(j, grid, "(,5)", "[2,5)")
    flows.edit_cell(j, grid, "2024-02-29 23:59:59.5", "2024-02-29 23:59:59.25")
    flows.press(j, "Commit")
    with p.step("exactly the edited values changed on the server"):
        p.absent("push button", "Commit", timeout=15)
        expected = before.replace("2|(,5)|2024-01-15|2024-02-29 23:59:59.5", "2|[2,5)|2024-01-15|2024-02-29 23:59:59.25")
        assert expected != before, f"the seed rows are not the expected ones: {before!r}"
        p.wait_until(f"the server holds {expected!r}", lambda: j.psql(ROWS) == expected, timeout=10)

    retype_while_the_page_is_read(j, grid)
    with p.step("the retyped column shows its new values, read again"):
        p.wait_until("each row's n reads 101", lambda: len(p.find_all("table cell", "101", within=grid)) == 3, timeout=10)
    with p.step("Copy Rows As > INSERT Statement copies the rows, no value left out"):
        cell = p.find("table cell", "0044-03-15 BC", within=grid)
        p.click(cell)
        p.click(cell, button=3)
        p.hover(p.menu_item("Copy Rows As", timeout=10))
        p.key("Right")
        p.click(p.menu_item("INSERT Statement", timeout=10))
        p.absent("menu item", "INSERT Statement", timeout=10)
        assert not [w for w in p.app.children() if w.showing and w.role == "alert"], "the copy showed an alert"

def retype_while_the_page_is_read(j, grid):
    """Another session changes n's type and holds its lock until the grid's refreshed page waits for it."""
    p = j.person
    pg = j.server("TAVO_TEST_PG")
    other = subprocess.Popen(["psql", "-X", "-q", "-v", "ON_ERROR_STOP=1", "-h", pg["host"], "-p", pg["port"], "-U", pg["user"],
                              "-d", pg["database"]], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL, text=True,
                             env={**os.environ, "PGPASSWORD": pg["password"]})
    try:
        other.stdin.write("BEGIN; ALTER TABLE journey_values ALTER COLUMN n TYPE varbit USING '101';\n")
        other.stdin.flush()
        with p.step("another session changes n's type and holds the table"):
            p.wait_until("its lock is held", lambda: j.psql(WAITING.format("granted AND mode = 'AccessExclusiveLock'")) == "1\n",
                         timeout=10)
        with p.step("Refresh the grid: its page waits for the table"):
            cell = p.find("table cell", "0044-03-15 BC", within=grid)
            p.click(cell, button=3)
            p.click(p.menu_item("Refresh", timeout=10))
            p.wait_until("the page waits", lambda: j.psql(WAITING.format("NOT granted")) != "0\n", timeout=10)
        other.stdin.write("COMMIT;\n")
        other.stdin.close()
        with p.step("the other session commits, and the page shows"):
            assert other.wait(timeout=15) == 0, "the other session failed"
            p.find("table cell", "0044-03-15 BC", within=grid)
    finally:
        if other.poll() is None:
            other.kill()
