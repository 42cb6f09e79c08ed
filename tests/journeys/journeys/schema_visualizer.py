"""The Schema Visualizer: a PostgreSQL connection's tables drawn as cards, the canvas zoomed out
and back in by its buttons, and a double-click on a card opening that table in a tab of its own."""

import flows

# Works in databases of its own on the test servers (the harness makes them).
SERVER_DATABASES = True


def zoom_reads(j, canvas_tab, expected):
    p = j.person
    reset = p.find("push button", "Reset Zoom", within=canvas_tab)
    p.wait_until(f"the zoom reads {expected}", lambda: reset.accessible.get_description() == expected, timeout=5)


def run(j):
    p = j.person
    j.psql("DROP TABLE IF EXISTS journey_pet; DROP TABLE IF EXISTS journey_owner;"
           "CREATE TABLE journey_owner(id integer PRIMARY KEY, name text NOT NULL);"
           "CREATE TABLE journey_pet(id integer PRIMARY KEY, owner_id integer REFERENCES journey_owner(id),"
           " mother_id integer REFERENCES journey_pet(id), nickname text);"
           "INSERT INTO journey_owner VALUES (1, 'Ada');"
           "INSERT INTO journey_pet VALUES (1, 1, NULL, 'Biscuit');")
    flows.connect_to_server(j, "PostgreSQL", j.server("TAVO_TEST_PG"))
    flows.wait_for_table_list(j, "journey_pet")
    flows.press(j, "Schema Visualizer")
    with p.step("the canvas shows the tables as cards"):
        canvas = p.find("canvas", "Schema diagram", timeout=20)
        p.find("list item", "journey_owner", within=canvas, timeout=20)
        pet = p.find("list item", "journey_pet", within=canvas)
        tab = canvas.parent()
        zoom_reads(j, tab, "50%")
    with p.step("zoom out and back in with the zoom buttons"):
        p.click(p.find("push button", "Zoom Out", within=tab))
        zoom_reads(j, tab, "30%")
        p.click(p.find("push button", "Zoom In", within=tab))
        zoom_reads(j, tab, "50%")
    with p.step("double-click journey_pet to open it"):
        pet = p.find("list item", "journey_pet", within=canvas)
        p.double_click(pet)
        grid = p.find("table", predicate=lambda node: bool(p.find_all("table cell", "Biscuit", within=node)),
                      timeout=20)
        p.find("table cell", "Biscuit", within=grid)
