"""A PDF saved from the engine's own PDF viewer takes the PDF's own name (the
file name its server gave it, else the last segment of its address),
numbered as any download, instead of the viewer's fixed "document.pdf"."""

import os
import time
import unittest
import urllib.parse

from harness import ProgramTestCase, Program, module_desktop, portal_page, wait_until

xserver = portal = None
setUpModule, tearDownModule = module_desktop(globals())

TOAST_NAVY = "#14215c"
VIEWER_GREY = "#d4d4d7"


def pdf_bytes(text):
    """A one-page PDF that shows `text` (ASCII)."""
    stream = f"BT /F1 24 Tf 40 100 Td ({text}) Tj ET".encode()
    objects = [b"<< /Type /Catalog /Pages 2 0 R >>",
               b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
               b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R"
               b" /Resources << /Font << /F1 5 0 R >> >> >>",
               b"<< /Length %d >>\nstream\n%s\nendstream" % (len(stream), stream),
               b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
    out = bytearray(b"%PDF-1.4\n")
    offsets = []
    for number, body in enumerate(objects, 1):
        offsets.append(len(out))
        out += b"%d 0 obj\n%s\nendobj\n" % (number, body)
    table = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    out += b"".join(b"%010d 00000 n \n" % offset for offset in offsets)
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, table)
    return bytes(out)


# The portal's page forwards to the address that /next names, also when the
# window comes back to it from the history.
FORWARD_TO_NEXT = """
addEventListener('pageshow', function () {
  var x = new XMLHttpRequest(); x.open('GET', '/next', false); x.send();
  setTimeout(function () { location.href = x.responseText; }, 200);
});
"""


def inline(name):
    return {"Content-Disposition": "inline; filename*=UTF-8''" + urllib.parse.quote(name, safe="")}


class PdfViewerSaves(ProgramTestCase):
    def setUp(self):
        super().setUp()
        portal.reset()

    def open_pdf(self, address):
        """Opens `address` in the window from the portal's page (the first
        time at start, later by going back to that page) and waits for the
        engine's viewer to show it."""
        portal.page("/next", address)
        if self.program is None:
            portal.page("/sorvel/", portal_page("<p>محاضرات</p>", script=FORWARD_TO_NEXT))
            self.program = Program(xserver, self.home)
            self.program.wait_for_window()
        else:
            xserver.x("xdotool", "key", "alt+Left")
            wait_until(lambda: self.program.pixel(1275, 795) != VIEWER_GREY, what="the portal's page again")
        # The viewer's grey frames the page once it is up.
        wait_until(lambda: self.program.pixel(1275, 795) == VIEWER_GREY, timeout=30, what="the PDF viewer")
        time.sleep(1)   # its keys are bound once its script has run

    def save_from_viewer(self, expected_files):
        """The viewer's save key (Ctrl+S, through the X server's own input, as
        a student's key), and the files in Downloads once the save is whole."""
        self.program.click(640, 400)
        xserver.x("xdotool", "key", "ctrl+s")
        files = wait_until(lambda: (lambda names: names if len(names) == expected_files else None)(
            sorted(n for n in os.listdir(self.home.downloads) if not n.startswith("."))),
            timeout=20, what=f"{expected_files} saved files")
        # The end toast shows over the viewer, at the foot of the window.
        wait_until(lambda: self.program.pixel(640, 768) == TOAST_NAVY, what="the toast over the viewer")
        return files

    def read(self, name):
        with open(os.path.join(self.home.downloads, name), "rb") as f:
            return f.read()

    def test_saves_take_the_pdfs_own_names_numbered(self):
        lecture, syllabus = pdf_bytes("Lecture one"), pdf_bytes("Syllabus")
        arabic_path = "/files/" + urllib.parse.quote("محاضرة الأسبوع الأول.pdf")
        portal.file(arabic_path, lecture, content_type="application/pdf")
        portal.file("/files/download.php", syllabus, content_type="application/pdf",
                    headers=inline("الخطة الدراسية.pdf"))

        self.open_pdf(arabic_path)
        self.assertEqual(self.save_from_viewer(1), ["محاضرة الأسبوع الأول.pdf"])
        self.assertEqual(self.save_from_viewer(2), ["محاضرة الأسبوع الأول (1).pdf", "محاضرة الأسبوع الأول.pdf"])
        self.open_pdf("/files/download.php?id=3")
        self.assertEqual(self.save_from_viewer(3), ["الخطة الدراسية.pdf", "محاضرة الأسبوع الأول (1).pdf",
                                                    "محاضرة الأسبوع الأول.pdf"])
        self.assertEqual(self.read("محاضرة الأسبوع الأول.pdf"), lecture)
        self.assertEqual(self.read("الخطة الدراسية.pdf"), syllabus)

    def test_a_script_address_without_a_name_saves_as_a_pdf(self):
        portal.file("/files/download.php", pdf_bytes("Notes"), content_type="application/pdf")
        self.open_pdf("/files/download.php?id=4")
        self.assertEqual(self.save_from_viewer(1), ["download.php.pdf"])


if __name__ == "__main__":
    unittest.main()
