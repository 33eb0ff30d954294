"""The Windows program as a whole under Wine: a GUI-subsystem executable that
imports only system DLLs (the WebView2 loader beside it is loaded when the
web view is made), its start-up failures (status 101, one line on
standard error), and a start with the Downloads folder redirected to a
folder that does not exist."""
import os
import struct
import subprocess
import unittest

import wine

PROBE = os.environ.get("SORVEL_SHELL_FAILURE_PROBE", "")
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


if __name__ == "__main__":
    unittest.main()
