#!/usr/bin/env python3
"""Prints each window of process PID in sway's tree, in the tree's order, as one line of
name=value words:
app_id, name (spaces as _), x, y, width, height (the surface's place on the output, in logical
pixels), floating and focused (1 or 0). Prints nothing when the process has no window yet.
Usage: sway-window.py PID (SWAYSOCK names the session)."""
import json
import subprocess
import sys


def windows(node, floating=False):
    yield node, floating
    for child in node.get("nodes", []):
        yield from windows(child, floating)
    for child in node.get("floating_nodes", []):
        yield from windows(child, True)


def main():
    pid = int(sys.argv[1])
    tree = json.loads(subprocess.run(["swaymsg", "-t", "get_tree"], check=True,
                                     capture_output=True, text=True).stdout)
    for node, floating in windows(tree):
        if node.get("pid") != pid:
            continue
        rect, inner = node["rect"], node["window_rect"]
        words = {
            "app_id": node.get("app_id") or "",
            "name": (node.get("name") or "").replace(" ", "_"),
            "x": rect["x"] + inner["x"],
            "y": rect["y"] + inner["y"],
            "width": inner["width"],
            "height": inner["height"],
            "floating": int(floating),
            "focused": int(bool(node.get("focused"))),
        }
        print(" ".join("%s=%s" % item for item in words.items()))


main()
