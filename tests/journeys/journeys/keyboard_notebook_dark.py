"""The notebook's keyboard walk of keyboard_notebook, in dark."""

from journeys import keyboard_notebook


def run(j):
    keyboard_notebook.visit(j, "dark")
