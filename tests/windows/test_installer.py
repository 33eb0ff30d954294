"""The installer run silently, as an administrator or a script would run it,
in the session's prefix: an install, the installed program, an install over
it, and the uninstall, each read back from the prefix's files and registry;
and an install or uninstall while the program runs, which must fail as a
whole and say so, leaving the earlier install as it was."""
import filecmp
import json
import os
import select
import unittest

import installer
import wine


class SilentInstall(unittest.TestCase):
    def setUp(self):
        self.profile = installer.Profile()
        installer.remove_installation(self.profile)
        self.addCleanup(installer.remove_installation, self.profile)

    def unix(self, windows_path):
        return self.profile.unix(windows_path)

    def install(self):
        result = wine.run(installer.INSTALLER, "/S")
        self.assertEqual(result.returncode, 0, result)

    def assert_installed(self):
        install_dir = self.unix(self.profile.install_dir)
        # Exactly the staged files, byte for byte, and the uninstaller.
        staged = sorted(os.listdir(installer.STAGE))
        self.assertIn(installer.PROGRAM_NAME, staged)
        self.assertEqual(sorted(os.listdir(install_dir)), sorted(staged + ["uninstall.exe"]))
        for name in staged:
            self.assertTrue(filecmp.cmp(os.path.join(installer.STAGE, name), os.path.join(install_dir, name),
                                        shallow=False), name)

        program = self.profile.install_dir + "\\" + installer.PROGRAM_NAME
        link = installer.shortcut(self.profile, self.profile.start_menu_shortcut)
        self.assertEqual(link["target"].lower(), program.lower(), link)
        self.assertEqual(link["icon"].lower(), program.lower(), link)
        self.assertEqual(link["icon_index"], 0)
        self.assertEqual(link["folder"].lower(), self.profile.install_dir.lower(), link)
        self.assertEqual(link["arguments"], "")
        # A desktop shortcut only when the user asks for one.
        self.assertFalse(os.path.exists(self.unix(self.profile.desktop_shortcut)))

        entry = installer.query_key(installer.UNINSTALL_KEY)
        self.assertIsNotNone(entry, "no entry in the user's installed programs")
        uninstaller = self.profile.install_dir + r"\uninstall.exe"
        expected = {
            "DisplayName": ("REG_SZ", "Sorvel"),
            "DisplayVersion": ("REG_SZ", "1.0.2"),
            "Publisher": ("REG_SZ", "Tavrin AI Studio"),
            "DisplayIcon": ("REG_SZ", program + ",0"),
            "InstallLocation": ("REG_SZ", self.profile.install_dir),
            "UninstallString": ("REG_SZ", f'"{uninstaller}"'),
            "QuietUninstallString": ("REG_SZ", f'"{uninstaller}" /S'),
            "NoModify": ("REG_DWORD", "0x1"),
            "NoRepair": ("REG_DWORD", "0x1"),
        }
        for name, value in expected.items():
            self.assertIn(name, entry)
            self.assertEqual(entry[name][0], value[0], name)
            self.assertEqual(entry[name][1].lower(), value[1].lower(), name)
        size_kib = int(entry["EstimatedSize"][1], 16)
        self.assertGreater(size_kib, os.path.getsize(os.path.join(installer.STAGE, installer.PROGRAM_NAME)) // 1024)

    def assert_program_starts(self):
        # No WebView2 Runtime can be installed here, so the installed program,
        # with the loader the installer put beside it, shows its dialog.
        program = wine.start(self.profile.install_dir + "\\" + installer.PROGRAM_NAME)
        try:
            probe = wine.run(installer.DIALOG_PROBE, "Error", timeout=120)
        finally:
            status, _, err = wine.finish(program, timeout=120)
        self.assertEqual(probe.returncode, 0, probe.stderr)
        dialog = json.loads(probe.stdout.decode())
        self.assertTrue(dialog["text"].startswith("Could not find the WebView2 Runtime."), dialog)
        self.assertEqual(dialog["icon"], "error")
        self.assertEqual(status, 101, err)

    def test_install_run_upgrade_uninstall(self):
        self.install()
        self.assert_installed()
        self.assert_program_starts()

        # The user's data, as the web engine would leave it.
        marker = os.path.join(self.unix(self.profile.data_dir), "EBWebView", "marker")
        os.makedirs(os.path.dirname(marker), exist_ok=True)
        with open(marker, "w") as f:
            f.write("signed in")
        # An earlier version's program, which an install over it replaces.
        with open(os.path.join(self.unix(self.profile.install_dir), installer.PROGRAM_NAME), "wb") as f:
            f.write(b"MZ earlier version")

        self.install()
        self.assert_installed()
        with open(marker) as f:
            self.assertEqual(f.read(), "signed in")

        installer.uninstall_silently(self.profile)
        self.assertFalse(os.path.exists(self.unix(self.profile.install_dir)))
        self.assertFalse(os.path.exists(self.unix(self.profile.start_menu_shortcut)))
        self.assertIsNone(installer.query_key(installer.UNINSTALL_KEY))
        with open(marker) as f:
            self.assertEqual(f.read(), "signed in")


def read_folder(folder):
    """{name: bytes} of every file in the folder."""
    contents = {}
    for name in os.listdir(folder):
        with open(os.path.join(folder, name), "rb") as f:
            contents[name] = f.read()
    return contents


class WhileAFileIsHeld(unittest.TestCase):
    """A file the program does not run from, held open by another program (a
    virus scanner, a text editor on the licence): the install writes and puts
    in place the files before it, then fails on it and must put every earlier
    file back; the uninstall must not remove the ones before it either."""

    def setUp(self):
        self.profile = installer.Profile()
        installer.remove_installation(self.profile)
        self.addCleanup(installer.remove_installation, self.profile)

    def test_install_and_uninstall_put_back_what_they_had_changed(self):
        result = wine.run(installer.INSTALLER, "/S")
        self.assertEqual(result.returncode, 0, result)
        folder = self.profile.unix(self.profile.install_dir)
        # An earlier version, whose files all differ from the new ones.
        staged = sorted(os.listdir(installer.STAGE))
        for name in staged:
            with open(os.path.join(folder, name), "wb") as f:
                f.write(b"earlier " + name.encode())
        wine.registry("add", installer.UNINSTALL_KEY, "/v", "DisplayVersion", "/t", "REG_SZ", "/d", "1.0.1")
        before = read_folder(folder)
        entry = installer.query_key(installer.UNINSTALL_KEY)

        # The last file the install puts in place, after the program and the
        # loader.
        held = "WebView2Loader.LICENSE.txt"
        self.assertIn(held, staged)
        holder = wine.start(installer.PROBE, "hold", self.profile.install_dir + "\\" + held)
        self.addCleanup(installer.end, holder, 0)
        # Read only once written: the output may stay open after the end.
        ready, _, _ = select.select([holder.stdout], [], [], 60)
        self.assertTrue(ready, "the probe did not open the file")
        self.assertEqual(holder.stdout.readline().strip(), b"held")

        uninstaller = self.profile.install_dir + r"\uninstall.exe"
        for what, command in (("install", [installer.INSTALLER, "/S"]),
                              ("uninstall", [uninstaller, "/S", "_?=" + self.profile.install_dir])):
            with self.subTest(what=what):
                self.assertNotEqual(installer.run_for_status(*command), 0)
                after = read_folder(folder)
                self.assertEqual(sorted(after), sorted(before))
                for name in before:
                    self.assertEqual(after[name], before[name], name)
                self.assertEqual(installer.query_key(installer.UNINSTALL_KEY), entry)
                self.assertTrue(os.path.exists(self.profile.unix(self.profile.start_menu_shortcut)))


class WhileTheProgramRuns(unittest.TestCase):
    """Windows refuses to replace or remove a running program's files; the
    installer must then fail with a non-zero status and leave files, entry
    and version agreeing, never report an install it did not make."""

    def setUp(self):
        self.profile = installer.Profile()
        installer.remove_installation(self.profile)
        self.addCleanup(installer.remove_installation, self.profile)
        result = wine.run(installer.INSTALLER, "/S")
        self.assertEqual(result.returncode, 0, result)
        # An earlier version, as its entry names it.
        wine.registry("add", installer.UNINSTALL_KEY, "/v", "DisplayVersion", "/t", "REG_SZ", "/d", "1.0.1")
        self.program = installer.start_installed_program(self.profile)
        self.addCleanup(self.end_program)

    def end_program(self):
        if self.program.poll() is None:
            installer.close_program(self.program)

    def snapshot(self):
        folder = self.profile.unix(self.profile.install_dir)
        files = {}
        for name in sorted(os.listdir(folder)):
            with open(os.path.join(folder, name), "rb") as f:
                files[name] = f.read()
        entry = installer.query_key(installer.UNINSTALL_KEY)
        shortcut = os.path.exists(self.profile.unix(self.profile.start_menu_shortcut))
        return files, entry, shortcut

    def test_install_and_uninstall_fail_whole_and_say_so(self):
        before = self.snapshot()
        uninstaller = self.profile.install_dir + r"\uninstall.exe"
        # (what runs, as Windows or a script would run it)
        cases = [
            ("install", [installer.INSTALLER, "/S"]),
            # In place, so that its own status is the one seen: the plain
            # /S form hands over to a copy of itself and ends at once.
            ("uninstall", [uninstaller, "/S", "_?=" + self.profile.install_dir]),
        ]
        for what, command in cases:
            with self.subTest(what=what):
                self.assertNotEqual(installer.run_for_status(*command), 0)
                self.assertEqual(installer.leftovers(self.profile), [])
                after = self.snapshot()
                self.assertEqual(sorted(after[0]), sorted(before[0]))
                for name in before[0]:
                    self.assertEqual(after[0][name], before[0][name], name)
                self.assertEqual(after[1], before[1])
                self.assertEqual(after[1]["DisplayVersion"][1], "1.0.1")
                self.assertEqual(after[2], before[2])
        # The uninstall Windows runs for a quiet uninstall leaves it whole too.
        installer.uninstall_silently(self.profile)
        self.assertEqual(self.snapshot()[1], before[1])
        self.assertTrue(os.path.exists(self.profile.unix(self.profile.install_dir + r"\uninstall.exe")))

        # Once the program is closed, both go through.
        installer.close_program(self.program)
        result = wine.run(installer.INSTALLER, "/S")
        self.assertEqual(result.returncode, 0, result)
        self.assertEqual(installer.query_key(installer.UNINSTALL_KEY)["DisplayVersion"][1], "1.0.2")
        self.assertEqual(installer.leftovers(self.profile), [])
        with open(os.path.join(installer.STAGE, installer.PROGRAM_NAME), "rb") as staged, \
                open(os.path.join(self.profile.unix(self.profile.install_dir), installer.PROGRAM_NAME), "rb") as put:
            self.assertEqual(put.read(), staged.read())
        installer.uninstall_silently(self.profile)
        self.assertFalse(os.path.exists(self.profile.unix(self.profile.install_dir)))
        self.assertIsNone(installer.query_key(installer.UNINSTALL_KEY))


if __name__ == "__main__":
    unittest.main()
