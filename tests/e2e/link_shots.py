#!/usr/bin/env python3
"""Reads the link badge end-to-end test's screenshots, with the standard library only.

    link_shots.py badge SHOT LEFT TOP KIND
        The 24 x 24 badge whose top left pixel is (LEFT, TOP). Exit 0 when it is a white card (at least 150
        pure white pixels) holding what KIND names:
          favicon   a 14 x 14 picture at (LEFT + 5, TOP + 5): at least 120 of its pixels coloured (an
                    arrow's thin strokes colour far fewer) and at least 20 of another colour than the
                    arrow's blue (the project's own favicon is blue with coloured tiles);
          up-right  the arrow's blue (#3C78F4) drawn along the diagonal: blue pixels in the lower left and
                    upper right quarters, none in the upper left;
          right     the blue drawn along the middle row: blue pixels left and right of the centre on the
                    middle rows, none in the lower left or upper left quarters.
        Prints what it counted.
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "screenshot"))
import xwd_png  # noqa: E402

ARROW = (60, 120, 244)


def near(pixel, colour, tolerance):
    return all(abs(a - b) <= tolerance for a, b in zip(pixel, colour))


def badge(path, left, top, kind):
    _, _, rows = xwd_png.read_png(path)

    def at(x, y):
        return tuple(rows[y][3 * x:3 * x + 3])

    white = sum(1 for y in range(top, top + 24) for x in range(left, left + 24) if near(at(x, y), (255, 255, 255), 2))
    blue = [(x - left, y - top) for y in range(top, top + 24) for x in range(left, left + 24) if near(at(x, y), ARROW, 40)]
    # Quarters of the card about its centre (12, 12), a 2-pixel band through the middle left out.
    upper_left = sum(1 for x, y in blue if x < 10 and y < 10)
    lower_left = sum(1 for x, y in blue if x < 10 and y > 13)
    upper_right = sum(1 for x, y in blue if x > 13 and y < 10)
    middle_left = sum(1 for x, y in blue if x < 10 and 10 <= y <= 13)
    middle_right = sum(1 for x, y in blue if x > 13 and 10 <= y <= 13)
    picture = sum(
        1
        for y in range(top + 5, top + 19)
        for x in range(left + 5, left + 19)
        if not near(at(x, y), (255, 255, 255), 24) and not near(at(x, y), ARROW, 40)
        and max(at(x, y)) - min(at(x, y)) > 24
    )
    filled = sum(
        1
        for y in range(top + 5, top + 19)
        for x in range(left + 5, left + 19)
        if not near(at(x, y), (255, 255, 255), 24) and max(at(x, y)) - min(at(x, y)) > 24
    )
    print(f"white {white} blue {len(blue)} filled {filled} upper-left {upper_left} lower-left {lower_left} upper-right {upper_right} "
          f"middle-left {middle_left} middle-right {middle_right} picture {picture}")
    if white < 150:
        return False
    if kind == "favicon":
        return filled >= 120 and picture >= 20
    if kind == "up-right":
        return lower_left >= 3 and upper_right >= 3 and upper_left == 0
    if kind == "right":
        return middle_left >= 3 and middle_right >= 3 and lower_left == 0 and upper_left == 0
    raise SystemExit(f"unknown badge kind {kind}")


def main(argv):
    if len(argv) == 6 and argv[1] == "badge":
        return 0 if badge(argv[2], int(argv[3]), int(argv[4]), argv[5]) else 1
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
