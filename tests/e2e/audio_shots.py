#!/usr/bin/env python3
"""What the audio card end-to-end test reads besides the screenshots, with the standard library only.

    audio_shots.py stored-card STATE_DB FILENAME DURATION X Y
        Exit 0 when the local service's state (its SQLite file) holds a commit that spawned an
        "audio.source" with that file name and duration (within 0.05 s), placed at (X, Y) within 1. Prints
        the component found.
    audio_shots.py region-changed PNG_A PNG_B X0 Y0 X1 Y1
        Exit 0 when at least 20 pixels of the box differ by more than 40 in a channel between the two
        screenshots. Prints how many do.
"""

import json
import os
import sqlite3
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "screenshot"))
import xwd_png  # noqa: E402


def spawned_components(payload):
    for action in payload.get("actions", []):
        for command in action.get("forward", []):
            if command.get("type") == "spawn":
                yield from command.get("components", [])


def stored_card(path, filename, duration, x, y):
    connection = sqlite3.connect(f"file:{path}?mode=ro", uri=True)
    try:
        rows = connection.execute("SELECT payload FROM events WHERE event_type = 'world_commit'").fetchall()
    finally:
        connection.close()
    for (text,) in rows:
        for component in spawned_components(json.loads(text)):
            if component.get("type") != "audio.source" or component.get("filename") != filename:
                continue
            print(json.dumps({k: v for k, v in component.items() if k != "url"}, ensure_ascii=False))
            placed = abs(component.get("x", 1e9) - x) <= 1 and abs(component.get("y", 1e9) - y) <= 1
            return 0 if abs(component.get("duration", -1) - duration) <= 0.05 and placed else 1
    print("no audio card of that file name was committed")
    return 1


def region_changed(path_a, path_b, box):
    _, _, rows_a = xwd_png.read_png(path_a)
    _, _, rows_b = xwd_png.read_png(path_b)
    changed = 0
    for y in range(box[1], box[3] + 1):
        a, b = rows_a[y], rows_b[y]
        for x in range(box[0], box[2] + 1):
            i = 3 * x
            if max(abs(a[i] - b[i]), abs(a[i + 1] - b[i + 1]), abs(a[i + 2] - b[i + 2])) > 40:
                changed += 1
    print(f"{changed} pixels changed in {box}")
    return 0 if changed >= 20 else 1


def main(argv):
    if len(argv) == 7 and argv[1] == "stored-card":
        return stored_card(argv[2], argv[3], float(argv[4]), float(argv[5]), float(argv[6]))
    if len(argv) == 8 and argv[1] == "region-changed":
        return region_changed(argv[2], argv[3], [int(v) for v in argv[4:8]])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
