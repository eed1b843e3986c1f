#!/usr/bin/env python3
"""Reads the image end-to-end test's screenshots, with the standard library only.

    image_shots.py animated SHOT_A SHOT_B
        Exit 0 when the two screenshots differ over at least 400 pixels (an animation moved between them)
        and, outside the box of those pixels, at least 4000 pixels are pure yellow (the still demo
        picture's colour bars, a colour nothing else on the demo board has). Prints what it counted.
    image_shots.py centred SHOT R G B CENTRE_X CENTRE_Y
        Exit 0 when at least 2000 pixels are within 12 of the colour (R, G, B) and the centre of their box
        is within 6 pixels of (CENTRE_X, CENTRE_Y). Prints the box.
    image_shots.py colour-at SHOT X Y R G B
        Exit 0 when the pixel at (X, Y) is within 12 of the colour (R, G, B).
    image_shots.py count SHOT R G B LEFT TOP RIGHT BOTTOM AT_LEAST
        Exit 0 when at least AT_LEAST pixels of the box (edges included) are within 24 of the colour
        (R, G, B). Prints the count and the box of those pixels.
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "screenshot"))
import xwd_png  # noqa: E402


def pixels(path):
    width, height, rows = xwd_png.read_png(path)
    return width, height, rows


def near(row, x, colour, tolerance):
    r, g, b = row[3 * x], row[3 * x + 1], row[3 * x + 2]
    return abs(r - colour[0]) <= tolerance and abs(g - colour[1]) <= tolerance and abs(b - colour[2]) <= tolerance


def animated(path_a, path_b):
    width, height, rows_a = pixels(path_a)
    width_b, height_b, rows_b = pixels(path_b)
    if (width, height) != (width_b, height_b):
        print("the screenshots differ in size")
        return 1
    changed = 0
    box = [width, height, -1, -1]
    for y in range(height):
        a, b = rows_a[y], rows_b[y]
        if a == b:
            continue
        for x in range(width):
            i = 3 * x
            if max(abs(a[i] - b[i]), abs(a[i + 1] - b[i + 1]), abs(a[i + 2] - b[i + 2])) > 40:
                changed += 1
                box = [min(box[0], x), min(box[1], y), max(box[2], x), max(box[3], y)]
    yellow = 0
    for y in range(height):
        row = rows_a[y]
        for x in range(width):
            if box[0] <= x <= box[2] and box[1] <= y <= box[3]:
                continue
            if near(row, x, (255, 255, 0), 24):
                yellow += 1
    print(f"changed pixels {changed} in box {box}; still yellow pixels {yellow}")
    return 0 if changed >= 400 and yellow >= 4000 else 1


def centred(path, colour, centre):
    width, height, rows = pixels(path)
    count = 0
    box = [width, height, -1, -1]
    for y in range(height):
        row = rows[y]
        for x in range(width):
            if near(row, x, colour, 12):
                count += 1
                box = [min(box[0], x), min(box[1], y), max(box[2], x), max(box[3], y)]
    if count == 0:
        print("no pixel of the colour")
        return 1
    middle = ((box[0] + box[2]) / 2.0, (box[1] + box[3]) / 2.0)
    print(f"{count} pixels of the colour in box {box}, centre {middle}")
    close = abs(middle[0] - centre[0]) <= 6 and abs(middle[1] - centre[1]) <= 6
    return 0 if count >= 2000 and close else 1


def colour_at(path, x, y, colour):
    _, _, rows = pixels(path)
    return 0 if near(rows[y], x, colour, 12) else 1


def count(path, colour, box, at_least):
    _, _, rows = pixels(path)
    found = 0
    seen = [box[2], box[3], box[0] - 1, box[1] - 1]
    for y in range(box[1], box[3] + 1):
        row = rows[y]
        for x in range(box[0], box[2] + 1):
            if near(row, x, colour, 24):
                found += 1
                seen = [min(seen[0], x), min(seen[1], y), max(seen[2], x), max(seen[3], y)]
    print(f"{found} pixels of the colour in {box}, lying in {seen}")
    return 0 if found >= at_least else 1


def main(argv):
    if len(argv) == 4 and argv[1] == "animated":
        return animated(argv[2], argv[3])
    if len(argv) == 8 and argv[1] == "centred":
        return centred(argv[2], tuple(int(v) for v in argv[3:6]), (float(argv[6]), float(argv[7])))
    if len(argv) == 8 and argv[1] == "colour-at":
        values = [int(v) for v in argv[3:]]
        return colour_at(argv[2], values[0], values[1], tuple(values[2:5]))
    if len(argv) == 11 and argv[1] == "count":
        values = [int(v) for v in argv[3:]]
        return count(argv[2], tuple(values[0:3]), values[3:7], values[7])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
