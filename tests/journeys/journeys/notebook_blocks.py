"""A notebook's blocks: a new notebook opened from the home screen, a text block added from the
empty notebook's insert bar and a query block from the bar under the blocks, both by keyboard;
the text typed with its markdown; a block deleted from its menu."""

import time

import flows


def tab_to(p, node, key="Tab", limit=60):
    """Moves the keyboard focus with Tab until the control has it, as a person tabbing would."""
    for _ in range(limit):
        if node.focused:
            return
        p.key(key)
        # Out of a text block's editor, where Tab is typed, with Ctrl+Tab.
        key = "Tab"
        time.sleep(0.05)
    raise AssertionError(f"Tab never reached {node}")


def block_titles(p):
    return [node.text for node in p.find_all("text", "Block title") if node.showing]


def run(j):
    p = j.person
    with p.step("start tavo on its home screen"):
        j.start_tavo()
        home = p.window(name="Home")
    with p.step("open a new notebook"):
        p.click(p.find("push button", "New Notebook", within=home))
        p.find("text", "Ask a data question", timeout=20)

    with p.step("add a text block from the insert bar by keyboard"):
        add_text = p.find("push button", "Add Text block", predicate=lambda node: node.showing)
        tab_to(p, add_text)
        p.key("Return")
        editor = p.find("text", "Text block", predicate=lambda node: node.showing and node.has_state("editable"),
                        timeout=10)
        p.wait_until("the new text block has the keyboard", lambda: editor.focused, timeout=5)
    with p.step("type markdown into it"):
        p.type("# Weekly orders")
        p.key("Return")
        p.type("The **busiest** day")
        typed = "# Weekly orders\nThe **busiest** day"
        p.wait_until(f"the text block reads {typed!r}", lambda: editor.text == typed, timeout=5)

    with p.step("add a query block from the insert bar under the blocks by keyboard"):
        add_query = p.find("push button", "Add Query block",
                           predicate=lambda node: node.showing and node.parent().name == "Add block")
        tab_to(p, add_query, key="ctrl+Tab")
        p.key("Return")
        p.wait_until("the notebook shows a text and a query block",
                     lambda: block_titles(p) == ["Untitled Text", "Untitled Query"], timeout=10)

    with p.step("delete the text block from its menu"):
        menus = sorted((node for node in p.find_all("push button", "More") if node.showing),
                       key=lambda node: node.center()[1])
        assert len(menus) == 2, f"{len(menus)} block menus are shown, not two"
        # The view followed the query block down: the text block's menu is scrolled back into sight.
        flows.click_in_sight(p, menus[0])
        # The menu opens with its first row focused; Up wraps round to its last, "Delete Block".
        time.sleep(0.3)
        p.key("Up", "Return")
        p.wait_until("only the query block is left", lambda: block_titles(p) == ["Untitled Query"], timeout=10)
        assert not [node for node in p.find_all("text", "Text block") if node.showing], "the text block is still shown"
