"""The SQL editor: a query typed and run with Ctrl+Return shows its rows and the status line counts
them; a screen reader hears a NULL, the empty text and the texts '(NULL)' and '(EMPTY)' that draw like
them as four different cells; twenty results keep their tabs' names and row counts in a row that scrolls
by wheel, button and keys, a click on the last tab shows it whole in the rebuilt row, and a screen
reader's Toggle shows that tab's result with only that tab checked; a script of 5,000 INSERTs and a
count gives a row that lists only the tabs it shows, where End, Left and Home reach the last result, the
last INSERT and the first, each result shown; a failing statement shows the
server's message and the status line says the run failed; a script failing at its second statement
says so; a transaction block the server ends is told lost at the next COMMIT, in the server's words,
and the COMMIT after it shows the server's warning that no transaction was in progress; the sidebar's
query history names both runs by their statements, the failed one said to have failed; Ctrl+L opens
the AI command prompt on a named field; while a long query runs the window keeps answering; in the
smallest window with the right panel open, the toolbar's status and picker read whole or tell their
whole text in a tooltip; from the editor, Ctrl+[ and Ctrl+] show and hide the panels, Ctrl+P finds a
table over it, Ctrl+Shift+] and Ctrl+Shift+[ go to the next tab and back and Ctrl+W closes the tab,
while Ctrl+Left and Backspace stay the editor's."""

import re
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402

import flows  # noqa: E402
from person import SLOWDOWN, walk  # noqa: E402

# Works in databases of its own on the test servers (the harness makes them).
SERVER_DATABASES = True
# What a screen reader hears for a NULL, the empty text and the texts that draw like them.
LOOKALIKES_HEARD = ("NULL, no value", "empty value", "(NULL)", "(EMPTY)")
# The INSERTs of the script of many statements.
MANY = 5000
# The window's minimum size.
SMALLEST_WINDOW = (800, 600)
# The query toolbar's controls after its status line.
TOOLBAR_CONTROLS = (("push button", "Schema: public"), ("push button", "Format SQL"),
                    ("check box", "AI error suggestions"), ("push button", "Run"))


def expect_told_whole(j, node, whole):
    """The control shows its whole text at its width with room, or is cut and tells its whole text
    as its tooltip, which shows under the pointer."""
    p = j.person
    name = node.name
    width = node.extents()[2]
    j.log(f"  {name!r} is {width} of {whole[name]} pixels wide, described {node.description!r}")
    if width >= whole[name]:
        return
    assert node.description == name, f"{name!r} is cut to {width} of {whole[name]} pixels and tells {node.description!r}"
    p.hover(node)
    p.find("tool tip", name, timeout=10)


def wait_settled(p, node):
    """Waits until the control stops moving: the window's panels slide in and out."""
    seen = []

    def settled():
        seen.append(node.extents())
        return len(seen) > 1 and seen[-1] == seen[-2]

    p.wait_until(f"{node} in place", settled, timeout=10, interval=0.1)


def shown_rows(p):
    """The rows of the result shown, as a screen reader counts the grid's rows."""
    return Atspi.Table.get_n_rows(p.find("table", "Rows").accessible)


def checked_tabs(p):
    """The result tabs that read checked, those scrolled out of view too."""
    row = p.find("check box", predicate=lambda node: node.name.startswith("Result ")).parent()
    return [tab.name for tab in walk(row, only_showing=False)
            if tab.role == "check box" and tab.name.startswith("Result ") and tab.has_state("checked")]


def scroll_to_end(p, button_name):
    """Clicks a scroll button of the result tabs until it has nothing left to scroll to."""
    button = p.find("push button", button_name)
    for _ in range(10):
        if not button.enabled:
            return
        p.click(button)
    p.wait_until(f"{button_name} at its end", lambda: not button.enabled, timeout=5)


