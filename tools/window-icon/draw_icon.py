#!/usr/bin/env python3
"""Draws the program's window icon: a 512 x 512 RGBA PNG, our own drawing.

A rounded square in the shell's blue with a white board and three sticky notes on it. Run by hand when
the drawing changes; the output is committed:
    python3 tools/window-icon/draw_icon.py assets/icons/kavelo.png
Only the standard library is used (zlib for the PNG stream), so the tool runs wherever python3 does.
"""

import struct
import sys
import zlib

SIZE = 512
SAMPLES = 4  # per axis: 16 samples a pixel smooth the edges


def rounded_rect(x0, y0, x1, y1, radius):
    def inside(x, y):
        if x < x0 or x > x1 or y < y0 or y > y1:
            return False
        cx = min(max(x, x0 + radius), x1 - radius)
        cy = min(max(y, y0 + radius), y1 - radius)
        return (x - cx) ** 2 + (y - cy) ** 2 <= radius * radius
    return inside


# Painted back to front: (shape, colour as RGB, opacity).
LAYERS = [
    (rounded_rect(16, 16, 496, 496, 112), (37, 99, 235), 1.0),
    (rounded_rect(104, 128, 408, 392, 36), (255, 255, 255), 1.0),
    (rounded_rect(140, 168, 240, 268, 14), (250, 204, 21), 1.0),
    (rounded_rect(268, 168, 368, 268, 14), (244, 114, 182), 1.0),
    (rounded_rect(204, 288, 304, 364, 14), (74, 222, 128), 1.0),
]


def pixel(px, py):
    red = green = blue = alpha = 0.0
    step = 1.0 / SAMPLES
    for sy in range(SAMPLES):
        for sx in range(SAMPLES):
            x = px + (sx + 0.5) * step
            y = py + (sy + 0.5) * step
            r = g = b = a = 0.0
            for inside, colour, opacity in LAYERS:
                if inside(x, y):
                    # "over" on premultiplied values
                    r = colour[0] * opacity + r * (1 - opacity)
                    g = colour[1] * opacity + g * (1 - opacity)
                    b = colour[2] * opacity + b * (1 - opacity)
                    a = opacity + a * (1 - opacity)
            red, green, blue, alpha = red + r, green + g, blue + b, alpha + a
    count = SAMPLES * SAMPLES
    alpha /= count
    if alpha <= 0:
        return (0, 0, 0, 0)
    return (round(red / count / alpha), round(green / count / alpha), round(blue / count / alpha),
            round(alpha * 255))


def png_chunk(kind, data):
    chunk = kind + data
    return struct.pack(">I", len(data)) + chunk + struct.pack(">I", zlib.crc32(chunk) & 0xFFFFFFFF)


def write_png(path, rows):
    raw = b"".join(b"\x00" + bytes(value for rgba in row for value in rgba) for row in rows)
    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 6, 0, 0, 0)  # 8-bit RGBA
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(png_chunk(b"IHDR", header))
        out.write(png_chunk(b"IDAT", zlib.compress(raw, 9)))
        out.write(png_chunk(b"IEND", b""))


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: draw_icon.py OUTPUT.png")
    rows = [[pixel(x, y) for x in range(SIZE)] for y in range(SIZE)]
    write_png(sys.argv[1], rows)


if __name__ == "__main__":
    main()
