#!/usr/bin/env python3
"""The PDF upload end-to-end test's helpers, with the standard library only.

    pdf_shots.py make-pdf PATH
        Writes a PDF of two 300 x 200 point pages, each with one line of black Helvetica text at 40 points
        ("Page one", "Page two") on white.
    pdf_shots.py page SHOT LEFT TOP RIGHT BOTTOM
        Exit 0 when the box (edges included) is a page: at least 70 % of its pixels are pure white (within 4
        of 255 in every channel, which the board's own light grey is not) and at least 150 are dark (every
        channel below 90), the page's text. Prints what it counted.
"""

import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools", "screenshot"))
import xwd_png  # noqa: E402


def make_pdf(path):
    texts = ["Page one", "Page two"]
    objects = [
        b"<< /Type /Catalog /Pages 2 0 R >>",
        b"<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>",
    ]
    for index, text in enumerate(texts):
        page = 3 + 2 * index
        stream = f"BT /F1 40 Tf 30 85 Td ({text}) Tj ET".encode("ascii")
        objects.append(
            f"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Resources << /Font << /F1 7 0 R >> >> "
            f"/Contents {page + 1} 0 R >>".encode("ascii")
        )
        objects.append(b"<< /Length %d >>\nstream\n" % len(stream) + stream + b"\nendstream")
    objects.append(b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>")
    out = bytearray(b"%PDF-1.4\n")
    offsets = []
    for number, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n" % number + body + b"\nendobj\n"
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    with open(path, "wb") as file:
        file.write(out)
    return 0


def page(path, left, top, right, bottom):
    width, height, rows = xwd_png.read_png(path)
    white = dark = total = 0
    for y in range(max(top, 0), min(bottom, height - 1) + 1):
        row = rows[y]
        for x in range(max(left, 0), min(right, width - 1) + 1):
            r, g, b = row[3 * x], row[3 * x + 1], row[3 * x + 2]
            total += 1
            if min(r, g, b) >= 251:
                white += 1
            elif max(r, g, b) < 90:
                dark += 1
    print(f"{white} white and {dark} dark of {total} pixels in [{left}, {top}, {right}, {bottom}]")
    return 0 if total > 0 and white >= 0.7 * total and dark >= 150 else 1


def main(argv):
    if len(argv) == 3 and argv[1] == "make-pdf":
        return make_pdf(argv[2])
    if len(argv) == 7 and argv[1] == "page":
        return page(argv[2], *(int(value) for value in argv[3:]))
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
