"""The navigation policy in the real web view: portal pages load in the
window, outside addresses go to the default browser (a test double that
writes down its arguments) while the window stays on its page, and frames
inside the portal load whatever they were given."""

import sys
import time
import unittest

from harness import (FIXTURE_PORT, Home, Portal, Program, assert_stays_false, module_desktop, portal_page, timed,
                     wait_until)

OUTSIDE = f"http://localhost:{FIXTURE_PORT}"   # same fixture server, another host by name
xserver = portal = None
_set_up_desktop, _tear_down_desktop = module_desktop(globals())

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


# The outside site: another loopback address, any free port. It counts every
# request it receives, with its body and cookies, and sets a cookie on every
# answer, so that a refused response that still reached the cookie jar shows.
outside = None


def setUpModule():
    _set_up_desktop()
    globals()["outside"] = Portal(port=0, address="127.0.0.2")


def tearDownModule():
    outside.stop()
    _tear_down_desktop()


# shell/common/hand_off_limit.hpp: at most three hand-offs in any two seconds.
HAND_OFF_WINDOW = 2.0
OUTSIDE_COOKIE = {"Set-Cookie": "outside=seen; Path=/"}
REPORT_ELEMENTS_JS = """
function rect(e) { var r = e.getBoundingClientRect();
                   return {x: Math.round(r.left + r.width / 2), y: Math.round(r.top + r.height / 2)}; }
onload = function () {
  var where = {};
  document.querySelectorAll('[id]').forEach(function (e) { where[e.id] = rect(e); });
  report('loaded', {history: history.length, where: where});
};
// Script the test hands over, run by the page on its own: no user gesture.
setInterval(function () {
  var x = new XMLHttpRequest(); x.open('GET', '/sorvel/command', true);
  x.onload = function () { if (x.status == 200 && x.responseText) eval(x.responseText); };
  x.send();
}, 100);
"""


class WindowTest(unittest.TestCase):
    """A program in a fresh home, on one portal page whose elements' centres
    are reported when it has loaded."""

    body = ""
    handlers = {}

    def setUp(self):
        self.program = self.home = None
        self.start()

    def tearDown(self):
        self.stop()

    def serve(self):
        """Routes of the test's own, on the portal and the outside site."""

    def start(self):
        portal.reset()
        outside.reset()
        self.command = b""
        portal.routes["/sorvel/command"] = self._serve_command
        portal.page("/sorvel/", portal_page(self.body.format(O=outside.origin), script=REPORT_ELEMENTS_JS))
        self.serve()
        self.home = Home()
        for scheme, name in self.handlers.items():
            self.home.add_scheme_handler(scheme, name)
        self.program = Program(xserver, self.home)
        self.program.wait_for_window()
        self.loaded = portal.wait_for_report(lambda r: r["kind"] == "loaded")

    def stop(self):
        if self.program:
            self.program.kill()
        if self.home:
            self.home.remove()
        self.program = self.home = None

    def _serve_command(self, handler, entry):
        body, self.command = self.command, b""
        handler.send_response(200)
        handler.send_header("Content-Type", "text/javascript")
        handler.send_header("Content-Length", str(len(body)))
        handler.end_headers()
        handler.wfile.write(body)

    def run_in_page(self, script):
        self.command = script.format(O=outside.origin).encode()

    def click(self, element, button=1):
        point = self.loaded["where"][element]
        self.program.click(point["x"], point["y"], button)

    def page_now(self):
        """href and history length of the document the window shows now."""
        with portal.changed:
            portal.reports.clear()
        self.run_in_page("report('now', {{history: history.length}})")
        return portal.wait_for_report(lambda r: r["kind"] == "now")

    def assert_page_unchanged(self):
        now = self.page_now()
        self.assertEqual((now["href"], now["history"]), (self.loaded["href"], self.loaded["history"]))

    def outside_requests(self, ignore=("/frame",)):
        with outside.changed:
            return [r for r in outside.requests if r["path"] not in ignore]

    def windows(self):
        return xserver.x("xdotool", "search", "--onlyvisible", "--pid", str(self.program.process.pid)).split()


WAYS_BODY = """
<p><a id="link" href="{O}/way/link?x=1&amp;y=%20z#part">link</a>
   <a id="token" href="{O}/way/token?t=one-time-7f3a">token</a>
   <a id="r302" href="/sorvel/go302">302</a>
   <a id="blank" href="{O}/way/blank" target="_blank">blank</a>
   <a id="middle" href="{O}/way/middle">middle</a></p>
<form action="{O}/way/form-get" method="get"><input name="q" value="x y"><button id="form-get">get</button></form>
<form action="{O}/way/form-post" method="post"><input type="password" name="password" value="secret">
  <button id="form-post">post</button></form>
<form action="/sorvel/go307" method="post"><input type="hidden" name="password" value="secret">
  <button id="r307">307</button></form>
<p><button id="href" onclick="location.href = '{O}/way/href'">href</button>
   <button id="replace" onclick="location.replace('{O}/way/replace')">replace</button>
   <button id="open" onclick="window.open('{O}/way/open')">open</button></p>
<iframe id="frame" src="{O}/frame" width="200" height="60"></iframe>
"""

