"""The window shows the connecting page at once, whatever the link: drawn
by the toolkit before the engine can draw, and, where the build opens on it,
as the window's first document too, forwarding to the portal. Either way the
history keeps no entry for it, and when the portal cannot be reached the page
for an unreachable address takes that place instead, so that going back never
lands on the connecting page. Run against both choices of first document."""

import errno
import socket
import struct
import time
import unittest

from harness import (FIXTURE_PORT, PORTAL_URL, Portal, Program, ProgramTestCase, XServer, portal_page,
                     wait_until)

NAVY = "#14215c"        # the connecting page's background
PORTAL_COLOUR = "#f5efe0"
SLOW_ANSWER = 2.0       # seconds the portal takes to answer, as over a slow link

xserver = None


def setUpModule():
    global xserver
    xserver = XServer()


def tearDownModule():
    xserver.stop()


def delayed(route, seconds):
    def answer(handler, entry):
        time.sleep(seconds)
        route(handler, entry)
    return answer


def bind(listener):
    try:
        listener.bind(("127.0.0.1", FIXTURE_PORT))
        return True
    except OSError as error:
        if error.errno != errno.EADDRINUSE:
            raise
        return False


def portal_reporting_history(portal):
    portal.page("/sorvel/", portal_page("portal", script="""
        document.documentElement.style.background = '#f5efe0';
        onload = function () { report('portal', {history: history.length}); };"""))


class FirstDocument(ProgramTestCase):
    def setUp(self):
        super().setUp()
        self.portal = None

    def tearDown(self):
        super().tearDown()
        if self.portal:
            self.portal.stop()

    def centre(self):
        _, _, width, height = self.program.client_geometry()
        return self.program.pixel(width // 2, height // 2)

    def white_button_shown(self):
        """A run of white wider than any stroke of text, across the middle of the window."""
        _, _, width, height = self.program.client_geometry()
        out = xserver.x("import", "-window", self.program.window, "-crop", f"{width}x{height // 2}+0+{height // 4}",
                        "-depth", "8", "txt:-")
        run, last_y = 0, None
        for line in out.splitlines()[1:]:
            position, _, rest = line.partition(":")
            y = position.split(",")[1] if "," in position else None
            run = run + 1 if "#FFFFFF" in rest.upper() and y == last_y else (1 if "#FFFFFF" in rest.upper() else 0)
            last_y = y
            if run >= 40:
                return True
        return False

    def test_the_connecting_page_shows_while_the_portal_answers_and_leaves_no_history_entry(self):
        self.portal = Portal()
        portal_reporting_history(self.portal)
        self.portal.routes["/sorvel/"] = delayed(self.portal.routes["/sorvel/"], SLOW_ANSWER)
        self.program = Program(xserver, self.home)
        self.program.wait_for_window()
        self.portal.wait_for_request("/sorvel/")
        # The portal has not answered yet: the connecting page is on screen.
        wait_until(lambda: self.centre() == NAVY, timeout=SLOW_ANSWER, what="the connecting page on screen")
        report = self.portal.wait_for_report(lambda r: r["kind"] == "portal")
        self.assertEqual(report["href"], PORTAL_URL)
        self.assertEqual(report["history"], 1, "the forward replaced the connecting page's entry")
        wait_until(lambda: self.centre() == PORTAL_COLOUR, what="the portal on screen")
        # Going back has nowhere to go: neither the connecting page nor a
        # second visit of the portal comes.
        self.program.click(20, 20)
        xserver.x("xdotool", "key", "alt+Left")
        time.sleep(1.5)
        self.assertEqual(self.centre(), PORTAL_COLOUR)
        self.assertEqual(len(self.portal.requests_for("/sorvel/")), 1)

    def test_an_unreachable_portal_gets_its_page_in_the_connecting_pages_place(self):
        # The portal's port takes the forward's connection and resets it: a
        # network failure, seen to have happened before the portal is back.
        listener = socket.socket()
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        # Another run on this machine may hold the fixed port for a while.
        wait_until(lambda: bind(listener), timeout=180, interval=0.5, what="the portal's port")
        listener.listen()
        listener.settimeout(20)
        try:
            self.program = Program(xserver, self.home)
            connection, _ = listener.accept()
            connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            connection.close()
        finally:
            listener.close()
        # Our page's white retry button shows: nothing of the window's own
        # that stood in for the connecting page covers it.
        self.program.wait_for_window()
        wait_until(self.white_button_shown, timeout=10, what="the retry button of the page for an unreachable address")
        self.portal = Portal()
        portal_reporting_history(self.portal)
        # The page for an unreachable address retries by itself (after 2 s,
        # then 4 s, 8 s ...) and gives way to the portal.
        report = self.portal.wait_for_report(lambda r: r["kind"] == "portal", timeout=30)
        self.assertEqual(report["href"], PORTAL_URL)
        self.assertEqual(report["history"], 1, "neither the connecting page nor ours kept an entry")

if __name__ == "__main__":
    unittest.main()
