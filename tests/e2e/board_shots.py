#!/usr/bin/env python3
"""Reads the board end-to-end test's screenshots and the local service's store, with the standard library only.

    board_shots.py same SHOT_A SHOT_B LEFT TOP RIGHT BOTTOM
        Exit 0 when the box (edges included) looks the same in both screenshots: at most 2 % of its pixels
        differ by more than 48 in a channel, and at least 8 of its pixels are dark (text was drawn there).
        Prints what it counted.
    board_shots.py last-shape STATE_DB BOARD_ID
        Prints the newest "shape" element of the board's recorded edits as "scale X Y fill F" (its transform's
        scale and its fill as they stand after every later edit), or nothing when there is none.
    board_shots.py live-texts STATE_DB BOARD_ID
        Prints how many free-standing text elements the board's recorded edits leave standing: those spawned
        with a "text.content" component and not despawned since.
    board_shots.py cursor-label BEFORE AFTER X Y NAME
        Exit 0 when AFTER shows, beside BEFORE, a remote cursor at (X, Y) whose label is as wide as NAME
        written in the cursor labels' font (12 px of the default sans-serif family): the label's pill starts
        11 px right of the arrow's tip and is the name's advance plus 22 px wide, give or take 3 px for
        hinting; only the 110 px right of the tip are looked at, so the board beyond must stay still. Prints the pill's width and the two widths it was held against. Needs an X display (Tk
        measures the name).
"""

import json
import os
import sqlite3
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "screenshot"))
import xwd_png  # noqa: E402


def same(path_a, path_b, box):
    _, _, rows_a = xwd_png.read_png(path_a)
    _, _, rows_b = xwd_png.read_png(path_b)
    left, top, right, bottom = box
    differing = 0
    dark = 0
    total = 0
    for y in range(top, bottom + 1):
        a, b = rows_a[y], rows_b[y]
        for x in range(left, right + 1):
            i = 3 * x
            total += 1
            if max(abs(a[i + k] - b[i + k]) for k in range(3)) > 48:
                differing += 1
            if max(a[i], a[i + 1], a[i + 2]) < 110:
                dark += 1
    print(f"{differing} of {total} pixels differ; {dark} dark pixels")
    return 0 if differing <= total * 0.02 and dark >= 8 else 1


def commands(path, board):
    connection = sqlite3.connect(f"file:{path}?mode=ro", uri=True)
    for (payload,) in connection.execute("SELECT payload FROM events WHERE board_id = ? ORDER BY seq", (board,)):
        for action in json.loads(payload).get("actions", []):
            yield from action.get("forward", [])


def last_shape(path, board):
    shape = None
    state = {}
    for command in commands(path, board):
        kind = command.get("type")
        if kind == "spawn" and any(c.get("type") == "shape" for c in command.get("components", [])):
            shape = command.get("entity")
            state = {"scale": [1, 1], "fill": None}
            for component in command["components"]:
                if component.get("type") == "transform":
                    state["scale"] = component.get("scale", [1, 1])
        elif kind == "set_component" and command.get("entity") == shape:
            component = command.get("component", {})
            if component.get("type") == "transform":
                state["scale"] = component.get("scale", [1, 1])
            elif component.get("type") == "shape":
                state["fill"] = component.get("fill")
    if shape is not None:
        print(f"scale {state['scale'][0]} {state['scale'][1]} fill {state['fill']}")
    return 0


def live_texts(path, board):
    alive = set()
    for command in commands(path, board):
        kind = command.get("type")
        entity = command.get("entity")
        if kind == "spawn" and any(c.get("type") == "text.content" for c in command.get("components", [])):
            alive.add(entity)
        elif kind == "despawn":
            alive.discard(entity)
    print(len(alive))
    return 0


def changed_columns(path_a, path_b, box):
    """The leftmost and rightmost columns of the box where the screenshots differ, or None."""
    _, _, rows_a = xwd_png.read_png(path_a)
    _, _, rows_b = xwd_png.read_png(path_b)
    left, top, right, bottom = box
    columns = [
        x
        for y in range(top, bottom + 1)
        for x in range(left, right + 1)
        if max(abs(rows_a[y][3 * x + k] - rows_b[y][3 * x + k]) for k in range(3)) > 48
    ]
    return (min(columns), max(columns)) if columns else None


def label_advance(name):
    import subprocess
    import tkinter
    import tkinter.font

    family = subprocess.run(["fc-match", "-f", "%{family[0]}", "sans-serif"], capture_output=True, text=True,
                            check=True).stdout
    root = tkinter.Tk()
    try:
        return tkinter.font.Font(root=root, family=family, size=-12).measure(name)
    finally:
        root.destroy()


def cursor_label(before, after, x, y, name):
    # The pill's middle rows, clear of the arrow (which ends 16 px below its tip) and of the name's ink.
    changed = changed_columns(before, after, (x + 11, y + 22, x + 120, y + 30))
    if changed is None:
        print("no cursor label")
        return 1
    width = changed[1] - (x + 11) + 1
    expected = label_advance(name) + 22
    print(f"label pill {width} px wide at column {changed[0]}; {name!r} gives {expected} px")
    return 0 if abs(width - expected) <= 3 and abs(changed[0] - (x + 11)) <= 3 else 1


def main(argv):
    try:
        if len(argv) == 8 and argv[1] == "same":
            return same(argv[2], argv[3], [int(v) for v in argv[4:8]])
        if len(argv) == 4 and argv[1] == "last-shape":
            return last_shape(argv[2], argv[3])
        if len(argv) == 4 and argv[1] == "live-texts":
            return live_texts(argv[2], argv[3])
        if len(argv) == 7 and argv[1] == "cursor-label":
            return cursor_label(argv[2], argv[3], int(argv[4]), int(argv[5]), argv[6])
    except (OSError, ValueError, IndexError, sqlite3.Error) as error:
        print(f"board_shots.py: {error}", file=sys.stderr)
        return 2
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
