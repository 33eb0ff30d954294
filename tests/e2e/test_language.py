"""The toolkit and the engine speak Arabic, right to left, whatever the
desktop's language, as the window's own texts do: under English, French,
missing and plain-C desktop locales, and under an Arabic one alike.

What the student reads is read back as a screen reader reads it, through
the accessibility bus (accessibility.py): the file input's button and
label, which the engine draws itself and no page script can see, and the
items of the context menu. The file chooser's title is the X window's own
name. The desktop locales are compiled by the test into a folder of its own
(LOCPATH), so that the test does not depend on which locales the machine
has generated, and a locale left out of that folder is one the machine
lacks."""

import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

from accessibility import accessible_elements
from harness import Home, Portal, Program, XServer, portal_page, wait_until

portal = locales = None

GENERATED = ("en_US", "fr_FR", "ar_EG")
ARABIC_LETTER = re.compile("[\u0600-\u06ff]")
CHOOSER_TITLE = "اختر ملفًا"

BODY = '<p style="font-size:20px">ملف الواجب: <input id="f" type="file"></p>'
SCRIPT = """
onload = function () {
  var r = document.getElementById('f').getBoundingClientRect();
  report('loaded', {language: navigator.language, x: r.x, y: r.y, width: r.width, height: r.height});
};
"""


def setUpModule():
    global locales
    locales = tempfile.mkdtemp(prefix="sorvel-locales-")
    for name in GENERATED:
        subprocess.run(["localedef", "-i", name, "-f", "UTF-8", os.path.join(locales, f"{name}.UTF-8")],
                       check=True, capture_output=True)
    global portal
    portal = Portal()


def tearDownModule():
    portal.stop()
    shutil.rmtree(locales, ignore_errors=True)


def fresh_desktop(test):
    """An X server and a session bus for one program alone: the
    accessibility bus of a session that ran an earlier program sometimes
    stops listing a new program's menus."""
    xserver = XServer()
    test.addCleanup(xserver.stop)
    return xserver


def eventually(predicate, timeout=3.0):
    """Whether `predicate` comes true within `timeout` seconds."""
    try:
        return bool(wait_until(predicate, timeout))
    except AssertionError:
        return False


def page_buttons(program):
    """The names of the buttons in the page (its one file input's), once the
    engine has built the page's accessible tree."""
    def read():
        elements = accessible_elements(program)
        page = next((i for i, e in enumerate(elements) if e["role"] == "document web"), None)
        if page is None:
            return []
        inside = []
        for element in elements[page + 1:]:
            if element["depth"] <= elements[page]["depth"]:
                break
            if element["role"] == "push button":
                inside.append(element["name"])
        return inside
    return read() if eventually(read, timeout=5) else []


def arabic_catalog(domain, message):
    """`message` as the installed Arabic catalog of `domain` translates it."""
    out = subprocess.run(["gettext", "-d", domain, message], capture_output=True, text=True, check=True,
                         env=dict(os.environ, LANGUAGE="ar", LC_ALL="C.UTF-8")).stdout
    return out.replace("_", "")


