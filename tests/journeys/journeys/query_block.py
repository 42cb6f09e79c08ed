"""A query block on a SQLite file: a new notebook, a query block added with the mouse, its
connection chosen from its menu, then a read typed and run that matches no row; the results show
the read's columns over no rows."""

import time

import flows


def run(j):
    p = j.person
    path = flows.make_sqlite_file(j)
    flows.open_sqlite_file(j, path)

    flows.open_new_notebook(j)
    with p.step("add a query block with the mouse"):
        p.click(p.find("push button", "Add Query block", predicate=lambda node: node.showing))
        connection = p.find("combo box", "Connection: Select connection", predicate=lambda node: node.showing, timeout=10)
    with p.step(f"choose {path.stem} as its connection"):
        p.click(connection)
        # The list of sources opens with its first row, the only connection, focused.
        time.sleep(0.3)
        p.key("Return")
        p.wait_until(f"the block's connection reads {path.stem}", lambda: connection.name == f"Connection: {path.stem}",
                     timeout=20)

    query = "SELECT name, qty FROM items WHERE qty > 100"
    with p.step(f"type {query!r} into the block's editor"):
        editor = p.find("text", "Query editor", predicate=lambda node: node.showing, timeout=10)
        p.click(editor)
        p.type(query)
        p.wait_until(f"the editor reads {query!r}", lambda: editor.text == query, timeout=5)
    with p.step("run it with Ctrl+Return"):
        p.key("ctrl+Return")
    with p.step("open the block's results"):
        p.click(p.find("push button", "Expand results", predicate=lambda node: node.showing, timeout=10))

    with p.step("the results show the read's columns over no rows"):
        p.wait_until("the headers name and qty are shown",
                     lambda: {"name", "qty"} <= {node.name for node in p.find_all("table column header")
                                                  if node.showing},
                     timeout=20)
        assert not [node for node in p.find_all("table cell") if node.showing and node.name in ("apple", "pear", "plum")], \
            "rows are shown for a read that matches none"
