"""Requests for notifications and the location: the portal's own page gets an
Arabic question on a bar above it, answered once for the run; a frame of
another host is refused without one. Notifications the portal may show go
to the desktop's notification service, and a click on one brings the window
forward.

The camera, the microphone and the screen take the same road in the program,
but the engine asks for them only once it has found a device (or the
desktop's screen-sharing service), and a test desktop has none: their rules
are held by the unit tests of the answers."""

import json
import os
import re
import subprocess
import threading
import time
import unittest

from harness import Portal, Program, ProgramTestCase, XServer, assert_stays_false, portal_page, wait_until

FAKE_NOTIFICATIONS = os.environ.get("SORVEL_FAKE_NOTIFICATIONS", "")
FULL_HEIGHT = 800
xserver = portal = outside = notifications = None


class NotificationService:
    """The desktop's notification service on the test's session bus."""

    def __init__(self, env):
        self.process = subprocess.Popen([FAKE_NOTIFICATIONS], env=env, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True)
        self.lines = []
        self.changed = threading.Condition()
        ready = self.process.stdout.readline().strip()
        if ready != "ready":
            raise RuntimeError("the notification service did not start")
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        for line in self.process.stdout:
            with self.changed:
                self.lines.append(json.loads(line))
                self.changed.notify_all()

    def wait_for(self, predicate, timeout=20, what="a notification"):
        with self.changed:
            if not self.changed.wait_for(lambda: any(predicate(n) for n in self.lines), timeout):
                raise AssertionError(f"timed out waiting for {what}; seen: {self.lines}")
            return next(n for n in self.lines if predicate(n))

    def click(self, notification_id):
        self.process.stdin.write(f"click {notification_id}\n")
        self.process.stdin.flush()

    def stop(self):
        self.process.stdin.close()
        self.process.wait(timeout=10)


def setUpModule():
    global xserver, portal, outside, notifications
    xserver = XServer()
    portal = Portal()
    outside = Portal(port=0, address="127.0.0.2")
    env = dict(os.environ)
    env.update(xserver.env)
    notifications = NotificationService(env)


def tearDownModule():
    notifications.stop()
    outside.stop()
    portal.stop()
    xserver.stop()


# Every page of the portal reports its height: the bar above the web view
# takes its room, so a smaller page means a question is on the window. The
# page looks for itself rather than waiting for a resize event: the engine
# sends none for a size that changes before the document's first layout,
# which is when a bar closes for a new document.
HEIGHT_JS = """
    let height = innerHeight;
    report('height', {h: height, loaded: 1});
    setInterval(() => { if (innerHeight != height) report('height', {h: height = innerHeight}); }, 50);"""


