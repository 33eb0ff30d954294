"""The installer run silently, as an administrator, a deployment tool or a
script would run it, in the session's prefix: an install for the user and one
for everyone, the installed program, an install over it, and the uninstall,
each read back from the prefix's files and registry; both installs side by
side; and an install or uninstall while the program runs, which must fail as
a whole and say so, leaving the earlier install as it was."""
import filecmp
import json
import os
import select
import unittest

import installer
import wine


def assert_installed(test, where):
    """Files, shortcut and entry of the install `where` names (the user's own
    or everyone's), read back from the prefix."""
    install_dir = where.unix(where.install_dir)
    # Exactly the staged files, byte for byte, and the uninstaller.
    staged = sorted(os.listdir(installer.STAGE))
    test.assertIn(installer.PROGRAM_NAME, staged)
    test.assertEqual(sorted(os.listdir(install_dir)), sorted(staged + ["uninstall.exe"]))
    for name in staged:
        test.assertTrue(filecmp.cmp(os.path.join(installer.STAGE, name), os.path.join(install_dir, name),
                                    shallow=False), name)

    program = where.install_dir + "\\" + installer.PROGRAM_NAME
    link = installer.shortcut(where, where.start_menu_shortcut)
    test.assertEqual(link["target"].lower(), program.lower(), link)
    test.assertEqual(link["icon"].lower(), program.lower(), link)
    test.assertEqual(link["icon_index"], 0)
    test.assertEqual(link["folder"].lower(), where.install_dir.lower(), link)
    test.assertEqual(link["arguments"], "")
    # A desktop shortcut only when the user asks for one.
    test.assertFalse(os.path.exists(where.unix(where.desktop_shortcut)))

    entry = installer.query_key(where.entry_key)
    test.assertIsNotNone(entry, "no entry in the installed programs")
    uninstaller = where.install_dir + r"\uninstall.exe"
    expected = {
        "DisplayName": ("REG_SZ", "Sorvel"),
        "DisplayVersion": ("REG_SZ", "1.0.2"),
        "Publisher": ("REG_SZ", "Tavrin AI Studio"),
        "DisplayIcon": ("REG_SZ", program + ",0"),
        "InstallLocation": ("REG_SZ", where.install_dir),
        "UninstallString": ("REG_SZ", f'"{uninstaller}"'),
        "QuietUninstallString": ("REG_SZ", f'"{uninstaller}" /S'),
        "NoModify": ("REG_DWORD", "0x1"),
        "NoRepair": ("REG_DWORD", "0x1"),
    }
    for name, value in expected.items():
        test.assertIn(name, entry)
        test.assertEqual(entry[name][0], value[0], name)
        test.assertEqual(entry[name][1].lower(), value[1].lower(), name)
    size_kib = int(entry["EstimatedSize"][1], 16)
    test.assertGreater(size_kib, os.path.getsize(os.path.join(installer.STAGE, installer.PROGRAM_NAME)) // 1024)


def assert_program_starts(test, where):
    # No WebView2 Runtime can be installed here, so the installed program,
    # with the loader the installer put beside it, shows its dialog.
    program = wine.start(where.install_dir + "\\" + installer.PROGRAM_NAME)
    try:
        probe = wine.run(installer.DIALOG_PROBE, "Error", timeout=120)
    finally:
        status, _, err = wine.finish(program, timeout=120)
    test.assertEqual(probe.returncode, 0, probe.stderr)
    dialog = json.loads(probe.stdout.decode())
    test.assertTrue(dialog["text"].startswith("Could not find the WebView2 Runtime."), dialog)
    test.assertEqual(dialog["icon"], "error")
    test.assertEqual(status, 101, err)


def assert_uninstalled(test, where):
    test.assertFalse(os.path.exists(where.unix(where.install_dir)))
    test.assertFalse(os.path.exists(where.unix(where.start_menu_shortcut)))
    test.assertIsNone(installer.query_key(where.entry_key))


def write_marker(where):
    """The user's data, as the web engine would leave it."""
    marker = os.path.join(where.unix(where.data_dir), "EBWebView", "marker")
    os.makedirs(os.path.dirname(marker), exist_ok=True)
    with open(marker, "w") as f:
        f.write("signed in")
    return marker


def profile_files(profile):
    """Every file of the user's profile but the temporary ones, with its
    size and time of change."""
    files = {}
    temp = profile.unix(profile.windows_home + r"\AppData\Local\Temp")
    for folder, _, names in os.walk(profile.unix_home):
        if folder == temp or folder.startswith(temp + os.sep):
            continue
        for name in names:
            path = os.path.join(folder, name)
            if os.path.isfile(path):
                stat = os.stat(path)
                files[path] = (stat.st_size, stat.st_mtime_ns)
    return files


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

    def test_install_run_upgrade_uninstall(self):
        self.install()
        assert_installed(self, self.profile)
        assert_program_starts(self, self.profile)

        marker = write_marker(self.profile)
        # An earlier version's program, which an install over it replaces.
        with open(os.path.join(self.unix(self.profile.install_dir), installer.PROGRAM_NAME), "wb") as f:
            f.write(b"MZ earlier version")

        self.install()
        assert_installed(self, self.profile)
        with open(marker) as f:
            self.assertEqual(f.read(), "signed in")

        installer.uninstall_silently(self.profile)
        assert_uninstalled(self, self.profile)
        with open(marker) as f:
            self.assertEqual(f.read(), "signed in")


class SilentInstallForEveryone(unittest.TestCase):
    """/ALLUSERS, as a deployment tool runs it: into Program Files or the
    folder it names, with the all-users shortcut and the entry under HKLM,
    and nothing of the account it runs as (the system account has no profile
    of its own); each user's data stays in their own %LOCALAPPDATA%."""

    def setUp(self):
        self.profile = installer.Profile()
        installer.remove_installation(self.profile)
        self.addCleanup(installer.remove_installation, self.profile)

    def test_install_run_upgrade_uninstall(self):
        for folder in (None, installer.LAB_FOLDER):
            with self.subTest(folder=folder):
                installer.remove_installation(self.profile)
                self.install_run_upgrade_uninstall(installer.EveryonesInstall(self.profile, folder))

    def install_run_upgrade_uninstall(self, everyone):
        before = profile_files(self.profile)
        self.assertEqual(installer.install_silently(everyone), 0)
        assert_installed(self, everyone)
        self.assertEqual(profile_files(self.profile), before)
        self.assertIsNone(installer.query_key(installer.UNINSTALL_KEY))
        self.assertFalse(os.path.exists(self.profile.unix(self.profile.start_menu_shortcut)))
        assert_program_starts(self, everyone)

        # The program keeps the user's web-engine data in the user's own
        # folder, never beside itself, where the next user would see it.
        running = installer.start_installed_program(everyone)
        try:
            self.assertTrue(os.listdir(self.profile.unix(self.profile.data_dir)))
            self.assertEqual(installer.leftovers(everyone), [])
        finally:
            installer.close_program(running)
        marker = write_marker(everyone)

        # Over an earlier version, in the folder the entry names.
        with open(os.path.join(everyone.unix(everyone.install_dir), installer.PROGRAM_NAME), "wb") as f:
            f.write(b"MZ earlier version")
        self.assertEqual(wine.run(installer.INSTALLER, "/S", "/ALLUSERS").returncode, 0)
        assert_installed(self, everyone)

        installer.uninstall_silently(everyone)
        assert_uninstalled(self, everyone)
        with open(marker) as f:
            self.assertEqual(f.read(), "signed in")

    def test_both_scopes_at_once_are_refused(self):
        for switches in (("/ALLUSERS", "/CURRENTUSER"), ("/currentuser", "/allusers")):
            with self.subTest(switches=switches):
                self.assertEqual(wine.run(installer.INSTALLER, "/S", *switches).returncode,
                                 installer.STATUS_BAD_SWITCHES)
                for where in (self.profile, installer.EveryonesInstall(self.profile)):
                    self.assertFalse(os.path.exists(where.unix(where.install_dir)))
                    self.assertIsNone(installer.query_key(where.entry_key))


class WithoutAdministratorRights(unittest.TestCase):
    """Run as an administrator runs programs until Windows is asked for the
    rights: the user's own install needs none; everyone's, silently, asks no
    question and ends with its status, changing nothing."""

    def setUp(self):
        self.profile = installer.Profile()
        installer.remove_installation(self.profile)
        self.addCleanup(installer.remove_installation, self.profile)

    def test_only_everyones_install_needs_them(self):
        everyone = installer.EveryonesInstall(self.profile)
        self.assertEqual(installer.run_line(installer.installer_line("/S", "/ALLUSERS"), limited=True),
                         installer.STATUS_NOT_ADMINISTRATOR)
        self.assertFalse(os.path.exists(everyone.unix(everyone.install_dir)))
        self.assertIsNone(installer.query_key(everyone.entry_key))

        self.assertEqual(installer.run_line(installer.installer_line("/S"), limited=True), 0)
        assert_installed(self, self.profile)

        # Everyone's uninstall, in place, as the same user.
        self.assertEqual(installer.install_silently(everyone), 0)
        self.assertEqual(installer.run_line(installer.uninstall_in_place_line(everyone), limited=True),
                         installer.STATUS_NOT_ADMINISTRATOR)
        assert_installed(self, everyone)


class BothInstalls(unittest.TestCase):
    """The user's own install and everyone's on one computer: each keeps to
    its own folder, shortcut and entry, an uninstall of one leaves the other
    whole and working and the user's data where it is, and neither goes into
    the other's folder."""

    def setUp(self):
        self.profile = installer.Profile()
        installer.remove_installation(self.profile)
        self.addCleanup(installer.remove_installation, self.profile)

    def test_side_by_side(self):
        users = self.profile
        everyone = installer.EveryonesInstall(self.profile)
        # (installed first, installed second); the first is uninstalled first.
        for first, second in ((users, everyone), (everyone, users)):
            with self.subTest(first=first.entry_key):
                installer.remove_installation(self.profile)
                for where in (first, second):
                    self.assertEqual(installer.install_silently(where), 0)
                for where in (first, second):
                    assert_installed(self, where)
                marker = write_marker(users)
                installer.uninstall_silently(first)
                assert_uninstalled(self, first)
                assert_installed(self, second)
                assert_program_starts(self, second)
                installer.uninstall_silently(second)
                assert_uninstalled(self, second)
                with open(marker) as f:
                    self.assertEqual(f.read(), "signed in")

    def test_neither_goes_into_the_others_folder(self):
        lab = installer.EveryonesInstall(self.profile, installer.LAB_FOLDER)
        # (installed first, then the one that must be refused, with its folder)
        cases = [
            (self.profile, ["/ALLUSERS", "/D=" + self.profile.install_dir]),
            (lab, ["/D=" + installer.LAB_FOLDER]),
        ]
        for where, refused in cases:
            with self.subTest(refused=refused):
                installer.remove_installation(self.profile)
                self.assertEqual(installer.install_silently(where), 0)
                entries = {key: installer.query_key(key)
                           for key in (installer.UNINSTALL_KEY, installer.MACHINE_UNINSTALL_KEY)}
                self.assertEqual(wine.run(installer.INSTALLER, "/S", *refused).returncode,
                                 installer.STATUS_OTHER_INSTALL)
                assert_installed(self, where)
                self.assertEqual({key: installer.query_key(key) for key in entries}, entries)
                other = installer.EveryonesInstall(self.profile) if where is self.profile else self.profile
                self.assertFalse(os.path.exists(other.unix(other.start_menu_shortcut)))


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
                self.assertEqual(installer.run_for_status(*command), installer.STATUS_FILES_IN_USE)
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

    def where(self):
        return self.user

    def setUp(self):
        self.user = installer.Profile()
        installer.remove_installation(self.user)
        self.addCleanup(installer.remove_installation, self.user)
        self.profile = self.where()
        self.assertEqual(installer.install_silently(self.profile), 0)
        # An earlier version, as its entry names it.
        wine.registry("add", self.profile.entry_key, "/v", "DisplayVersion", "/t", "REG_SZ", "/d", "1.0.1")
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
        entry = installer.query_key(self.profile.entry_key)
        shortcut = os.path.exists(self.profile.unix(self.profile.start_menu_shortcut))
        return files, entry, shortcut

    def test_install_and_uninstall_fail_whole_and_say_so(self):
        before = self.snapshot()
        # (what runs, as Windows or a script would run it)
        cases = [
            ("install", lambda: installer.run_for_status(installer.INSTALLER, "/S", *self.profile.switches)),
            ("uninstall", lambda: installer.run_line(installer.uninstall_in_place_line(self.profile))),
        ]
        for what, run in cases:
            with self.subTest(what=what):
                self.assertEqual(run(), installer.STATUS_PROGRAM_RUNNING)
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
        self.assertEqual(installer.install_silently(self.profile), 0)
        self.assertEqual(installer.query_key(self.profile.entry_key)["DisplayVersion"][1], "1.0.2")
        self.assertEqual(installer.leftovers(self.profile), [])
        with open(os.path.join(installer.STAGE, installer.PROGRAM_NAME), "rb") as staged, \
                open(os.path.join(self.profile.unix(self.profile.install_dir), installer.PROGRAM_NAME), "rb") as put:
            self.assertEqual(put.read(), staged.read())
        installer.uninstall_silently(self.profile)
        self.assertFalse(os.path.exists(self.profile.unix(self.profile.install_dir)))
        self.assertIsNone(installer.query_key(self.profile.entry_key))


class WhileEveryonesProgramRuns(WhileTheProgramRuns):
    """The same for everyone's install over its running program."""

    def where(self):
        return installer.EveryonesInstall(self.user)


if __name__ == "__main__":
    unittest.main()
