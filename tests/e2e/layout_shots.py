#!/usr/bin/env python3
"""Reads the layout tool end-to-end test's screenshots, with the standard library only.

    layout_shots.py container SHOT X0 Y0 X1 Y1
        Exit 0 when the rectangle (X0, Y0)-(X1, Y1) is a drawn layout container: each edge has a pixel of
        its slate border (#94A3B8, within 40) or of the selection outline (blue, within 40 of #1E88E5 or
        #2563EB) within 5 pixels of its middle, and at least 2000 pixels inside it are the container's fill
        over the board's background (#F8FAFC at alpha 64/255 over #F5F5F5: (246, 246, 247), within 1).
        Prints what it found.
    layout_shots.py arranged SHOT X0 Y0 X1 Y1
        Exit 0 when the box (X0, Y0)-(X1, Y1) shows the demo board's two containers with their members
        arranged: the fills of its four grid shapes (#E3F2FD, #FFF3E0, #E8F5E9, #F3E5F5, within 3) centred
        in two columns and two rows, and its three notes (#FFF7AE, #FFC1D9, #C8F2D2, within 6) centred in
        one row from left to right, below the shapes. Prints the centres it found.
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "screenshot"))
import xwd_png  # noqa: E402

BORDER = (148, 163, 184)
SELECTION = ((30, 136, 229), (37, 99, 235))
FILL = (246, 246, 247)


def pixel(rows, x, y):
    row = rows[y]
    return row[3 * x], row[3 * x + 1], row[3 * x + 2]


def within(p, colour, tolerance):
    return all(abs(p[i] - colour[i]) <= tolerance for i in range(3))


def outlined_near(rows, width, height, x, y):
    for yy in range(max(0, y - 5), min(height, y + 6)):
        for xx in range(max(0, x - 5), min(width, x + 6)):
            p = pixel(rows, xx, yy)
            if within(p, BORDER, 40) or any(within(p, c, 40) for c in SELECTION):
                return True
    return False


def container(path, x0, y0, x1, y1):
    width, height, rows = xwd_png.read_png(path)
    mx, my = (x0 + x1) // 2, (y0 + y1) // 2
    edges = {"top": (mx, y0), "bottom": (mx, y1), "left": (x0, my), "right": (x1, my)}
    missing = [name for name, (x, y) in edges.items() if not outlined_near(rows, width, height, x, y)]
    filled = 0
    for y in range(max(0, y0 + 6), min(height, y1 - 5)):
        for x in range(max(0, x0 + 6), min(width, x1 - 5)):
            if within(pixel(rows, x, y), FILL, 1):
                filled += 1
    print(f"edges without outline {missing}; fill pixels inside {filled}")
    return 0 if not missing and filled >= 2000 else 1


GRID_FILLS = ((227, 242, 253), (255, 243, 224), (232, 245, 233), (243, 229, 245))
NOTES = ((255, 247, 174), (255, 193, 217), (200, 242, 210))


def centre_of(rows, width, height, box, colour, tolerance):
    x0, y0, x1, y1 = box
    xs, ys = [], []
    for y in range(max(0, y0), min(height, y1 + 1)):
        for x in range(max(0, x0), min(width, x1 + 1)):
            if within(pixel(rows, x, y), colour, tolerance):
                xs.append(x)
                ys.append(y)
    if len(xs) < 50:
        return None
    return ((min(xs) + max(xs)) / 2, (min(ys) + max(ys)) / 2)


def distinct(values, spread=4):
    groups = []
    for v in sorted(values):
        if not groups or v - groups[-1] > spread:
            groups.append(v)
    return len(groups)


def arranged(path, box):
    width, height, rows = xwd_png.read_png(path)
    shapes = [centre_of(rows, width, height, box, c, 3) for c in GRID_FILLS]
    notes = [centre_of(rows, width, height, box, c, 6) for c in NOTES]
    print(f"shapes {shapes}; notes {notes}")
    if None in shapes or None in notes:
        return 1
    grid = distinct([x for x, _ in shapes]) == 2 and distinct([y for _, y in shapes]) == 2
    row = distinct([y for _, y in notes]) == 1 and [x for x, _ in notes] == sorted(x for x, _ in notes)
    below = min(y for _, y in notes) > max(y for _, y in shapes)
    return 0 if grid and row and below else 1


def main(argv):
    if len(argv) == 7 and argv[1] == "container":
        return container(argv[2], *map(int, argv[3:7]))
    if len(argv) == 7 and argv[1] == "arranged":
        return arranged(argv[2], tuple(map(int, argv[3:7])))
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
