"""Downloads land in the Downloads folder under a name of their own, whole or
not at all, and the page shows one toast when they start and one when they
end. The page watches its own toast box and reports every change of it."""

import gzip
import json
import os
import signal
import threading
import unittest
import urllib.parse

from harness import FIXTURE_PORT, Home, Program, ProgramTestCase, module_desktop, portal_page, wait_until

STARTED = "⬇️ جاري التنزيل…"
FAILED = "⚠️ ما قدرنا ننزّل الملف — جرّب مرة ثانية"
SAVED = "✅ انحفظ بمجلد التنزيلات: "
KEPT = "✅ انحفظ الملف هون: "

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
// "loaded" is reported synchronously: a navigation started right after it
// would cancel a report still on its way.
onload = function () {
  var x = new XMLHttpRequest(); x.open('POST', '/__report', false);
  x.send(JSON.stringify({kind: 'loaded', href: location.href}));
  %s;
};
""".replace("STARTED", json.dumps(STARTED)).replace("FAILED", json.dumps(FAILED))

xserver = portal = None
setUpModule, tearDownModule = module_desktop(globals())


def attachment(name):
    return {"Content-Disposition": "attachment; filename*=UTF-8''" + urllib.parse.quote(name, safe="")}


# The fixture's own server under another host name: a frame from there is a
# frame of another host.
OTHER_HOST = f"http://localhost:{FIXTURE_PORT}"
STAGING_PREFIX = ".sorvel-download-"

# A frame page: reports that it loaded, offers save(url, name) through a link
# with a download attribute, and shows one large link for real clicks.
FRAME_SCRIPT = """
function save(url, name) {
  var a = document.createElement('a'); a.href = url; a.download = name; document.body.appendChild(a); a.click();
}
onload = function () { report('frame-loaded'); %s; };
"""


def frame_page(on_load="", link=""):
    return portal_page(f'<a id="link" {link} style="display:block;height:300px;font-size:60px">تنزيل</a>',
                       script=FRAME_SCRIPT % on_load)


def full_frame(src):
    return (f'<iframe src="{src}" style="position:fixed;left:0;top:0;width:800px;height:400px;border:0">'
            "</iframe>")


def gated_file(path, body, name, gate):
    """Serves the first half of body, then waits for gate before the rest, so
    a download stays halfway for as long as a test needs."""
    def route(handler, entry):
        handler.send_response(200)
        handler.send_header("Content-Type", "application/octet-stream")
        handler.send_header("Content-Length", str(len(body)))
        for key, value in attachment(name).items():
            handler.send_header(key, value)
        handler.end_headers()
        handler.wfile.write(body[:len(body) // 2])
        handler.wfile.flush()
        gate.wait(120)
        handler.wfile.write(body[len(body) // 2:])
        handler.wfile.flush()
    portal.routes[path] = route


class DownloadPage(ProgramTestCase):
    """A portal page that starts downloads and reports the toasts it shows."""

    def setUp(self):
        super().setUp()
        portal.reset()

    def start_all(self, urls):
        """Starts a chain of downloads, each as soon as the one before began."""
        self.start(f"afterStart = {json.dumps(urls[1:])}; get({json.dumps(urls[0])})")

    def start(self, on_load, body="<p>تنزيلات</p>"):
        portal.page("/sorvel/", portal_page(body, script=PAGE_SCRIPT % on_load))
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


class Downloads(DownloadPage):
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

    def test_a_download_whose_request_fails_before_any_answer_tells_one_failure(self):
        # The server drops the connection unanswered: the engine ends the
        # download before it asks where to write it.
        def drop(handler, entry):
            handler.close_connection = True
        portal.routes["/files/dropped"] = drop
        # A whole download after the failure proves that no other end toast
        # was coming for the dropped one.
        portal.file("/files/whole", b"whole", headers=attachment("whole.bin"))
        self.start("afterFailure.push('/files/whole'); get('/files/dropped')")
        self.wait_for_toast(SAVED + "whole.bin")
        self.assertEqual(self.toasts(), [FAILED, STARTED, SAVED + "whole.bin"])
        self.assertEqual(self.saved_files(), ["whole.bin"])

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

    def test_names_too_long_for_the_folder_are_shortened_and_the_toast_names_them(self):
        limit = os.pathconf(self.home.downloads, "PC_NAME_MAX")
        taken = ["t" * (limit - 8) + ".pdf",   # numbered, it just fits
                 "u" * (limit - 4) + ".pdf"]   # numbered, it must be shortened
        for name in taken:
            with open(os.path.join(self.home.downloads, name), "wb") as f:
                f.write(b"old")
        names = [
            "a" * (limit - 15) + ".pdf",   # fits even with a staging suffix of 11 bytes
            "b" * (limit - 14) + ".pdf",   # ... and from here on it would not
            "c" * (limit - 4) + ".pdf",    # exactly the limit
            "d" * 300 + ".pdf",
            "ع" * 122 + ".pdf",            # an Arabic title: two bytes a letter
            "ع" * 200 + ".pdf",
            "📚" * 70 + ".txt",            # four bytes a character
            "e" * 300 + ".tar.gz",
            *taken,
        ]
        for i, name in enumerate(names):
            portal.file(f"/files/{i}", b"case %d" % i, headers=attachment(name))
        self.start_all([f"/files/{i}" for i in range(len(names))])
        wait_until(lambda: sum(t.startswith(SAVED) for t in self.toasts()) == len(names), 30,
                   what="a saved toast for every name")
        self.assertNotIn(FAILED, self.toasts())
        saved = {self.read(name): name for name in self.saved_files() if name not in taken}
        for name in taken:
            self.assertEqual(self.read(name), b"old")
        toasted = sorted(t[len(SAVED):] for t in self.toasts() if t.startswith(SAVED))
        self.assertEqual(toasted, sorted(saved.values()))
        for i, name in enumerate(names):
            with self.subTest(name=name, size=len(name.encode())):
                got = saved[b"case %d" % i]
                wanted = name if name not in taken else name[:-4] + " (1).pdf"
                if len(wanted.encode()) <= limit:
                    self.assertEqual(got, wanted)
                    continue
                extension = ".tar.gz" if name.endswith(".tar.gz") else name[-4:]
                mark = " (1)" if name in taken else ""
                self.assertTrue(got.endswith(mark + extension), got)
                stem = got[:len(got) - len(mark + extension)]
                self.assertTrue(name.startswith(stem))
                self.assertLessEqual(len(got.encode()), limit)
                self.assertGreater(len(got.encode()) + len(name[len(stem)].encode()), limit,
                                   "one more character would have fitted")
        self.assertFalse([n for n in os.listdir(self.home.downloads) if n.startswith(STAGING_PREFIX)])


class NothingLeftBehind(ProgramTestCase):
    """A download cut off by the program's end leaves nothing: closing the
    window removes its files at once, and after a kill the next start does."""

    def setUp(self):
        super().setUp()
        portal.reset()
        self.gate = threading.Event()
        self.addCleanup(self.gate.set)
        self.body = os.urandom(400_000)
        gated_file("/files/slow", self.body, "slow.bin", self.gate)
        portal.page("/sorvel/", portal_page("<p>تنزيلات</p>", script=PAGE_SCRIPT % "get('/files/slow')"))

    def entries(self):
        return set(os.listdir(self.home.downloads))

    def staging_folders(self):
        return {n for n in self.entries() if n.startswith(STAGING_PREFIX)}

    def partial_files(self):
        """{staging folder: [(name, size)]} of the engine's files being written."""
        found = {}
        for folder in self.staging_folders():
            path = os.path.join(self.home.downloads, folder)
            try:
                found[folder] = [(n, os.path.getsize(os.path.join(path, n))) for n in os.listdir(path)
                                 if n.endswith(".wkdownload")]
            except FileNotFoundError:
                pass
        return {folder: files for folder, files in found.items() if files and files[0][1] > 0}

    def start_downloading(self):
        program = Program(xserver, self.home)
        program.wait_for_window()
        return program

    def test_closing_the_window_mid_download_removes_its_files_and_exits_with_0(self):
        self.program = self.start_downloading()
        [(staging, [(partial, size)])] = wait_until(lambda: self.partial_files().items(), 30,
                                                     what="the engine writing into its staging folder")
        self.assertEqual(self.entries(), {"slow.bin", staging})
        self.assertEqual(os.path.getsize(os.path.join(self.home.downloads, "slow.bin")), 0)
        self.assertEqual(partial, "download.wkdownload")
        self.assertGreater(size, 0)
        self.program.close()
        self.assertEqual(self.program.wait(30), 0)
        self.assertEqual(self.entries(), set())

    def test_a_whole_body_that_cannot_take_its_name_is_kept_and_the_toast_says_where(self):
        # A folder of the user's, full, put where the reservation was while
        # the body was on its way: no rename replaces it, even as root.
        self.program = self.start_downloading()
        [staging] = wait_until(lambda: self.partial_files().keys(), 30, what="the engine writing")
        reserved = os.path.join(self.home.downloads, "slow.bin")
        os.unlink(reserved)
        os.mkdir(reserved)
        with open(os.path.join(reserved, "mine.txt"), "wb") as f:
            f.write(b"mine")
        self.gate.set()
        body = os.path.join(self.home.downloads, staging, "download")
        toast = portal.wait_for_report(lambda r: r["kind"] == "toast" and r["display"] == "block"
                                       and r["text"] != STARTED, 30, what="the end toast")
        self.assertEqual(toast["text"], KEPT + body)
        with open(body, "rb") as f:
            self.assertEqual(f.read(), self.body)
        # Nobody's leftover: neither closing the window nor a later start takes it.
        self.assertEqual(os.listdir(os.path.join(self.home.downloads, staging)), ["download"])
        self.program.close()
        self.assertEqual(self.program.wait(30), 0)
        with portal.changed:
            portal.reports.clear()
        portal.page("/sorvel/", portal_page("<p>تنزيلات</p>", script=PAGE_SCRIPT % ""))
        self.program = Program(xserver, self.home)
        self.program.wait_for_window()
        # The sweep runs once the loop is idle, long before the page loads.
        portal.wait_for_report(lambda r: r["kind"] == "loaded", 30)
        self.assertEqual(self.entries(), {"slow.bin", staging})
        with open(os.path.join(reserved, "mine.txt"), "rb") as f:
            self.assertEqual(f.read(), b"mine")
        with open(body, "rb") as f:
            self.assertEqual(f.read(), self.body)

    def test_a_run_killed_mid_download_is_cleaned_up_by_the_next_start(self):
        # The user's own files that look like ours stay, whatever happens.
        own_folder = STAGING_PREFIX + "mine01"
        os.mkdir(os.path.join(self.home.downloads, own_folder))
        with open(os.path.join(self.home.downloads, own_folder, "notes.txt"), "wb") as f:
            f.write(b"mine")
        open(os.path.join(self.home.downloads, "empty.bin"), "wb").close()
        self.program = self.start_downloading()
        [staging] = wait_until(lambda: self.partial_files().keys(), 30, what="the engine writing")
        self.program.process.send_signal(signal.SIGKILL)
        self.program.wait()
        self.assertEqual(self.entries(), {"slow.bin", staging, own_folder, "empty.bin"})
        self.assertEqual(os.path.getsize(os.path.join(self.home.downloads, "slow.bin")), 0)

        portal.page("/sorvel/", portal_page("<p>تنزيلات</p>"))
        self.program = Program(xserver, self.home)
        self.program.wait_for_window()
        wait_until(lambda: self.entries() == {own_folder, "empty.bin"}, 30, what="the dead run's files removed")
        with open(os.path.join(self.home.downloads, own_folder, "notes.txt"), "rb") as f:
            self.assertEqual(f.read(), b"mine")

    def test_two_programs_downloading_at_once_keep_each_others_work(self):
        self.program = self.start_downloading()
        [first] = wait_until(lambda: self.partial_files().keys(), 30, what="the first program writing")
        # The second start looks for a dead run's files before its page even
        # loads, so by the time it writes too it has looked at the first's.
        second = Program(xserver, self.home)
        self.addCleanup(second.kill)
        second.wait_for_window()
        both = wait_until(lambda: len(self.partial_files()) == 2 and self.partial_files(), 30,
                          what="both programs writing")
        self.assertIn(first, both)
        self.gate.set()
        wait_until(lambda: self.entries() == {"slow.bin", "slow (1).bin"} and all(
            os.path.getsize(os.path.join(self.home.downloads, n)) == len(self.body) for n in self.entries()),
            30, what="both downloads whole")
        for name in self.entries():
            with open(os.path.join(self.home.downloads, name), "rb") as f:
                self.assertEqual(f.read(), self.body)


