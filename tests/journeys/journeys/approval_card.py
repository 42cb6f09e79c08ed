"""A statement the table chat's agent wants to run waits on the approval card. Keys typed into the
composer as the card appears stay there: a screen reader hears the card's question announced,
Return in the composer runs nothing, and Tab reaches the card, which reads as its question over two
radio buttons, "Run (Recommended)" checked and focused; Down and Up move the check and the focus,
and Return runs the statement: the row changes on the server. Asked again with the Send button
clicked, the card takes the keyboard itself, and a screen reader's activation of "Run
(Recommended)" runs the second statement. A third, a script that opens its own transaction and ends
without COMMIT, run by Return from the card, is rolled back: the chat says so under its round, and
the server holds none of its rows and no open transaction. The agent's model is the journey's own
scripted one."""

import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

import flows  # noqa: E402
from person import Node  # noqa: E402

# Works in databases of its own on the test servers (the harness makes them).
SERVER_DATABASES = True

TABLE = "journey_approval"
ROWS = f"SELECT id || '|' || name || '|' || qty FROM {TABLE} ORDER BY id;"
STATEMENT = f"UPDATE {TABLE} SET qty = 9 WHERE id = 2"
SECOND_STATEMENT = f"UPDATE {TABLE} SET qty = 1 WHERE id = 3"
# A script that opens its own transaction and ends with it open.
ROLLED_BACK = "the transaction the script opened was rolled back"
OPEN_SCRIPT = f"BEGIN; INSERT INTO {TABLE} VALUES (4, 'quince', 2); INSERT INTO {TABLE} VALUES (5, 'fig', 4)"
FOLLOW_UP = "and say what changed"
# A Return sooner than this after the card shows is taken for a stray one (seconds).
STRAY_RETURN = 0.5


class Announcements:
    """The names of the notifications that came on screen, as a screen reader hears them."""

    def __init__(self):
        self.heard = []
        self._listener = Atspi.EventListener.new(self._showing)
        self._listener.register("object:state-changed:showing")

    def _showing(self, event):
        if event.detail1 == 1 and event.source is not None:
            node = Node(event.source)
            if node.role == "notification":
                self.heard.append(node.name)


def options(p, card):
    return [node for node in p.find_all("radio button", within=card)]


def expect_selected(p, card, name):
    """The named option is the one checked and focused, the other neither."""
    def settled():
        found = options(p, card)
        return (len(found) == 2 and all(node.has_state("checked") == (node.name == name) for node in found)
                and all(node.focused == (node.name == name) for node in found))

    p.wait_until(f"{name!r} checked and focused, the other neither", settled, timeout=5)


def find_card(p):
    return p.find_all(contains="Run this statement on", predicate=lambda node: node.role == "panel")


def expect_card_reads_as_its_question(j, p, card):
    j.log(f"  the card: {card.role} {card.name!r}")
    assert card.name.endswith("?"), f"the card's name is no question: {card.name!r}"
    names = [node.name for node in options(p, card)]
    assert names == ["Run (Recommended)", "Do not run"], f"the card's options read {names}"


