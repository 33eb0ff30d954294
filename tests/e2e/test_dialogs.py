"""Sign-in requests belong to the window: an embedded site of another host
gets no dialog at all; the portal's own page gets an Arabic dialog, modal
on the window, that names the host asking."""

import base64
import unittest

from harness import FIXTURE_PORT, Home, Program, module_desktop, portal_page, wait_until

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
        portal.page("/sorvel/", portal_page(
            f'<a href="/sorvel/login">login</a><iframe src="{OUTSIDE}/outside/login"></iframe>',
            script="onload = () => report('loaded')"))
        self.home = Home()
        self.program = Program(xserver, self.home)
        self.program.wait_for_window()

    def tearDown(self):
        self.program.kill()
        self.home.remove()

    def windows(self):
        return xserver.x("xdotool", "search", "--onlyvisible", "--pid", str(self.program.process.pid)).split()

    def test_only_the_portal_page_itself_gets_a_dialog(self):
        portal.wait_for_report(lambda r: r["kind"] == "loaded")
        portal.wait_for_request("/outside/login")
        self.assertRaises(AssertionError, wait_until, lambda: len(self.windows()) > 1, 3)

        xserver.x("xdotool", "windowfocus", "--sync", self.program.window)
        xserver.x("xdotool", "key", "--delay", "150", "Tab", "Return")
        dialog = wait_until(lambda: len(self.windows()) == 2 and self.windows()[1], 20, what="the sign-in dialog")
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
