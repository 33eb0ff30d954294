"""The window recovers by itself: from a page process that died, and from
pages that cannot be reached (the program's own Arabic page, served from its
local origin, with retries that leave no trace in the history)."""

import os
import signal
import socket
import ssl
import subprocess
import tempfile
import threading
import time
import unittest

from harness import (FIXTURE_PORT, PORTAL_URL, Home, Portal, Program, XServer, assert_stays_false, portal_page, timed,
                     wait_until)

NAVY = "#14215c"
xserver = None


def setUpModule():
    global xserver
    xserver = XServer()


def tearDownModule():
    xserver.stop()


def web_processes(pid):
    """The engine's web processes under `pid`, however deep (a sandbox may sit between)."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    fields = f.read().rsplit(")", 1)[1].split()
                with open(f"/proc/{entry}/comm") as f:
                    comm = f.read().strip()
            except OSError:
                continue
            children.setdefault(int(fields[1]), []).append((int(entry), comm))
    found, queue = [], [pid]
    while queue:
        for child, comm in children.get(queue.pop(), []):
            queue.append(child)
            if comm.startswith("WebKitWebProces"):
                found.append(child)
    return found


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class ClosingServer:
    """Accepts connections on a port and drops each at once, noting when."""

    def __init__(self, port, tls_context=None):
        self.times = []
        self.socket = socket.socket()
        self.socket.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.socket.bind(("127.0.0.1", port))
        self.socket.listen(16)
        self.tls_context = tls_context
        self.requests = []
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    def _serve(self):
        while True:
            try:
                connection, _ = self.socket.accept()
            except OSError:
                return
            self.times.append(time.monotonic())
            if self.tls_context:
                # The handshake fails on the client's side; a request would only
                # arrive if the client went on past the certificate.
                try:
                    with self.tls_context.wrap_socket(connection, server_side=True) as tls:
                        tls.settimeout(3)
                        data = tls.recv(1024)
                        if data:
                            self.requests.append(data)
                except (OSError, ssl.SSLError):
                    pass
            connection.close()

    def stop(self):
        # Closing alone leaves a thread blocked in accept() holding the port,
        # which then takes the next connection meant for the returning portal.
        try:
            self.socket.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass
        self.socket.close()
        self.thread.join(5)


class RecoveryTestCase(unittest.TestCase):
    def setUp(self):
        self.home = Home()
        self.program = None
        self.portal = None

    def tearDown(self):
        if self.program:
            self.program.kill()
        if self.portal:
            self.portal.stop()
        self.home.remove()

    def start_portal(self):
        self.portal = Portal()
        self.portal.page("/sorvel/", portal_page(
            "<h1>البوابة</h1>", script="onload = () => report('loaded', {history: history.length})"))
        return self.portal

    def loads(self):
        return [r for r in self.portal.reports if r["kind"] == "loaded"]

    def wait_for_loads(self, count, timeout=30):
        return wait_until(lambda: len(self.loads()) >= count and self.loads(), timeout, what=f"{count} page load(s)")

    def keys(self, *keys):
        """Real key presses (XTEST) into the focused main window."""
        xserver.x("xdotool", "windowfocus", "--sync", self.program.window)
        xserver.x("xdotool", "key", "--delay", "100", *keys)

    def shows_our_page(self):
        return self.program.pixel(20, 400) == NAVY


class CrashRecovery(RecoveryTestCase):
    def crash(self):
        processes = wait_until(lambda: web_processes(self.program.process.pid), what="a web process")
        for pid in processes:
            os.kill(pid, signal.SIGKILL)

    def test_a_crash_reloads_once_then_waits_for_the_student(self):
        self.start_portal()
        self.program = Program(xserver, self.home)
        self.program.wait_for_window()
        self.wait_for_loads(1)

        self.crash()   # the first crash reloads by itself, in this long
        _, reloaded = timed(lambda: self.wait_for_loads(2))

        self.crash()   # a second one within the minute waits
        assert_stays_false(lambda: len(self.loads()) > 2, reloaded, "a reload by itself after a second crash")
        self.assertIsNone(self.program.process.poll())
        xserver.screenshot("crash-notice.png")

        # The notice's button has the keyboard: Return reloads.
        self.keys("Return")
        self.wait_for_loads(3)

        # Crashed again within the minute: F5 brings the page back too.
        self.crash()
        assert_stays_false(lambda: len(self.loads()) > 3, reloaded, "a reload by itself after a third crash")
        self.keys("F5")
        self.wait_for_loads(4)

        self.program.close()
        self.assertEqual(self.program.wait(), 0)


class UnresponsivePage(RecoveryTestCase):
    def bar_shown(self):
        # The bar sits above the page, whose top row is white.
        return self.program.pixel(20, 5) not in (None, "#ffffff")

    def test_a_page_that_stops_responding_is_asked_about_and_reloaded_only_when_the_student_says(self):
        self.portal = Portal()
        self.portal.page("/sorvel/", portal_page(
            "<h1>البوابة</h1>",
            script="onload = () => report('loaded', {});"
                   "onkeydown = e => { if (e.key === 's') { report('spinning', {});"
                   " setTimeout(() => { for (;;) {} }, 300); } };"))
        self.program = Program(xserver, self.home)
        self.program.wait_for_window()
        self.wait_for_loads(1)
        self.assertFalse(self.bar_shown())

        self.keys("s")
        wait_until(lambda: any(r["kind"] == "spinning" for r in self.portal.reports), what="the page spinning")
        time.sleep(1)
        # A key the busy page cannot take: the engine finds that its process
        # does not respond, and ten seconds later the bar asks.
        self.keys("a")
        wait_until(self.bar_shown, 40, what="the question")
        self.assertEqual(len(self.loads()), 1, "a reload by itself")
        xserver.screenshot("unresponsive-question.png")

        # "Wait" has the keyboard: the bar goes, and asks again after
        # another ten seconds of the page not responding.
        self.keys("Return")
        wait_until(lambda: not self.bar_shown(), what="the question gone")
        wait_until(self.bar_shown, 30, what="the question again")
        self.assertEqual(len(self.loads()), 1, "a reload by itself")

        # "Reload", beside it: the page comes back in a new process.
        self.keys("Tab", "Return")
        self.wait_for_loads(2)
        wait_until(lambda: not self.bar_shown(), what="the bar gone with the new page")

        self.program.close()
        self.assertEqual(self.program.wait(), 0)


class UnreachablePages(RecoveryTestCase):
    def test_started_while_the_portal_is_down_it_retries_with_growing_intervals(self):
        closing = ClosingServer(FIXTURE_PORT)
        try:
            self.program = Program(xserver, self.home)
            self.program.wait_for_window()
            wait_until(self.shows_our_page, 20, what="the page for an unreachable portal")
            xserver.screenshot("unreachable-portal.png")
            wait_until(lambda: len(closing.times) >= 5, 40, what="five attempts")
        finally:
            closing.stop()
        attempts = [t - closing.times[0] for t in closing.times]
        gaps = [b - a for a, b in zip(attempts, attempts[1:])]
        # The engine may try the first load twice; from the first retry on,
        # the attempts are 2 s, 4 s and 8 s apart. Each wait starts once the
        # page for the failure is up, so a busy machine adds its load time;
        # the bounds still tell doubling waits from equal or tripling ones.
        first_retry = next(i for i, gap in enumerate(gaps) if gap > 1.8)
        for gap, wait in zip(gaps[first_retry:first_retry + 3], (2, 4, 8)):
            self.assertTrue(wait - 0.2 <= gap <= wait + 2.5, f"{wait} s wait took {gap:.2f} s: {attempts}")

        # The portal comes back: the next retry shows it, with no history entry
        # for the page that stood in for it, and nothing of that page reached it.
        # That retry comes twice the last gap later (16 s or 32 s, as the
        # engine did or did not try the first load twice).
        self.start_portal()
        loaded = self.wait_for_loads(1, timeout=2 * gaps[-1] + 20)[0]
        self.assertEqual(loaded["href"], PORTAL_URL)
        self.assertEqual(loaded["history"], 1)
        self.assertEqual({r["path"] for r in self.portal.requests}, {"/sorvel/", "/__report"})

    def test_a_failed_link_is_retried_by_the_button_and_keeps_the_history_straight(self):
        self.start_portal()
        down = free_port()
        self.portal.page("/sorvel/", portal_page(
            f'<a id="down" href="http://127.0.0.1:{down}/sorvel/later">later</a>',
            script="onload = () => report('loaded', {history: history.length})"))
        self.program = Program(xserver, self.home)
        self.program.wait_for_window()
        self.wait_for_loads(1)
        self.keys("Tab", "Return")
        wait_until(self.shows_our_page, 20, what="the page for a refused connection")
        xserver.screenshot("unreachable-refused.png")

        later = Portal(down)
        try:
            later.page("/sorvel/later", portal_page(
                "later", script="onload = () => report('later', {history: history.length})"))
            # The retry button is the page's first focusable element.
            self.keys("Tab", "Return")
            shown = later.wait_for_report(lambda r: r["kind"] == "later", timeout=20)
            self.assertEqual(shown["history"], 2)   # the portal's page and this one
        finally:
            later.stop()

    def test_a_certificate_failure_has_its_own_page_and_no_way_past(self):
        folder = tempfile.mkdtemp(prefix="sorvel-tls-")
        key, cert = os.path.join(folder, "key.pem"), os.path.join(folder, "cert.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                        "-days", "1", "-subj", "/CN=127.0.0.1"], check=True, capture_output=True)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        port = free_port()
        tls = ClosingServer(port, context)
        try:
            self.start_portal()
            self.portal.page("/sorvel/", portal_page(
                f'<a id="tls" href="https://127.0.0.1:{port}/sorvel/secure">secure</a>',
                script="onload = () => report('loaded', {history: history.length})"))
            self.program = Program(xserver, self.home)
            self.program.wait_for_window()
            self.wait_for_loads(1)
            self.keys("Tab", "Return")
            wait_until(self.shows_our_page, 20, what="the page for a certificate failure")
            xserver.screenshot("unreachable-certificate.png")
            # Retrying does not go past the certificate either.
            wait_until(lambda: len(tls.times) >= 2, 20, what="a retry")
            self.assertEqual(tls.requests, [])
            self.assertEqual(self.home.browser_launches(), [])
        finally:
            tls.stop()


if __name__ == "__main__":
    unittest.main()
