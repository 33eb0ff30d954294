"""The installer and uninstaller as a student sees them, driven through their
dialogs: the notice when no WebView2 Runtime is registered, the Arabic
right-to-left pages, and the uninstaller's choice to remove the user's data."""
import os
import subprocess
import unittest

import installer
import wine

WS_EX_RIGHT = 0x00001000
WS_EX_RTLREADING = 0x00002000
WS_EX_LAYOUTRTL = 0x00400000


def is_message_box(dialog):
    return installer.control(dialog, installer.IDYES) is not None and installer.control(dialog, installer.IDNO)


def is_wizard(dialog):
    # Next and Cancel around a page, itself a dialog inside the window.
    return bool(installer.control(dialog, installer.IDOK) and installer.control(dialog, installer.IDCANCEL)
                and any(c["class"] == "#32770" for c in dialog["controls"]))


def message_text(dialog):
    return next(c["text"] for c in dialog["controls"] if c["class"] == "Static" and c["id"] == 0xffff)


def has_arabic(text):
    return any("\u0600" <= ch <= "\u06ff" for ch in text)


class InstallerDialogs(unittest.TestCase):
    def setUp(self):
        self.profile = installer.Profile()
        installer.remove_installation(self.profile)
        self.addCleanup(installer.remove_installation, self.profile)

    def register_runtime(self, where, version):
        key = installer.RUNTIME_KEYS[where]
        wine.registry("add", key, "/v", "pv", "/t", "REG_SZ", "/d", version)

    def first_dialog(self, process):
        """The first dialog the installer shows: the runtime notice or the
        wizard's first page."""
        return installer.wait_for_dialog(lambda d: is_message_box(d) or is_wizard(d), "the installer's first dialog")

    def leave_wizard(self, process):
        wizard = installer.wait_for_dialog(is_wizard, "the installer's wizard")
        installer.click(wizard, installer.IDCANCEL)
        status, _, _ = wine.finish(process)
        self.assertNotEqual(status, None)
        return wizard

    def test_runtime_registration(self):
        # (where the runtime is registered, with which version) -> notice shown
        cases = [
            ([], True),
            ([("user", "131.0.2903.99")], False),
            ([("machine", "131.0.2903.99")], False),
            ([("user", "0.0.0.0")], True),
            ([("user", "")], True),
            ([("machine", "0.0.0.0"), ("user", "131.0.2903.99")], False),
        ]
        for registrations, notice_expected in cases:
            with self.subTest(registrations=registrations):
                for key in installer.RUNTIME_KEYS.values():
                    installer.delete_key(key)
                for where, version in registrations:
                    self.register_runtime(where, version)
                process = wine.start(installer.INSTALLER)
                try:
                    first = self.first_dialog(process)
                    self.assertEqual(bool(is_message_box(first)), notice_expected, first)
                    if notice_expected:
                        text = message_text(first)
                        self.assertIn("WebView2 Runtime", text)
                        self.assertIn(installer.RUNTIME_PAGE, text)
                        # No: the page stays closed and setup goes on.
                        installer.click(first, installer.IDNO)
                    self.leave_wizard(process)
                finally:
                    if process.poll() is None:
                        process.kill()
                        process.communicate()

    def test_arabic_pages_read_right_to_left(self):
        process = wine.start(installer.INSTALLER, LANG="ar_SA.UTF-8", LC_ALL="ar_SA.UTF-8")
        try:
            notice = installer.wait_for_dialog(is_message_box, "the runtime notice")
            text = message_text(notice)
            self.assertTrue(has_arabic(text), text)
            self.assertIn(installer.RUNTIME_PAGE, text)
            installer.click(notice, installer.IDNO)
            wizard = installer.wait_for_dialog(is_wizard, "the installer's wizard")
            self.assertTrue(has_arabic(wizard["title"]), wizard["title"])
            # The notice is mirrored; the wizard reads right to left and is
            # aligned to the right, down to every text on its page.
            self.assertTrue(notice["ex_style"] & WS_EX_LAYOUTRTL, notice)
            rtl = WS_EX_RTLREADING | WS_EX_RIGHT
            self.assertEqual(wizard["ex_style"] & rtl, rtl, wizard)
            texts = [c for c in wizard["controls"] if c["visible"] and has_arabic(c["text"])]
            self.assertGreaterEqual(len(texts), 3, wizard)
            for text in texts:
                self.assertTrue(text["ex_style"] & WS_EX_RTLREADING, text)
            installer.click(wizard, installer.IDCANCEL)
            wine.finish(process)
        finally:
            if process.poll() is None:
                process.kill()
                process.communicate()

    def test_uninstaller_removes_data_only_when_asked(self):
        result = wine.run(installer.INSTALLER, "/S")
        self.assertEqual(result.returncode, 0, result)
        marker = os.path.join(self.profile.unix(self.profile.data_dir), "marker")
        os.makedirs(os.path.dirname(marker), exist_ok=True)
        with open(marker, "w") as f:
            f.write("signed in")

        uninstaller = self.profile.install_dir + r"\uninstall.exe"
        # It starts a copy of itself, which inherits any pipe; so none is given.
        subprocess.run(["wine", uninstaller], env=wine.env(), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=120)

        def is_confirm_page(dialog):
            return is_wizard(dialog) and any(c["class"] == "Button" and c["text"].startswith("Also remove my data")
                                             for c in dialog["controls"])

        page = installer.wait_for_dialog(is_confirm_page, "the uninstaller's page")
        box = next(c for c in page["controls"] if c["text"].startswith("Also remove my data"))
        self.assertFalse(box["checked"], "removing the data must be off until the user ticks it")
        self.assertIn(self.profile.install_dir.lower(),
                      " ".join(c["text"].lower() for c in page["controls"] if c["class"] == "Edit"))
        installer.probe("click", str(box["handle"]))
        wine.wait_until(lambda: next(c for d in installer.dialogs() for c in d["controls"]
                                     if c["handle"] == box["handle"])["checked"], 10, what="the box to be ticked")
        installer.click(page, installer.IDOK)

        # The last page waits for Close once the work is done.
        def finished(dialog):
            return is_wizard(dialog) and installer.control(dialog, installer.IDOK)["enabled"] \
                and not is_confirm_page(dialog) and not os.path.exists(self.profile.unix(self.profile.install_dir))

        done = installer.wait_for_dialog(finished, "the uninstaller to finish")
        installer.click(done, installer.IDOK)
        installer.wait_for_uninstaller_end()
        self.assertFalse(os.path.exists(self.profile.unix(self.profile.data_dir)))
        self.assertFalse(os.path.exists(self.profile.unix(self.profile.start_menu_shortcut)))
        self.assertIsNone(installer.query_key(installer.UNINSTALL_KEY))


if __name__ == "__main__":
    unittest.main()
