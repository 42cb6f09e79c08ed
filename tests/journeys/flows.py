"""Parts that several journeys walk the same way."""

import time

from person import walk


def make_sqlite_file(j, name="shop.db"):
    """A small database file: one table of three rows."""
    path = j.scratch / name
    j.sqlite(path, "CREATE TABLE items(id INTEGER PRIMARY KEY, name TEXT NOT NULL, qty INTEGER);"
                   "INSERT INTO items VALUES (1, 'apple', 3), (2, 'pear', 5), (3, 'plum', 7);")
    return path


def accept_sqlite_prompt(j, path):
    """Answers "Create SQLite Connection?" and returns the connection form that follows."""
    p = j.person
    with p.step("answer Create SQLite Connection?"):
        alert = p.window(role="alert", name="Create SQLite Connection?")
        p.find("label", contains=path.name, within=alert)
        p.click(p.find("push button", "Create Connection", within=alert))
    with p.step("the connection form appears"):
        form = p.window(role="dialog")
        p.find("push button", "Connect", within=form)
    return form


def open_sqlite_file(j, path, appearance=None, table="items"):
    """Starts tavo with the file, creates its connection, and waits for the table list to show table."""
    p = j.person
    with p.step(f"start tavo with {path.name}"):
        j.start_tavo(str(path), appearance=appearance)
    form = accept_sqlite_prompt(j, path)
    with p.step("Connect"):
        p.click(p.find("push button", "Connect", within=form))
        p.wait_until("the form closed", lambda: not form.showing)
    return wait_for_table_list(j, table)


def wait_for_table_list(j, table):
    p = j.person
    with p.step(f"the sidebar lists {table}"):
        return p.find(name=table, predicate=lambda node: node.role in ("table cell", "tree item", "list item"),
                      timeout=20)


def open_table(j, table, first_cell):
    """Opens a table from the sidebar and waits for one of its cells in the grid."""
    p = j.person
    with p.step(f"open the table {table}"):
        p.double_click(wait_for_table_list(j, table))
        grid = p.find("table", predicate=lambda node: bool(p.find_all("table cell", first_cell, within=node)),
                      timeout=20)
    return grid


def edit_cell(j, grid, old, new):
    """Edits one cell of the grid in place, as a person does: double-click, type, Return."""
    p = j.person
    with p.step(f"edit the cell {old!r} to {new!r}"):
        cell = p.find("table cell", old, within=grid)
        p.double_click(cell)
        # The grid's cell editor is not in the accessibility tree (Qt's table exposes cells only):
        # the typed text is read back from the cell once the edit ends.
        p.wait_until(f"the cell {old!r} focused", lambda: cell.focused, timeout=5)
        p.key("ctrl+a")
        p.type(new)
        p.key("Return")
        p.find("table cell", new, within=grid)


def press(j, name, within=None):
    p = j.person
    with p.step(f"press {name}"):
        p.click(p.find("push button", name, within=within))


def quit_tavo(j):
    """Quits from the menu bar and waits for the program to end."""
    p = j.person
    with p.step("quit from the menu bar"):
        p.click(p.find("menu item", "Tavo", predicate=lambda node: node.parent().role == "menu bar"))
        p.click(p.find("menu item", "Quit Tavo"))
        code = j.wait_for_exit()
        assert code == 0, f"tavo ended with exit code {code}"


def new_connection_button(j, in_empty_state=False):
    """The home screen's "New Connection": the workspace toolbar's, or the empty workspace's own."""
    p = j.person

    def in_message(node):
        return any(child.name == "Connect your first database" for child in node.parent().children())

    return p.find("push button", "New Connection", within=p.window(name="Home"),
                  predicate=lambda node: in_message(node) == in_empty_state)


def choose_kind(j, button, kind, first_field="Host"):
    """Presses a "New Connection" and chooses the kind; returns the form of its fields."""
    p = j.person
    with p.step(f"press New Connection and choose {kind}"):
        p.click(button)
        form = p.window(role="dialog")
        p.click(p.find("push button", kind, within=form))
        p.find("text", first_field, within=form)
    return form


def open_connection_form(j, kind, first_field="Host"):
    """Starts tavo and opens the form of a new connection of this kind from the home screen."""
    p = j.person
    with p.step("start tavo on its home screen"):
        j.start_tavo()
        button = new_connection_button(j)
    return choose_kind(j, button, kind, first_field)


