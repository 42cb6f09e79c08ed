"""A new MongoDB connection through its URI: a collection opened, one document marked for update,
its JSON edited and saved; the server then holds exactly that change and the others as they were.
The Schema Visualizer then draws the collection with the fields of its documents."""

import json

import flows

DATABASE = "journey"
COLLECTION = "fruit"
SEED = [{"_id": 1, "name": "apple", "qty": 3}, {"_id": 2, "name": "pear", "qty": 5},
        {"_id": 3, "name": "plum", "qty": 7}]


def run(j):
    p = j.person
    server = j.mongodb()
    for document in SEED:
        server.insert(DATABASE, COLLECTION, json.dumps(document))
    form = flows.open_connection_form(j, "MongoDB", first_field="URI")
    with p.step("fill in the name and the URI"):
        p.replace_text(p.find("text", "Name", within=form), "Journey MongoDB")
        p.replace_text(p.find("text", "URI", within=form), server.uri(DATABASE))
    flows.test_connection(j, form, "Success")
    flows.connect(j, form)
    with p.step(f"open the collection {COLLECTION}"):
        p.double_click(flows.wait_for_table_list(j, COLLECTION))
        pear = p.find(contains='"pear"', timeout=20)
    with p.step("mark the pear document for update"):
        p.hover(pear)
        p.click(in_same_card(p, pear, "Mark for Update"))
        editor = p.find("text", predicate=lambda node: node.has_state("editable") and '"pear"' in node.text)
    with p.step("change its name to quince and save"):
        p.focus(editor)
        p.key("ctrl+a", "BackSpace")
        p.wait_until("the editor emptied", lambda: editor.text == "", timeout=5)
        changed = {"_id": 2, "name": "quince", "qty": 5}
        # The editor closes brackets and quotes as they open and steps over the typed closers.
        p.type(json.dumps(changed))
        p.wait_until(f"the editor reads {changed}", lambda: parses_to(editor.text, changed), timeout=5)
        p.click(p.find("push button", "Save"))
        p.find(contains='"quince"', timeout=15)
    with p.step("the server holds exactly that change"):
        expected = [SEED[0], changed, SEED[2]]
        p.wait_until(f"the collection holds {expected}",
                     lambda: [json.loads(text) for text in server.dump(DATABASE, COLLECTION)] == expected,
                     timeout=10)
    flows.press(j, "Schema Visualizer")
    with p.step(f"the diagram draws {COLLECTION} with its documents' three fields"):
        canvas = p.find("canvas", "Schema diagram", timeout=20)
        card = p.find("list item", COLLECTION, within=canvas, timeout=20)
        p.wait_until("the card tells 3 columns", lambda: card.accessible.get_description() == "3 columns", timeout=10)


def parses_to(text, document):
    try:
        return json.loads(text) == document
    except ValueError:
        return False


def in_same_card(p, node, button):
    """The button of the document card that holds the node: every card has its own."""
    card = node.parent()
    while card is not None:
        buttons = p.find_all("push button", button, within=card)
        if len(buttons) == 1:
            return buttons[0]
        if buttons:
            break
        card = card.parent()
    raise AssertionError(f"no card of its own holds {node} and a {button!r} button")