# Each way a main-frame navigation can take to an outside host: how it is set
# off, and the address the browser must be given.
WAYS = [
    ("link click", ("click", "link"), "/way/link?x=1&y=%20z#part"),
    ("one-time token link", ("click", "token"), "/way/token?t=one-time-7f3a"),
    ("form GET", ("click", "form-get"), "/way/form-get?q=x+y"),
    ("form POST", ("click", "form-post"), "/way/form-post"),
    ("location.href", ("click", "href"), "/way/href"),
    ("location.replace", ("click", "replace"), "/way/replace"),
    ("script without a click", ("script", "location.href = '{O}/way/script'"), "/way/script"),
    ("meta refresh", ("script", "var m = document.createElement('meta'); m.httpEquiv = 'refresh';"
                                " m.content = '0;url={O}/way/meta'; document.head.appendChild(m);"), "/way/meta"),
    ("302 from the portal", ("click", "r302"), "/way/r302"),
    ("307 of a POST", ("click", "r307"), "/way/r307"),
    ("window.open", ("click", "open"), "/way/open"),
    ("target=_blank", ("click", "blank"), "/way/blank"),
    ("middle click", ("click", "middle", 2), "/way/middle"),
    ("target=_top from an outside frame", ("click", "frame"), "/way/top"),
]


class OutsideAddressesNeverLeaveTheWindow(WindowTest):
    body = WAYS_BODY

    def setUp(self):
        self.program = self.home = None   # each way gets a program of its own

    def serve(self):
        portal.redirect("/sorvel/go302", f"{outside.origin}/way/r302")
        portal.redirect("/sorvel/go307", f"{outside.origin}/way/r307", status=307)
        outside.page("/frame", "<a href='/way/top' target='_top' "
                               "style='position:fixed;left:0;top:0;right:0;bottom:0'>top</a>")
        for _, _, path in WAYS:
            outside.page(path.split("?")[0].split("#")[0], portal_page("outside"), headers=OUTSIDE_COOKIE)

    def test_the_first_load_is_already_held_to_the_rules(self):
        portal.reset()
        outside.reset()
        # A hop inside the portal first: how long the engine takes to follow
        # a redirect, which is how soon it would ask the outside host if it
        # followed the second one.
        served = []

        def redirect(to):
            def route(handler, entry):
                served.append(time.monotonic())
                handler.send_response(302)
                handler.send_header("Location", to)
                handler.send_header("Content-Length", "0")
                handler.end_headers()
            return route
        portal.routes["/sorvel/"] = redirect("/sorvel/hop")
        portal.routes["/sorvel/hop"] = redirect(f"{outside.origin}/way/first")
        outside.page("/way/first", portal_page("outside"), headers=OUTSIDE_COOKIE)
        self.home = Home()
        self.program = Program(xserver, self.home)
        self.program.wait_for_window()
        self.assertEqual(wait_until(self.home.browser_launches, what="a browser launch"),
                         [[f"{outside.origin}/way/first"]])
        self.assertEqual(len(served), 2)
        assert_stays_false(lambda: outside.requests, served[1] - served[0], "the window asked the outside host")

    def set_off(self, trigger):
        if trigger[0] == "script":
            self.run_in_page(trigger[1])
        else:
            self.click(trigger[1], *trigger[2:])

    def test_every_way_hands_the_exact_address_out_once_and_sends_nothing(self):
        results = []
        for way, trigger, path in WAYS:
            with self.subTest(way=way):
                self.start()
                if trigger[1] == "frame":
                    wait_until(lambda: outside.requests_for("/frame"), what="the outside frame")
                self.set_off(trigger)
                expected = f"{outside.origin}{path}"
                try:
                    _, handed_out = timed(lambda: wait_until(self.home.browser_launches, timeout=15,
                                                             what="a browser launch"))
                    # A second launch would take as long as the first; a
                    # request of the window's own comes sooner than a launch.
                    assert_stays_false(lambda: self.outside_requests() or len(self.home.browser_launches()) > 1,
                                       handed_out, f"{way}: a request or a second launch")
                finally:
                    sent = self.outside_requests()
                    results.append(f"{way}: {len(sent)} outside request(s), {sum(bool(r['body']) for r in sent)}"
                                   f" with a body, {sum('Cookie' in r['headers'] for r in outside.requests)}"
                                   f" with a cookie; {len(self.home.browser_launches())} launch(es)")
                self.assertEqual(sent, [], f"{way}: the window itself asked the outside host")
                self.assertEqual(self.home.browser_launches(), [[expected]], way)
                self.assert_page_unchanged()
                self.assertEqual(len(self.windows()), 1)
            self.stop()
        print("\n".join(results), file=sys.stderr)


