"""Downloads land in the Downloads folder under a name of their own, whole or
not at all, and the page shows one toast when they start and one when they
end. The page watches its own toast box and reports every change of it."""

import gzip
import json
import os
import unittest
import urllib.parse

from harness import Home, Program, ProgramTestCase, module_desktop, portal_page, wait_until

STARTED = "⬇️ جاري التنزيل…"
FAILED = "⚠️ ما قدرنا ننزّل الملف — جرّب مرة ثانية"
SAVED = "✅ انحفظ بمجلد التنزيلات: "

# Reports every change of the toast box, numbered in the order the page saw
# them, and offers get(url) (a link with a download attribute) and go(url)
# (a plain navigation) to start downloads. A frame follows one download link
# at a time (a second click before the first response cancels the first), so
# more downloads wait in afterStart for the start toast of the one before;
# the server's pause keeps them all running together. Addresses in
# afterFailure are fetched once the failure toast shows.
PAGE_SCRIPT = """
var seq = 0, afterStart = [], afterFailure = [];
function watchToast(box) {
  report('toast', {seq: ++seq, text: box.textContent, display: box.style.display,
                   boxes: document.querySelectorAll('#__tvt').length});
  if (box.textContent === STARTED && afterStart.length) get(afterStart.shift());
  if (box.textContent === FAILED && afterFailure.length) get(afterFailure.shift());
}
var findBox = new MutationObserver(function () {
  var box = document.getElementById('__tvt');
  if (!box) return;
  findBox.disconnect();
  new MutationObserver(function () { watchToast(box); })
    .observe(box, {childList: true, characterData: true, attributes: true});
  watchToast(box);
});
findBox.observe(document.documentElement, {subtree: true, childList: true});
function get(url) {
  var a = document.createElement('a'); a.href = url; a.setAttribute('download', ''); a.target = '_blank';
  document.body.appendChild(a); a.click();
}
function go(url) { location.href = url; }
onload = function () { report('loaded'); %s; };
""".replace("STARTED", json.dumps(STARTED)).replace("FAILED", json.dumps(FAILED))

xserver = portal = None
setUpModule, tearDownModule = module_desktop(globals())


def attachment(name):
    return {"Content-Disposition": "attachment; filename*=UTF-8''" + urllib.parse.quote(name, safe="")}


