"""In the dark appearance, after a long answer fills the table chat, its agent proposes a write of
20,000 one-row INSERTs. The approval card lies over the chat's lines and the composer, and none of
them shows through its ground. The person drags the panel wider and back by mouse while the card
shows: the window answers a screen reader after every move, the card follows the panel's width with
its options at the bottom, and its statement still reads whole. In a window made short, the card
stays inside the panel with its question and options in view, and the statement scrolls inside it.
"Do not run" leaves the table as it was. The agent's model is the journey's own scripted one."""

import re
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

import contrast  # noqa: E402
import flows  # noqa: E402
from person import SLOWDOWN  # noqa: E402

# Works in databases of its own on the test servers (the harness makes them).
SERVER_DATABASES = True
DARK = 2  # the "appearance" setting's value

TABLE = "journey_long_card"
STATEMENTS = 20000
SCRIPT = ";\n".join(f"INSERT INTO {TABLE} (n) VALUES ({n})" for n in range(1, STATEMENTS + 1))
# Lines of solid glyphs: wherever they lie under the card, they would show through a veil.
WALL = " ".join(["\u2588" * 12] * 160)
# The longest a screen reader's question may wait while the panel is dragged, and the drag's moves.
ANSWERS_WITHIN = 0.25
MOVES = 8
MOVE_PIXELS = 10
# Clear of the card's rounded corners and faint edge.
CORNER = 16
# A window this tall holds far less than the statement.
SHORT_WINDOW = 480


def rows(j):
    return int(j.psql(f"SELECT count(*) FROM {TABLE} WHERE n > 0;").strip())


def statement_length(statement):
    return Atspi.Text.get_character_count(statement.accessible)


def card_parts(p):
    card = p.find(contains="Run this statement on", predicate=lambda node: node.role == "panel", timeout=5)
    statement = p.find("text", "Statement", within=card, timeout=5)
    run_option = p.find("radio button", "Run (Recommended)", within=card, timeout=5)
    decline = p.find("radio button", "Do not run", within=card, timeout=5)
    return card, statement, run_option, decline


def bottom(extents):
    return extents[1] + extents[3]


def gaps(card, statement, run_option, decline):
    """The stretches of the card with nothing of its own in them, on the screen: (what, rectangle)."""
    cx, _, cw, _ = card.extents()
    card_bottom = bottom(card.extents())
    run_x, run_y, _, _ = run_option.extents()
    decline_y = decline.extents()[1]
    return [
        ("between the statement and the options", (cx + CORNER, bottom(statement.extents()), cw - 2 * CORNER,
                                                   run_y - bottom(statement.extents()))),
        ("between the options", (cx + CORNER, bottom(run_option.extents()), cw - 2 * CORNER,
                                 decline_y - bottom(run_option.extents()))),
        ("under the options", (cx + CORNER, bottom(decline.extents()), cw - 2 * CORNER,
                               card_bottom - 2 - bottom(decline.extents()))),
        ("beside the options", (cx + 2, run_y, run_x - cx - 2, bottom(decline.extents()) - run_y)),
    ]