def run(j):
    p = j.person
    j.psql(f"DROP TABLE IF EXISTS {TABLE};"
           f"CREATE TABLE {TABLE}(id integer PRIMARY KEY, name text NOT NULL, qty integer);"
           f"INSERT INTO {TABLE} VALUES (1, 'apple', 3), (2, 'pear', 5), (3, 'plum', 7);")
    model = j.model()
    model.calls_tool("run_write_query", {"query": STATEMENT})
    model.says("Pear now counts 9.")
    model.calls_tool("run_write_query", {"query": SECOND_STATEMENT})
    model.says("Plum now counts 1.")
    announcements = Announcements()
    flows.connect_to_server(j, "PostgreSQL", j.server("TAVO_TEST_PG"))
    flows.open_table(j, TABLE, "apple")
    flows.press(j, "Toggle Row Details")
    with p.step("ask the table chat to change a row, and go on typing while the card appears"):
        composer = p.find("text", "Message", predicate=lambda node: node.has_state("editable"), timeout=10)
        p.focus(composer)
        p.type("Set pear's quantity to 9")
        p.key("Return")
        # Typed on at once, a key every 40 ms: the card shows while the keys arrive.
        p.xdotool("type", "--delay", "40", "--", FOLLOW_UP)
        p.wait_until("the approval card announced", lambda: announcements.heard, timeout=20)
        card_seen = time.monotonic()
        card = p.wait_until("the approval card", lambda: next(iter(find_card(p)), None), timeout=5)
    with p.step("the keys stayed in the composer, and a screen reader heard the card's question"):
        p.wait_until("the composer holds all that was typed", lambda: composer.text == FOLLOW_UP, timeout=5)
        assert composer.focused, "the composer lost the keyboard to the card"
        expect_card_reads_as_its_question(j, p, card)
        assert not any(node.focused for node in options(p, card)), "the card took the keyboard from the composer"
        assert announcements.heard == [card.name], f"the announcements heard: {announcements.heard}"
    with p.step("Return in the composer runs nothing, and the card waits on"):
        p.key("Return")
        # Keys arrive in order: once the next one is in the composer, the Return was handled.
        p.type(".")
        p.wait_until("the composer holds the key after Return", lambda: composer.text == FOLLOW_UP + ".", timeout=5)
        assert find_card(p), "Return in the composer decided the card"
        assert "2|pear|5" in j.psql(ROWS), "Return in the composer ran the statement"
    with p.step("Tab reaches the card: Run (Recommended) checked and focused"):
        p.key("Tab")
        expect_selected(p, card, "Run (Recommended)")
    with p.step("Down checks Do not run, Up checks the run option again"):
        p.key("Down")
        expect_selected(p, card, "Do not run")
        p.key("Up")
        expect_selected(p, card, "Run (Recommended)")
    with p.step("Return runs the statement: the row changes on the server"):
        p.wait_until("the card on screen long enough for a Return to count",
                     lambda: time.monotonic() - card_seen > STRAY_RETURN, timeout=5)
        p.key("Return")
        p.wait_until("the server holds pear at 9", lambda: "2|pear|9" in j.psql(ROWS), timeout=15)
        p.absent(contains="Run this statement on", timeout=10)
        assert j.psql(ROWS) == "1|apple|3\n2|pear|9\n3|plum|7\n", f"other rows changed: {j.psql(ROWS)!r}"
    with p.step("the agent answers after the statement ran"):
        p.find(contains="Pear now counts 9", timeout=20)
        assert model.requests() == 2, f"the model was asked {model.requests()} times, not twice"
    with p.step("ask again with the Send button: the card takes the keyboard from it"):
        p.replace_text(composer, "Set plum's quantity to 1")
        p.click(p.find("push button", "Send"))
        card = p.wait_until("the second approval card", lambda: next(iter(find_card(p)), None), timeout=20)
        expect_card_reads_as_its_question(j, p, card)
        expect_selected(p, card, "Run (Recommended)")
        assert "3|plum|7" in j.psql(ROWS), "the statement ran before it was approved"
    with p.step("a screen reader's activation of Run (Recommended) runs the statement"):
        run_option = next(node for node in options(p, card) if node.name == "Run (Recommended)")
        assert run_option.action_names()[:1] == ["Press"], f"the option's actions: {run_option.action_names()}"
        run_option.do_action("Press")
        p.wait_until("the server holds plum at 1", lambda: "3|plum|1" in j.psql(ROWS), timeout=15)
        p.absent(contains="Run this statement on", timeout=10)
        assert j.psql(ROWS) == "1|apple|3\n2|pear|9\n3|plum|1\n", f"other rows changed: {j.psql(ROWS)!r}"
        p.find(contains="Plum now counts 1", timeout=20)
        assert model.requests() == 4, f"the model was asked {model.requests()} times, not four"

    model.calls_tool("run_write_query", {"query": OPEN_SCRIPT})
    model.says("The rows were not kept.")
    with p.step("ask for a script that leaves its transaction open, and run it from the keyboard"):
        p.replace_text(composer, "Add quince and fig")
        p.click(p.find("push button", "Send"))
        card = p.wait_until("the third approval card", lambda: next(iter(find_card(p)), None), timeout=20)
        card_seen = time.monotonic()
        expect_selected(p, card, "Run (Recommended)")
        p.wait_until("the card on screen long enough for a Return to count",
                     lambda: time.monotonic() - card_seen > STRAY_RETURN, timeout=5)
        p.key("Return")
        p.absent(contains="Run this statement on", timeout=10)
    with p.step("the chat says beside the call that the transaction the script opened was rolled back"):
        said = p.find("label", contains=ROLLED_BACK, timeout=20)
        j.log(f"  the chat says {said.name!r}")
        assert said.name.startswith("The script ended inside the transaction it opened, with no COMMIT; "
                                    f"{ROLLED_BACK}, undoing statements 1 to 3: none of their changes were kept"), \
            f"the chat says {said.name!r}"
        asked = p.find("filler", "Add quince and fig", timeout=5)
        thought = p.find("push button", predicate=lambda node: node.name.startswith("Thought")
                         and asked.extents()[1] < node.extents()[1], timeout=5)
        answer = p.find(contains="The rows were not kept", timeout=20)
        assert thought.extents()[1] < said.extents()[1] < answer.extents()[1], \
            "the rollback is not told under its round's Thought, before the agent's answer"
    with p.step("the server holds none of the script's rows, and the program's session holds no transaction"):
        assert j.psql(ROWS) == "1|apple|3\n2|pear|9\n3|plum|1\n", f"the server holds {j.psql(ROWS)!r}"
        open_blocks = j.psql("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() "
                             "AND pid <> pg_backend_pid() AND state LIKE 'idle in transaction%';")
        assert open_blocks == "0\n", f"{open_blocks.strip()} sessions hold an open transaction"
        assert model.requests() == 6, f"the model was asked {model.requests()} times, not six"
