#!/usr/bin/env python3
"""Writes an .ico with one 32 x 32 monochrome (1 bit per pixel) image and a
resource script that links it as icon group 32512, for the test of an
executable whose icon Windows can only load without colour.

Usage: make_monochrome_icon.py OUT_DIR
"""
import os
import struct
import sys

out = sys.argv[1]
os.makedirs(out, exist_ok=True)
size = 32
stride = 4  # 32 pixels at 1 bit, padded to 32 bits
xor = bytes(((row // 4) % 2) * 0xFF for row in range(size) for _ in range(stride))
mask = bytes(size * stride)
header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 1, 0, len(xor) + len(mask), 0, 0, 2, 0)
palette = struct.pack("<BBBBBBBB", 0, 0, 0, 0, 255, 255, 255, 0)
image = header + palette + xor + mask
directory = struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", size, size, 2, 0, 1, 1, len(image), 6 + 16)
with open(os.path.join(out, "monochrome.ico"), "wb") as f:
    f.write(directory + image)
with open(os.path.join(out, "monochrome.rc"), "w") as f:
    f.write("32512 ICON \"%s\"\n" % os.path.abspath(os.path.join(out, "monochrome.ico")))
