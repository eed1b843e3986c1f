#!/usr/bin/env python3
"""Reads the connector end-to-end test's screenshots, with the standard library only.

    connector_shots.py colours-near SHOT X Y R G B RADIUS [X Y R G B RADIUS ...]
        Exit 0 when, for every probe, a pixel within RADIUS of (X, Y) (a square) is within 24 of the colour
        (R, G, B). Prints the probes that failed.
    connector_shots.py outlined SHOT X0 Y0 X1 Y1
        Exit 0 when each edge of the rectangle (X0, Y0)-(X1, Y1) has a dark pixel (every channel below 110)
        within 3 pixels of its middle and the rectangle's centre is not dark. Prints what it found.
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "screenshot"))
import xwd_png  # noqa: E402


def pixel(rows, x, y):
    row = rows[y]
    return row[3 * x], row[3 * x + 1], row[3 * x + 2]


def colour_near(rows, width, height, x, y, colour, radius):
    for yy in range(max(0, y - radius), min(height, y + radius + 1)):
        for xx in range(max(0, x - radius), min(width, x + radius + 1)):
            p = pixel(rows, xx, yy)
            if all(abs(p[i] - colour[i]) <= 24 for i in range(3)):
                return 0
    return 1


def dark(p):
    return max(p) < 110


def dark_near(rows, width, height, x, y):
    for yy in range(max(0, y - 3), min(height, y + 4)):
        for xx in range(max(0, x - 3), min(width, x + 4)):
            if dark(pixel(rows, xx, yy)):
                return True
    return False


def outlined(path, x0, y0, x1, y1):
    width, height, rows = xwd_png.read_png(path)
    mx, my = (x0 + x1) // 2, (y0 + y1) // 2
    edges = {
        "top": dark_near(rows, width, height, mx, y0),
        "bottom": dark_near(rows, width, height, mx, y1),
        "left": dark_near(rows, width, height, x0, my),
        "right": dark_near(rows, width, height, x1, my),
    }
    inside_dark = dark(pixel(rows, mx, my))
    print(f"edges {edges}, centre dark {inside_dark}")
    return 0 if all(edges.values()) and not inside_dark else 1


def colours_near(path, values):
    width, height, rows = xwd_png.read_png(path)
    missing = []
    for i in range(0, len(values), 6):
        x, y, r, g, b, radius = values[i:i + 6]
        if colour_near(rows, width, height, x, y, (r, g, b), radius) != 0:
            missing.append((x, y))
    if missing:
        print(f"no such colour near {missing}")
    return 1 if missing else 0


def main(argv):
    if len(argv) >= 9 and (len(argv) - 3) % 6 == 0 and argv[1] == "colours-near":
        return colours_near(argv[2], [int(v) for v in argv[3:]])
    if len(argv) == 7 and argv[1] == "outlined":
        return outlined(argv[2], *[int(v) for v in argv[3:]])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
