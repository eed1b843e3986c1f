#!/usr/bin/env python3
"""Screenshots of the end-to-end test, with the standard library only.

    xwd_png.py convert SHOT.xwd OUT.png
        Converts an X window dump (ZPixmap, 24 or 32 bits per pixel, true colour) to an 8-bit RGB PNG.
    xwd_png.py compare ACTUAL.png GOLDEN.png [--tolerance N] [--max-share F] [--diff DIFF.png]
                       [--skip X0,Y0,X1,Y1]...
        Exit 0 when the pictures have one size and at most the share F (default 0.001) of the pixels has
        a channel further than N (default 8) from the golden's; else 1, with a difference picture (the
        pixels beyond the tolerance in red) when asked. Pixels inside a skipped box (X0 <= x < X1,
        Y0 <= y < Y1; a picture that moves by itself, such as a playing animation) are not compared and
        show in blue on the difference picture.
"""

import struct
import sys
import zlib

XWD_HEADER_FIELDS = 25  # 32-bit big-endian words, then the window name
ZPIXMAP = 2


class PictureError(Exception):
    pass


def read_xwd(path):
    with open(path, "rb") as source:
        data = source.read()
    if len(data) < XWD_HEADER_FIELDS * 4:
        raise PictureError(f"{path}: too short for an X window dump")
    # The dump's byte order is its writer's; the header size and the version tell which.
    for order in (">", "<"):
        fields = struct.unpack(order + "25I", data[: XWD_HEADER_FIELDS * 4])
        if fields[1] == 7:
            break
    else:
        raise PictureError(f"{path}: not an X window dump of version 7")
    header_size, _, pixmap_format, depth, width, height = fields[0:6]
    byte_order, bits_per_pixel, bytes_per_line = fields[7], fields[11], fields[12]
    red_mask, green_mask, blue_mask = fields[14], fields[15], fields[16]
    colour_count = fields[19]
    if pixmap_format != ZPIXMAP or bits_per_pixel not in (24, 32) or depth < 24:
        raise PictureError(f"{path}: only true-colour ZPixmap dumps of 24 or 32 bits are read")
    start = header_size + colour_count * 12
    if len(data) < start + bytes_per_line * height:
        raise PictureError(f"{path}: the pixels are cut off")
    step = bits_per_pixel // 8
    pixel_order = ">" if byte_order == 1 else "<"

    def shift_of(mask):
        shift = 0
        while mask and not mask & 1:
            mask >>= 1
            shift += 1
        return shift

    shifts = [(mask, shift_of(mask)) for mask in (red_mask, green_mask, blue_mask)]
    # The usual layout of a 24-bit visual in 32-bit pixels, taken by slicing whole rows.
    usual = step == 4 and (red_mask, green_mask, blue_mask) == (0xFF0000, 0xFF00, 0xFF)
    rows = []
    for y in range(height):
        line = data[start + y * bytes_per_line : start + y * bytes_per_line + width * step]
        row = bytearray(width * 3)
        if usual:
            first = 2 if pixel_order == "<" else 1
            row[0::3] = line[first::4]
            row[1::3] = line[(1 if pixel_order == "<" else 2)::4]
            row[2::3] = line[(0 if pixel_order == "<" else 3)::4]
            rows.append(bytes(row))
            continue
        for x in range(width):
            chunk = line[x * step : x * step + step]
            if step == 3:
                chunk = chunk + b"\0" if pixel_order == "<" else b"\0" + chunk
            value = struct.unpack(pixel_order + "I", chunk)[0]
            for channel, (mask, shift) in enumerate(shifts):
                row[x * 3 + channel] = (value & mask) >> shift
        rows.append(bytes(row))
    return width, height, rows


