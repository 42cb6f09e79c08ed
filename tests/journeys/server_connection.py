"""The journey of a new server connection, the same for PostgreSQL and MariaDB: a wrong password
first (the test fails, nothing is saved), then the right one; the tables listed, a row edited and
committed, exactly that row changed on the server, another saved with Ctrl+S, the grid filtered
through a value field found by its name, and no password in clear in the home folder."""

import flows

WRONG_PASSWORD = "not-the-password"


def run(j, kind, server, execute, rows_query):
    p = j.person
    form = flows.open_connection_form(j, kind)
    flows.fill_server_form(j, form, f"Journey {kind}", server, WRONG_PASSWORD)
    flows.test_connection(j, form, "Failed")
    with p.step("nothing is saved by the failed test"):
        home = p.window(name="Home")
        p.find("label", "Welcome to Tavo", within=home)
        assert not j.files_holding(WRONG_PASSWORD), "the wrong password was written in clear"
    flows.set_password(j, form, server["password"])
    flows.test_connection(j, form, "Success")
    flows.connect(j, form)
    before = execute(rows_query)
    grid = flows.open_table(j, "journey_fruit", "apple")
    flows.edit_cell(j, grid, "pear", "quince")
    flows.press(j, "Commit")
    with p.step("exactly that row changed on the server"):
        p.absent("push button", "Commit", timeout=15)
        expected = before.replace("2|pear|5", "2|quince|5")
        assert expected != before, f"the seed rows are not the expected ones: {before!r}"
        p.wait_until(f"the server holds {expected!r}", lambda: execute(rows_query) == expected, timeout=10)
    flows.edit_cell(j, grid, "plum", "damson")
    with p.step("Ctrl+S in the grid saves the edit"):
        p.find("push button", "Commit")
        p.key("ctrl+s")
        p.absent("push button", "Commit", timeout=15)
        saved = expected.replace("3|plum|7", "3|damson|7")
        assert saved != expected, f"the seed rows are not the expected ones: {expected!r}"
        p.wait_until(f"the server holds {saved!r}", lambda: execute(rows_query) == saved, timeout=10)
    with p.step("filter by a value field found by its name"):
        p.click(p.find("push button", "Filter"))
        p.find("text", "Value for id equals")
        p.click(p.find("push button", "id"))
        # The menu opens below the button, away from the pointer: the arrow key enters it.
        p.key("Down")
        p.click(p.menu_item("name"))
        value = p.find("text", "Value for name equals")
        p.click(value)
        p.type("damson")
        p.key("Return")
        p.wait_until("only the damson row shown",
                     lambda: p.find_all("table cell", "damson", within=grid)
                     and not p.find_all("table cell", "apple", within=grid), timeout=10)
    with p.step("the home screen lists the saved connection"):
        p.click(p.find("page tab", "Home"))
        p.find("list item", contains=f"Journey {kind}")
    with p.step("no password in clear in the home folder"):
        # The search reads the saved connections: their name is there in clear.
        assert j.files_holding(f"Journey {kind}"), "the search of the home folder found no saved connection"
        holding = j.files_holding(server["password"])
        assert not holding, f"the password is in clear in {[str(path) for path in holding]}"
