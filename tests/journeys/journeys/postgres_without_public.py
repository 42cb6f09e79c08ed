"""A PostgreSQL database without a "public" schema: its only schema's table is listed within two
seconds of the connection, under the breadcrumb of that schema; the short schema name shows whole,
and the long database name, cut at its end, tells itself whole in a tooltip."""

import time

import flows
from person import SLOWDOWN

# Works in databases of its own on the test servers (the harness makes them).
SERVER_DATABASES = True

LISTED_WITHIN = 2.0


def run(j):
    p = j.person
    server = j.server("TAVO_TEST_PG")
    j.psql("DROP SCHEMA IF EXISTS public CASCADE; DROP SCHEMA IF EXISTS only_s CASCADE;"
           "CREATE SCHEMA only_s; CREATE TABLE only_s.only_t(id integer PRIMARY KEY);")
    flows.connect_to_server(j, "PostgreSQL", server)
    connected = time.monotonic()
    with p.step(f"only_t is listed within {LISTED_WITHIN:.0f} s, under the breadcrumb only_s"):
        p.find("push button", "only_s")
        flows.wait_for_table_list(j, "only_t")
        took = time.monotonic() - connected
        assert took <= LISTED_WITHIN * SLOWDOWN, f"the table was listed {took:.1f} s after the connection"

    with p.step("the short schema shows whole, the long database is cut with a tooltip"):
        schema = p.find("push button", "only_s")
        database = p.find("push button", server["database"])
        assert schema.description == "", f"the whole schema name has a tooltip: {schema.description!r}"
        p.wait_until("the cut database name tells itself whole",
                     lambda: database.description == server["database"], timeout=5)
        p.hover(database)
        p.find("tool tip", server["database"], timeout=10)
