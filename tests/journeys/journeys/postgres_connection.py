"""A new PostgreSQL connection through the connection form, a row edited and committed."""

import server_connection

# Works in databases of its own on the test servers (the harness makes them).
SERVER_DATABASES = True

ROWS = "SELECT id || '|' || name || '|' || qty FROM journey_fruit ORDER BY id;"


def run(j):
    j.psql("DROP TABLE IF EXISTS journey_fruit;"
           "CREATE TABLE journey_fruit(id integer PRIMARY KEY, name text NOT NULL, qty integer);"
           "INSERT INTO journey_fruit VALUES (1, 'apple', 3), (2, 'pear', 5), (3, 'plum', 7);")
    server_connection.run(j, "PostgreSQL", j.server("TAVO_TEST_PG"), j.psql, ROWS)
