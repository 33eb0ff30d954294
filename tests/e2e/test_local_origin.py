"""The program's local origin, sorvel://localhost/, in the real web view: it
serves the connecting page at / and /index.html and nothing else, the page
forwards to the portal without leaving itself in the history, and no page,
local or remote, finds a way to call into the program.

The window opens on the local origin's root (test_first_document); to reach
each of its paths, the fixture portal navigates there itself. Script from another origin cannot read the local
origin's bytes (that is the point of an origin), so the page's bytes are read
out of the executables with GLib's own gresource tool, and the web view shows
that those bytes are what it is served: the page's forward arrives.

The only script that ever runs on the local origin is the page's own forward,
so what a page can reach of the program is probed from the portal: message
handlers and injected objects belong to the web view, which is the same for
both."""

import os
import shutil
import subprocess
import tempfile
import unittest
import urllib.parse

from harness import (FIXTURE_PORT, FIXTURE_PROGRAM, HERE, PORTAL_URL, SHIPPED_PROGRAM, Program,
                     ProgramTestCase, assert_stays_false, module_desktop, portal_page, timed, wait_until)

LOCAL = "sorvel://localhost"
PAGE_RESOURCE = "/com/tavrinai/sorvel/pages/index.html"
COMMITTED_PAGE = os.path.join(HERE, "..", "..", "dist", "index.html")
DEFAULT_PORTAL_URL = "https://tavrinai.com/sorvel/?app=1"
NAVY = "#14215c"
BACKSLASH = "\\"
# Reports that outlive the page: sent on their own even when a navigation follows.
BEACON = """
function beacon(kind, data) {
  navigator.sendBeacon('/__report', JSON.stringify(Object.assign({kind: kind, href: location.href}, data)));
}
"""
xserver = portal = None
setUpModule, tearDownModule = module_desktop(globals())


def embedded_page(program):
    return subprocess.run(["gresource", "extract", program, PAGE_RESOURCE], capture_output=True, check=True).stdout


class EmbeddedPage(unittest.TestCase):
    def test_each_program_carries_the_page_for_its_own_portal(self):
        with open(COMMITTED_PAGE, "rb") as f:
            committed = f.read()
        shipped = embedded_page(SHIPPED_PROGRAM)
        if DEFAULT_PORTAL_URL.encode() in shipped:
            self.assertEqual(shipped, committed, "the shipped program's page is dist/index.html")
        fixture_page = committed.replace(DEFAULT_PORTAL_URL.encode(), PORTAL_URL.encode())
        self.assertEqual(embedded_page(FIXTURE_PROGRAM), fixture_page)
        self.assertIn(f'<script>location.replace("{PORTAL_URL}")</script></body></html>\r\n'.encode(), fixture_page)

    def test_the_page_is_stored_compressed(self):
        for program in (SHIPPED_PROGRAM, FIXTURE_PROGRAM):
            with self.subTest(program=os.path.basename(program)):
                # "<section> <size> <flags> <path>"; the flag "c" marks a compressed file.
                out = subprocess.run(["gresource", "details", program, PAGE_RESOURCE], capture_output=True,
                                     text=True, check=True).stdout.split()
                self.assertEqual(out[2:], ["c", PAGE_RESOURCE])


