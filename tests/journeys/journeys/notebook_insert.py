"""Blocks added in a notebook, and where the keyboard goes each time: a query block added from the
bar under the blocks takes the keyboard; the band under the text block, named for where it adds,
comes in Tab order right after that block's controls, and its bar adds a chart block there, by
keyboard alone; the chart takes the keyboard, and a column picked from a field's menu leaves the
keyboard on that field's control as the row is drawn again."""

import time

import flows


def expect_focus_in_block(p, title, after):
    def inside():
        node = flows.focused(p)
        return node is not None and flows.block_of(node) == title

    p.wait_until(f"after {after} the keyboard is in {title!r} (it is on {flows.focused(p)})", inside, timeout=10)


def block_titles(p):
    """The blocks' titles from the top of the notebook down."""
    fields = [node for node in p.find_all("text", "Block title") if node.showing]
    return [node.text for node in sorted(fields, key=lambda node: node.extents()[1])]


def pick(p, control, item):
    """Opens the control's menu with a click, which gives it the keyboard, and picks the item with
    the pointer, moved a row down from the control onto the menu."""
    p.last_focused = None
    p.click(control)
    time.sleep(0.3)
    p.xdotool("mousemove_relative", "--", "0", "22")
    p.click(p.menu_item(item, timeout=10))


def run(j):
    p = j.person
    path = flows.make_sqlite_file(j)
    flows.open_sqlite_file(j, path)
    flows.open_new_notebook(j)
    with p.step("a text block from the empty notebook's bar takes the keyboard"):
        p.click(p.find("push button", "Add Text block", predicate=lambda node: node.showing))
        editor = p.find("text", "Text block", predicate=lambda node: node.showing and node.has_state("editable"),
                        timeout=10)
        p.wait_until("the text block has the keyboard", lambda: editor.focused, timeout=5)
        p.type("Intro")
    with p.step("a query block from the bar under the blocks takes the keyboard"):
        p.click(p.find("push button", "Add Query block",
                       predicate=lambda node: node.showing and node.parent().name == "Add block"))
        p.wait_until("a text and a query block", lambda: block_titles(p) == ["Untitled Text", "Untitled Query"],
                     timeout=10)
        expect_focus_in_block(p, "Untitled Query", "Add Query block")

    with p.step("the band under the text block comes right after the text block's controls"):
        p.focus(editor)
        band = p.find("push button", "Add block below Untitled Text", predicate=lambda node: node.showing)
        before = flows.tab_to(p, band)[-1]
        assert before is not None and flows.block_of(before) == "Untitled Text", \
            f"Tab reached the band from {before}, not from the text block's last control"
    with p.step("Return opens its bar there; Add Chart block adds the chart between the two blocks"):
        p.key("Return")
        bar = p.find(name="Insert block", timeout=10)
        p.wait_until("the bar's first button has the keyboard",
                     lambda: flows.focused(p) is not None and flows.focused(p).parent() == bar, timeout=5)
        flows.tab_to(p, p.find("push button", "Add Chart block", within=bar))
        p.key("Return")
        p.wait_until("the chart stands where the band said",
                     lambda: block_titles(p) == ["Untitled Text", "Untitled Chart", "Untitled Query"], timeout=10)
        expect_focus_in_block(p, "Untitled Chart", "Add Chart block")

    with p.step(f"choose {path.stem} as the chart's source"):
        source = p.find("combo box", "Choose a data source", timeout=10)
        p.click(source)
        # The list of sources opens with its first row, the file's connection, focused.
        time.sleep(0.3)
        p.key("Return")
        p.wait_until("the source's table is chosen",
                     lambda: p.find_all(name="Table", predicate=lambda node: node.showing), timeout=20)
    with p.step("a column picked from the X-axis menu leaves the keyboard on the X-axis control"):
        x_axis = p.find(name="X-axis: Select column", predicate=lambda node: node.has_state("focusable"), timeout=20)
        pick(p, x_axis, "name")
        p.wait_until("the X-axis row is drawn again", lambda: not x_axis.showing, timeout=10)
        p.wait_until(f"the keyboard on the X-axis control (it is on {flows.focused(p)})",
                     lambda: flows.focused(p) is not None and flows.focused(p).name == "X-axis: name", timeout=10)
    with p.step("a column added from the Y-axis menu leaves the keyboard on the Y-axis add control"):
        add = p.find(name="Y-axis: Add column", predicate=lambda node: node.has_state("focusable"), timeout=20)
        pick(p, add, "qty")
        p.find(name="Y-axis: qty", timeout=10)
        p.wait_until(f"the keyboard on the Y-axis add control (it is on {flows.focused(p)})",
                     lambda: flows.focused(p) is not None and flows.focused(p).name == "Y-axis: Add column"
                     and flows.focused(p).showing, timeout=10)
