"""A chart block drawn from a SQLite table: a new notebook, a chart block added with the mouse, its
data source chosen, then an X and a Y column picked with the mouse from their menus, and the chart
drawn with the table's figures."""

import time

import flows


def field_control(p, name):
    """The editor's control of a field slot (the slot's row carries the same name, but takes no focus)."""
    return p.find(name=name, predicate=lambda node: node.showing and node.has_state("focusable"), timeout=20)


def pick_from_menu(p, control, item):
    """Opens the control's menu with a click and picks the item with the mouse."""
    p.last_focused = None
    p.click(control)
    p.click(p.menu_item(item, timeout=10))


def run(j):
    p = j.person
    path = flows.make_sqlite_file(j)
    flows.open_sqlite_file(j, path)

    flows.open_new_notebook(j)
    with p.step("add a chart block with the mouse"):
        p.click(p.find("push button", "Add Chart block", predicate=lambda node: node.showing))
        source = p.find(name="Choose a data source", timeout=10)
    with p.step(f"choose {path.stem} as its data source"):
        p.click(source)
        # The list of sources opens with its first row, the only connection, focused.
        time.sleep(0.3)
        p.key("Return")
        p.wait_until("the source's table is chosen",
                     lambda: p.find_all(name="Table", predicate=lambda node: node.showing), timeout=20)

    with p.step("pick the X-axis column name from its menu"):
        x_axis = field_control(p, "X-axis: Select column")
        pick_from_menu(p, x_axis, "name")
        # The slots are drawn again for the choice.
        p.wait_until("the field slots are redrawn", lambda: not x_axis.showing, timeout=10)
    with p.step("pick the Y-axis column qty from its add menu"):
        pick_from_menu(p, field_control(p, "Y-axis: Add column"), "qty")
        p.find(name="Y-axis: qty", timeout=10)

    with p.step("the chart is drawn with the table's figures"):
        chart = p.find("chart", "Untitled Chart, grouped column chart", timeout=20)
        expected = ["X-axis: name", "Y-axis: qty", "apple: 3", "pear: 5", "plum: 7"]
        p.wait_until(f"the chart plots {expected}",
                     lambda: all(value in chart.description for value in expected), timeout=20)
