"""A row of an SQLite table shown in the right sidebar: its actions folded and opened, one field
edited and saved, the sidebar then showing the row as the file holds it (a trigger changed it
further), then the row deleted after its confirmation; the file holds exactly those changes."""

import flows

ROWS = "SELECT id, name, qty FROM items ORDER BY id;"


def run(j):
    p = j.person
    path = flows.make_sqlite_file(j)
    # The file's own trigger writes a changed quantity's name in capitals.
    j.sqlite(path, "CREATE TRIGGER items_shout AFTER UPDATE OF qty ON items "
                   "BEGIN UPDATE items SET name = upper(NEW.name) WHERE id = NEW.id; END;")
    before = j.sqlite(path, ROWS)
    edited = before.replace("2|pear|5", "2|PEAR|9")
    deleted = "".join(line for line in edited.splitlines(keepends=True) if not line.startswith("2|"))
    assert edited != before, f"the seed rows are not the expected ones: {before!r}"
    flows.open_sqlite_file(j, path)
    grid = flows.open_table(j, "items", "apple")
    with p.step("select the row of pear"):
        p.click(p.find("table cell", "pear", within=grid))
    flows.press(j, "Toggle Row Details")
    with p.step("the row's fields show in the sidebar"):
        p.find("text", "name", predicate=lambda node: node.text == "pear", timeout=10)
        p.find("push button", "Copy as JSON")
    with p.step("the actions fold away and open again, and a screen reader hears which"):
        actions = p.find("push button", "ACTIONS", predicate=lambda node: node.has_state("expanded"))
        assert actions.has_state("expandable"), "the actions' title does not read as a disclosure"
        p.click(actions)
        folded = p.find("push button", "ACTIONS", predicate=lambda node: node.has_state("collapsed"), timeout=5)
        p.wait_until("the actions hidden", lambda: not p.find_all("push button", "Edit"), timeout=5)
        p.click(folded)
        p.find("push button", "ACTIONS", predicate=lambda node: node.has_state("expanded"), timeout=5)
    flows.press(j, "Edit")
    with p.step("type the new quantity"):
        qty = p.find("text", "qty", predicate=lambda node: node.text == "5")
        p.click(qty)
        p.key("ctrl+a")
        p.type("9")
        p.wait_until("the field reads 9", lambda: qty.text == "9", timeout=5)
    with p.step("nothing is written before Save Changes"):
        assert j.sqlite(path, ROWS) == before, "the edit reached the file before it was saved"
    flows.press(j, "Save Changes")
    with p.step("the file holds exactly that change"):
        p.wait_until(f"the file reads {edited!r}", lambda: j.sqlite(path, ROWS) == edited, timeout=10)
        p.find("push button", "Edit", timeout=10)
    with p.step("the sidebar shows the row as the file holds it, the trigger's change too"):
        for column, value in (("name", "PEAR"), ("qty", "9")):
            p.find("text", column, predicate=lambda node, value=value: node.text == value, timeout=10)
    flows.press(j, "Delete")
    with p.step("nothing is deleted before the confirmation"):
        p.find("push button", "Confirm Delete")
        assert j.sqlite(path, ROWS) == edited, "the row went before the confirmation"
    flows.press(j, "Confirm Delete")
    with p.step("only that row is gone and the sidebar is empty"):
        p.wait_until(f"the file reads {deleted!r}", lambda: j.sqlite(path, ROWS) == deleted, timeout=10)
        p.find("label", "Select a row to view details", timeout=10)