class ArabicWhateverTheDesktopLanguage(unittest.TestCase):
    maxDiff = None
    CASES = [   # (what the desktop is, its environment)
        ("English", {"LANG": "en_US.UTF-8"}),
        ("French", {"LANG": "fr_FR.UTF-8", "LANGUAGE": "fr_FR:fr"}),
        ("a locale the machine lacks", {"LANG": "de_DE.UTF-8"}),
        ("plain C", {"LC_ALL": "C"}),
        ("Arabic", {"LANG": "ar_EG.UTF-8"}),
    ]

    def setUp(self):
        portal.reset()
        portal.page("/sorvel/", portal_page(BODY, script=SCRIPT))

    def fresh_desktop(self):
        return fresh_desktop(self)

    def start(self, environment):
        self.home = Home()
        self.addCleanup(self.home.remove)
        program = Program(self.fresh_desktop(), self.home, extra_env=dict(environment, LOCPATH=locales))
        self.addCleanup(program.kill)
        program.wait_for_window()
        return program, portal.wait_for_report(lambda r: r["kind"] == "loaded")

    def other_windows(self, program):
        ids = program.xserver.x("xdotool", "search", "--onlyvisible", "--pid", str(program.process.pid)).split()
        return [w for w in ids if w != program.window]

    def read_what_the_student_sees(self, environment, name):
        """What one run shows, read back as one dict so that a case reports
        everything it got wrong at once."""
        program, loaded = self.start(environment)
        headers = {k.lower(): v for k, v in portal.requests_for("/sorvel/")[-1]["headers"].items()}
        seen = {"accept-language": headers.get("accept-language"), "navigator.language": loaded["language"],
                "file input": page_buttons(program)}

        def menu_items():
            return [e["name"] for e in accessible_elements(program) if e["role"] == "menu item" and e["name"]]

        def open_menu():   # a click the page's process was too busy to take is clicked again
            program.click(640, 300, 3)
            return eventually(menu_items, timeout=5)
        try:
            wait_until(open_menu, timeout=30, what="the context menu")
        except AssertionError:
            program.xserver.screenshot(f"language-{name}-no-menu.png")
            raise
        items = menu_items()
        program.xserver.screenshot(f"language-{name}-menu.png")
        seen["menu has Back"] = "رجوع" in items
        seen["menu items not in Arabic"] = [i for i in items if not ARABIC_LETTER.search(i)]
        program.xserver.x("xdotool", "key", "Escape")

        program.click(int(loaded["x"] + loaded["width"] - 20), int(loaded["y"] + loaded["height"] / 2))
        dialog = wait_until(lambda: (self.other_windows(program) or [None])[0], what="the file chooser")
        cancel = arabic_catalog("gtk30", "_Cancel")
        seen["chooser has Arabic Cancel"] = eventually(
            lambda: cancel in [e["name"] for e in accessible_elements(program) if e["role"] == "push button"])
        program.xserver.screenshot(f"language-{name}-chooser.png")
        seen["chooser title"] = subprocess.run(["xdotool", "getwindowname", dialog], env=program.xserver._env(),
                                               capture_output=True).stdout.decode("utf-8").strip()
        program.xserver.x("xdotool", "key", "Escape")
        wait_until(lambda: not self.other_windows(program), what="the file chooser to close")
        program.kill()
        return seen

    def test_file_input_context_menu_and_file_chooser_speak_arabic(self):
        choose_file = arabic_catalog("WebKitGTK-4.1", "Choose File")
        self.assertRegex(choose_file, ARABIC_LETTER, "the engine's Arabic catalog is not installed")
        # The engine's catalog has no Arabic for the label beside the
        # button ("no file selected"), which stays as the engine writes it.
        expected = {"accept-language": "ar", "navigator.language": "ar", "file input": [choose_file],
                    "menu has Back": True, "menu items not in Arabic": [],
                    "chooser has Arabic Cancel": True, "chooser title": CHOOSER_TITLE}
        for desktop, environment in self.CASES:
            with self.subTest(desktop=desktop):
                portal.reset()
                portal.page("/sorvel/", portal_page(BODY, script=SCRIPT))
                self.assertEqual(self.read_what_the_student_sees(environment, desktop.replace(" ", "-")), expected)


class OtherApplicationsKeepTheDesktopLanguage(unittest.TestCase):
    """The browser the window hands an address to is the desktop's: it gets
    the desktop's language and locale, not the program's Arabic."""

    RECORDER = ("import json, os, sys\n"
                "with open(sys.argv[1], 'a') as log:\n"
                "    log.write(json.dumps({name: os.environ.get(name) for name in ('LANGUAGE', 'LC_ALL')}) + '\\n')\n")

    def test_the_browser_gets_the_desktop_language_back(self):
        cases = [   # (what the desktop is, its environment)
            ("French", {"LANG": "fr_FR.UTF-8", "LANGUAGE": "fr_FR:fr"}),
            ("a locale the machine lacks", {"LANG": "de_DE.UTF-8"}),
        ]
        portal.reset()
        portal.page("/sorvel/", portal_page('<a href="https://outside.example/" style="font-size:40px">outside</a>',
                                            script="onload = () => report('loaded')"))
        for desktop, environment in cases:
            with self.subTest(desktop=desktop):
                home = Home()
                self.addCleanup(home.remove)
                recorder, log = os.path.join(home.root, "record.py"), os.path.join(home.root, "launches.log")
                with open(recorder, "w") as f:
                    f.write(self.RECORDER)
                with open(os.path.join(home.data, "applications", "sorvel-test-browser.desktop"), "w") as f:
                    f.write("[Desktop Entry]\nType=Application\nName=Test browser\n"
                            f"Exec={sys.executable} {recorder} {log} %u\n"
                            "MimeType=x-scheme-handler/http;x-scheme-handler/https;\n")
                portal.reports.clear()
                program = Program(fresh_desktop(self), home, extra_env=dict(environment, LOCPATH=locales))
                self.addCleanup(program.kill)
                program.wait_for_window()
                portal.wait_for_report(lambda r: r["kind"] == "loaded")
                program.click(1240, 25)   # the link, at the right of a right-to-left page
                wait_until(lambda: os.path.exists(log), what="the browser's start")
                with open(log) as f:
                    launched = json.loads(f.readline())
                self.assertEqual(launched, {"LANGUAGE": environment.get("LANGUAGE"), "LC_ALL": None})
                program.kill()


if __name__ == "__main__":
    unittest.main()
