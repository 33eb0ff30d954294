"""The keys a browser has, pressed for real under Xvfb: reload, back and
forward (keys and mouse buttons), zoom, the find bar and printing, and which
of them a page may keep for itself."""

import time
import unittest

from accessibility import accessible_elements
from harness import Home, Program, assert_stays_false, module_desktop, portal_page, wait_until

xserver = portal = None
setUpModule, tearDownModule = module_desktop(globals())

SCRIPT = """
addEventListener('pageshow', () => report('shown', {path: location.pathname, history: history.length,
                                                    width: innerWidth}));
addEventListener('resize', () => report('resized', {width: innerWidth}));
document.addEventListener('selectionchange', () => {
  var s = getSelection();
  if (s.rangeCount && s.toString()) report('selected', {id: s.anchorNode.parentNode.id, text: s.toString()});
});
addEventListener('keydown', e => {
  if (location.search == '?editor' && e.ctrlKey && e.key == 'f') { e.preventDefault(); report('page-find'); }
  if (location.search == '?editor' && (e.key == 'F5' || e.ctrlKey && e.key == 'r')) e.preventDefault();
});
"""
BODY = """<p><a id="next" href="/sorvel/next">next</a></p>
<p><span id="a">needle</span> <span id="b">needle</span> <span id="c">needle</span></p>"""


class BrowserKeys(unittest.TestCase):
    def setUp(self):
        portal.reset()
        portal.page("/sorvel/", portal_page(BODY, script=SCRIPT))
        portal.page("/sorvel/next", portal_page(BODY, script=SCRIPT))
        self.home = Home()
        self.program = Program(xserver, self.home)
        self.program.wait_for_window()
        self.wait_for("shown", path="/sorvel/")

    def tearDown(self):
        self.program.kill()
        self.home.remove()

    def wait_for(self, kind, **fields):
        def same(key, value, wanted):   # widths differ by rounding
            return abs(value - wanted) <= 1 if key == "width" and value is not None else value == wanted
        report = portal.wait_for_report(lambda r: r["kind"] == kind and all(same(k, r.get(k), v)
                                                                            for k, v in fields.items()),
                                        what=f"{kind} {fields}")
        portal.reports.clear()
        return report

    def keys(self, *keys):
        xserver.x("xdotool", "windowfocus", "--sync", self.program.window)
        xserver.x("xdotool", "key", "--delay", "150", *keys)

    def assert_find_count(self, expected):
        """The find bar's count, read as a screen reader reads it, comes to
        `expected` within a few seconds."""
        deadline = time.monotonic() + 5
        while True:
            labels = [e["name"] for e in accessible_elements(self.program) if e["role"] == "label"]
            count = next((name for name in labels if name.startswith("عدد النتائج") or name == "لا توجد نتائج"), None)
            if count == expected or time.monotonic() > deadline:
                break
            time.sleep(0.1)
        self.assertEqual(count, expected, "the find bar's count")

    def test_reload_keys_reach_the_network_even_when_the_page_objects(self):
        cases = [("F5", False), ("ctrl+r", False), ("ctrl+shift+r", True), ("ctrl+F5", True)]
        for path in ("/sorvel/", "/sorvel/next"):
            if path == "/sorvel/next":   # a page that calls preventDefault() on every reload key
                portal.page(path, portal_page(BODY, script=SCRIPT.replace("location.search == '?editor'", "true")))
                self.keys("Tab", "Return")
                self.wait_for("shown", path=path)
            for key, bypass in cases:
                with self.subTest(path=path, key=key):
                    before = len(portal.requests_for(path))
                    self.keys(key)
                    wait_until(lambda: len(portal.requests_for(path)) > before, what=f"a reload after {key}")
                    headers = {k.lower(): v for k, v in portal.requests_for(path)[-1]["headers"].items()}
                    self.assertEqual("no-cache" in (headers.get("cache-control", "") + headers.get("pragma", "")),
                                     bypass, headers)
                    self.wait_for("shown", path=path)

    def test_back_and_forward_by_keys_and_mouse_buttons(self):
        self.keys("Tab", "Return")
        self.wait_for("shown", path="/sorvel/next", history=2)
        for back, forward in ((("alt+Left",), ("alt+Right",)), ("button 8", "button 9")):
            with self.subTest(back=back):
                if back == "button 8":
                    self.program.click(640, 500, 8)
                else:
                    self.keys(*back)
                self.wait_for("shown", path="/sorvel/")
                if forward == "button 9":
                    self.program.click(640, 500, 9)
                else:
                    self.keys(*forward)
                self.wait_for("shown", path="/sorvel/next")

    def test_zoom_by_keys_and_wheel_lasts_for_the_run(self):
        steps = [("ctrl+equal", 1164), ("ctrl+plus", 1024), ("ctrl+minus", 1164), ("ctrl+0", 1280),
                 ("ctrl+minus", 1422), ("ctrl+0", 1280)]
        for key, width in steps:
            with self.subTest(key=key):
                self.keys(key)
                self.wait_for("resized", width=width)
        xserver.x("xdotool", "mousemove", "--window", self.program.window, "640", "500",
                  "keydown", "ctrl", "click", "4", "keyup", "ctrl")
        self.wait_for("resized", width=1164)
        # Another page keeps the zoom; a new run starts at 100 %.
        self.keys("Tab", "Return")
        self.wait_for("shown", path="/sorvel/next", width=1164)
        self.program.kill()
        self.program = Program(xserver, self.home)
        self.program.wait_for_window()
        self.wait_for("shown", path="/sorvel/", width=1280)

    def test_find_bar_moves_through_matches_and_a_page_may_keep_ctrl_f(self):
        started = time.monotonic()
        self.keys("ctrl+f")
        xserver.x("xdotool", "type", "--delay", "80", "needle")
        self.wait_for("selected", id="a")
        found = time.monotonic() - started   # from Ctrl+F to the first match selected
        xserver.screenshot("find-bar.png")
        self.assert_find_count("عدد النتائج: 3")
        # Each step keeps the count, forwards and backwards, around the end.
        for key, match in (("Return", "b"), ("Return", "c"), ("Return", "a"), ("shift+Return", "c"),
                           ("shift+Return", "b")):
            self.keys(key)
            self.wait_for("selected", id=match)
            self.assert_find_count("عدد النتائج: 3")
        self.keys("x")
        self.assert_find_count("لا توجد نتائج")
        self.keys("BackSpace")
        self.assert_find_count("عدد النتائج: 3")
        # The bar sits above the page (the page itself is white there);
        # Escape takes it away and the page fills the window again.
        self.assertNotEqual(self.program.pixel(640, 8), "#ffffff")
        self.keys("Escape")
        wait_until(lambda: self.program.pixel(640, 8) == "#ffffff", what="the find bar to close")

        # A page that handles Ctrl+F itself keeps it: no bar opens.
        portal.page("/sorvel/", portal_page(BODY, script=SCRIPT.replace("location.search == '?editor'", "true")))
        self.program.kill()
        self.program = Program(xserver, self.home)
        self.program.wait_for_window()
        self.wait_for("shown", path="/sorvel/")
        self.keys("ctrl+f")
        self.wait_for("page-find")
        xserver.x("xdotool", "type", "--delay", "80", "needle")
        xserver.x("xdotool", "key", "Return")
        assert_stays_false(lambda: [r for r in portal.reports if r["kind"] == "selected"], found,
                           "a match selected by a find bar the page kept Ctrl+F from")


    def test_find_bar_says_when_there_are_more_matches_than_it_counts(self):
        portal.page("/sorvel/", portal_page("<p>" + "needle " * 1001 + "</p>", script=SCRIPT))
        self.keys("F5")
        self.wait_for("shown", path="/sorvel/")
        self.keys("ctrl+f")
        xserver.x("xdotool", "type", "--delay", "80", "needle")
        self.assert_find_count("عدد النتائج: أكثر من 1000")
        self.keys("Return")
        self.assert_find_count("عدد النتائج: أكثر من 1000")


