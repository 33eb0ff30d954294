"""The Windows program as a whole under Wine: a GUI-subsystem executable that
imports only system DLLs (the WebView2 loader beside it is loaded when the
web view is made), its start-up failures (status 101, one line on
standard error), an installed engine that cannot start (its Arabic dialog,
then status 101), a second instance beside the first, and a start with the
Downloads folder redirected to a folder that does not exist."""
import json
import os
import re
import struct
import subprocess
import tempfile
import time
import unittest

import wine

PROBE = os.environ.get("SORVEL_SHELL_FAILURE_PROBE", "")
DIALOG_PROBE = os.environ.get("SORVEL_DIALOG_PROBE", "")
# The shipped executable; the tests that run a program start wine.PROGRAM,
# the same program with a fake web engine.
SHIPPED = os.environ.get("SORVEL_REAL_PROGRAM", wine.PROGRAM)
DOWNLOADS_ID = "{374DE290-123F-4565-9164-39C4925E467B}"
USER_SHELL_FOLDERS = r"HKCU\Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders"
# What a Windows installation has; nothing of the compiler's or of ICU.
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "shell32.dll", "shlwapi.dll", "ole32.dll",
               "advapi32.dll", "msvcrt.dll"}


class Executable(unittest.TestCase):
    def test_is_a_windowed_program(self):
        with open(SHIPPED, "rb") as f:
            image = f.read(4096)
        (pe_offset,) = struct.unpack_from("<I", image, 0x3C)
        self.assertEqual(image[pe_offset:pe_offset + 4], b"PE\0\0")
        optional_header = pe_offset + 24
        (magic,) = struct.unpack_from("<H", image, optional_header)
        self.assertEqual(magic, 0x20B, "a 64-bit (PE32+) image")
        (subsystem,) = struct.unpack_from("<H", image, optional_header + 68)
        self.assertEqual(subsystem, 2, "IMAGE_SUBSYSTEM_WINDOWS_GUI: no console window")

    def test_needs_only_system_dlls(self):
        dump = subprocess.run([os.environ["SORVEL_OBJDUMP"], "-p", SHIPPED], capture_output=True, text=True,
                              check=True).stdout
        imported = {line.split(":", 1)[1].strip().lower() for line in dump.splitlines() if "DLL Name:" in line}
        self.assertTrue(imported)
        self.assertLessEqual(imported, SYSTEM_DLLS)


class StartUp(unittest.TestCase):
    def test_each_failure_ends_with_101_and_its_description(self):
        cases = {
            "error": "error while running Probe: the probe's set-up step refused",
            "throw": "error while running Probe: the set-up step failed: the probe's set-up step threw",
            "duplicate": 'error while running Probe: a window with the label "main" exists already',
        }
        for mode, message in cases.items():
            with self.subTest(mode=mode):
                result = wine.run(PROBE, mode)
                self.assertEqual(result.returncode, 101)
                self.assertEqual(result.stderr.decode().splitlines(), [message])

    def test_an_engine_that_cannot_start_is_explained_then_ends_with_101(self):
        # ERROR_DISK_FULL: too many old runtime versions, which no new
        # attempt changes, so the dialog comes at once.
        program = wine.start(wine.PROGRAM, SORVEL_FAKE_ENGINE_FAILURE="0x80070070")
        try:
            probe = wine.run(DIALOG_PROBE, shell_text("start_up_failure_title"), timeout=120)
        finally:
            status, out, err = wine.finish(program, timeout=120)
        self.assertEqual(probe.returncode, 0, probe.stderr)
        dialog = json.loads(probe.stdout.decode())
        self.assertEqual(dialog["icon"], "error")
        self.assertEqual(dialog["buttons"], [1])
        self.assertEqual(dialog["text"],
                         shell_text("start_up_failure_intro") + "\n\n" + shell_text("start_up_failure_disk_full"))
        self.assertEqual(status, 101)
        lines = err.decode().splitlines()
        self.assertEqual(len(lines), 1, err)
        self.assertTrue(lines[0].startswith("error while running Sorvel: the web view's environment could not be "
                                            "created: "), lines[0])
        self.assertTrue(lines[0].endswith("(0x80070070)"), lines[0])
        self.assertEqual(out, b"")

    def test_starts_with_the_downloads_folder_redirected_to_a_missing_folder(self):
        wine.registry("add", USER_SHELL_FOLDERS, "/v", DOWNLOADS_ID, "/t", "REG_EXPAND_SZ", "/d",
                      r"C:\no\such\folder")
        self.addCleanup(wine.registry, "delete", USER_SHELL_FOLDERS, "/v", DOWNLOADS_ID)
        program = wine.start(wine.PROGRAM)
        try:
            window = wine.inspect()
        finally:
            wine.close()
            status, _, err = wine.finish(program)
        self.assertEqual(window["title"], wine.window_title())
        self.assertEqual(status, 0, err)
        self.assertEqual(err, b"")


class SecondInstance(unittest.TestCase):
    def test_a_second_instance_shares_the_first_ones_browser_process_and_loads_the_portal(self):
        records = tempfile.mkdtemp(prefix="sorvel-instances-")
        paths = [os.path.join(records, name) for name in ("first", "second")]
        first = wine.start(wine.PROGRAM, SORVEL_FAKE_ENGINE_RECORD="Z:" + paths[0])
        second = None
        try:
            wine.inspect()
            second = wine.start(wine.PROGRAM, SORVEL_FAKE_ENGINE_RECORD="Z:" + paths[1])
            deadline = time.monotonic() + 60
            while visible_windows() < 2 or not loads(paths[1]):
                self.assertLess(time.monotonic(), deadline, "the second window did not come up and load")
                time.sleep(0.2)
        finally:
            wine.run(wine.INSPECTOR, "close-all", wine.WINDOW_CLASS)
            ends = [wine.finish(first)] + ([wine.finish(second)] if second else [])
        for status, _, err in ends:
            self.assertEqual(status, 0, err)
            self.assertEqual(err, b"")
        calls = []
        for path in paths:
            with open(path, encoding="utf-8") as f:
                calls.append(f.read().splitlines())
        for made in calls:
            self.assertEqual(made.count("CreateEnvironment"), 1, made)
            self.assertIn("Navigate https://sorvel.localhost/", made)
        # The same options in every run: the browser process is joined, not
        # refused.
        options = [[line for line in made if line.startswith("options ")] for made in calls]
        self.assertEqual(len(options[0]), 1, calls[0])
        self.assertEqual(options[0], options[1])


def loads(record):
    try:
        with open(record, encoding="utf-8") as f:
            return "Navigate https://sorvel.localhost/" in f.read().splitlines()
    except FileNotFoundError:
        return False


def visible_windows():
    result = wine.run(wine.INSPECTOR, "count", wine.WINDOW_CLASS)
    return int(result.stdout.decode() or "0") if result.returncode == 0 else 0


def shell_text(name):
    """One of the shell's Arabic texts, as arabic_texts.hpp states it (string
    literals next to each other joined)."""
    with open(os.environ["SORVEL_SHELL_TEXTS"], encoding="utf-8") as f:
        match = re.search(name + r' =\s*((?:"[^"]*"\s*)+);', f.read())
    return "".join(re.findall(r'"([^"]*)"', match.group(1)))


if __name__ == "__main__":
    unittest.main()
