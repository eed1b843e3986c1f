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


def main(argv):
    try:
        if len(argv) == 8 and argv[1] == "same":
            return same(argv[2], argv[3], [int(v) for v in argv[4:8]])
        if len(argv) == 4 and argv[1] == "last-shape":
            return last_shape(argv[2], argv[3])
        if len(argv) == 4 and argv[1] == "live-texts":
            return live_texts(argv[2], argv[3])
    except (OSError, ValueError, IndexError, sqlite3.Error) as error:
        print(f"board_shots.py: {error}", file=sys.stderr)
        return 2
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
