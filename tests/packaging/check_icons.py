#!/usr/bin/env python3
"""Checks the committed icon files: each PNG has the size its name promises
and is 8-bit RGBA, and icon.ico holds the six PNG images Windows needs.

Usage: check_icons.py ICONS_DIR
"""
import os
import struct
import sys
import unittest
import xml.etree.ElementTree as ET

ICONS = sys.argv.pop(1)
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
ICO_SIZES = [16, 24, 32, 48, 64, 256]
# File name -> side in pixels: the four sources every platform build reads,
# then the other hicolor sizes the Linux install uses.
PNG_FILES = {
    "32x32.png": 32, "128x128.png": 128, "128x128@2x.png": 256,
    "16x16.png": 16, "24x24.png": 24, "48x48.png": 48, "64x64.png": 64, "512x512.png": 512,
}


def png_header(data):
    """(width, height, bit depth, colour type), or None if not a PNG."""
    if data[:8] != PNG_SIGNATURE or data[12:16] != b"IHDR":
        return None
    return struct.unpack(">IIBB", data[16:26])


def read(name):
    with open(os.path.join(ICONS, name), "rb") as f:
        return f.read()


class Icons(unittest.TestCase):
    def test_pngs_have_their_named_size_in_8bit_rgba(self):
        for name, side in PNG_FILES.items():
            with self.subTest(name=name):
                self.assertEqual(png_header(read(name)), (side, side, 8, 6))

    def test_svg_source_is_square(self):
        root = ET.fromstring(read("com.tavrinai.sorvel.svg"))
        self.assertEqual(root.tag, "{http://www.w3.org/2000/svg}svg")
        _, _, w, h = (float(v) for v in root.attrib["viewBox"].split())
        self.assertEqual(w, h)

    def test_ico_holds_six_png_images(self):
        data = read("icon.ico")
        reserved, kind, count = struct.unpack_from("<HHH", data, 0)
        self.assertEqual((reserved, kind, count), (0, 1, len(ICO_SIZES)))
        end_of_directory = 6 + 16 * count
        for i, side in enumerate(ICO_SIZES):
            with self.subTest(size=side):
                w, h, colours, res, planes, bits, size, offset = struct.unpack_from(
                    "<BBBBHHII", data, 6 + 16 * i)
                recorded = 0 if side == 256 else side
                self.assertEqual((w, h, colours, res, planes, bits), (recorded, recorded, 0, 0, 1, 32))
                self.assertGreaterEqual(offset, end_of_directory)
                self.assertLessEqual(offset + size, len(data))
                self.assertEqual(png_header(data[offset:offset + size]), (side, side, 8, 6))


if __name__ == "__main__":
    unittest.main(verbosity=2)
