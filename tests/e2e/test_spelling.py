"""Spelling in text fields costs nothing at start: the dictionaries are not
loaded before the first page is asked for, nor while nobody puts the caret
in a field (a selection in the page's plain text is not a field), and a
misspelt word typed at once into a field still gets its underline.

The engine loads its spelling library's dictionary modules into the
program's own process when spelling is switched on, so the process's memory
map says whether it was; the underline is read off the screen, as the red
marks under the word."""

import re
import time
import unittest

from harness import Program, ProgramTestCase, module_desktop, portal_page, wait_until

FIELD = (100, 100, 600, 48)   # x, y, width, height in the page, in CSS pixels
PLAIN_TEXT = (100, 300)        # where a line of the page's own text starts
xserver = portal = None
setUpModule, tearDownModule = module_desktop(globals())


def spelling_loaded(pid):
    with open(f"/proc/{pid}/maps") as f:
        return "enchant" in f.read().replace("libenchant", "")


def red_marks(program):
    """The pixels of the field that are the engine's red misspelling marks."""
    x, y, width, height = FIELD
    out = program.xserver.x("import", "-window", program.window, "-crop", f"{width}x{height}+{x}+{y}",
                            "-depth", "8", "txt:-")
    count = 0
    for red, green, blue in re.findall(r"#([0-9A-Fa-f]{2})([0-9A-Fa-f]{2})([0-9A-Fa-f]{2})", out):
        if int(red, 16) >= 180 and int(green, 16) <= 90 and int(blue, 16) <= 90:
            count += 1
    return count


class Spelling(ProgramTestCase):
    def setUp(self):
        super().setUp()
        portal.reset()

    def test_dictionaries_load_at_the_first_caret_and_a_word_typed_at_once_is_underlined(self):
        x, y, width, height = FIELD
        field = (f'<input id="field" dir="ltr" lang="en" autocomplete="off" style="position:fixed;left:{x}px;'
                 f'top:{y}px;width:{width}px;height:{height}px;box-sizing:border-box;font:24px sans-serif;'
                 f'border:1px solid #888;padding:4px;background:#fff;color:#000">')
        text = (f'<p style="position:fixed;left:{PLAIN_TEXT[0]}px;top:{PLAIN_TEXT[1]}px;margin:0;'
                f'font:24px sans-serif">plain words of the page</p>')
        seen_at_request = []

        def at_request(handler, entry):
            # The first page is asked for: spelling must not be in yet.
            seen_at_request.append(spelling_loaded(self.program.process.pid))
            page_route(handler, entry)
        portal.page("/sorvel/", portal_page(field + text, script="onload = function () { report('loaded'); };"))
        page_route = portal.routes["/sorvel/"]
        portal.routes["/sorvel/"] = at_request

        self.program = Program(xserver, self.home)
        self.program.wait_for_window()
        portal.wait_for_report(lambda r: r["kind"] == "loaded")
        self.assertEqual(seen_at_request, [False], "spelling was loaded before the first page was asked for")
        time.sleep(1.0)   # the page is up and idle, and nobody typed
        self.assertFalse(spelling_loaded(self.program.process.pid), "spelling was loaded without a caret")
        self.assertEqual(red_marks(self.program), 0)

        # A word of the page's text selected by a double click: a selection, but no field.
        xserver.x("xdotool", "mousemove", "--window", self.program.window, str(PLAIN_TEXT[0] + 20),
                  str(PLAIN_TEXT[1] + 12), "click", "--repeat", "2", "--delay", "80", "1")
        time.sleep(1.0)
        self.assertFalse(spelling_loaded(self.program.process.pid), "spelling was loaded for a selection of plain text")

        # The caret goes into the field and a misspelt word follows at once.
        self.program.click(x + width // 2, y + height // 2)
        xserver.x("xdotool", "type", "--delay", "20", "wrngwordd ")
        wait_until(lambda: red_marks(self.program) > 5, timeout=10, what="the misspelt word's underline")
        self.assertTrue(spelling_loaded(self.program.process.pid))


if __name__ == "__main__":
    unittest.main()