class PermissionTestCase(ProgramTestCase):
    def setUp(self):
        portal.reset()
        outside.reset()
        super().setUp()
        self.asked_at = None
        self.question_took = None   # from a click to its bar, the longest seen in this test

    def start(self, body, script):
        portal.page("/sorvel/", portal_page(f'<div style="height:100vh">{body}</div>',
                                            script=HEIGHT_JS + script))
        self.program = Program(xserver, self.home)
        self.program.wait_for_window()
        portal.wait_for_report(lambda r: r.get("loaded"), what="the portal page")

    def heights(self):
        return [r["h"] for r in portal.reports if r["kind"] == "height"]

    def wait_for_question(self):
        wait_until(lambda: self.heights() and self.heights()[-1] < FULL_HEIGHT, 20, what="the question bar")
        if self.asked_at is not None:
            took = time.monotonic() - self.asked_at
            self.question_took = max(took, self.question_took or 0)
        return FULL_HEIGHT - self.heights()[-1]

    def assert_no_question(self, since):
        """No bar since the page's `since`-th report of its height, for
        several times as long as a question took to show in this test."""
        self.assertIsNotNone(self.question_took, "no question was timed before waiting for none")
        assert_stays_false(lambda: [h for h in self.heights()[since:] if h != FULL_HEIGHT], self.question_took,
                           f"a question bar (heights {self.heights()})")

    def press(self, key):
        xserver.x("xdotool", "windowfocus", "--sync", self.program.window)
        xserver.x("xdotool", "key", key)

    def ask(self):
        """A click on the page, which asks on a user's gesture."""
        self.asked_at = time.monotonic()
        self.program.click(640, 500)

    def bar_buttons(self, bar_height):
        """The bar's buttons from left to right, as (x, y) of their middles:
        runs of pixels unlike the bar's own colour along its middle row (the
        shade between two buttons is still the bar's)."""
        y = bar_height // 2
        out = xserver.x("import", "-window", self.program.window, "-crop", f"640x1+0+{y}", "-depth", "8", "txt:-")
        row = [bytes.fromhex(m.group(1)) for m in re.finditer(r"#([0-9A-Fa-f]{6})", out)]
        background = max(set(row), key=row.count)

        def like_bar(colour):
            return max(abs(a - b) for a, b in zip(colour, background)) <= 12
        buttons, start, gap = [], None, 0
        for x, colour in enumerate(row + [background] * 8):
            if not like_bar(colour):
                start = x if start is None else start
                gap = 0
            elif start is not None:
                gap += 1
                if gap >= 4:   # buttons stand a few pixels apart
                    buttons.append(((start + x - gap) // 2, y))
                    start = None
        return buttons

    def answer(self, allow):
        bar_height = self.wait_for_question()
        buttons = self.bar_buttons(bar_height)
        self.assertEqual(len(buttons), 2, buttons)
        # Right to left: the allow button stands nearer the question.
        deny, allow_button = buttons
        self.program.click(*(allow_button if allow else deny))
        wait_until(lambda: self.heights()[-1] == FULL_HEIGHT, 10, what="the bar to close")


class PortalNotifications(PermissionTestCase):
    def test_asked_once_shown_on_the_desktop_and_a_click_brings_the_window_forward(self):
        self.start("", """
            document.onclick = () => Notification.requestPermission().then(p => {
              report('permission', {p});
              if (p != 'granted') return;
              const n = new Notification('واجب جديد', {body: 'الرياضيات: الدرس الثالث'});
              n.onclick = () => report('notification-clicked');
            });""")
        self.ask()
        self.wait_for_question()
        xserver.screenshot("permission-notifications.png")
        self.answer(allow=True)
        portal.wait_for_report(lambda r: r["kind"] == "permission" and r["p"] == "granted")
        shown = notifications.wait_for(lambda n: n.get("summary") == "واجب جديد")
        self.assertEqual(shown["body"], "الرياضيات: الدرس الثالث")

        # Minimised, the window comes back for a click on the notification.
        xserver.x("xdotool", "windowminimize", "--sync", self.program.window)
        wait_until(lambda: xserver.x("xdotool", "getactivewindow").strip() != self.program.window, 10,
                   what="the window to lose the focus")
        notifications.click(shown["id"])
        portal.wait_for_report(lambda r: r["kind"] == "notification-clicked")
        wait_until(lambda: xserver.x("xdotool", "getactivewindow").strip() == self.program.window, 10,
                   what="the window to come forward")
        self.assertNotIn("_NET_WM_STATE_HIDDEN", xserver.x("xprop", "-id", self.program.window, "_NET_WM_STATE"))

        # A new document of the same site is answered from memory.
        loads = len([r for r in portal.reports if r.get("loaded")])
        self.press("F5")
        portal.wait_for_report(lambda r: len([q for q in portal.reports if q.get("loaded")]) > loads,
                               what="the reload")
        answered = len([r for r in portal.reports if r["kind"] == "permission"])
        since = len(self.heights())
        self.ask()
        portal.wait_for_report(lambda r: len([q for q in portal.reports if q["kind"] == "permission"]) > answered)
        self.assertEqual([r["p"] for r in portal.reports if r["kind"] == "permission"], ["granted", "granted"])
        self.assert_no_question(since)


class LocationAndOutsideFrames(PermissionTestCase):
    def test_a_frame_of_another_host_is_refused_silently_and_a_refusal_is_kept(self):
        outside.page("/frame", portal_page("outside", script="""
            navigator.geolocation.getCurrentPosition(() => report('location', {code: 0}),
                                                     e => report('location', {code: e.code}));
            Notification.requestPermission().then(p => report('notifications', {p}));"""))
        ask_location = """
            document.onclick = () => navigator.geolocation.getCurrentPosition(
              () => report('location', {code: 0}), e => report('location', {code: e.code}));"""
        # How long a question takes to show, timed first on a program of its
        # own: the one below must start with no answers and no question.
        self.start("", ask_location)
        self.ask()
        self.wait_for_question()
        self.program.kill()
        portal.reset()

        self.start(f'<iframe src="{outside.origin}/frame"></iframe>', ask_location)
        outside.wait_for_report(lambda r: r["kind"] == "location")
        outside.wait_for_report(lambda r: r["kind"] == "notifications")
        self.assertEqual([(r["kind"], r.get("code", r.get("p"))) for r in outside.reports],
                         [("location", 1), ("notifications", "denied")]
                         if outside.reports[0]["kind"] == "location" else
                         [("notifications", "denied"), ("location", 1)])
        self.assert_no_question(0)

        self.ask()
        self.wait_for_question()
        xserver.screenshot("permission-location.png")
        self.answer(allow=False)
        portal.wait_for_report(lambda r: r["kind"] == "location")

        since = len(self.heights())
        self.ask()
        wait_until(lambda: len([r for r in portal.reports if r["kind"] == "location"]) == 2, 10,
                   what="the second answer")
        self.assertEqual([r["code"] for r in portal.reports if r["kind"] == "location"], [1, 1])   # PERMISSION_DENIED
        self.assert_no_question(since)

    def test_an_open_question_ends_with_its_document(self):
        self.start("", """
            document.onclick = () => navigator.geolocation.getCurrentPosition(
              () => report('location', {code: 0}), e => report('location', {code: e.code}));""")
        self.ask()
        self.wait_for_question()
        loads = len([r for r in portal.reports if r.get("loaded")])
        self.press("F5")
        portal.wait_for_report(lambda r: len([q for q in portal.reports if q.get("loaded")]) > loads,
                               what="the reload")
        wait_until(lambda: self.heights()[-1] == FULL_HEIGHT, 10, what="the bar to close")
        # Nothing was answered: the new document is asked again, and allowed
        # this time (the test desktop has no location service to tell).
        self.ask()
        self.answer(allow=True)
        report = portal.wait_for_report(lambda r: r["kind"] == "location")
        self.assertEqual(report["code"], 2)   # POSITION_UNAVAILABLE, past the permission


if __name__ == "__main__":
    unittest.main()
