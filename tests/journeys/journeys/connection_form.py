"""The connection form in light and dark: its text, and the Test button's "Failed" and "Success"
capsules after a wrong and a right password, read at 4.5:1 at least as drawn."""

import flows
import keyboard

# Works in databases of its own on the test servers (the harness makes them).
SERVER_DATABASES = True

APPEARANCES = {"light": 1, "dark": 2}


def run(j):
    p = j.person
    server = j.server("TAVO_TEST_PG")
    for appearance, value in APPEARANCES.items():
        with p.step(f"{appearance}: start tavo on its empty home screen"):
            j.start_tavo(appearance=value)
            button = flows.new_connection_button(j, in_empty_state=True)
        form = flows.choose_kind(j, button, "PostgreSQL")
        flows.fill_server_form(j, form, "Journey Form", server, "not the password")
        keyboard.read_contrast(j, form, f"{appearance} connection form")
        for password, verdict in (("not the password", "Failed"), (server["password"], "Success")):
            flows.set_password(j, form, password)
            flows.test_connection(j, form, verdict)
            capsule = p.find("push button", verdict, within=form)
            keyboard.read_contrast(j, form, f"{appearance} {verdict!r} capsule", also=[capsule])
        with p.step(f"{appearance}: Cancel closes the form"):
            p.click(p.find("push button", "Cancel", within=form))
            p.wait_until("the form closed", lambda: not form.showing)
        flows.quit_tavo(j)
