"""The installer and uninstaller as a student sees them, driven through their
dialogs: the notice when no WebView2 Runtime is registered, the Arabic
right-to-left pages and their wording, the choice between an install for the
student alone and one for everyone, an install over a running program, the
last page without the runtime, and the uninstaller's page and its choice to
remove the user's data."""
import json
import os
import shutil
import subprocess
import tempfile
import unittest

import installer
import wine

WS_EX_RIGHT = 0x00001000
WS_EX_RTLREADING = 0x00002000
WS_EX_LAYOUTRTL = 0x00400000
BS_TYPEMASK, BS_AUTOCHECKBOX, BS_AUTORADIOBUTTON = 0xF, 0x3, 0x9
ARABIC = {"LANG": "ar_SA.UTF-8", "LC_ALL": "ar_SA.UTF-8"}
# The one word for installing is تثبيت; the installer tool's stock Arabic
# says تنصيب (and منصّب for the installer) and has these spelling slips.
STOCK_WORDING = ("تنصيب", "منصب", "منصّب", "إختر", "وإزل", "إضغط", "إنتهى", "الإنتظار")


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


def is_retry_box(dialog):
    return bool(installer.control(dialog, installer.IDRETRY) and installer.control(dialog, installer.IDCANCEL)
                and not any(c["class"] == "#32770" for c in dialog["controls"]))


def page_of(dialog):
    """The wizard's current page, a dialog inside it made anew for each page."""
    return next((c["handle"] for c in dialog["controls"] if c["class"] == "#32770" and c["visible"]), None)


def visible_texts(dialog):
    return [dialog["title"]] + [c["text"] for c in dialog["controls"] if c["visible"] and c["text"]]


def scope_buttons(dialog):
    """The page's two choices, "only for me" first, or None on other pages."""
    buttons = [c for c in dialog["controls"] if c["visible"] and c["class"] == "Button"
               and c["style"] & BS_TYPEMASK == BS_AUTORADIOBUTTON]
    return buttons if len(buttons) == 2 else None


