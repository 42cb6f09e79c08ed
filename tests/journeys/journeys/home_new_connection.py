"""A new PostgreSQL connection from the empty home screen's "New Connection": the connection page
opens connected, the home screen then lists it, and opening it again from its row asks first.
Ctrl+Shift+N opens the form wherever the focus is while the home screen is in front: after a click
on a label, or on the Home tab."""

import flows

# Works in databases of its own on the test servers (the harness makes them).
SERVER_DATABASES = True

NAME = "Journey Home"


def run(j):
    p = j.person
    server = j.server("TAVO_TEST_PG")
    with p.step("start tavo on its empty home screen"):
        j.start_tavo()
        home = p.window(name="Home")
        welcome = p.find("label", "Welcome to Tavo", within=home)
    with p.step("after a click on a label, Ctrl+Shift+N opens a new connection's form"):
        p.click(welcome)
        p.key("ctrl+shift+n")
        form = p.window(role="dialog")
        p.find("push button", "PostgreSQL", within=form)
        p.click(p.find("push button", "Close", within=form))
        p.wait_until("the form closed", lambda: not form.showing)
    with p.step("find the empty workspace's New Connection"):
        button = flows.new_connection_button(j, in_empty_state=True)
    form = flows.choose_kind(j, button, "PostgreSQL")
    flows.fill_server_form(j, form, NAME, server, server["password"])
    flows.connect(j, form)
    with p.step("the home screen lists the new connection"):
        p.click(p.find("page tab", "Home"))
        p.find("label", "My Workspace", within=home)
        row = p.find("list item", contains=NAME, within=home)
    with p.step("after a click on the Home tab, Ctrl+Shift+N opens a new connection's form"):
        p.click(p.find("page tab", "Home"))
        p.key("ctrl+shift+n")
        form = p.window(role="dialog")
        p.find("push button", "PostgreSQL", within=form)
    with p.step("Close closes the form"):
        p.click(p.find("push button", "Close", within=form))
        p.wait_until("the form closed", lambda: not form.showing)
    with p.step("opening it again from its row asks first"):
        p.double_click(row)
        alert = p.window(role="alert", name=f'"{NAME}" is already connected')
        p.click(p.find("push button", "Cancel", within=alert))
        p.wait_until("the alert closed", lambda: not alert.showing)
