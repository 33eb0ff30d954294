#!/usr/bin/env python3
"""Validates the generated desktop entry and AppStream metainfo with the
freedesktop tools and checks the values other parts of the program rely on:
the desktop shell matches StartupWMClass against the window's WM_CLASS, and
software centres join the metainfo to the desktop entry by its file name.

Usage: check_desktop_metadata.py DESKTOP_FILE METAINFO_FILE VERSION
"""
import os
import shutil
import subprocess
import sys
import unittest
import xml.etree.ElementTree as ET

DESKTOP, METAINFO, VERSION = sys.argv[1:4]
del sys.argv[1:4]
IDENTIFIER = "com.tavrinai.sorvel"
NAME_AR = "سورفل الطالب التعليمية"
XML_LANG = "{http://www.w3.org/XML/1998/namespace}lang"


def run_tool(*cmd):
    if shutil.which(cmd[0]) is None:
        raise AssertionError(f"{cmd[0]} is not installed")
    return subprocess.run(cmd, capture_output=True, text=True)


def desktop_entries(path):
    """The [Desktop Entry] group as an ordered dict of key -> value."""
    entries, group = {}, None
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            if line.startswith("["):
                group = line
                continue
            key, _, value = line.partition("=")
            if group == "[Desktop Entry]":
                entries[key] = value
    return entries


class DesktopEntry(unittest.TestCase):
    def test_validates_cleanly(self):
        # desktop-file-validate exits 0 on warnings and hints; any line it
        # prints is something to fix.
        result = run_tool("desktop-file-validate", DESKTOP)
        self.assertEqual((result.returncode, result.stdout + result.stderr), (0, ""))

    def test_values(self):
        self.assertEqual(os.path.basename(DESKTOP), IDENTIFIER + ".desktop")
        entries = desktop_entries(DESKTOP)
        for key, value in {
            "Type": "Application",
            "Name": "Sorvel",
            "Name[ar]": NAME_AR,
            "Icon": IDENTIFIER,
            "Exec": "sorvel_desktop",
            "Terminal": "false",
            "Categories": "Education;",
            "StartupWMClass": IDENTIFIER,
        }.items():
            with self.subTest(key=key):
                self.assertEqual(entries.get(key), value)


class Metainfo(unittest.TestCase):
    def test_validates_cleanly(self):
        result = run_tool("appstreamcli", "validate", "--no-net", "--strict", "--pedantic", METAINFO)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_values(self):
        self.assertEqual(os.path.basename(METAINFO), IDENTIFIER + ".metainfo.xml")
        root = ET.parse(METAINFO).getroot()
        self.assertEqual((root.tag, root.get("type")), ("component", "desktop-application"))
        self.assertEqual(root.findtext("id"), IDENTIFIER)
        self.assertEqual(root.findtext("metadata_license"), "CC0-1.0")
        self.assertEqual(root.findtext("project_license"), "LicenseRef-proprietary")

        def by_lang(tag):
            return {e.get(XML_LANG): e.text for e in root.findall(tag)}

        self.assertEqual(by_lang("name"), {None: "Sorvel", "ar": NAME_AR})
        summaries = by_lang("summary")
        self.assertEqual(sorted(summaries, key=str), sorted([None, "ar"], key=str))
        self.assertTrue(all(s and s.strip() for s in summaries.values()))

        launchables = [(e.get("type"), e.text) for e in root.findall("launchable")]
        self.assertEqual(launchables, [("desktop-id", os.path.basename(DESKTOP))])
        self.assertEqual([r.get("version") for r in root.findall("releases/release")], [VERSION])
        self.assertIsNotNone(root.find("content_rating"))


if __name__ == "__main__":
    unittest.main(verbosity=2)
