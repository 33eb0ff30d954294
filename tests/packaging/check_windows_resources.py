#!/usr/bin/env python3
"""Compiles the program's Windows resource script with windres and reads the
resulting .res back, field by field, the way Windows itself will read it.

Usage: check_windows_resources.py WINDRES SORVEL.RC WORK_DIR VERSION

The .res format: a run of records, each a header (data size, header size,
type, name, data version, memory flags, language, version, characteristics)
followed by its data, both padded to 4 bytes. Types and names are either
0xFFFF plus a 16-bit number or a NUL-terminated UTF-16 string.
"""
import os
import re
import shutil
import struct
import subprocess
import sys
import unittest
import xml.etree.ElementTree as ET

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24
EN_US = 0x0409
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"
ICON_SIZES = [16, 24, 32, 48, 64, 256]

WINDRES, RC_FILE, WORK_DIR, VERSION = sys.argv[1:5]
del sys.argv[1:5]


def align4(n):
    return (n + 3) & ~3


def read_id(data, pos):
    """Reads a resource type or name; returns (value, new position)."""
    (first,) = struct.unpack_from("<H", data, pos)
    if first == 0xFFFF:
        return struct.unpack_from("<H", data, pos + 2)[0], pos + 4
    end = pos
    while data[end:end + 2] != b"\0\0":
        end += 2
    return data[pos:end].decode("utf-16-le"), end + 2


def read_res(data):
    """Returns a list of dicts, one per resource, in file order."""
    records, pos = [], 0
    while pos < len(data):
        data_size, header_size = struct.unpack_from("<II", data, pos)
        rtype, p = read_id(data, pos + 8)
        name, p = read_id(data, p)
        p = align4(p)
        _data_version, _flags, language, _version, _chars = struct.unpack_from("<IHHII", data, p)
        body = data[pos + header_size: pos + header_size + data_size]
        records.append({"type": rtype, "name": name, "language": language, "data": body})
        pos = align4(pos + header_size + data_size)
    # The first record is the empty one that marks a 32-bit .res file.
    assert records and records[0]["type"] == 0 and not records[0]["data"], "missing 32-bit .res marker"
    return records[1:]


def read_version_node(data, pos):
    """Reads one VS_VERSIONINFO-style node: (key, type, value bytes, children)."""
    length, value_length, vtype = struct.unpack_from("<HHH", data, pos)
    end = pos + length
    key_start = pos + 6
    key_end = key_start
    while data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[key_start:key_end].decode("utf-16-le")
    p = align4(key_end + 2)
    value_bytes = value_length * 2 if vtype == 1 else value_length
    value = data[p:p + value_bytes]
    p = align4(p + value_bytes)
    children = []
    while p < end:
        child, p = read_version_node(data, p)
        children.append(child)
    return (key, vtype, value, children), align4(end)


def compile_res():
    os.makedirs(WORK_DIR, exist_ok=True)
    out = os.path.join(WORK_DIR, "sorvel.res")
    cmd = [WINDRES]
    # windres calls the MinGW C compiler to preprocess; where that is not
    # installed the host's cpp does the same job for this script.
    if shutil.which("x86_64-w64-mingw32-gcc") is None:
        cmd.append("--preprocessor=cpp")
    cmd += ["-i", RC_FILE, "-O", "res", "-o", out]
    subprocess.run(cmd, check=True)
    with open(out, "rb") as f:
        return read_res(f.read())