class Downloads(ProgramTestCase):
    def setUp(self):
        super().setUp()
        portal.reset()

    def start_all(self, urls):
        """Starts a chain of downloads, each as soon as the one before began."""
        self.start(f"afterStart = {json.dumps(urls[1:])}; get({json.dumps(urls[0])})")

    def start(self, on_load):
        portal.page("/sorvel/", portal_page("<p>تنزيلات</p>", script=PAGE_SCRIPT % on_load))
        self.program = Program(xserver, self.home)
        self.program.wait_for_window()
        portal.wait_for_report(lambda r: r["kind"] == "loaded")

    def toasts(self):
        with portal.changed:
            reports = [r for r in portal.reports if r["kind"] == "toast"]
        return [r["text"] for r in sorted(reports, key=lambda r: r["seq"])]

    def wait_for_toast(self, text):
        return portal.wait_for_report(lambda r: r["kind"] == "toast" and r["text"] == text
                                      and r["display"] == "block", what=f"the toast {text!r}")

    def saved_files(self):
        return sorted(os.listdir(self.home.downloads))

    def read(self, name):
        with open(os.path.join(self.home.downloads, name), "rb") as f:
            return f.read()

    def test_content_disposition_download_lands_with_start_and_saved_toasts(self):
        body = os.urandom(100_000)
        portal.file("/files/report", body, headers=attachment("تقرير الفصل.pdf"), content_type="application/pdf")
        self.start("go('/files/report')")
        self.wait_for_toast(SAVED + "تقرير الفصل.pdf")
        self.assertEqual(self.saved_files(), ["تقرير الفصل.pdf"])
        self.assertEqual(self.read("تقرير الفصل.pdf"), body)
        self.assertEqual(self.toasts(), [STARTED, SAVED + "تقرير الفصل.pdf"])

    def test_blank_target_link_with_download_attribute_downloads(self):
        portal.file("/files/notes.txt", b"notes\n", content_type="text/plain")
        self.start("get('/files/notes.txt')")
        self.wait_for_toast(SAVED + "notes.txt")
        self.assertEqual(self.read("notes.txt"), b"notes\n")
        self.assertEqual(len(portal.requests_for("/sorvel/")), 1, "the page must stay where it was")

    def test_a_body_cut_short_fails_with_one_toast_and_leaves_nothing(self):
        body = os.urandom(200_000)
        for protocol in ("HTTP/1.1", "HTTP/1.0"):
            with self.subTest(protocol=protocol):
                self.tearDown()
                self.setUp()
                portal.file("/files/cut", body, headers=attachment("cut.bin"), protocol=protocol,
                            cut_after=50_000)
                # A whole download after the failure proves that no other end
                # toast was coming for the cut one.
                portal.file("/files/whole", b"whole", headers=attachment("whole.bin"))
                self.start("afterFailure.push('/files/whole'); get('/files/cut')")
                self.wait_for_toast(SAVED + "whole.bin")
                self.assertEqual(self.toasts(), [STARTED, FAILED, STARTED, SAVED + "whole.bin"])
                self.assertEqual(self.saved_files(), ["whole.bin"])

    def test_a_compressed_body_is_saved_decoded_though_shorter_than_announced(self):
        # Random bytes grow when compressed: the announced length is larger
        # than the decoded file, and that is no sign of a cut.
        body = os.urandom(20_000)
        portal.file("/files/z", gzip.compress(body), headers={**attachment("z.bin"), "Content-Encoding": "gzip"})
        self.start("get('/files/z')")
        self.wait_for_toast(SAVED + "z.bin")
        self.assertEqual(self.read("z.bin"), body)

    def test_without_a_downloads_folder_setting_the_file_goes_where_the_engine_puts_it(self):
        self.home.remove()
        self.home = Home(downloads=False)
        portal.file("/files/plain", b"plain", headers=attachment("plain.txt"))
        self.start("get('/files/plain')")
        self.wait_for_toast(SAVED + "plain.txt")
        with open(os.path.join(self.home.root, "plain.txt"), "rb") as f:
            self.assertEqual(f.read(), b"plain")

    def test_a_downloads_folder_that_is_gone_fails_visibly(self):
        os.rmdir(self.home.downloads)
        portal.file("/files/lost", b"lost", headers=attachment("lost.txt"))
        self.start("get('/files/lost')")
        self.wait_for_toast(FAILED)
        self.assertEqual(self.toasts(), [STARTED, FAILED])
        self.assertFalse(os.path.exists(self.home.downloads))

    def test_ten_downloads_at_once_land_whole_under_distinct_names(self):
        bodies = {i: os.urandom(150_000) + bytes([i]) for i in range(10)}
        for i, body in bodies.items():
            portal.file(f"/files/same{i}", body, headers=attachment("same.bin"), pause=0.3)
        self.start_all([f"/files/same{i}" for i in range(10)])
        wait_until(lambda: self.toasts().count(STARTED) == 10 and sum(
            t.startswith(SAVED) for t in self.toasts()) == 10, 20, what="ten saved toasts")
        expected = ["same.bin"] + [f"same ({n}).bin" for n in range(1, 10)]
        self.assertEqual(self.saved_files(), sorted(expected))
        self.assertEqual(sorted(self.read(name) for name in expected), sorted(bodies.values()))
        self.assertEqual(sorted(t[len(SAVED):] for t in self.toasts() if t.startswith(SAVED)), sorted(expected))

    def test_an_existing_file_is_kept_and_the_new_one_numbered(self):
        cases = [  # files already there, name from the server -> name saved
            (["report.pdf"], "report.pdf", "report (1).pdf"),
            (["data.csv", "data (1).csv"], "data.csv", "data (2).csv"),
            (["archive.tar.gz"], "archive.tar.gz", "archive (1).tar.gz"),
            (["README"], "README", "README (1)"),
        ]
        for i, (existing, _, _) in enumerate(cases):
            for name in existing:
                with open(os.path.join(self.home.downloads, name), "wb") as f:
                    f.write(b"old " + name.encode())
            portal.file(f"/files/{i}", b"new %d" % i, headers=attachment(cases[i][1]))
        self.start_all([f"/files/{i}" for i in range(len(cases))])
        for existing, _, saved in cases:
            with self.subTest(saved=saved):
                self.wait_for_toast(SAVED + saved)
                for name in existing:
                    self.assertEqual(self.read(name), b"old " + name.encode())
        # Nothing else appeared: the old files and one new file per case.
        self.assertEqual(set(self.saved_files()),
                         {n for e, _, _ in cases for n in e} | {s for _, _, s in cases})

    def test_server_names_never_leave_the_downloads_folder(self):
        names = ["../../escape-a.txt", "/tmp/escape-b.txt", "sub/escape-c.txt", "..", "."]
        for i, name in enumerate(names):
            portal.file(f"/files/{i}", b"x%d" % i, headers=attachment(name))
        self.start_all([f"/files/{i}" for i in range(len(names))])
        wait_until(lambda: sum(t.startswith(SAVED) for t in self.toasts()) == len(names), 20,
                   what="a saved toast for every name")
        inside = self.saved_files()
        self.assertEqual(len(inside), len(names), inside)
        self.assertFalse(any(name.startswith(".") or "/" in name for name in inside), inside)
        for root, _, files in os.walk(self.home.root):
            if os.path.abspath(root) != os.path.abspath(self.home.downloads):
                self.assertFalse([f for f in files if "escape" in f], root)
        self.assertFalse(os.path.exists("/tmp/escape-b.txt"))

    def test_the_saved_toast_shows_unusual_names_as_they_are_on_disk(self):
        name = "ملف \"مهم\" \\ ✅ \u2028 'x'.txt"
        portal.file("/files/odd", b"odd", headers=attachment(name))
        self.start("get('/files/odd')")
        wait_until(lambda: any(t.startswith(SAVED) for t in self.toasts()), what="the saved toast")
        [saved] = self.saved_files()
        self.assertEqual(self.toasts()[-1], SAVED + saved)
        self.assertIn("\u2028", saved)


if __name__ == "__main__":
    unittest.main()
