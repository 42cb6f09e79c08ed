"""PostgreSQL ranges, dates before Christ and fractions of a second show in the grid as the server
writes them, an empty or unbounded range among them, and an edited range and timestamp committed
from the grid are stored as typed."""

import flows

# Works in databases of its own on the test servers (the harness makes them).
SERVER_DATABASES = True

ROWS = "SELECT id || '|' || r::text || '|' || d::text || '|' || t::text FROM journey_values ORDER BY id;"


def run(j):
    p = j.person
    j.psql("DROP TABLE IF EXISTS journey_values;"
           "CREATE TABLE journey_values(id integer PRIMARY KEY, r int4range, d date, t timestamp);"
           "INSERT INTO journey_values VALUES (1, 'empty', '0044-03-15 BC', '2024-02-29 23:59:59.999999'),"
           " (2, '(,5)', '2024-01-15', '2024-02-29 23:59:59.5'), (3, '[3,)', '0001-01-01 BC', '2024-01-15 10:30:00');")
    flows.connect_to_server(j, "PostgreSQL", j.server("TAVO_TEST_PG"))
    grid = flows.open_table(j, "journey_values", "0044-03-15 BC")
    with p.step("every value shows as the server writes it"):
        for text in ("empty", "(,5)", "[3,)", "0044-03-15 BC", "0001-01-01 BC", "2024-02-29 23:59:59.999999",
                     "2024-02-29 23:59:59.5", "2024-01-15 10:30:00"):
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
