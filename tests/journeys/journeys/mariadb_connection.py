"""A new MariaDB connection (the MySQL kind) through the connection form, a row edited and committed."""

import server_connection

# Works in databases of its own on the test servers (the harness makes them).
SERVER_DATABASES = True

ROWS = "SELECT CONCAT(id, '|', name, '|', qty) FROM journey_fruit ORDER BY id;"


def run(j):
    server = j.server("TAVO_TEST_MYSQL")

    def execute(sql):
        return j.mariadb(sql, server["database"])

    execute("DROP TABLE IF EXISTS journey_fruit;"
            "CREATE TABLE journey_fruit(id int PRIMARY KEY, name varchar(40) NOT NULL, qty int);"
            "INSERT INTO journey_fruit VALUES (1, 'apple', 3), (2, 'pear', 5), (3, 'plum', 7);")
    server_connection.run(j, "MySQL", server, execute, ROWS)