class LocalOrigin(ProgramTestCase):
    def setUp(self):
        super().setUp()
        portal.reset()

    def start(self, cwd=None):
        previous = os.getcwd()
        if cwd:
            os.chdir(cwd)   # the program inherits it: a handler that read files would look here first
        try:
            self.program = Program(xserver, self.home)
        finally:
            os.chdir(previous)
        self.program.wait_for_window()

    def portal_visits(self):
        return portal.requests_for("/sorvel/")

    def test_the_forward_reaches_the_portal_and_leaves_no_history_entry(self):
        for path in ("/", "/index.html"):
            with self.subTest(path=path):
                portal.reset()
                # First visit: go on to /start. Second visit, after the connecting
                # page: step back once, which must land on /start again. Each
                # step waits for the load to end, since the engine lets a
                # navigation made during a load replace the entry. A beacon
                # carries the report, since the navigation that follows would
                # cancel a request in flight.
                portal.page("/sorvel/", portal_page("portal", script=BEACON + """
                    var visit = +(sessionStorage.visit || 0) + 1; sessionStorage.visit = visit;
                    onload = function () { setTimeout(function () {
                      beacon('portal', {visit: visit, history: history.length});
                      if (visit == 1) location.href = '/start';
                      if (visit == 2) history.back();
                    }, 200); };"""))
                portal.page("/start", portal_page("start", script=BEACON + f"""
                    onpageshow = function () {{ setTimeout(function () {{
                      beacon('start', {{history: history.length}});
                      if (!sessionStorage.left) {{ sessionStorage.left = 1; location.href = '{LOCAL}{path}'; }}
                    }}, 200); }};"""))
                self.start()
                portal.wait_for_report(lambda r: r["kind"] == "start", what="the first step to /start")
                # From /start through the connecting page to the portal: how
                # long a run of the connecting page takes.
                second, forwarded = timed(lambda: portal.wait_for_report(
                    lambda r: r["kind"] == "portal" and r["visit"] == 2, what="the forward from the connecting page"))
                self.assertEqual(second["href"], PORTAL_URL)
                self.assertEqual(self.portal_visits()[1]["query"], "app=1")
                # The portal, /start, the portal again: the connecting page replaced itself.
                self.assertEqual(second["history"], 3)
                wait_until(lambda: len([r for r in portal.reports if r["kind"] == "start"]) == 2,
                           what=f"going back to land on /start; reports: {portal.reports}")
                assert_stays_false(lambda: [r["visit"] for r in portal.reports if r["kind"] == "portal"][2:],
                                   forwarded, "going back ran the connecting page again")
                self.program.kill()

    def test_the_page_is_shown_as_html(self):
        # The portal answers the forward with "no content", so the connecting
        # page stays in the window to be looked at.
        first = portal_page("portal", script=f"location.href = '{LOCAL}/';").encode()

        def portal_then_no_content(handler, entry):
            if len(self.portal_visits()) > 1:
                handler.send_response(204)
                handler.end_headers()
                return
            handler.send_response(200)
            handler.send_header("Content-Type", "text/html; charset=utf-8")
            handler.send_header("Content-Length", str(len(first)))
            handler.end_headers()
            handler.wfile.write(first)
        portal.routes["/sorvel/"] = portal_then_no_content
        self.start()
        portal.wait_for_request("/sorvel/", count=2)
        self.assertEqual(self.portal_visits()[1]["query"], "app=1")

        def background():
            out = xserver.x("import", "-window", self.program.window, "-crop", "1x1+20+20", "-depth", "8", "txt:-")
            return NAVY in out.lower()
        wait_until(background, what="the connecting page's navy background")
        # The page has nothing that moves: once two pictures of the window
        # in a row are the same, its text is drawn too.
        pictures = []

        def drawn():
            pictures.append(subprocess.run(["import", "-window", self.program.window, "rgb:-"], env=xserver._env(),
                                           capture_output=True).stdout)
            return len(pictures) > 1 and pictures[-1] == pictures[-2]
        wait_until(drawn, interval=0.2, what="the connecting page to be drawn")
        xserver.screenshot("connecting-page.png")

    def test_only_the_table_is_served_and_nothing_on_disk_is_read(self):
        # Files a careless handler would find: each forwards to /leaked.
        disk = tempfile.mkdtemp(prefix="sorvel-disk-")
        self.addCleanup(shutil.rmtree, disk, True)
        leak = '<script>location.replace("http://127.0.0.1:%d/leaked?%s")</script>'
        for name in ("leak.html", "index.html", os.path.join("dist", "index.html")):
            os.makedirs(os.path.dirname(os.path.join(disk, name)), exist_ok=True)
            with open(os.path.join(disk, name), "w") as f:
                f.write(leak % (FIXTURE_PORT, name))
        up = "/.." * 12
        quoted_disk = urllib.parse.quote(disk, safe="")
        refused = [
            f"{LOCAL}/leak.html",
            f"{LOCAL}/dist/index.html",
            f"{LOCAL}{disk}/leak.html",
            f"{LOCAL}{up}{disk}/leak.html",
            f"{LOCAL}{up.replace('..', '%2e%2e')}{disk}/leak.html",
            f"{LOCAL}/..%2f..%2f..%2f..%2f..%2f..{quoted_disk}%2fleak.html",
            f"{LOCAL}/{'..%5c' * 12}{disk.lstrip('/').replace('/', '%5c')}%5cleak.html",
            f"{LOCAL}/{('..' + BACKSLASH) * 12}{disk.lstrip('/').replace('/', BACKSLASH)}{BACKSLASH}leak.html",
            f"{LOCAL}/index.html/../leak.html",
            f"{LOCAL}/%69ndex.html",
            f"{LOCAL}/INDEX.HTML",
            f"{LOCAL}/index.html/",
            f"{LOCAL}/index.html%00",
            f"{LOCAL}//index.html",
            "sorvel://LOCALHOST/index.html",
            "sorvel://localhost:8080/index.html",
            "sorvel://student@localhost/index.html",
            "sorvel://localhost.example/index.html",
            "sorvel://127.0.0.1/index.html",
        ]
        # Served, through the engine's own normalisation of the address.
        served = [f"{LOCAL}/", f"{LOCAL}/index.html", f"{LOCAL}/./index.html", f"{LOCAL}/?x=1",
                  f"{LOCAL}/index.html#top"]
        frames = "".join(f'<iframe src="{address}"></iframe>' for address in refused + served)
        portal.page("/sorvel/", portal_page("portal", script=f"""
            if (window === top) document.body.insertAdjacentHTML('beforeend', {frames!r});"""))
        self.start(cwd=disk)
        # One visit for the window, one for each frame that was given the
        # page. A frame given a file would forward as those do, and in about
        # the time they took from the window's visit.
        portal.wait_for_request("/sorvel/")
        _, frames_forwarded = timed(lambda: portal.wait_for_request("/sorvel/", count=1 + len(served)))
        assert_stays_false(lambda: self.portal_visits()[1 + len(served):] or portal.requests_for("/leaked"),
                           frames_forwarded, "a visit from a refused address")

    def test_no_page_can_call_into_the_program(self):
        # What a page sees of the program: no webkit.messageHandlers (the
        # engine adds window.webkit only when a handler is registered), and no
        # global beyond those of a plain frame other than the page's own.
        probe = """
            var plain = document.createElement('iframe'); document.body.appendChild(plain);
            var own = Object.getOwnPropertyNames(window).filter(function (name) {
              return isNaN(name) && !(name in plain.contentWindow) &&
                     ['report', 'plain', 'own', 'bindings', 'posted'].indexOf(name) < 0;
            });
            var bindings = own.filter(function (name) {
              var value; try { value = window[name]; } catch (e) { return true; }
              return /\\[native code\\]/.test(String(value)) ||
                     (value && typeof value === 'object' && Object.keys(value).some(function (key) {
                       return typeof value[key] === 'function' && /\\[native code\\]/.test(String(value[key]));
                     }));
            });
            var posted = 'no handler';
            try { window.webkit.messageHandlers.sorvel.postMessage('x'); posted = 'posted'; } catch (e) {}
            report('globals', {webkit: typeof window.webkit, external: typeof window.external,
                               own: own, bindings: bindings, posted: posted});"""
        portal.page("/sorvel/", portal_page("portal", script=probe))
        self.start()
        seen = portal.wait_for_report(lambda r: r["kind"] == "globals")
        self.assertEqual(seen["webkit"], "undefined")
        self.assertEqual(seen["posted"], "no handler")
        self.assertEqual(seen["bindings"], [], f"globals of the page: {seen['own']}")


if __name__ == "__main__":
    unittest.main()
