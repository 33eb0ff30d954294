"""Sign-in requests belong to the window: an embedded site of another host
gets no dialog at all; the portal's own page gets an Arabic dialog, modal
on the window, that names the host asking."""

import base64
import unittest

from harness import FIXTURE_PORT, Home, Program, assert_stays_false, module_desktop, portal_page, timed, wait_until

OUTSIDE = f"http://localhost:{FIXTURE_PORT}"
xserver = portal = None
setUpModule, tearDownModule = module_desktop(globals())


def asks_for_password(handler, entry):
    if entry["headers"].get("Authorization"):
        body = portal_page("signed in", script="report('signed-in')").encode()
        handler.send_response(200)
    else:
        body = b"no"
        handler.send_response(401)
        handler.send_header("WWW-Authenticate", 'Basic realm="Sorvel portal login"')
    handler.send_header("Content-Type", "text/html; charset=utf-8")
    handler.send_header("Content-Length", str(len(body)))
    handler.end_headers()
    handler.wfile.write(body)


class SignInRequests(unittest.TestCase):
    def setUp(self):
        portal.reset()
        portal.routes["/outside/login"] = asks_for_password
        portal.routes["/sorvel/login"] = asks_for_password
        self.home = Home()
        self.program = None

    def tearDown(self):
        if self.program:
            self.program.kill()
        self.home.remove()

    def start(self, body):
        with portal.changed:
            portal.requests.clear()
            portal.reports.clear()
        # Reported once the page is parsed, not loaded: a frame held up by a
        # dialog must not hold up the test that looks for that dialog.
        portal.page("/sorvel/", portal_page(body, script="report('loaded')"))
        self.program = Program(xserver, self.home)
        self.program.wait_for_window()
        portal.wait_for_report(lambda r: r["kind"] == "loaded")

    def windows(self):
        return xserver.x("xdotool", "search", "--onlyvisible", "--pid", str(self.program.process.pid)).split()

    def follow_the_login_link(self):
        xserver.x("xdotool", "windowfocus", "--sync", self.program.window)
        xserver.x("xdotool", "key", "--delay", "150", "Tab", "Return")
        portal.wait_for_request("/sorvel/login")
        return wait_until(lambda: len(self.windows()) == 2 and self.windows()[1], 20, what="the sign-in dialog")

    def test_only_the_portal_page_itself_gets_a_dialog(self):
        link = '<a href="/sorvel/login">login</a>'
        # How long a dialog takes to come up once the page is asked for a
        # password, timed first on a program whose page has no frame.
        self.start(link)
        _, came_up = timed(self.follow_the_login_link)
        self.program.kill()

        self.start(f'{link}<iframe src="{OUTSIDE}/outside/login"></iframe>')
        portal.wait_for_request("/outside/login")
        assert_stays_false(lambda: len(self.windows()) > 1, came_up, "a dialog for the embedded site")

        dialog = self.follow_the_login_link()
        self.assertIn(hex(int(self.program.window)), xserver.x("xprop", "-id", dialog, "WM_TRANSIENT_FOR"))
        xserver.screenshot("sign-in-dialog.png")
        xserver.x("xdotool", "type", "--delay", "50", "student")
        xserver.x("xdotool", "key", "Tab")
        xserver.x("xdotool", "type", "--delay", "50", "secret")
        xserver.x("xdotool", "key", "Return")
        portal.wait_for_report(lambda r: r["kind"] == "signed-in")
        sent = [r["headers"].get("Authorization") for r in portal.requests_for("/sorvel/login")]
        self.assertIn("Basic " + base64.b64encode(b"student:secret").decode(), sent)
        # The embedded site never got a password.
        self.assertEqual([r["headers"].get("Authorization") for r in portal.requests_for("/outside/login")],
                         [None] * len(portal.requests_for("/outside/login")))


if __name__ == "__main__":
    unittest.main()
