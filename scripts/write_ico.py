#!/usr/bin/env python3
"""Packs square 8-bit RGBA PNG files, as they are, into one Windows .ico file.

Usage: write_ico.py OUT.ico IN.png [IN.png ...]

The images go into the icon directory in the order given. Each directory entry
says 0 colours, 1 plane and 32 bits per pixel; a 256-pixel image is recorded
with width and height 0, which is how the format spells 256.
"""
import struct
import sys

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def png_header(data, name):
    """Returns (width, height, bit depth, colour type) from a PNG's IHDR."""
    if data[:8] != PNG_SIGNATURE or data[12:16] != b"IHDR":
        raise SystemExit(f"{name}: not a PNG file")
    width, height, depth, colour = struct.unpack(">IIBB", data[16:26])
    return width, height, depth, colour


def main(argv):
    if len(argv) < 3:
        raise SystemExit(__doc__)
    out, sources = argv[1], argv[2:]
    images = []
    for name in sources:
        with open(name, "rb") as f:
            data = f.read()
        width, height, depth, colour = png_header(data, name)
        # Windows reads PNG icons only as 8-bit RGBA; anything else would show
        # up broken in Explorer rather than failing here, so refuse it now.
        if width != height or not 1 <= width <= 256:
            raise SystemExit(f"{name}: {width}x{height} is not a square of at most 256")
        if depth != 8 or colour != 6:
            raise SystemExit(f"{name}: bit depth {depth}, colour type {colour}; need 8-bit RGBA")
        images.append((width, data))

    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    entries, blobs = [], []
    for width, data in images:
        side = 0 if width == 256 else width
        entries.append(struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset))
        blobs.append(data)
        offset += len(data)
    with open(out, "wb") as f:
        f.write(header + b"".join(entries) + b"".join(blobs))


if __name__ == "__main__":
    main(sys.argv)