class Printing(unittest.TestCase):
    def setUp(self):
        portal.reset()
        portal.page("/sorvel/", portal_page(
            "<button id='p' onclick='print(); print()'>print</button>",
            script="onload = () => report('loaded')"))
        self.home = Home()
        self.program = Program(xserver, self.home)
        self.program.wait_for_window()
        portal.wait_for_report(lambda r: r["kind"] == "loaded")

    def tearDown(self):
        self.program.kill()
        self.home.remove()

    def windows(self):
        return xserver.x("xdotool", "search", "--onlyvisible", "--pid", str(self.program.process.pid)).split()

    def dialog(self):
        dialogs = [w for w in self.windows() if w != self.program.window]
        return dialogs[0] if len(dialogs) == 1 else None

    def assert_dialog_belongs_to_the_window(self):
        dialog = wait_until(self.dialog, 20, what="the print dialog")
        transient = xserver.x("xprop", "-id", dialog, "WM_TRANSIENT_FOR")
        self.assertIn(hex(int(self.program.window)), transient)
        self.assertIn("_NET_WM_STATE_MODAL", xserver.x("xprop", "-id", dialog, "_NET_WM_STATE"))
        return dialog

    def test_ctrl_p_and_window_print_open_one_modal_dialog_and_closing_the_window_ends_with_0(self):
        # The page's own print(), called twice, gives one dialog attached to the window.
        xserver.x("xdotool", "windowfocus", "--sync", self.program.window)
        xserver.x("xdotool", "key", "--delay", "150", "Tab", "Return")
        self.assert_dialog_belongs_to_the_window()
        xserver.screenshot("print-dialog.png")
        xserver.x("xdotool", "key", "Escape")
        wait_until(lambda: self.dialog() is None, what="the dialog to close")

        xserver.x("xdotool", "windowfocus", "--sync", self.program.window)
        xserver.x("xdotool", "key", "ctrl+p")
        self.assert_dialog_belongs_to_the_window()
        # Closing the main window while the dialog holds the input ends the program.
        self.program.close()
        self.assertEqual(self.program.wait(), 0)


if __name__ == "__main__":
    unittest.main()
