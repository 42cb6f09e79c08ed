"""A statement the table chat's agent wants to run waits on the approval card: a screen reader hears
the card's question as a group of two radio buttons, "Run (Recommended)" checked and focused; Down
and Up move the check and the focus; Return runs the statement and the row changes on the server.
The agent's model is the journey's own scripted one."""

import flows

# Works in databases of its own on the test servers (the harness makes them).
SERVER_DATABASES = True

TABLE = "journey_approval"
ROWS = f"SELECT id || '|' || name || '|' || qty FROM {TABLE} ORDER BY id;"
STATEMENT = f"UPDATE {TABLE} SET qty = 9 WHERE id = 2"


def options(p, card):
    return [node for node in p.find_all("radio button", within=card)]


def expect_selected(p, card, name):
    """The named option is the one checked and focused, the other neither."""
    def settled():
        found = options(p, card)
        return (len(found) == 2 and all(node.has_state("checked") == (node.name == name) for node in found)
                and all(node.focused == (node.name == name) for node in found))

    p.wait_until(f"{name!r} checked and focused, the other neither", settled, timeout=5)


def run(j):
    p = j.person
    j.psql(f"DROP TABLE IF EXISTS {TABLE};"
           f"CREATE TABLE {TABLE}(id integer PRIMARY KEY, name text NOT NULL, qty integer);"
           f"INSERT INTO {TABLE} VALUES (1, 'apple', 3), (2, 'pear', 5), (3, 'plum', 7);")
    model = j.model()
    model.calls_tool("run_write_query", {"query": STATEMENT})
    model.says("Pear now counts 9.")
    flows.connect_to_server(j, "PostgreSQL", j.server("TAVO_TEST_PG"))
    flows.open_table(j, TABLE, "apple")
    flows.press(j, "Toggle Row Details")
    with p.step("ask the table chat to change a row"):
        composer = p.find("text", "Message", predicate=lambda node: node.has_state("editable"), timeout=10)
        p.focus(composer)
        p.type("Set pear's quantity to 9")
        p.key("Return")
    with p.step("the card reads as its question over two radio buttons"):
        card = p.find(contains="Run this statement on", predicate=lambda node: node.role != "label", timeout=20)
        j.log(f"  the card: {card.role} {card.name!r}")
        assert card.role == "panel", f"the card reads as {card.role!r}, not as a group"
        assert card.name.endswith("?"), f"the card's name is no question: {card.name!r}"
        names = [node.name for node in options(p, card)]
        assert names == ["Run (Recommended)", "Do not run"], f"the card's options read {names}"
        expect_selected(p, card, "Run (Recommended)")
    with p.step("nothing has run while the card waits"):
        assert "2|pear|5" in j.psql(ROWS), "the statement ran before it was approved"
    with p.step("Down checks Do not run, Up checks the run option again"):
        p.key("Down")
        expect_selected(p, card, "Do not run")
        p.key("Up")
        expect_selected(p, card, "Run (Recommended)")
    with p.step("Return runs the statement: the row changes on the server"):
        p.key("Return")
        p.wait_until("the server holds pear at 9", lambda: "2|pear|9" in j.psql(ROWS), timeout=15)
        p.absent(contains="Run this statement on", timeout=10)
        assert j.psql(ROWS) == "1|apple|3\n2|pear|9\n3|plum|7\n", f"other rows changed: {j.psql(ROWS)!r}"
    with p.step("the agent answers after the statement ran"):
        p.find(contains="Pear now counts 9", timeout=20)
        assert model.requests() == 2, f"the model was asked {model.requests()} times, not twice"
