"""Every pop-up as a screen reader meets it: the grid's Quick Look (Ctrl+Return), the database menu
(Ctrl+K), the schema picker's menu, the Create Table popover (Ctrl+Shift+N) and a home row's menu (the
menu key) each open as a window or menu of its own among the program's windows, named, with its items
named and the keyboard on one of them, and each leaves the tree again when Escape closes it."""

import flows

# Works in databases of its own on the test servers (the harness makes them).
SERVER_DATABASES = True


def meet(j, what, role, name, focused, items):
    """The pop-up open now, found among the program's windows with its items, the keyboard on the
    focused one (role and name); then Escape closes it and it leaves the tree."""
    p = j.person
    with p.step(f"{what} is a {role} {name!r} of its own"):
        popup = p.window(role=role, name=name)
        p.find(*focused, within=popup, predicate=lambda node: node.focused)
        for item_role, item_name in items:
            p.find(item_role, item_name, within=popup)
    with p.step(f"Escape closes {name!r}"):
        p.key("Escape")
        p.wait_until(f"{name!r} gone from the program's windows", lambda: not any(
            child.showing and child.role == role and child.name == name for child in p.app.children()))


def run(j):
    p = j.person
    server = j.server("TAVO_TEST_PG")
    j.psql("DROP TABLE IF EXISTS journey_fruit;"
           "CREATE TABLE journey_fruit(id integer PRIMARY KEY, name text NOT NULL);"
           "INSERT INTO journey_fruit VALUES (1, 'apple');")
    flows.connect_to_server(j, "PostgreSQL", server)
    grid = flows.open_table(j, "journey_fruit", "apple")

    with p.step("Ctrl+Return on a cell opens its Quick Look"):
        p.click(p.find("table cell", "apple", within=grid))
        p.key("ctrl+Return")
    meet(j, "the Quick Look", "frame", "Quick Look: name", ("text", "Value of name"),
         [("push button", "Cancel"), ("push button", "Save")])

    with p.step("Ctrl+K asks for the database menu"):
        p.key("ctrl+k")
    meet(j, "the database menu", "popup menu", "Switch Database", ("menu item", server["database"]),
         [("menu item", "New Database...")])

    with p.step("a click opens the schema picker"):
        p.click(p.find("push button", "public"))
    meet(j, "the schema picker's menu", "popup menu", "Schemas", ("menu item", "public"),
         [("menu item", "New Schema...")])

    with p.step("Ctrl+Shift+N asks for a new table"):
        p.key("ctrl+shift+n")
    meet(j, "the Create Table popover", "frame", "Create Table", ("text", "Table name"),
         [("push button", "Create Table")])

    with p.step("the menu key on a home row asks for its commands"):
        p.click(p.find("page tab", "Home"))
        row = p.find("list item", contains="Journey PostgreSQL")
        p.focus(row)
        p.key("Menu")
    meet(j, "the row's menu", "popup menu", "Journey PostgreSQL", ("menu item", "Connect"),
         [("menu item", "Edit"), ("menu item", "Copy connection string"), ("menu item", "Delete")])