class WindowsResources(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.records = compile_res()

    def of_type(self, rtype):
        return [r for r in self.records if r["type"] == rtype]

    def test_nothing_but_the_expected_resources_all_in_english_us(self):
        kinds = sorted((r["type"], r["name"]) for r in self.records)
        expected = sorted([(RT_ICON, i) for i in range(1, 7)]
                          + [(RT_GROUP_ICON, 32512), (RT_VERSION, 1), (RT_MANIFEST, 1)])
        self.assertEqual(kinds, expected)
        for r in self.records:
            self.assertEqual(r["language"], EN_US, (r["type"], r["name"]))

    def test_icon_group_lists_six_png_images_in_order(self):
        (group,) = self.of_type(RT_GROUP_ICON)
        data = group["data"]
        reserved, kind, count = struct.unpack_from("<HHH", data, 0)
        self.assertEqual((reserved, kind, count), (0, 1, 6))
        self.assertEqual(len(data), 6 + 14 * count)
        icons = {r["name"]: r["data"] for r in self.of_type(RT_ICON)}
        for i, size in enumerate(ICON_SIZES):
            with self.subTest(size=size):
                w, h, colours, res, planes, bits, nbytes, icon_id = struct.unpack_from(
                    "<BBBBHHIH", data, 6 + 14 * i)
                recorded = 0 if size == 256 else size
                self.assertEqual((w, h, colours, res, planes, bits), (recorded, recorded, 0, 0, 1, 32))
                self.assertEqual(icon_id, i + 1)
                image = icons[icon_id]
                self.assertEqual(nbytes, len(image))
                self.assertEqual(image[:8], PNG_SIGNATURE)
                self.assertEqual(image[12:16], b"IHDR")
                width, height, depth, colour_type = struct.unpack_from(">IIBB", image, 16)
                self.assertEqual((width, height, depth, colour_type), (size, size, 8, 6))

    def test_version_block(self):
        (res,) = self.of_type(RT_VERSION)
        (key, _vtype, fixed, children), _ = read_version_node(res["data"], 0)
        self.assertEqual(key, "VS_VERSION_INFO")
        self.assertEqual(len(fixed), 52)
        fields = struct.unpack("<13I", fixed)
        (signature, _struct_version, file_ms, file_ls, prod_ms, prod_ls, flags_mask, flags,
         os_, file_type, subtype, date_ms, date_ls) = fields
        major, minor, patch = (int(x) for x in VERSION.split("."))
        self.assertEqual(signature, 0xFEEF04BD)
        packed = ((major << 16) | minor, patch << 16)
        self.assertEqual((file_ms, file_ls), packed)
        self.assertEqual((prod_ms, prod_ls), packed)
        self.assertEqual((flags_mask, flags, os_, file_type, subtype, date_ms, date_ls),
                         (0x3F, 0, 0x40004, 1, 0, 0, 0))

        self.assertEqual([c[0] for c in children], ["StringFileInfo", "VarFileInfo"])
        string_info, var_info = children
        (table,) = string_info[3]
        self.assertEqual(table[0], "000004b0")
        strings = [(k, value.decode("utf-16-le").rstrip("\0")) for k, vtype, value, _ in table[3]]
        self.assertTrue(all(c[1] == 1 for c in table[3]), "string values must be text")
        self.assertEqual(strings, [
            ("CompanyName", "Tavrin AI Studio"),
            ("FileDescription", "Sorvel"),
            ("FileVersion", VERSION),
            ("LegalCopyright", "Copyright \u00a9 2026 Tavrin AI Studio"),
            ("ProductName", "Sorvel"),
            ("ProductVersion", VERSION),
        ])

        (translation,) = var_info[3]
        self.assertEqual(translation[0], "Translation")
        self.assertEqual(translation[1], 0, "Translation holds binary words")
        self.assertEqual(struct.unpack("<HH", translation[2]), (0x0000, 0x04B0))

    def test_manifest_asks_only_for_common_controls_6(self):
        (res,) = self.of_type(RT_MANIFEST)
        root = ET.fromstring(res["data"])
        asm = "{urn:schemas-microsoft-com:asm.v1}"
        self.assertEqual(root.tag, asm + "assembly")
        self.assertEqual(root.attrib, {"manifestVersion": "1.0"})
        # One dependency and nothing else: no trustInfo (execution level), no
        # application/windowsSettings (DPI), no compatibility (OS list).
        self.assertEqual([c.tag for c in root], [asm + "dependency"])
        (dependency,) = list(root)
        self.assertEqual([c.tag for c in dependency], [asm + "dependentAssembly"])
        (dependent,) = list(dependency)
        self.assertEqual([c.tag for c in dependent], [asm + "assemblyIdentity"])
        self.assertEqual(dependent[0].attrib, {
            "type": "win32",
            "name": "Microsoft.Windows.Common-Controls",
            "version": "6.0.0.0",
            "processorArchitecture": "*",
            "publicKeyToken": "6595b64144ccf1df",
            "language": "*",
        })
        self.assertFalse(re.search(rb"(?i)requestedExecutionLevel|dpiAware|supportedOS", res["data"]))


if __name__ == "__main__":
    unittest.main(verbosity=2)