def fill_server_form(j, form, name, server, password):
    p = j.person
    with p.step("fill in the connection's fields"):
        fields = {"Name": name, "Host": server["host"], "Port": server["port"], "Database": server["database"],
                  "Username": server["user"]}
        for label, value in fields.items():
            p.replace_text(p.find("text", label, within=form), value)
        set_password(j, form, password)


def set_password(j, form, password):
    p = j.person
    field = p.find("password text", "Password", within=form)
    p.focus(field)
    p.key("ctrl+a", "BackSpace")
    p.type(password)
    # A password field never tells its text: the connection test tells whether it was typed right.


def test_connection(j, form, expected):
    """Presses Test and waits for its verdict ("Success" or "Failed")."""
    p = j.person
    with p.step(f"Test says {expected}"):
        p.click(p.find("push button", "Test", within=form))
        p.find("push button", expected, within=form, timeout=20)


def connect(j, form):
    p = j.person
    with p.step("Connect"):
        p.click(p.find("push button", "Connect", within=form))
        p.wait_until("the form closed", lambda: not form.showing)
        p.find("label", "Connected", timeout=20)


def connect_to_server(j, kind, server):
    form = open_connection_form(j, kind)
    fill_server_form(j, form, f"Journey {kind}", server, server["password"])
    connect(j, form)


def open_query_tab(j):
    """A new query tab; returns its code editor, read through its accessible text."""
    p = j.person
    with p.step("open a query tab with Ctrl+T"):
        p.key("ctrl+t")
        return p.find("text", "Query", predicate=lambda node: node.has_state("editable"))


def type_query(j, editor, query, reads=None):
    """Types a query in place of the editor's text; reads is the text expected after the editor's
    own additions (an opened bracket is closed as it is typed)."""
    p = j.person
    reads = query if reads is None else reads
    with p.step(f"type {query!r}"):
        p.focus(editor)
        p.key("ctrl+a", "BackSpace")
        p.wait_until("the editor emptied", lambda: editor.text == "", timeout=5)
        p.type(query)
        p.wait_until(f"the editor reads {reads!r}", lambda: editor.text == reads, timeout=5)


def run_query(j):
    with j.person.step("run it with Ctrl+Return"):
        j.person.key("ctrl+Return")


def open_new_notebook(j):
    """Opens a new notebook from the home screen and waits for its empty page."""
    p = j.person
    with p.step("open a new notebook from the home screen"):
        p.click(p.find("page tab", "Home"))
        p.click(p.find("push button", "New Notebook", within=p.window(name="Home")))
        p.find("text", "Ask a data question", timeout=20)


# The height of the notebook's toolbar strip, drawn over the top of the blocks.
COMPACT_HEADER = 44


def click_in_sight(p, node):
    """Scrolls the notebook with the mouse wheel until the control is in sight below the toolbar
    strip, then clicks it."""
    blocks = p.find(name="Notebook blocks", predicate=lambda found: found.showing)
    for _ in range(60):
        x, y, width, height = node.extents()
        left, top, region_width, region_height = blocks.extents()
        if top + COMPACT_HEADER <= y and y + height <= top + region_height:
            break
        p.hover(blocks)
        p.xdotool("click", "5" if y + height > top + region_height else "4")
        time.sleep(0.1)
    else:
        raise AssertionError(f"{node} never scrolls into sight")
    p.click(node)


def block_of(node):
    """The title of the notebook block a node lies in, read from its card's title field; None outside one."""
    current = node.parent()
    while current is not None:
        titles = [child for child in walk(current) if child.role == "text" and child.name == "Block title"]
        if titles:
            return titles[0].text if len(titles) == 1 else None
        current = current.parent()
    return None


def focused(p):
    """The node that has the keyboard, as the last focus event told."""
    node = p.last_focused
    return node if node is not None and node.focused else None


def tab_to(p, node, limit=60):
    """Tabs forward until the control has the keyboard, Ctrl+Tab out of a text view that types Tab;
    gives the stops Tab passed on the way, the one it started from first."""
    passed = []
    for _ in range(limit):
        if node.focused:
            return passed
        current = focused(p)
        passed.append(current)
        p.key("ctrl+Tab" if current is not None and current.has_state("multi_line") else "Tab")
        p.wait_until(f"Tab moves the keyboard on from {current}", lambda: focused(p) != current, timeout=5)
    raise AssertionError(f"Tab never reached {node}; it went {', '.join(map(str, passed))}")
