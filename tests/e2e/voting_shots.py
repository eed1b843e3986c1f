#!/usr/bin/env python3
"""Reads the voting end-to-end test's screenshots, with the standard library only.

    voting_shots.py changed SHOT_A SHOT_B LEFT TOP RIGHT BOTTOM AT_LEAST
        Exit 0 when at least AT_LEAST pixels of the box (edges included) differ by more than 40 in a
        channel between the two screenshots (a stepper's value redrawn). Prints the count.
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "screenshot"))
import xwd_png  # noqa: E402


def changed(path_a, path_b, box, at_least):
    _, _, rows_a = xwd_png.read_png(path_a)
    _, _, rows_b = xwd_png.read_png(path_b)
    left, top, right, bottom = box
    count = 0
    for y in range(top, bottom + 1):
        a, b = rows_a[y], rows_b[y]
        for x in range(left, right + 1):
            i = 3 * x
            if max(abs(a[i] - b[i]), abs(a[i + 1] - b[i + 1]), abs(a[i + 2] - b[i + 2])) > 40:
                count += 1
    print(f"{count} pixels changed")
    return 0 if count >= at_least else 1


def main(argv):
    if len(argv) == 9 and argv[1] == "changed":
        return changed(argv[2], argv[3], tuple(int(v) for v in argv[4:8]), int(argv[8]))
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