NON_WEB_BODY = """
<p><a id="mail" href="mailto:office@example.org?subject=%D8%B3%D8%A4%D8%A7%D9%84">mail</a>
   <a id="nohandler" href="sorvel-test-unclaimed:42">unclaimed</a>
   <a id="tel" href="tel:+962600000000">tel</a></p>
<p><a id="named-data" href="data:text/html,%3Ch1%3Edata%3C/h1%3E" target="w1">data</a>
   <a id="named-file" href="file:///etc/hostname" target="w2">file</a>
   <a id="named-mail" href="mailto:named@example.org" target="w3">named mail</a>
   <a id="named-outside" href="{O}/way/named" target="w4">named outside</a></p>
<p><button id="flood" onclick="for (var i = 0; i &lt; 200; ++i) {{ var a = document.createElement('a');
  a.href = '{O}/flood/' + i; a.target = 'f' + i; document.body.appendChild(a); a.click(); }}">flood</button>
   <a id="single" href="{O}/way/single">single</a></p>
"""


class OtherSchemesAndNamedTargets(WindowTest):
    body = NON_WEB_BODY
    handlers = {"mailto": "Test mail"}

    def prompt(self):
        main = self.program.window
        return wait_until(lambda: [w for w in self.windows() if w != main], what="the prompt")[0]

    def answer(self, prompt, keys):
        xserver.x("xdotool", "windowactivate", "--sync", prompt)
        xserver.x("xdotool", "key", "--delay", "100", *keys)
        wait_until(lambda: len(self.windows()) == 1, what="the prompt to close")

    def test_a_scheme_with_a_handler_is_opened_only_after_a_yes(self):
        address = "mailto:office@example.org?subject=%D8%B3%D8%A4%D8%A7%D9%84"
        self.click("mail")
        prompt = self.prompt()
        title = xserver.x("xdotool", "getwindowname", prompt)
        self.assertIn("Test mail", title)
        # Yes first: how long the handler takes to start once answered.
        answered = time.monotonic()
        self.answer(prompt, ["Tab", "Return"])
        self.assertEqual(wait_until(lambda: self.home.handler_launches("mailto"), what="the mail handler"),
                         [[address]])
        started = time.monotonic() - answered
        self.assert_page_unchanged()

        self.click("mail")
        self.answer(self.prompt(), ["Escape"])
        assert_stays_false(lambda: len(self.home.handler_launches("mailto")) > 1, started,
                           "the mail handler started after Escape")
        self.assert_page_unchanged()
        self.assertEqual(self.home.browser_launches(), [])

    def test_a_scheme_without_a_handler_does_nothing(self):
        # How long a scheme with a handler takes to bring up its question.
        self.click("mail")
        _, asked = timed(self.prompt)
        self.answer(self.prompt(), ["Escape"])
        for element in ("nohandler", "tel"):
            self.click(element)
        assert_stays_false(lambda: len(self.windows()) > 1 or self.home.browser_launches(), asked,
                           "a window or a launch for a scheme without a handler")
        self.assert_page_unchanged()
        self.assertEqual(self.home.handler_launches("mailto"), [])

    def test_named_targets_take_the_same_roads(self):
        # A named target that does bring up a window of its own, the
        # question for mailto:, and how long it takes.
        self.click("named-mail")
        prompt, asked = timed(self.prompt)
        self.answer(prompt, ["Tab", "Return"])
        self.assertEqual(wait_until(lambda: self.home.handler_launches("mailto"), what="the mail handler"),
                         [["mailto:named@example.org"]])

        for element in ("named-data", "named-file"):
            self.click(element)
        assert_stays_false(lambda: len(self.windows()) > 1, asked, "a window for a named data: or file: target")
        self.assert_page_unchanged()

        self.click("named-outside")
        self.assertEqual(wait_until(self.home.browser_launches, what="a browser launch"),
                         [[f"{outside.origin}/way/named"]])
        self.assert_page_unchanged()
        self.assertEqual(self.outside_requests(), [])

    def test_a_flood_of_hand_offs_is_cut_to_a_few_and_a_later_click_goes_out(self):
        self.click("flood")
        _, first_few = timed(lambda: wait_until(lambda: len(self.home.browser_launches()) >= 3, 20,
                                                what="the first three launches"))
        third_seen = time.monotonic()
        assert_stays_false(lambda: len(self.home.browser_launches()) > 3, first_few, "more than three launches")
        # The recording browsers start side by side and may write in any order.
        launches = sorted(self.home.browser_launches())
        self.assertEqual(launches, [[f"{outside.origin}/flood/{i}"] for i in range(3)])
        self.assertEqual(self.outside_requests(), [])
        # The limit counts the hand-offs of the last HAND_OFF_WINDOW seconds:
        # a click sooner after the third would be refused, as it should be.
        time.sleep(max(0.0, HAND_OFF_WINDOW - (time.monotonic() - third_seen)))
        self.click("single")
        wait_until(lambda: len(self.home.browser_launches()) == 4, timeout=5, what="the single click's launch")
        self.assertEqual(self.home.browser_launches()[-1], [f"{outside.origin}/way/single"])
        self.assert_page_unchanged()


if __name__ == "__main__":
    unittest.main()
