"""A new MariaDB connection (the MySQL kind) through the connection form, a row edited and committed."""

import os

import server_connection

# Writes to the shared test servers: runs in turn with the other journeys that do.
SHARED_SERVERS = True

ROWS = "SELECT CONCAT(id, '|', name, '|', qty) FROM journey_fruit ORDER BY id;"


def run(j):
    database = os.environ.get("TAVO_TEST_MYSQL_DATABASE", "tavo_test")

    def execute(sql):
        return j.mariadb(sql, database)

    execute("DROP TABLE IF EXISTS journey_fruit;"
            "CREATE TABLE journey_fruit(id int PRIMARY KEY, name varchar(40) NOT NULL, qty int);"
            "INSERT INTO journey_fruit VALUES (1, 'apple', 3), (2, 'pear', 5), (3, 'plum', 7);")
    server_connection.run(j, "MySQL", j.server("TAVO_TEST_MYSQL"), database, execute, ROWS)