def run(j):
    p = j.person
    j.psql("DROP TABLE IF EXISTS journey_fruit;"
           "CREATE TABLE journey_fruit(id integer PRIMARY KEY, name text NOT NULL, qty integer);"
           "INSERT INTO journey_fruit VALUES (1, 'apple', 3), (2, 'pear', 5), (3, 'plum', 7);"
           "DROP TABLE IF EXISTS journey_many; CREATE TABLE journey_many(id integer PRIMARY KEY);")
    flows.connect_to_server(j, "PostgreSQL", j.server("TAVO_TEST_PG"))
    editor = flows.open_query_tab(j)

    flows.type_query(j, editor, "SELECT name, qty * 10 AS tenfold FROM journey_f")
    with p.step("complete the table's name from the completion list"):
        p.find("label", "journey_fruit", predicate=lambda node: node.parent().role != "tree")
        p.key("Return")
        completed = "SELECT name, qty * 10 AS tenfold FROM journey_fruit"
        p.wait_until(f"the editor reads {completed!r}", lambda: editor.text.startswith(completed), timeout=5)
        p.key("End")
        p.type(" WHERE qty > 4 ORDER BY id")
        query = completed + " WHERE qty > 4 ORDER BY id"
        p.wait_until(f"the editor reads {query!r}", lambda: editor.text == query, timeout=5)
    flows.run_query(j)
    with p.step("the rows are shown"):
        grid = p.find("table", predicate=lambda node: bool(p.find_all("table cell", "pear", within=node)), timeout=20)
        for value in ("pear", "50", "plum", "70"):
            p.find("table cell", value, within=grid)
        assert not p.find_all("table cell", "apple", within=grid), "a row the WHERE clause excludes is shown"
    with p.step("the status line counts the rows"):
        p.find("label", predicate=lambda node: node.name.startswith("2 rows returned in "))

    with p.step("a screen reader sets the editor to NULL, '', '(NULL)' and '(EMPTY)'"):
        lookalikes = "SELECT NULL::text AS a, '' AS b, '(NULL)' AS c, '(EMPTY)' AS d"
        editor.set_text(lookalikes)
        p.wait_until(f"the editor reads {lookalikes!r}", lambda: editor.text == lookalikes, timeout=5)
    flows.run_query(j)
    with p.step("a screen reader hears the four cells as four different texts"):
        grid = p.find("table", predicate=lambda node: bool(p.find_all("table cell", "(EMPTY)", within=node)), timeout=20)
        heard = [cell.name for cell in p.find_all("table cell", within=grid)]
        j.log(f"  the cells read {heard!r}")
        for spoken in LOOKALIKES_HEARD:
            assert heard.count(spoken) == 1, f"{heard.count(spoken)} cells read {spoken!r}: {heard!r}"
        assert len(set(heard[:4])) == 4, f"the row's four cells read {heard[:4]!r}"
        assert not p.find_all("table cell", contains="auto-generated", within=grid), "the NULL reads as a generated value"

    with p.step("a screen reader sets the editor to twenty queries"):
        twenty = ";\n".join(f"SELECT generate_series(1, {n}) AS n" for n in range(1, 21))
        editor.set_text(twenty)
        p.wait_until("the editor holds the twenty queries", lambda: editor.text == twenty, timeout=5)
    flows.run_query(j)
    with p.step("twenty results: every tab in view reads its name and row count, and the row scrolls"):
        first = p.find("check box", "Result 1 (1)", timeout=20)
        forward = p.find("push button", "Scroll Results Forward")
        back = p.find("push button", "Scroll Results Back")
        shown = p.find_all("check box", predicate=lambda node: node.name.startswith("Result "))
        j.log(f"  in view: {[(tab.name, tab.extents()[2]) for tab in shown]}")
        assert len(shown) >= 3, f"only {len(shown)} tabs in view"
        for tab in shown:
            assert re.fullmatch(r"Result (\d+) \(\1\)", tab.name), f"a tab reads {tab.name!r}"
            assert tab.extents()[2] >= 60, f"{tab.name} is cut to {tab.extents()[2]} pixels"
        start = first.extents()[0]
        p.click(forward)
        p.wait_until("the scroll button moves the row", lambda: not first.showing or first.extents()[0] < start, timeout=5)
        in_view = p.find_all("check box", predicate=lambda node: node.name.startswith("Result "))
        later = in_view[len(in_view) // 2]
        moved = later.extents()[0]
        p.hover(later)
        p.xdotool("click", "4")
        p.wait_until("the mouse wheel moves the row back", lambda: later.extents()[0] > moved, timeout=5)
        for _ in range(10):
            if not back.enabled:
                break
            p.click(back)
        p.wait_until("the row back at its start", lambda: first.showing and not back.enabled, timeout=5)
    with p.step("a click on the last tab shows its result, the row built anew with that tab whole"):
        scroll_to_end(p, "Scroll Results Forward")
        last = p.find("check box", "Result 20 (20)", timeout=5)
        width = last.extents()[2]
        p.click(last)
        p.wait_until("the twenty rows of Result 20 shown", lambda: shown_rows(p) == 20, timeout=10)

        def whole():
            chosen = p.find("check box", "Result 20 (20)", timeout=5)
            x, _, shown_width, _ = chosen.extents()
            edge = p.find("push button", "Scroll Results Forward").extents()[0]
            assert chosen.has_state("checked"), "Result 20 is not checked"
            assert shown_width == width, f"Result 20 is {shown_width} pixels wide, not {width}"
            assert x + shown_width <= edge + 2, f"Result 20 at {x}..{x + shown_width} lies under the forward button at {edge}"
            return True

        p.wait_until("Result 20 whole, clear of the forward button", whole, timeout=5)
    with p.step("a screen reader's Toggle on a tab shows its result, and only that tab reads checked"):
        p.find("check box", "Result 18 (18)").do_action("Toggle")
        p.wait_until("the eighteen rows of Result 18 shown", lambda: shown_rows(p) == 18, timeout=10)
        p.wait_until("Result 18 the one tab checked", lambda: checked_tabs(p) == ["Result 18 (18)"], timeout=5)
    with p.step("Toggle on the chosen tab leaves it chosen"):
        p.find("check box", "Result 18 (18)").do_action("Toggle")
        assert checked_tabs(p) == ["Result 18 (18)"], f"the checked tabs read {checked_tabs(p)}"
        assert shown_rows(p) == 18, f"{shown_rows(p)} rows shown"
    with p.step("Right from the first tab chooses each result in turn, the chosen tab in view"):
        scroll_to_end(p, "Scroll Results Back")
        first = p.find("check box", "Result 1 (1)", timeout=5)
        flows.tab_to(p, first)
        for n in range(2, 21):
            p.key("Right")
            p.find("check box", f"Result {n} ({n})", predicate=lambda node: node.focused and node.has_state("checked"),
                   timeout=10)
        chosen = p.find("check box", "Result 20 (20)", predicate=lambda node: node.focused and node.showing, timeout=5)
        x, _, width, _ = chosen.extents()
        edge = p.find("push button", "Scroll Results Forward").extents()[0]
        assert x + width <= edge + 2, f"the chosen tab at {x}..{x + width} lies under the forward button at {edge}"

    with p.step(f"a screen reader sets the editor to a script of {MANY:,} INSERTs and a count"):
        many = "".join(f"INSERT INTO journey_many VALUES ({n});\n" for n in range(1, MANY + 1))
        many += "SELECT count(*) AS inserted FROM journey_many"
        editor.set_text(many)
        p.wait_until("the editor holds the script", lambda: len(editor.text) == len(many), timeout=30)
    flows.run_query(j)
    with p.step(f"{MANY + 1:,} results: the row lists only the tabs it shows"):
        p.find(contains="Query executed successfully", timeout=60)
        first = p.find("check box", predicate=lambda node: node.name.startswith("Result 1 (") and node.has_state("checked"),
                       timeout=10)
        listed = [tab.name for tab in walk(first.parent(), only_showing=False)
                  if tab.role == "check box" and tab.name.startswith("Result ")]
        j.log(f"  listed: {listed}")
        assert 3 <= len(listed) <= 40, f"the row lists {len(listed)} tabs"

    def chosen(n):
        return p.find("check box", predicate=lambda node: node.name.startswith(f"Result {n} (") and node.focused
                      and node.has_state("checked") and node.showing, timeout=10)

    with p.step("End from the first tab reaches the last result, the count of every row inserted"):
        flows.tab_to(p, first)
        p.key("End")
        chosen(MANY + 1)
        p.find("table cell", str(MANY), timeout=10)
        assert j.psql("SELECT count(*) FROM journey_many;").strip() == str(MANY), "the server holds another count"
    with p.step("Left reaches the last INSERT's result, Home the first's"):
        p.key("Left")
        chosen(MANY)
        p.find(contains="Query executed successfully", timeout=10)
        p.key("Home")
        chosen(1)

    with p.step("a screen reader sets the editor's text and reads its caret"):
        failing = "SELECT * FROM no_such_table"
        editor.set_text(failing)
        p.wait_until(f"the editor reads {failing!r}", lambda: editor.text == failing, timeout=5)
        assert editor.caret() == len(failing), f"the caret is at {editor.caret()}, not after the text"
    flows.run_query(j)
    with p.step("the server's message is shown"):
        # The server says 'relation "no_such_table" does not exist'; the editor capitalises it.
        p.find(contains='no_such_table" does not exist', predicate=lambda node: node.role != "text", timeout=20)
    with p.step("the status line says the run failed, not what the run before returned"):
        p.find("label", predicate=lambda node: node.name.startswith("Failed"))
        assert not p.find_all("label", contains="rows returned"), "the status line still counts the last run's rows"
    with p.step("a script failing at its second statement says the first ran"):
        script = "SELECT 1; SELECT * FROM no_such_table"
        p.focus(editor)
        editor.set_text(script)
        p.wait_until(f"the editor reads {script!r}", lambda: editor.text == script, timeout=5)
    flows.run_query(j)
    with p.step("the error tells which statement failed after how many ran"):
        p.find(contains="(after 1 of 2 statements: statement 2, SELECT * FROM no_such_table, failed)",
               predicate=lambda node: node.role != "text", timeout=20)

    # The block's session waits idle in it, with a transaction id once it wrote.
    for step, statement, held in (("open a block", "BEGIN", "true"),
                                  ("write in it", "INSERT INTO journey_fruit VALUES (4, 'fig', 1)", "backend_xid IS NOT NULL")):
        with p.step(f"{step}: {statement}"):
            editor.set_text(statement)
            p.wait_until(f"the editor reads {statement!r}", lambda: editor.text == statement, timeout=5)
        flows.run_query(j)
        with p.step(f"{statement} ran"):
            p.wait_until("the block holds its session", lambda: j.psql(
                "SELECT count(*) FROM pg_stat_activity WHERE state = 'idle in transaction' "
                f"AND datname = current_database() AND {held};").strip() == "1", timeout=20)
            p.find(contains="Query executed successfully", timeout=5)
    with p.step("another session ends the block's"):
        j.psql("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE state = 'idle in transaction' "
               "AND datname = current_database();")
        editor.set_text("COMMIT")
        p.wait_until("the editor reads 'COMMIT'", lambda: editor.text == "COMMIT", timeout=5)
    flows.run_query(j)
    with p.step("the COMMIT says the block was lost with none of its changes, in the server's words"):
        p.find(contains="The open transaction was lost with the connection to the server: none of its changes were kept",
               predicate=lambda node: node.role != "text", timeout=20)
        p.find(contains="The server ended the session: terminating connection due to administrator command",
               predicate=lambda node: node.role != "text", timeout=5)
        assert j.psql("SELECT count(*) FROM journey_fruit WHERE id = 4;").strip() == "0", "the block's row was kept"
    flows.run_query(j)
    with p.step("the COMMIT after it shows the server's warning"):
        p.find("label", "WARNING: there is no transaction in progress", timeout=20)

    with p.step("the query history names each run by its statement"):
        p.click(p.find("push button", "Query History"))
        failed = p.find("list item", f"Failed: {failing}")
        assert "no_such_table" in failed.description, f"the failed run's row tells {failed.description!r}"
        # The row cuts a statement wider than itself, and its name is cut the same way.
        p.find("list item", predicate=lambda node: node.name.startswith("SELECT name, qty * 10 AS tenfold"))
    with p.step("back to the tables"):
        p.click(p.find("push button", "Tables"))
        flows.wait_for_table_list(j, "journey_fruit")

    with p.step("Ctrl+L opens the AI command prompt on a field a screen reader names"):
        p.focus(editor)
        p.key("ctrl+l")
        field = p.find("text", "AI command")
        p.wait_until("the prompt's field focused", lambda: field.focused, timeout=5)
    with p.step("Escape closes the prompt"):
        p.key("Escape")
        p.absent("text", "AI command", timeout=5)

    # The query outlasts the check of the window by far, however slow the build, and still answers
    # within the 15 seconds a statement may take to start its answer.
    sleep = min(round(4 * SLOWDOWN), 12)
    flows.type_query(j, editor, f"SELECT 42 AS answer, pg_sleep({sleep}", reads=f"SELECT 42 AS answer, pg_sleep({sleep})")
    flows.run_query(j)
    with p.step("while it runs, the window answers"):
        started = time.monotonic()
        tabs_before = len(p.find_all(name="Query Editor"))
        p.click(p.find("push button", "New Tab"))
        p.wait_until("a second query tab", lambda: len(p.find_all(name="Query Editor")) > tabs_before, timeout=2)
        answered = time.monotonic() - started
        assert answered < 2 * SLOWDOWN, f"the window took {answered:.1f} s to answer"
        assert not p.find_all("table cell", "42"), "the long query ended before the window was tried"
    with p.step("the long query's row arrives in its tab"):
        p.click(p.find(name="Query Editor", predicate=lambda node: node.role != "text"))
        p.find("table cell", "42", timeout=20)

    with p.step("the toolbar with room: its status, picker and buttons whole"):
        status = p.find("label", predicate=lambda node: node.name.startswith("1 rows returned in "))
        controls = [status] + [p.find(role, name) for role, name in TOOLBAR_CONTROLS]
        whole = {node.name: node.extents()[2] for node in controls}
        j.log(f"  whole: {whole}")
    flows.press(j, "Toggle Row Details")
    with p.step("the window at its smallest with the right panel open: the status and the picker read whole or "
                "tell themselves whole"):
        frame = status
        while frame.parent() is not None and frame.role != "frame":
            frame = frame.parent()
        # No window manager runs to ask for the active window: the window is found by its title.
        p.xdotool("search", "--onlyvisible", "--name", f"^{re.escape(frame.name)}$", "windowsize", "%@",
                  *map(str, SMALLEST_WINDOW))
        p.wait_until("the window at its smallest", lambda: frame.extents()[2:] == SMALLEST_WINDOW, timeout=10)
        p.find("push button", "New Chat")
        wait_settled(p, status)
        expect_told_whole(j, status, whole)
        expect_told_whole(j, p.find("push button", "Schema: public"), whole)
        beside_sidebar = status.extents()[0]
    flows.press(j, "Sidebar")
    with p.step("the sidebar hidden as well: the buttons whole, the status and the picker whole or told whole"):
        p.wait_until("the editor where the sidebar was", lambda: status.extents()[0] < beside_sidebar, timeout=10)
        wait_settled(p, status)
        expect_told_whole(j, status, whole)
        expect_told_whole(j, p.find("push button", "Schema: public"), whole)
        for role, name in TOOLBAR_CONTROLS[1:]:
            node = p.find(role, name)
            assert node.extents()[2] == whole[name], f"{name} is {node.extents()[2]} pixels wide, not {whole[name]}"

    # At the smallest window the editor is narrow: a keyboard user makes room and finds tables
    # with the window's keys without leaving it.
    with p.step("Ctrl+[ from the editor shows the sidebar again"):
        p.focus(editor)
        hidden_at = status.extents()[0]
        p.key("ctrl+bracketleft")
        p.wait_until("the editor beside the sidebar again", lambda: status.extents()[0] > hidden_at, timeout=10)
        wait_settled(p, status)
        assert editor.focused, "the editor lost the keyboard"
    with p.step("Ctrl+] from the editor hides the right panel, and again shows it"):
        p.key("ctrl+bracketright")
        p.absent("push button", "New Chat", timeout=10)
        assert editor.focused, "the editor lost the keyboard"
        p.key("ctrl+bracketright")
        p.find("push button", "New Chat", timeout=10)
    with p.step("Ctrl+P from the editor opens Find Tables over it, which finds the table"):
        p.focus(editor)
        p.key("ctrl+p")
        field = p.find("text", predicate=lambda node: node.focused and node != editor, timeout=10)
        p.type("fruit")
        p.wait_until("the search reads 'fruit'", lambda: field.text == "fruit", timeout=5)
        p.find(contains="journey_fruit", predicate=lambda node: node.parent().role != "tree" and node.role != "text",
               timeout=10)
    with p.step("Escape clears the search, then closes it and gives the editor the keyboard back"):
        p.key("Escape")
        p.wait_until("the search emptied", lambda: field.text == "", timeout=5)
        p.key("Escape")
        p.wait_until("the editor has the keyboard", lambda: editor.focused, timeout=5)
        assert not field.showing, "the search still shows"
    with p.step("Ctrl+Left and Backspace stay the editor's"):
        p.key("End")
        end = editor.caret()
        p.key("ctrl+Left")
        p.wait_until("Ctrl+Left moves the caret back a word", lambda: editor.caret() < end, timeout=5)
        before = editor.text
        p.key("BackSpace")
        p.wait_until("Backspace deletes one character", lambda: len(editor.text) == len(before) - 1, timeout=5)
    with p.step("Ctrl+Shift+] from the editor shows the next tab, Ctrl+Shift+[ this one again"):
        p.key("ctrl+shift+bracketright")
        p.wait_until("the next tab shown", lambda: not editor.showing, timeout=10)
        p.key("ctrl+shift+bracketleft")
        p.wait_until("this tab shown again", lambda: editor.showing, timeout=10)
    with p.step("Ctrl+W from the editor closes its tab"):
        p.focus(editor)
        tabs = len(p.find_all(name="Query Editor", predicate=lambda node: node.role != "text"))
        p.key("ctrl+w")
        p.wait_until("one tab fewer", lambda: len(p.find_all(name="Query Editor",
                                                             predicate=lambda node: node.role != "text")) < tabs,
                     timeout=10)
