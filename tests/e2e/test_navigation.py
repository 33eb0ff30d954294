"""The navigation policy in the real web view: portal pages load in the
window, outside addresses go to the default browser (a test double that
writes down its arguments) while the window stays on its page, and frames
inside the portal load whatever they were given."""

import unittest

from harness import FIXTURE_PORT, Home, Program, module_desktop, portal_page, wait_until

OUTSIDE = f"http://localhost:{FIXTURE_PORT}"   # same fixture server, another host by name
xserver = portal = None
setUpModule, tearDownModule = module_desktop(globals())

PORTAL_BODY = f"""
<h1>البوابة</h1>
<p><a id="out" href="{OUTSIDE}/outside/page?q=1&amp;x=%20y#part">outside</a></p>
<p><a id="in" href="/sorvel/next">next</a></p>
<p><a id="redirect" href="/sorvel/redirect-out">redirect</a></p>
<p><a id="unreachable" href="http://localhost:47600/nowhere">unreachable</a></p>
<p><a id="in-blank-frame" href="/sorvel/next">framed</a></p>
<button id="alive" onclick="report('alive', {{history: history.length}})">alive</button>
<button id="move" onclick="document.getElementById('frame').src = '{OUTSIDE}/outside/frame-redirect'">move</button>
<iframe id="frame" src="{OUTSIDE}/outside/frame" width="300" height="80"></iframe>
"""

PORTAL_SCRIPT = """
function rect(id) { var r = document.getElementById(id).getBoundingClientRect();
                    return {x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2)}; }
onload = function () {
  report('loaded', {history: history.length,
                    out: rect('out'), in_: rect('in'), redirect: rect('redirect'),
                    unreachable: rect('unreachable'), alive: rect('alive'), move: rect('move')});
};
"""


class NavigationPolicy(unittest.TestCase):
    def setUp(self):
        portal.reset()
        portal.page("/sorvel/", portal_page(PORTAL_BODY, script=PORTAL_SCRIPT))
        portal.page("/sorvel/next", portal_page("next", script="report('next', {history: history.length})"))
        portal.redirect("/sorvel/redirect-out", f"{OUTSIDE}/outside/landing")
        portal.page("/outside/page", portal_page("outside", script="report('outside-shown')"))
        portal.page("/outside/landing", portal_page("landing", script="report('outside-shown')"))
        portal.page("/outside/frame", portal_page("frame", script="report('frame-loaded')"))
        portal.redirect("/outside/frame-redirect", f"{OUTSIDE}/outside/frame?moved")
        self.home = Home()
        self.program = Program(xserver, self.home)
        self.program.wait_for_window()
        self.loaded = portal.wait_for_report(lambda r: r["kind"] == "loaded")

    def tearDown(self):
        self.program.kill()
        self.home.remove()

    def click(self, name, button=1):
        point = self.loaded[name]
        self.program.click(point["x"], point["y"], button)

    def assert_still_on_the_portal_page(self, history_added=0):
        """The page is the same document, with no entry added to its history, and shows no error."""
        portal.reports.clear()
        self.click("alive")
        alive = portal.wait_for_report(lambda r: r["kind"] == "alive")
        self.assertEqual(alive["href"], self.loaded["href"])
        self.assertEqual(alive["history"], self.loaded["history"] + history_added)

    def launches(self, count):
        return wait_until(lambda: len(self.home.browser_launches()) >= count and self.home.browser_launches(),
                          what=f"{count} browser launch(es)")

    def test_the_first_load_and_a_frame_of_another_host_stay_inside(self):
        portal.wait_for_report(lambda r: r["kind"] == "frame-loaded")
        self.assertEqual(self.loaded["href"], f"http://127.0.0.1:{FIXTURE_PORT}/sorvel/?app=1")
        # A script moving the frame elsewhere, through a redirect inside the frame.
        portal.reports.clear()
        self.click("move")
        moved = portal.wait_for_report(lambda r: r["kind"] == "frame-loaded")
        self.assertEqual(moved["href"], f"{OUTSIDE}/outside/frame?moved")
        # The frame's own navigation is an entry of the session history, as in any browser.
        self.assert_still_on_the_portal_page(history_added=1)
        self.assertEqual(self.home.browser_launches(), [])

    def test_an_outside_link_goes_to_the_browser_once_per_click_and_the_window_stays(self):
        self.click("out")
        expected = [f"{OUTSIDE}/outside/page?q=1&x=%20y#part"]
        self.assertEqual(self.launches(1), [expected])
        self.assert_still_on_the_portal_page()
        self.click("out")
        self.assertEqual(self.launches(2), [expected, expected])
        self.assert_still_on_the_portal_page()
        self.assertFalse(any(r["kind"] == "outside-shown" for r in portal.reports))

    def test_a_portal_link_loads_in_the_window(self):
        self.click("in_")
        shown = portal.wait_for_report(lambda r: r["kind"] == "next")
        self.assertEqual(shown["history"], self.loaded["history"] + 1)
        self.assertEqual(self.home.browser_launches(), [])

    def test_a_redirect_from_the_portal_to_an_outside_host_is_handed_out(self):
        self.click("redirect")
        self.assertEqual(self.launches(1), [[f"{OUTSIDE}/outside/landing"]])
        self.assert_still_on_the_portal_page()

    def test_an_unreachable_outside_site_goes_to_the_browser_without_an_error_page(self):
        self.click("unreachable")
        self.assertEqual(self.launches(1), [["http://localhost:47600/nowhere"]])
        self.assert_still_on_the_portal_page()

    def test_a_middle_click_opens_no_window_and_takes_the_same_road(self):
        self.click("out", button=2)
        self.assertEqual(self.launches(1), [[f"{OUTSIDE}/outside/page?q=1&x=%20y#part"]])
        self.click("in_", button=2)
        portal.wait_for_report(lambda r: r["kind"] == "next")
        windows = xserver.x("xdotool", "search", "--onlyvisible", "--pid", str(self.program.process.pid)).split()
        self.assertEqual(len(windows), 1)
        self.assertEqual(len(self.home.browser_launches()), 1)


if __name__ == "__main__":
    unittest.main()
