#!/usr/bin/env python3
"""Reads the layout tool end-to-end test's screenshots, with the standard library only.

    layout_shots.py container SHOT X0 Y0 X1 Y1
        Exit 0 when the rectangle (X0, Y0)-(X1, Y1) is a drawn layout container: each edge has a pixel of
        its slate border (#94A3B8, within 40) or of the selection outline (blue, within 40 of #1E88E5 or
        #2563EB) within 5 pixels of its middle, and at least 2000 pixels inside it are the container's fill
        over the board's background (#F8FAFC at alpha 64/255 over #F5F5F5: (246, 246, 247), within 1).
        Prints what it found.
    layout_shots.py find SHOT X0 Y0 X1 Y1 R G B
        Exit 0 when at least 50 pixels of the box are the colour (within 3); prints the middle of their extent,
        "X Y".
    layout_shots.py joined SHOT X0 Y0 X1 Y1 LOWER_ROW_Y
        Exit 0 when the box shows the demo board's grid container with a fifth member: its four shapes in two
        columns and two rows above LOWER_ROW_Y (where its second row stood with four members: the rows close
        up to make room), and the blue rectangle (#42A5F5, within 3) below them in the first column of a
        third row, scaled down to the cell: less than 1.8 times as wide as a shape (it is twice as wide when
        free). Prints the centres and widths it found.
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


BLUE = (66, 165, 245)


def find(path, box, colour):
    width, height, rows = xwd_png.read_png(path)
    found = centre_of(rows, width, height, box, colour, 3)
    if found is None:
        print("not found")
        return 1
    print(f"{round(found[0])} {round(found[1])}")
    return 0


def extent_of(rows, width, height, box, colour, tolerance):
    x0, y0, x1, y1 = box
    xs = [x for y in range(max(0, y0), min(height, y1 + 1)) for x in range(max(0, x0), min(width, x1 + 1))
          if within(pixel(rows, x, y), colour, tolerance)]
    return max(xs) - min(xs) + 1 if len(xs) >= 50 else None


def joined(path, box, lower_row_y):
    width, height, rows = xwd_png.read_png(path)
    shapes = [centre_of(rows, width, height, box, c, 3) for c in GRID_FILLS]
    blue = centre_of(rows, width, height, box, BLUE, 3)
    shape_width = extent_of(rows, width, height, box, GRID_FILLS[0], 3)
    blue_width = extent_of(rows, width, height, box, BLUE, 3)
    print(f"shapes {shapes}; blue {blue}; widths: shape {shape_width}, blue {blue_width}")
    if None in shapes or blue is None or shape_width is None or blue_width is None:
        return 1
    xs = sorted(x for x, _ in shapes)
    ys = [y for _, y in shapes]
    grid = distinct(xs) == 2 and distinct(ys) == 2 and max(ys) < lower_row_y - 4
    left, right = xs[0], xs[-1]
    first_column = abs(blue[0] - left) < abs(blue[0] - right)
    third_row = blue[1] > max(ys) + 4
    fitted = blue_width < 1.8 * shape_width
    return 0 if grid and first_column and third_row and fitted else 1


def main(argv):
    if len(argv) == 10 and argv[1] == "find":
        return find(argv[2], tuple(map(int, argv[3:7])), tuple(map(int, argv[7:10])))
    if len(argv) == 8 and argv[1] == "joined":
        return joined(argv[2], tuple(map(int, argv[3:7])), int(argv[7]))
    if len(argv) == 7 and argv[1] == "container":
        return container(argv[2], *map(int, argv[3:7]))
    if len(argv) == 7 and argv[1] == "arranged":
        return arranged(argv[2], tuple(map(int, argv[3:7])))
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