def png_chunk(kind, payload):
    body = kind + payload
    return struct.pack(">I", len(payload)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def write_png(path, width, height, rows):
    raw = b"".join(b"\0" + row for row in rows)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        out.write(png_chunk(b"IDAT", zlib.compress(raw, 6)))
        out.write(png_chunk(b"IEND", b""))


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    if pa <= pb and pa <= pc:
        return a
    return b if pb <= pc else c


def read_png(path):
    """8-bit RGB or RGBA, not interlaced; returned as RGB rows."""
    with open(path, "rb") as source:
        data = source.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise PictureError(f"{path}: not a PNG")
    at, idat, header = 8, b"", None
    while at + 8 <= len(data):
        length, kind = struct.unpack(">I4s", data[at : at + 8])
        payload = data[at + 8 : at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", payload)
        elif kind == b"IDAT":
            idat += payload
        elif kind == b"IEND":
            break
        at += 12 + length
    if header is None:
        raise PictureError(f"{path}: no header")
    width, height, bit_depth, colour_type, _, _, interlace = header
    if bit_depth != 8 or colour_type not in (2, 6) or interlace != 0:
        raise PictureError(f"{path}: only 8-bit RGB or RGBA PNGs without interlacing are read")
    channels = 3 if colour_type == 2 else 4
    stride = width * channels
    raw = zlib.decompress(idat)
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1 : (y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            up_left = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                line[i] = (line[i] + paeth(left, up, up_left)) & 0xFF
        previous = line
        if channels == 4:
            line = bytearray(b for i, b in enumerate(line) if i % 4 != 3)
        rows.append(bytes(line))
    return width, height, rows


def skip_box(text):
    try:
        x0, y0, x1, y1 = (int(value) for value in text.split(","))
    except ValueError:
        raise PictureError(f"a skipped box is X0,Y0,X1,Y1, not {text}") from None
    return x0, y0, x1, y1


def compare(actual_path, golden_path, tolerance, max_share, diff_path, skipped=()):
    aw, ah, actual = read_png(actual_path)
    gw, gh, golden = read_png(golden_path)
    if (aw, ah) != (gw, gh):
        print(f"size {aw}x{ah}, golden {gw}x{gh}")
        return 1

    def is_skipped(x, y):
        return any(x0 <= x < x1 and y0 <= y < y1 for x0, y0, x1, y1 in skipped)

    def beyond(a_row, g_row, x, y):
        return not is_skipped(x, y) and max(abs(a_row[x * 3 + c] - g_row[x * 3 + c]) for c in range(3)) > tolerance

    differing = 0
    for y, (a_row, g_row) in enumerate(zip(actual, golden)):
        if a_row != g_row:
            differing += sum(1 for x in range(aw) if beyond(a_row, g_row, x, y))
    share = differing / (aw * ah)
    if share <= max_share:
        return 0
    print(f"{differing} of {aw * ah} pixels differ by more than {tolerance} ({share:.4%})")
    if diff_path:
        diff_rows = []
        for y, (a_row, g_row) in enumerate(zip(actual, golden)):
            diff = bytearray(v // 3 for v in g_row)
            for x in range(aw):
                if is_skipped(x, y):
                    diff[x * 3 + 2] = 0xFF
                elif beyond(a_row, g_row, x, y):
                    diff[x * 3 : x * 3 + 3] = b"\xff\x00\x00"
            diff_rows.append(bytes(diff))
        write_png(diff_path, aw, ah, diff_rows)
    return 1


def main(argv):
    try:
        if len(argv) == 4 and argv[1] == "convert":
            write_png(argv[3], *read_xwd(argv[2]))
            return 0
        if len(argv) >= 4 and argv[1] == "compare":
            options = {"--tolerance": "8", "--max-share": "0.001", "--diff": ""}
            skipped = []
            rest = argv[4:]
            while rest:
                if len(rest) >= 2 and rest[0] == "--skip":
                    skipped.append(skip_box(rest[1]))
                elif len(rest) < 2 or rest[0] not in options:
                    raise PictureError(f"unknown option {rest[0]}")
                else:
                    options[rest[0]] = rest[1]
                rest = rest[2:]
            return compare(argv[2], argv[3], int(options["--tolerance"]), float(options["--max-share"]),
                           options["--diff"], skipped)
    except (OSError, PictureError, zlib.error, struct.error) as error:
        print(f"xwd_png: {error}", file=sys.stderr)
        return 2
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main(sys.argv))