class DriveByDownloads(DownloadPage):
    """A frame of another host saves nothing unless the user clicks in it; the
    portal's own frames and pages download as always."""

    def setUp(self):
        super().setUp()
        portal.file("/files/driveby", b"#!/bin/sh\n", headers=attachment("update.desktop"))
        portal.file("/files/whole", b"whole", headers=attachment("whole.bin"))

    def test_a_frame_of_another_host_saves_nothing_without_a_click(self):
        roads = {
            "the frame navigates to a file": (f"{OTHER_HOST}/frame", "location.href = '/files/driveby'"),
            "the frame follows its own download link": (f"{OTHER_HOST}/frame",
                                                       "save('/files/driveby', 'update.desktop')"),
            "the frame saves a data address": (f"{OTHER_HOST}/frame",
                                              "save('data:application/octet-stream,x', 'update.desktop')"),
            "the frame saves a blob": (f"{OTHER_HOST}/frame",
                                      "save(URL.createObjectURL(new Blob(['x'])), 'update.desktop')"),
            "the frame is the file": (f"{OTHER_HOST}/files/driveby", None),
        }
        for road, (src, on_load) in roads.items():
            with self.subTest(road=road):
                self.tearDown()
                self.setUp()
                portal.page("/frame", frame_page(on_load or ""))
                # A whole download of the page's own after the failure proves
                # that nothing else was coming for the refused one.
                self.start("afterFailure.push('/files/whole')", body=full_frame(src))
                self.wait_for_toast(SAVED + "whole.bin")
                self.assertEqual(self.toasts(), [FAILED, STARTED, SAVED + "whole.bin"])
                self.assertEqual(self.saved_files(), ["whole.bin"])

    def test_a_click_inside_a_frame_of_another_host_downloads(self):
        links = ['href="/files/driveby"', 'href="/files/driveby" download="update.desktop"',
                 'href="/redirect-to-file"']
        for link in links:
            with self.subTest(link=link):
                self.tearDown()
                self.setUp()
                portal.redirect("/redirect-to-file", "/files/driveby")
                portal.page("/frame", frame_page(link=link))
                self.start("", body=full_frame(f"{OTHER_HOST}/frame"))
                portal.wait_for_report(lambda r: r["kind"] == "frame-loaded")
                self.program.click(200, 150)
                self.wait_for_toast(SAVED + "update.desktop")
                self.assertEqual(self.toasts(), [STARTED, SAVED + "update.desktop"])
                self.assertEqual(self.read("update.desktop"), b"#!/bin/sh\n")

    def test_the_portals_own_frames_download_without_a_click(self):
        roads = {
            "a frame of the portal that is a file": ("/files/whole", None),
            "a frame of the portal that follows its download link": ("/frame", "save('/files/whole', 'whole.bin')"),
            "a frame of the portal that saves a blob": ("/frame",
                                                       "save(URL.createObjectURL(new Blob(['whole'])), 'whole.bin')"),
        }
        for road, (src, on_load) in roads.items():
            with self.subTest(road=road):
                self.tearDown()
                self.setUp()
                portal.page("/frame", frame_page(on_load or ""))
                self.start("", body=full_frame(src))
                self.wait_for_toast(SAVED + "whole.bin")
                self.assertEqual(self.toasts(), [STARTED, SAVED + "whole.bin"])
                self.assertEqual(self.read("whole.bin"), b"whole")


if __name__ == "__main__":
    unittest.main()
