"""Not a journey: dumps the visible tree after start, for reading names while writing journeys."""
import os
import time

from person import tree_text


def run(j):
    args = [a for a in os.environ.get("TAVO_EXPLORE_ARGS", "").split() if a]
    j.start_tavo(*args, appearance=os.environ.get("TAVO_EXPLORE_APPEARANCE"))
    p = j.person
    p.window()
    time.sleep(float(os.environ.get("TAVO_EXPLORE_WAIT", "2")))
    (j.artifacts / "tree.txt").write_text(tree_text(p.app))
    p.screenshot(j.artifacts / "screen.png")
