#!/usr/bin/env python3
"""Reads the frame tool end-to-end test's screenshots, with the standard library only.

    frame_shots.py frame SHOT X0 Y0 X1 Y1
        Exit 0 when the rectangle (X0, Y0)-(X1, Y1) is a frame on the board: each edge has a dark border
        pixel (every channel below 170, as a thin border is anti-aliased) within 4 pixels of its middle, at
        least 2000 pixels inside it are the frame's fill over the background (#FAFAFA at 30 % over #F5F5F5: grey 246 or 247), and at least
        2000 pixels of the 30-pixel band around it are the bare background (grey 245). Prints what it found.
    frame_shots.py count SHOT R G B X0 Y0 X1 Y1 AT_LEAST
        Exit 0 when at least AT_LEAST pixels of the box (edges included) are within 40 of the colour
        (R, G, B): text drawn in that colour. Prints the count.
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "screenshot"))
import xwd_png  # noqa: E402

BACKGROUND = 245
FILLED = (246, 247)


def pixel(rows, x, y):
    row = rows[y]
    return row[3 * x], row[3 * x + 1], row[3 * x + 2]


def grey(p, values):
    return p[0] == p[1] == p[2] and p[0] in values


def dark_near(rows, width, height, x, y):
    for yy in range(max(0, y - 4), min(height, y + 5)):
        for xx in range(max(0, x - 4), min(width, x + 5)):
            if max(pixel(rows, xx, yy)) < 170:
                return True
    return False


def frame(path, x0, y0, x1, y1):
    width, height, rows = xwd_png.read_png(path)
    mx, my = (x0 + x1) // 2, (y0 + y1) // 2
    edges = {"top": (mx, y0), "bottom": (mx, y1), "left": (x0, my), "right": (x1, my)}
    missing = [name for name, (x, y) in edges.items() if not dark_near(rows, width, height, x, y)]
    inside = 0
    for y in range(max(0, y0 + 6), min(height, y1 - 5)):
        for x in range(max(0, x0 + 6), min(width, x1 - 5)):
            if grey(pixel(rows, x, y), FILLED):
                inside += 1
    outside = 0
    for y in range(max(0, y0 - 30), min(height, y1 + 31)):
        for x in range(max(0, x0 - 30), min(width, x1 + 31)):
            if x0 - 6 <= x <= x1 + 6 and y0 - 6 <= y <= y1 + 6:
                continue
            if grey(pixel(rows, x, y), (BACKGROUND,)):
                outside += 1
    print(f"edges without border {missing}; fill pixels inside {inside}; background pixels around {outside}")
    return 0 if not missing and inside >= 2000 and outside >= 2000 else 1


def count(path, colour, x0, y0, x1, y1, at_least):
    width, height, rows = xwd_png.read_png(path)
    found = 0
    for y in range(max(0, y0), min(height, y1 + 1)):
        for x in range(max(0, x0), min(width, x1 + 1)):
            p = pixel(rows, x, y)
            if all(abs(p[i] - colour[i]) <= 40 for i in range(3)):
                found += 1
    print(f"{found} pixels near {colour} in ({x0}, {y0})-({x1}, {y1})")
    return 0 if found >= at_least else 1


def main(argv):
    if len(argv) == 7 and argv[1] == "frame":
        return frame(argv[2], *map(int, argv[3:7]))
    if len(argv) == 11 and argv[1] == "count":
        values = list(map(int, argv[3:11]))
        return count(argv[2], tuple(values[0:3]), *values[3:8])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
