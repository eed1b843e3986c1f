#!/usr/bin/env python3
"""Reads the sticky-note end-to-end test's screenshots, with the standard library only.

    sticker_shots.py colour-box SHOT R G B X0 Y0 X1 Y1 MIN
        Exit 0 when at least MIN pixels inside the box (X0, Y0)-(X1, Y1) are within 8 of the colour
        (R, G, B). Prints their count and the box they span.
    sticker_shots.py changed SHOT_A SHOT_B X0 Y0 X1 Y1 MIN
        Exit 0 when at least MIN pixels inside the box differ by more than 40 in some channel between the
        two screenshots. Prints their count and the box they span.
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "screenshot"))
import xwd_png  # noqa: E402


def clipped(width, height, x0, y0, x1, y1):
    return max(0, x0), max(0, y0), min(width - 1, x1), min(height - 1, y1)


def report(count, box):
    if count == 0:
        print("no pixel found")
    else:
        print(f"{count} pixels in box {box}")


def colour_box(path, colour, area, minimum):
    width, height, rows = xwd_png.read_png(path)
    x0, y0, x1, y1 = clipped(width, height, *area)
    count = 0
    box = [width, height, -1, -1]
    for y in range(y0, y1 + 1):
        row = rows[y]
        for x in range(x0, x1 + 1):
            i = 3 * x
            if max(abs(row[i] - colour[0]), abs(row[i + 1] - colour[1]), abs(row[i + 2] - colour[2])) <= 8:
                count += 1
                box = [min(box[0], x), min(box[1], y), max(box[2], x), max(box[3], y)]
    report(count, box)
    return 0 if count >= minimum else 1


def changed(path_a, path_b, area, minimum):
    width, height, rows_a = xwd_png.read_png(path_a)
    width_b, height_b, rows_b = xwd_png.read_png(path_b)
    if (width, height) != (width_b, height_b):
        print("the screenshots differ in size")
        return 1
    x0, y0, x1, y1 = clipped(width, height, *area)
    count = 0
    box = [width, height, -1, -1]
    for y in range(y0, y1 + 1):
        a, b = rows_a[y], rows_b[y]
        for x in range(x0, x1 + 1):
            i = 3 * x
            if max(abs(a[i] - b[i]), abs(a[i + 1] - b[i + 1]), abs(a[i + 2] - b[i + 2])) > 40:
                count += 1
                box = [min(box[0], x), min(box[1], y), max(box[2], x), max(box[3], y)]
    report(count, box)
    return 0 if count >= minimum else 1


def main(argv):
    if len(argv) == 11 and argv[1] == "colour-box":
        colour = tuple(int(v) for v in argv[3:6])
        area = tuple(int(v) for v in argv[6:10])
        return colour_box(argv[2], colour, area, int(argv[10]))
    if len(argv) == 9 and argv[1] == "changed":
        area = tuple(int(v) for v in argv[4:8])
        return changed(argv[2], argv[3], area, int(argv[8]))
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
