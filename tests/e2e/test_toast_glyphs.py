"""The toasts open with emoji, and the emoji draw: with a colour emoji font
installed (the package recommends fonts-noto-color-emoji), the first glyph
of a download's toast is drawn in colour, not as the empty box or the
plain white sign a desktop without one shows.

The toast is navy with white text, so every pixel of a glyph drawn as text
(an empty box, a monochrome sign, and their smoothed edges) lies between
those two colours; a colour emoji's do not. As a control, the same toast
under a font configuration that hides the emoji font must show no such
pixel, so that the measure cannot pass by itself."""

import os
import re
import subprocess
import tempfile
import unittest

from harness import Home, Program, module_desktop, portal_page, wait_until

xserver = portal = None
setUpModule, tearDownModule = module_desktop(globals())

EMOJI_FONT = "Noto Color Emoji"
TOAST_BACKGROUND = (0x14, 0x21, 0x5C)
TOAST_TEXT = (0xFF, 0xFF, 0xFF)

# Reports, at each new text of the toast once drawn, where its first glyph
# (everything before the first space) is.
SCRIPT = """
new MutationObserver(function () {
  var box = document.getElementById('__tvt');
  if (!box || box.style.display == 'none' || !box.firstChild) return;
  requestAnimationFrame(function () { requestAnimationFrame(function () {
    var text = box.firstChild, range = document.createRange();
    range.setStart(text, 0); range.setEnd(text, text.data.indexOf(' '));
    var r = range.getBoundingClientRect();
    report('toast', {text: text.data, x: r.x, y: r.y, width: r.width, height: r.height});
  }); });
}).observe(document.documentElement, {subtree: true, childList: true, characterData: true, attributes: true});
onload = function () { document.getElementById('get').click(); };
"""
BODY = '<a id="get" href="/files/notes.txt" download>notes</a>'


def off_the_text_colours(rgb):
    """How far `rgb` lies from the line between the toast's navy and white."""
    direction = [t - b for t, b in zip(TOAST_TEXT, TOAST_BACKGROUND)]
    offset = [c - b for c, b in zip(rgb, TOAST_BACKGROUND)]
    along = max(0.0, min(1.0, sum(d * o for d, o in zip(direction, offset)) / sum(d * d for d in direction)))
    return sum((o - along * d) ** 2 for o, d in zip(offset, direction)) ** 0.5


class ToastEmoji(unittest.TestCase):
    def setUp(self):
        listed = subprocess.run(["fc-list", f":family={EMOJI_FONT}"], capture_output=True, text=True).stdout
        self.assertTrue(listed.strip(), f"{EMOJI_FONT} is not installed (scripts/install-deps.sh installs it)")
        portal.reset()
        portal.page("/sorvel/", portal_page(BODY, script=SCRIPT))
        portal.file("/files/notes.txt", b"lecture notes\n" * 64,
                    headers={"Content-Disposition": 'attachment; filename="notes.txt"'}, pause=3.0)

    def coloured_pixels_of_first_glyph(self, extra_env=None):
        portal.reports.clear()
        home = Home()
        self.addCleanup(home.remove)
        program = Program(xserver, home, extra_env=extra_env)
        self.addCleanup(program.kill)
        program.wait_for_window()
        toast = portal.wait_for_report(lambda r: r["kind"] == "toast" and r["width"] > 0, what="a toast")
        x, y = int(toast["x"]), int(toast["y"])
        width, height = int(toast["width"]) + 1, int(toast["height"]) + 1
        out = xserver.x("import", "-window", program.window, "-crop", f"{width}x{height}+{x}+{y}",
                        "-depth", "8", "txt:-")
        pixels = [tuple(int(c, 16) for c in (m[0:2], m[2:4], m[4:6]))
                  for m in re.findall(r"#([0-9A-Fa-f]{6})", out)]
        self.assertGreater(len(pixels), 50, f"no glyph read at {toast}")
        program.kill()
        return toast["text"], sum(1 for p in pixels if off_the_text_colours(p) > 60)

    def test_first_glyph_is_drawn_in_colour(self):
        text, coloured = self.coloured_pixels_of_first_glyph()
        self.assertGreater(coloured, 20, f"the first glyph of {text!r} has no colour")

        # Control: the emoji font hidden from the engine, the same glyph is
        # drawn as text.
        with tempfile.NamedTemporaryFile("w", suffix=".conf", delete=False) as conf:
            conf.write('<?xml version="1.0"?><!DOCTYPE fontconfig SYSTEM "fonts.dtd"><fontconfig>'
                       "<include>/etc/fonts/fonts.conf</include><selectfont><rejectfont>"
                       f"<pattern><patelt name=\"family\"><string>{EMOJI_FONT}</string></patelt></pattern>"
                       "</rejectfont></selectfont></fontconfig>")
        self.addCleanup(os.unlink, conf.name)
        text, coloured = self.coloured_pixels_of_first_glyph({"FONTCONFIG_FILE": conf.name})
        self.assertLessEqual(coloured, 2, f"without the emoji font, {text!r} still had colour")


if __name__ == "__main__":
    unittest.main()
