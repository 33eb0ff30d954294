"""The program on a Wayland desktop: a headless Weston that the test starts
itself, with no X server anywhere. Weston's scene graph (through its debug
protocol) says what the compositor knows of the window: its title, its app
id, its size and whether it is full screen; its screenshots show what the
window drew."""

import os
import threading
import unittest

from harness import (PORTAL_URL, Program, ProgramTestCase, Portal, WaylandCompositor, portal_page, wait_until)

TITLE = "سورفل الطالب التعليمية — تافرين AI"
APP_ID = "com.tavrinai.sorvel"
STARTED = "⬇️ جاري التنزيل…"
SAVED = "✅ انحفظ بمجلد التنزيلات: "
STAND_IN_NAVY = "#14215c"
PAGE_GREEN = "#2e7d32"
WIDTH, HEIGHT = 1920, 1080

compositor = portal = None


def setUpModule():
    global compositor, portal
    compositor = WaylandCompositor(WIDTH, HEIGHT)
    portal = Portal()


def tearDownModule():
    portal.stop()
    compositor.stop()


def inside(box):
    """A point of the web view's part of a window, away from the stand-in's words."""
    x, y, _, _ = box
    return x + 40, y + 120


class OnWayland(ProgramTestCase):
    def setUp(self):
        super().setUp()
        portal.reset()

    def start(self):
        self.program = Program(compositor, self.home)
        return wait_until(lambda: (compositor.windows(self.program.process.pid) or [None])[0], timeout=30,
                          what="the program's window in the compositor's scene")

    def window(self):
        return compositor.windows(self.program.process.pid)[0]

    def assert_no_toolkit_complaints(self):
        """The toolkit and the engine say nothing is wrong, but for what the
        test's desktop lacks: a seat (a headless compositor has no keyboard
        and no pointer), and at times the accessibility bus, which starts
        with the first program that asks for it."""
        complaints = [line for line in self.program.output("stderr").splitlines()
                      if ("CRITICAL" in line or "WARNING" in line) and "gdk_seat_" not in line
                      and "accessibility bus" not in line]
        self.assertEqual(complaints, [])

    def test_window_portal_and_stand_in(self):
        answer = threading.Event()
        page = portal_page(
            "<p>البوابة</p>", script="onload = function () { report('loaded', "
            "{width: innerWidth, height: innerHeight}); };").replace(
            '<body style="margin:0">', f'<body style="margin:0;background:{PAGE_GREEN}">')

        def held_portal(handler, entry):
            answer.wait(60)
            body = page.encode()
            handler.send_response(200)
            handler.send_header("Content-Type", "text/html; charset=utf-8")
            handler.send_header("Content-Length", str(len(body)))
            handler.end_headers()
            handler.wfile.write(body)
        portal.routes["/sorvel/"] = held_portal

        window = self.start()
        self.assertEqual((window["title"], window["app_id"]), (TITLE, APP_ID))
        # Placement is the compositor's: all the program may ask is that the
        # window lies on the output.
        x, y, x2, y2 = window["opaque"]
        self.assertTrue(0 <= x < x2 <= WIDTH and 0 <= y < y2 <= HEIGHT, window)
        self.assertEqual(x2 - x, 1280, window)

        # While the portal has not answered, the stand-in covers the web view.
        portal.wait_for_request("/sorvel/")
        wait_until(lambda: compositor.pixel(*inside(self.window()["opaque"])) == STAND_IN_NAVY, timeout=20,
                   what="the stand-in")
        compositor.screenshot("wayland-stand-in.png")
        answer.set()
        loaded = portal.wait_for_report(lambda r: r["kind"] == "loaded")
        self.assertEqual((loaded["href"], loaded["width"], loaded["height"]), (PORTAL_URL, 1280, 800))
        wait_until(lambda: compositor.pixel(*inside(self.window()["opaque"])) == PAGE_GREEN, timeout=20,
                   what="the portal's page in place of the stand-in")
        compositor.screenshot("wayland-portal.png")
        self.assertIsNone(self.program.process.poll())
        self.assert_no_toolkit_complaints()

    def test_full_screen_and_a_download_with_its_toasts(self):
        # A headless compositor has no input devices, so no click can give
        # the page the gesture that full screen needs. A script the program
        # runs in the page counts as the student's gesture in this engine, so
        # the page asks for full screen from its toast function, which the
        # download's start toast calls; it leaves full screen when the test
        # says so.
        script = """
        var show = window.__tvToast, left = false;
        window.__tvToast = function (text) {
          report('toast', {text: text});
          show(text);
          if (!document.fullscreenElement && !left)
            document.documentElement.requestFullscreen().then(function () { report('full'); });
        };
        document.addEventListener('fullscreenchange', function () {
          if (!document.fullscreenElement)
            setTimeout(function () { report('left', {width: innerWidth, height: innerHeight}); }, 500);
        });
        setInterval(function () {
          var x = new XMLHttpRequest(); x.open('GET', '/state', false); x.send();
          if (x.responseText === 'leave' && document.fullscreenElement && !left) {
            left = true;
            document.exitFullscreen();
          }
        }, 200);
        onload = function () { setTimeout(function () { location.href = '/files/report'; }, 300); };
        """
        portal.page("/sorvel/", portal_page("<p>تنزيلات</p>", script=script))
        portal.page("/state", "stay")
        body = os.urandom(50_000)
        portal.file("/files/report", body, content_type="application/pdf",
                    headers={"Content-Disposition": "attachment; filename*=UTF-8''%D8%AA%D9%82%D8%B1%D9%8A%D8%B1.pdf"})
        before = self.start()

        saved = SAVED + "تقرير.pdf"
        portal.wait_for_report(lambda r: r["kind"] == "toast" and r["text"] == saved, what="the saved toast")
        toasts = [r["text"] for r in portal.reports if r["kind"] == "toast"]
        self.assertEqual(toasts, [STARTED, saved])
        with open(os.path.join(self.home.downloads, "تقرير.pdf"), "rb") as f:
            self.assertEqual(f.read(), body)

        portal.wait_for_report(lambda r: r["kind"] == "full", what="full screen")
        full = wait_until(lambda: (lambda w: w if w["opaque"] == (0, 0, WIDTH, HEIGHT) else None)(self.window()),
                          timeout=20, what="the window over the whole output")
        self.assertNotEqual(full["layer"], before["layer"], "a full-screen window is in the shell's own layer")
        compositor.screenshot("wayland-full-screen.png")

        portal.page("/state", "leave")
        left = portal.wait_for_report(lambda r: r["kind"] == "left", what="the page out of full screen")
        self.assertEqual((left["width"], left["height"]), (1280, 800))
        # Weston keeps the window in its full-screen layer until it is raised
        # again; its size says that it left.
        back = self.window()
        self.assertEqual(back["opaque"][2] - back["opaque"][0], 1280, back)
        self.assert_no_toolkit_complaints()


if __name__ == "__main__":
    unittest.main()
