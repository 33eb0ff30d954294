"""The main window under Wine, at 100 % and at 150 %: title, client size,
minimum size and centring, read from outside by window_inspector.exe, and
the icon as Wine hands it to the X server;
closing it ends the program with status 0."""
import tempfile
import unittest

import wine
import wine_session


class MainWindow(unittest.TestCase):
    def check_at(self, dpi):
        # Each DPI in a prefix of its own, set before its desktop is made.
        shared = wine.SESSION
        session = tempfile.mkdtemp(prefix=f"sorvel-wine-{dpi}-")
        try:
            wine_session.start(session)
            wine.use_session(session)
            wine.registry("add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels", "/t", "REG_DWORD", "/d", str(dpi))
            wine_session.restart_desktop(session)
            self.check_window(dpi)
        finally:
            wine.use_session(shared)
            wine_session.stop(session)

    def check_window(self, dpi):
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
        self.assertEqual(window["client"], [scaled(1280), scaled(800)])
        # Centred as a whole, frame included, on the monitor's work area.
        left, top, right, bottom = window["window"]
        work_left, work_top, work_right, work_bottom = window["work"]
        self.assertLessEqual(abs((left + right) - (work_left + work_right)), 1, window)
        self.assertLessEqual(abs((top + bottom) - (work_top + work_bottom)), 1, window)
        # The minimum holds each axis on its own.
        self.assertEqual(window["client_at_1x1"], [scaled(900), scaled(600)])
        width, height = window["client_at_3000x1"]
        self.assertEqual(height, scaled(600))
        self.assertGreater(width, scaled(900))
        # The icon group's image at the system's icon size is the window's icon.
        self.assertIn([window["standard_icon"]] * 2, icon_sizes)

    def test_at_96_dpi(self):
        self.check_window(96)

    def test_at_144_dpi(self):
        self.check_at(144)


if __name__ == "__main__":
    unittest.main()
