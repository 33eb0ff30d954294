"""The main window under Wine, on screens from a small laptop's to a large
one's, at 100 % and at 150 %: title, client size, minimum size, and where it
opens (centred where it fits, the work area's whole length on an axis where
it does not, and never past the work area), read from outside by
window_inspector.exe; the icon as Wine hands it to the X server; closing it
ends the program with status 0."""
import tempfile
import unittest

import wine
import wine_session

# The size the window asks for, and its minimum, in logical pixels.
CLIENT = (1280, 800)
MINIMUM = (900, 600)


class MainWindow(unittest.TestCase):
    def check_on(self, dpi, screen=wine_session.SCREEN, taskbar=0):
        # Each screen and DPI in a session of its own, its DPI set before its
        # desktop is made.
        shared = wine.SESSION
        session = tempfile.mkdtemp(prefix=f"sorvel-wine-{dpi}-")
        try:
            wine_session.start(session, screen=screen, taskbar=taskbar)
            wine.use_session(session)
            if dpi != 96:
                wine.registry("add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels", "/t", "REG_DWORD", "/d",
                              str(dpi))
                wine_session.restart_desktop(session)
            self.check_window(dpi, taskbar)
        finally:
            wine.use_session(shared)
            wine_session.stop(session)

    def check_window(self, dpi, taskbar=0):
        program = wine.start(wine.PROGRAM)
        try:
            window = wine.inspect()
            icon_sizes = wine.x_icon_sizes(wine.window_title())
        finally:
            wine.close()
            status, _, err = wine.finish(program)
        self.assertEqual(status, 0, err)
        self.assertEqual(err, b"")

        def scaled(logical):
            return logical * dpi // 96

        self.assertEqual(window["dpi"], dpi)
        self.assertEqual(window["title"], wine.window_title())
        work = window["work"]
        monitor = window["monitor"]
        # The session's taskbar really is kept out of the work area.
        self.assertEqual(monitor[3] - work[3], taskbar, window)

        # The whole frame, caption included, lies on the work area.
        frame = window["window"]
        self.assertGreaterEqual(frame[0], work[0], window)
        self.assertGreaterEqual(frame[1], work[1], window)
        self.assertLessEqual(frame[2], work[2], window)
        self.assertLessEqual(frame[3], work[3], window)
        # Per axis: the asked-for client size, centred as a whole, where the
        # window fits; else the work area's whole length.
        for axis, name in ((0, "width"), (1, "height")):
            with self.subTest(axis=name):
                frame_extra = (frame[axis + 2] - frame[axis]) - window["client"][axis]
                wanted = scaled(CLIENT[axis]) + frame_extra
                if wanted <= work[axis + 2] - work[axis]:
                    self.assertEqual(window["client"][axis], scaled(CLIENT[axis]), window)
                    self.assertLessEqual(abs((frame[axis] + frame[axis + 2]) - (work[axis] + work[axis + 2])), 1,
                                         window)
                else:
                    self.assertEqual([frame[axis], frame[axis + 2]], [work[axis], work[axis + 2]], window)
                    self.assertGreaterEqual(window["client"][axis], scaled(MINIMUM[axis]), window)

        # The minimum holds each axis on its own.
        self.assertEqual(window["client_at_1x1"], [scaled(MINIMUM[0]), scaled(MINIMUM[1])])
        width, height = window["client_at_3000x1"]
        self.assertEqual(height, scaled(MINIMUM[1]))
        self.assertGreater(width, scaled(MINIMUM[0]))
        # The icon group's images at the window's DPI are its icons, big and
        # small. (Wine starts every process DPI aware and makes a class's
        # small icon from its big one, so this cannot tell an icon loaded
        # before the process became aware from one loaded after it.)
        self.assertEqual(window["standard_icon"], scaled(32))
        self.assertIn([scaled(32)] * 2, icon_sizes)
        self.assertIn([scaled(16)] * 2, icon_sizes)

    def test_on_a_large_screen(self):
        # 2880 x 1800 without a taskbar: the window fits at either DPI.
        with self.subTest(dpi=96):
            self.check_window(96)
        with self.subTest(dpi=144):
            self.check_on(144)

    def test_on_laptop_screens_with_a_taskbar(self):
        # (screen, DPI, taskbar height in physical pixels)
        cases = [
            ("1366x768x24", 96, 40),
            ("1920x1080x24", 144, 60),
        ]
        for screen, dpi, taskbar in cases:
            with self.subTest(screen=screen, dpi=dpi):
                self.check_on(dpi, screen=screen, taskbar=taskbar)


if __name__ == "__main__":
    unittest.main()
