"""The program starts, opens its main window on the portal, and ends with the
right exit status. Everything is observed from outside: X tools, the fixture
portal's request log, the process's exit status and its standard error."""

import os
import subprocess
import unittest

from harness import FIXTURE_PROGRAM, Home, Program, XServer, module_desktop, portal_page, wait_until

TITLE = "سورفل الطالب التعليمية — تافرين AI"
xserver = portal = None
setUpModule, tearDownModule = module_desktop(globals())


class MainWindow(unittest.TestCase):
    def setUp(self):
        portal.reset()
        portal.page("/sorvel/", portal_page(
            "<h1 style='color:#fff;margin:40px'>بوابة سورفل</h1>",
            script="document.body.style.background = '#14215c'; onload = () => report('loaded')"))
        self.home = Home()
        self.programs = []

    def tearDown(self):
        for program in self.programs:
            program.kill()
        self.home.remove()

    def start(self, *args, **kwargs):
        program = Program(xserver, self.home, args=args, **kwargs)
        self.programs.append(program)
        program.wait_for_window()
        return program

    def test_window_opens_on_the_portal_with_its_title_size_and_place(self):
        program = self.start()
        request = portal.wait_for_request("/sorvel/")
        self.assertEqual(request["query"], "app=1")
        self.assertEqual(program.title(), TITLE)
        self.assertEqual(program.legacy_title(), TITLE)

        # The frame sits in the middle of the work area (here the whole screen).
        # The program moves the window there once the window manager has
        # framed it, and the manager carries the move out in its own time.
        seen = []

        def frame_off_centre():
            x, y, width, height = program.client_geometry()
            left, right, top, bottom = program.frame_extents()
            frame_width, frame_height = width + left + right, height + top + bottom
            seen.append(((width, height), (x - left - (1920 - frame_width) / 2, y - top - (1080 - frame_height) / 2)))
            return max(abs(offset) for offset in seen[-1][1]) <= 1
        try:
            wait_until(frame_off_centre, timeout=5, what="the frame in the middle of the work area")
        except AssertionError:
            self.fail(f"client area size and frame offset from the middle, as last seen: {seen[-1]}")
        self.assertEqual(seen[-1][0], (1280, 800))
        portal.wait_for_report(lambda r: r["kind"] == "loaded")
        # The portal's own pixels reach the screen.
        wait_until(lambda: program.pixel(640, 600) == "#14215c", what="the page's background on screen")
        xserver.screenshot("main-window.png")

    def test_resizing_stops_at_the_minimum_on_each_axis_alone(self):
        program = self.start()
        cases = [  # asked for -> client area
            ((500, 400), (900, 600)),
            ((500, 700), (900, 700)),
            ((1000, 300), (1000, 600)),
            ((1600, 1000), (1600, 1000)),
        ]
        for asked, expected in cases:
            with self.subTest(asked=asked):
                program.resize(*asked)
                wait_until(lambda: program.client_geometry()[2:] == expected, 5,
                           what=f"client area {expected}, last {program.client_geometry()[2:]}")

    def test_closing_the_window_ends_with_status_zero_and_prints_nothing(self):
        program = self.start()
        portal.wait_for_request("/sorvel/")
        program.close()
        self.assertEqual(program.wait(), 0)
        self.assertEqual(program.output("stderr"), "")
        self.assertEqual(program.output("stdout"), "")

    def test_arguments_change_nothing(self):
        program = self.start("--display=:5", "--help", "https://example.com/", "--name=other")
        portal.wait_for_request("/sorvel/")
        self.assertEqual(program.title(), TITLE)
        self.assertEqual(program.client_geometry()[2:], (1280, 800))
        program.close()
        self.assertEqual(program.wait(), 0)

    def test_a_second_start_opens_a_second_window_in_a_second_process(self):
        first = self.start()
        second = self.start()
        self.assertNotEqual(first.process.pid, second.process.pid)
        self.assertNotEqual(first.window, second.window)
        self.assertIsNone(first.process.poll())
        second.close()
        self.assertEqual(second.wait(), 0)
        self.assertIsNone(first.process.poll(), "closing one window must not end the other program")

    def test_a_cookie_is_sent_again_after_a_restart(self):
        portal.page("/sorvel/", portal_page("<h1>دخول</h1>"),
                    headers={"Set-Cookie": "session=signed-in; Max-Age=86400; Path=/"})
        program = self.start()
        portal.wait_for_request("/sorvel/")
        program.close()
        self.assertEqual(program.wait(), 0)

        again = self.start()
        request = portal.wait_for_request("/sorvel/", count=2)
        self.assertIn("session=signed-in", request["headers"].get("Cookie", ""))
        again.close()
        again.wait()


class DoubledDisplay(unittest.TestCase):
    """Sizes are logical pixels: on a display at twice the scale the client
    area and its minimum are twice as many physical pixels."""

    def test_sizes_scale_with_the_display(self):
        big = XServer(3840, 2160)
        home = Home()
        program = Program(big, home, extra_env={"GDK_SCALE": "2"})
        try:
            program.wait_for_window()
            wait_until(lambda: program.client_geometry()[2:] == (2560, 1600), 10,
                       what=f"a 2560 x 1600 client area, last {program.client_geometry()[2:]}")
            program.resize(1000, 800)
            wait_until(lambda: program.client_geometry()[2:] == (1800, 1200), 10,
                       what=f"the 1800 x 1200 minimum, last {program.client_geometry()[2:]}")
        finally:
            program.kill()
            home.remove()
            big.stop()


class StartUpFailure(unittest.TestCase):
    def test_without_a_display_it_reports_and_ends_with_101(self):
        home = Home()
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env.update(home.env())
        result = subprocess.run([FIXTURE_PROGRAM], env=env, capture_output=True, timeout=30)
        home.remove()
        self.assertEqual(result.returncode, 101)
        lines = result.stderr.decode().splitlines()
        self.assertEqual(len(lines), 1, result.stderr)
        self.assertTrue(lines[0].startswith("error while running Sorvel: "), lines[0])
        self.assertEqual(result.stdout, b"")


if __name__ == "__main__":
    unittest.main()