def run_box(dialog):
    """The last page's "Run Sorvel" box."""
    return next((c for c in dialog["controls"] if c["visible"] and c["class"] == "Button"
                 and c["style"] & BS_TYPEMASK == BS_AUTOCHECKBOX and "Sorvel" in c["text"]), None)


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

    def test_yes_opens_the_bootstrapper_link(self):
        # The prefix's https addresses go to a recorder instead of a browser.
        key = r"HKLM\Software\Classes\https\shell\open\command"
        previous = (installer.query_key(key) or {}).get("(Default)")
        recorder = "Z:" + os.environ["SORVEL_RUNDLL32_RECORDER"].replace("/", "\\")
        wine.registry("add", key, "/ve", "/t", "REG_SZ", "/d", f'"{recorder}" "%1"')
        if previous:
            self.addCleanup(wine.registry, "add", key, "/ve", "/t", previous[0], "/d", previous[1])
        work = tempfile.mkdtemp(prefix="sorvel-opened-")
        self.addCleanup(shutil.rmtree, work, ignore_errors=True)
        log = os.path.join(work, "opened.log")

        process = wine.start(installer.INSTALLER, SORVEL_HAND_OFF_LOG="Z:" + log.replace("/", "\\"))
        try:
            notice = installer.wait_for_dialog(is_message_box, "the runtime notice")
            installer.click(notice, installer.IDYES)

            def opened():
                if not os.path.exists(log):
                    return None
                with open(log) as f:
                    return [json.loads(line) for line in f if line.strip()] or None

            self.assertEqual(wine.wait_until(opened, 60, what="the link to be opened"), [[installer.RUNTIME_PAGE]])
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
            for dialog in (notice, wizard):
                self.assert_our_wording(dialog)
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

    def assert_our_wording(self, dialog):
        for text in visible_texts(dialog):
            for word in STOCK_WORDING:
                self.assertNotIn(word, text, dialog)

    def assert_right_to_left(self, dialog):
        rtl = WS_EX_RTLREADING | WS_EX_RIGHT
        self.assertEqual(dialog["ex_style"] & rtl, rtl, dialog)
        texts = [c for c in dialog["controls"] if c["visible"] and has_arabic(c["text"])]
        self.assertGreaterEqual(len(texts), 3, dialog)
        for text in texts:
            self.assertTrue(text["ex_style"] & WS_EX_RTLREADING, text)

    def test_install_over_the_running_program_without_the_runtime(self):
        # The student's language: (name, environment, whether its texts are Arabic)
        cases = [("English", {}, False), ("Arabic", ARABIC, True)]
        for language, environment, arabic in cases:
            with self.subTest(language=language):
                installer.remove_installation(self.profile)
                result = wine.run(installer.INSTALLER, "/S")
                self.assertEqual(result.returncode, 0, result)
                running = installer.start_installed_program(self.profile)
                process = wine.start(installer.INSTALLER, **environment)
                try:
                    self.install_over(running, process, arabic)
                finally:
                    for started in (process, running):
                        if started.poll() is None:
                            started.kill()
                            started.wait()

    def install_over(self, running, process, arabic):
        seen = []
        notice = installer.wait_for_dialog(is_message_box, "the runtime notice")
        self.assertIn(installer.RUNTIME_PAGE, message_text(notice))
        seen.append(notice)
        installer.click(notice, installer.IDNO)
        # Welcome, who for, components, folder (whose Next is Install).
        wizard = installer.wait_for_dialog(is_wizard, "the installer's wizard")
        for _ in range(4):
            seen.append(wizard)
            page = page_of(wizard)
            if scope_buttons(wizard):
                # The student's own install is the one chosen unless they
                # choose otherwise.
                self.assertEqual([b["checked"] for b in scope_buttons(wizard)], [True, False], wizard)
            installer.click(wizard, installer.IDOK)
            wizard = installer.wait_for_dialog(lambda d: is_wizard(d) and page_of(d) not in (None, page),
                                               "the next page")
        # The program runs: the installer asks to close it, in the student's
        # language, and changes nothing until it is closed.
        box = installer.wait_for_dialog(is_retry_box, "the request to close Sorvel")
        seen.append(box)
        self.assertEqual(has_arabic(message_text(box)), arabic, box)
        self.assertIn("Sorvel", message_text(box))
        self.assertEqual(installer.leftovers(self.profile), [])
        installer.close_program(running)
        installer.click(box, installer.IDRETRY)

        finish = installer.wait_for_dialog(lambda d: is_wizard(d) and run_box(d) is not None, "the last page")
        seen.append(finish)
        # No runtime: the program is not started, and the page says why and
        # where to get the runtime.
        self.assertFalse(run_box(finish)["checked"], finish)
        self.assertIn(installer.RUNTIME_PAGE, " ".join(visible_texts(finish)))
        self.assertEqual(installer.query_key(installer.UNINSTALL_KEY)["DisplayVersion"][1], "1.0.2")
        with open(os.path.join(installer.STAGE, installer.PROGRAM_NAME), "rb") as staged, \
                open(os.path.join(self.profile.unix(self.profile.install_dir), installer.PROGRAM_NAME), "rb") as put:
            self.assertTrue(put.read() == staged.read(), "the program was not replaced")
        if arabic:
            self.assert_right_to_left(finish)
            for dialog in seen:
                with self.subTest(dialog=dialog["title"]):
                    self.assert_our_wording(dialog)
        installer.click(finish, installer.IDOK)
        self.assertEqual(installer.end(process), 0)

    def test_install_for_everyone_through_the_page(self):
        # The student's language: (name, environment, whether its texts are Arabic)
        cases = [("English", {}, False), ("Arabic", ARABIC, True)]
        for language, environment, arabic in cases:
            with self.subTest(language=language):
                installer.remove_installation(self.profile)
                process = wine.start(installer.INSTALLER, **environment)
                try:
                    self.install_for_everyone(process, arabic)
                finally:
                    if process.poll() is None:
                        process.kill()
                        process.wait()

    def next_page(self, wizard):
        page = page_of(wizard)
        installer.click(wizard, installer.IDOK)
        return installer.wait_for_dialog(lambda d: is_wizard(d) and page_of(d) not in (None, page), "the next page")

    def install_for_everyone(self, process, arabic):
        everyone = installer.EveryonesInstall(self.profile)
        notice = installer.wait_for_dialog(is_message_box, "the runtime notice")
        installer.click(notice, installer.IDNO)
        welcome = installer.wait_for_dialog(is_wizard, "the installer's wizard")
        scope = self.next_page(welcome)
        buttons = scope_buttons(scope)
        self.assertIsNotNone(buttons, scope)
        self.assertEqual([b["checked"] for b in buttons], [True, False], scope)
        labels = [b["text"] for b in buttons]
        if arabic:
            self.assertTrue(all(has_arabic(label) for label in labels), labels)
            self.assert_right_to_left(scope)
            self.assert_our_wording(scope)
        else:
            self.assertEqual(labels, ["Only for me", "For everyone on this computer"])
        installer.probe("click", str(buttons[1]["handle"]))
        wine.wait_until(lambda: scope_buttons(next(d for d in installer.dialogs() if d["handle"] == scope["handle"]))
                        [1]["checked"], 10, what="everyone's install to be chosen")

        # Components, then the folder: Program Files, whose Next is Install.
        folder = self.next_page(self.next_page(scope))
        shown = [c["text"] for c in folder["controls"] if c["visible"] and c["class"] == "Edit"]
        self.assertEqual([text.lower() for text in shown], [everyone.install_dir.lower()], folder)
        installer.click(folder, installer.IDOK)

        def is_last_page(dialog):
            return is_wizard(dialog) and not installer.control(dialog, installer.IDCANCEL)["enabled"] \
                and installer.RUNTIME_PAGE in " ".join(visible_texts(dialog))

        finish = installer.wait_for_dialog(is_last_page, "the last page")
        # The runtime is missing for everyone, which the page says; nothing
        # offers to start the program with the installer's rights.
        self.assertIsNone(run_box(finish), finish)
        text = " ".join(visible_texts(finish))
        self.assertIn("لكل مستخدمي" if arabic else "for all users", text)
        if arabic:
            self.assert_right_to_left(finish)
            for dialog in (notice, welcome, scope, folder, finish):
                self.assert_our_wording(dialog)
        installer.click(finish, installer.IDOK)
        self.assertEqual(installer.end(process), 0)
        self.assertEqual(installer.query_key(everyone.entry_key)["InstallLocation"][1].lower(),
                         everyone.install_dir.lower())
        self.assertTrue(os.path.exists(everyone.unix(everyone.start_menu_shortcut)))
        self.assertEqual(sorted(os.listdir(everyone.unix(everyone.install_dir))),
                         sorted(os.listdir(installer.STAGE) + ["uninstall.exe"]))
        self.assertIsNone(installer.query_key(installer.UNINSTALL_KEY))

    def test_everyone_without_administrator_rights_stays_on_the_page(self):
        # Started as an administrator's programs run until Windows is asked
        # for the rights. The copy started with runas gets none here, as a
        # standard user gets none where Windows asks nothing: the page says
        # so and stays, and "only for me" goes on.
        process = wine.start(installer.PROBE, "run-limited", installer.installer_line())
        try:
            notice = installer.wait_for_dialog(is_message_box, "the runtime notice")
            installer.click(notice, installer.IDNO)
            scope = self.next_page(installer.wait_for_dialog(is_wizard, "the installer's wizard"))
            buttons = scope_buttons(scope)
            installer.probe("click", str(buttons[1]["handle"]))
            wine.wait_until(lambda: scope_buttons(next(d for d in installer.dialogs()
                                                       if d["handle"] == scope["handle"]))[1]["checked"],
                            10, what="everyone's install to be chosen")
            installer.click(scope, installer.IDOK)

            def is_refusal(dialog):
                return not is_wizard(dialog) and installer.control(dialog, installer.IDOK) is not None \
                    and "administrator rights" in message_text(dialog)

            refusal = installer.wait_for_dialog(is_refusal, "the word that the rights were not given")
            installer.click(refusal, installer.IDOK)
            again = installer.wait_for_dialog(lambda d: is_wizard(d) and scope_buttons(d), "the page again")
            self.assertEqual(page_of(again), page_of(scope))
            self.assertIsNone(installer.query_key(installer.MACHINE_UNINSTALL_KEY))
            installer.probe("click", str(scope_buttons(again)[0]["handle"]))
            components = self.next_page(again)
            self.assertIsNone(scope_buttons(components))
            installer.click(components, installer.IDCANCEL)
            wine.finish(process)
        finally:
            if process.poll() is None:
                process.kill()
                process.wait()
        self.assertIsNone(installer.query_key(installer.MACHINE_UNINSTALL_KEY))

    def test_everyones_uninstaller_leaves_every_users_data(self):
        everyone = installer.EveryonesInstall(self.profile)
        self.assertEqual(installer.install_silently(everyone), 0)
        marker = os.path.join(self.profile.unix(self.profile.data_dir), "marker")
        os.makedirs(os.path.dirname(marker), exist_ok=True)
        with open(marker, "w") as f:
            f.write("signed in")
        subprocess.run(["wine", everyone.install_dir + r"\uninstall.exe"], env=wine.env(), stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)

        def is_confirm_page(dialog):
            return is_wizard(dialog) and any(c["text"].startswith("Each user's own data") for c in dialog["controls"])

        page = installer.wait_for_dialog(is_confirm_page, "the uninstaller's page")
        # No box to remove data: it is every user's, not the uninstaller's.
        self.assertFalse([c for c in page["controls"] if c["visible"] and c["class"] == "Button"
                          and c["style"] & BS_TYPEMASK == BS_AUTOCHECKBOX], page)
        installer.click(page, installer.IDOK)

        def finished(dialog):
            return is_wizard(dialog) and installer.control(dialog, installer.IDOK)["enabled"] \
                and not is_confirm_page(dialog) and installer.query_key(everyone.entry_key) is None

        done = installer.wait_for_dialog(finished, "the uninstaller to finish")
        installer.click(done, installer.IDOK)
        installer.wait_for_uninstaller_end()
        self.assertFalse(os.path.exists(everyone.unix(everyone.install_dir)))
        self.assertFalse(os.path.exists(everyone.unix(everyone.start_menu_shortcut)))
        with open(marker) as f:
            self.assertEqual(f.read(), "signed in")

    def test_uninstaller_page_reads_right_to_left_in_arabic(self):
        result = wine.run(installer.INSTALLER, "/S")
        self.assertEqual(result.returncode, 0, result)
        uninstaller = self.profile.install_dir + r"\uninstall.exe"
        environment = wine.env(**ARABIC)
        subprocess.run(["wine", uninstaller], env=environment, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=120)

        def is_confirm_page(dialog):
            return is_wizard(dialog) and any(c["class"] == "Button" and c["style"] & BS_TYPEMASK == BS_AUTOCHECKBOX
                                             for c in dialog["controls"])

        page = installer.wait_for_dialog(is_confirm_page, "the uninstaller's page")
        try:
            self.assertTrue(has_arabic(page["title"]), page["title"])
            self.assert_right_to_left(page)
            self.assert_our_wording(page)
        finally:
            # Cancel leaves everything installed.
            installer.click(page, installer.IDCANCEL)
            installer.wait_for_uninstaller_end()
        self.assertIsNotNone(installer.query_key(installer.UNINSTALL_KEY))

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