def run(j):
    p = j.person
    j.write_settings(appearance=DARK)
    j.psql(f"DROP TABLE IF EXISTS {TABLE}; CREATE TABLE {TABLE}(n integer PRIMARY KEY); INSERT INTO {TABLE} VALUES (0);")
    model = j.model()
    model.says(WALL)
    model.calls_tool("run_write_query", {"query": SCRIPT})
    model.says("I left the table as it was.")
    flows.connect_to_server(j, "PostgreSQL", j.server("TAVO_TEST_PG"))
    flows.open_table(j, TABLE, "0")
    flows.press(j, "Toggle Row Details")
    composer = p.find("text", "Message", predicate=lambda node: node.has_state("editable"), timeout=10)
    with p.step("a long answer fills the chat"):
        p.focus(composer)
        p.type("Describe the table")
        p.click(p.find("push button", "Send"))
        p.find(contains="\u2588" * 12, timeout=20)
        p.find("push button", "Send", timeout=10)
    with p.step(f"ask for {STATEMENTS} rows: the card shows with its whole statement"):
        p.replace_text(composer, f"Insert rows 1 to {STATEMENTS}")
        p.click(p.find("push button", "Send"))
        p.find(contains="Run this statement on", predicate=lambda node: node.role == "panel", timeout=30)
        card, statement, run_option, decline = card_parts(p)
        p.wait_until("the whole statement in the card", lambda: statement_length(statement) == len(SCRIPT), timeout=30)
        assert rows(j) == 0, "the statements ran before they were approved"
    with p.step("dark: nothing under the card shows through its ground"):
        shot = contrast.Screenshot()
        grounds = set()
        for what, rect in gaps(card, statement, run_option, decline):
            assert rect[2] > 0 and rect[3] > 0, f"no room {what}: {rect}"
            colours = shot.colours(rect, inset=0)
            j.log(f"  {what} {rect}: {len(colours)} colours, {colours.most_common(3)}")
            assert len(colours) == 1, f"{what} shows {len(colours)} colours: what lies under the card shows through"
            grounds |= set(colours)
        assert len(grounds) == 1, f"the card's ground is not one colour: {grounds}"
        ground = grounds.pop()
        assert contrast.luminance(ground) < 0.05, f"the card's ground {ground} is not dark"
    with p.step("drag the panel wider and back by mouse: the window answers after every move"):
        width_before = card.extents()[2]
        card_bottom = bottom(card.extents())
        options_above_bottom = card_bottom - bottom(decline.extents())
        # The resize handle runs down the sidebar's leading edge, just before the chat panel.
        handle_x = card.extents()[0] - 7
        handle_y = decline.center()[1]
        p.xdotool("mousemove", str(handle_x), str(handle_y))
        p.xdotool("mousedown", "1")
        slowest = 0.0
        widest = width_before
        try:
            for move in [-MOVE_PIXELS] * MOVES + [MOVE_PIXELS] * MOVES:
                p.xdotool("mousemove_relative", "--", str(move), "0")
                asked = time.monotonic()
                assert decline.name == "Do not run"
                slowest = max(slowest, time.monotonic() - asked)
                widest = max(widest, card.extents()[2])
        finally:
            p.xdotool("mouseup", "1")
        j.log(f"  the card was {width_before} wide, at most {widest} in the drag; the slowest answer took {slowest:.3f} s")
        assert widest >= width_before + MOVES * MOVE_PIXELS // 2, f"the drag widened the card only to {widest}"
        assert slowest < ANSWERS_WITHIN * SLOWDOWN, f"the window took {slowest:.2f} s to answer during the drag"
    with p.step("the card follows the panel back, its options at the bottom and its statement whole"):
        p.wait_until("the card as wide as before", lambda: card.extents()[2] == width_before, timeout=10)
        p.wait_until("the card's bottom and its options where they were",
                     lambda: bottom(card.extents()) == card_bottom
                     and bottom(card.extents()) - bottom(decline.extents()) == options_above_bottom, timeout=10)
        assert statement_length(statement) == len(SCRIPT), "the statement changed length"
        tail = Atspi.Text.get_text(statement.accessible, len(SCRIPT) - 200, len(SCRIPT))
        assert tail == SCRIPT[-200:], f"the statement ends {tail!r}"
    with p.step("the window made short: the card stays inside the panel, its question and options in view"):
        frame = card
        while frame.parent() is not None and frame.role != "frame":
            frame = frame.parent()
        fx, fy, fw, fh = frame.extents()
        # No window manager runs to ask for the active window: the window is found by its title.
        p.xdotool("search", "--onlyvisible", "--name", f"^{re.escape(frame.name)}$", "windowsize", "%@", str(fw),
                  str(SHORT_WINDOW))

        def inside():
            top = frame.extents()[1]
            return (card.extents()[1] >= top and bottom(decline.extents()) <= top + frame.extents()[3]
                    and card.extents()[3] < SHORT_WINDOW)

        p.wait_until("the card inside the short window", inside, timeout=10)
        j.log(f"  the window is {frame.extents()}, the card {card.extents()}, the statement {statement.extents()}")
        assert statement_length(statement) == len(SCRIPT), "the statement changed length"
    with p.step("the statement scrolls inside the card by the mouse wheel"):
        sx, sy, sw, sh = statement.extents()
        shown_first = Atspi.Text.get_offset_at_point(statement.accessible, sx + 12, sy + 12, Atspi.CoordType.SCREEN)
        p.hover(statement)
        for _ in range(5):
            p.xdotool("click", "5")
        p.wait_until("a later part of the statement in view",
                     lambda: Atspi.Text.get_offset_at_point(statement.accessible, sx + 12, sy + 12,
                                                            Atspi.CoordType.SCREEN) > shown_first, timeout=5)
        assert statement.extents()[1] == sy, "the statement moved instead of scrolling"
        p.find("radio button", "Do not run", within=card)
    with p.step("Do not run leaves the table as it was"):
        p.click(decline)
        p.absent(contains="Run this statement on", timeout=10)
        p.find(contains="I left the table as it was", timeout=20)
        assert rows(j) == 0, f"{rows(j)} rows were written"
