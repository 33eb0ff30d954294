"""The script the program puts into every page: it runs before the page's own
scripts, keeps pop-ups and new-tab links in the window, and gives the page
its toast. Pages report with sendBeacon, which outlives the navigations
they start."""

import json
import unittest

from harness import PORTAL, Program, ProgramTestCase, module_desktop, portal_page, wait_until

BEACON_JS = """
function beacon(kind, data) {
  navigator.sendBeacon('/__report', JSON.stringify(Object.assign({kind: kind, href: location.href}, data || {})));
}
"""

xserver = portal = None
setUpModule, tearDownModule = module_desktop(globals())


def page(body, script=""):
    return portal_page(body, script=BEACON_JS + script)


class PageScript(ProgramTestCase):
    def setUp(self):
        super().setUp()
        portal.reset()

    def start(self):
        self.program = Program(xserver, self.home)
        self.program.wait_for_window()
        return self.program

    def report(self, kind, timeout=20):
        return portal.wait_for_report(lambda r: r["kind"] == kind, timeout, what=f"the report {kind!r}")

    def test_it_runs_first_and_adds_only_its_two_names(self):
        # No portal_page here: the check must be the page's very first script.
        portal.page("/sorvel/", """<!doctype html><html><head><meta charset="utf-8"><script>
var early = {toast: typeof window.__tvToast, open: String(window.open).indexOf('[native code]') < 0};
</script></head><body><iframe id="bare" src="about:blank"></iframe><script>
var bare = document.getElementById('bare').contentWindow;
var added = Object.getOwnPropertyNames(window).filter(function (n) { return !(n in bare); });
navigator.sendBeacon('/__report', JSON.stringify({kind: 'early', early: early, added: added}));
</script></body></html>""")
        self.start()
        report = self.report("early")
        self.assertEqual(report["early"], {"toast": "function", "open": True})
        # The page's own globals ("0" is its frame) and the script's one new
        # name; window.open is replaced, not added.
        self.assertEqual(sorted(report["added"]), ["0", "__tvToast", "added", "bare", "early"])

    def test_window_open_navigates_this_window_or_does_nothing(self):
        # /a/b tries the calls that must not navigate, then a relative name;
        # /a/page2 opens an absolute portal address; /a/page3 an outside one.
        portal.redirect("/sorvel/", "/a/b")
        portal.page("/a/b", page("<p>b</p>", """
var results = [window.open(), window.open(''), window.open('http://['), window.open(null, 'x', 'y')];
beacon('inert', {results: results, href: location.href});
setTimeout(function () { beacon('page2-returned', {value: window.open('page2', '_blank')}); }, 300);
"""))
        portal.page("/a/page2", page("<p>2</p>", f"window.open({json.dumps(PORTAL + '/a/page3')});"))
        portal.page("/a/page3", page("<p>3</p>", """
beacon('page3');
window.open('https://outside.example/x?y=1');
setTimeout(function () { beacon('page3-stayed'); }, 500);
"""))
        self.start()
        inert = self.report("inert")
        self.assertEqual(inert["results"], [None, None, None, None])
        self.assertEqual(self.report("page2-returned")["value"], None)
        portal.wait_for_request("/a/page2")
        self.assertEqual(self.report("page3")["href"], PORTAL + "/a/page3")
        wait_until(lambda: self.home.browser_launches(), what="the default browser")
        self.assertEqual(self.home.browser_launches(), [["https://outside.example/x?y=1"]])
        self.assertEqual(self.report("page3-stayed")["href"], PORTAL + "/a/page3")
        self.assertEqual(len(portal.requests_for("/a/b")), 1, "the inert calls must not reload the page")
        self.assertEqual(len(portal.requests_for("/a/page3")), 1)

    def test_a_real_click_inside_a_new_tab_link_loads_it_in_this_window(self):
        portal.page("/sorvel/", page(
            '<a target="_blank" href="/landed?via=blank"><span id="inner" style="display:inline-block;'
            'width:300px;height:80px;background:#ccc">افتح</span></a>', """
document.addEventListener('click', function (e) { beacon('page-saw-click', {prevented: e.defaultPrevented}); });
onload = function () {
  var r = document.getElementById('inner').getBoundingClientRect();
  beacon('rect', {x: r.left + r.width / 2, y: r.top + r.height / 2});
};
"""))
        portal.page("/landed", page("<p>وصلت</p>", "beacon('landed')"))
        program = self.start()
        rect = self.report("rect")
        program.click(int(rect["x"]), int(rect["y"]))
        self.assertEqual(self.report("landed")["href"], PORTAL + "/landed?via=blank")
        # The page's own listener still heard the click, with the default prevented.
        self.assertEqual(self.report("page-saw-click")["prevented"], True)
        windows = xserver.x("xdotool", "search", "--onlyvisible", "--pid", str(program.process.pid)).split()
        self.assertEqual(windows, [program.window])

    def test_only_new_tab_links_with_an_address_are_taken_over(self):
        links = {  # id -> (markup attributes, taken over)
            "blank": ('target="_blank" href="/x"', True),
            "blank-no-href": ('target="_blank"', False),
            "blank-download": ('target="_blank" href="/x" download', False),
            "self": ('target="_self" href="/x"', False),
            "named": ('target="other" href="/x"', False),
            "none": ('href="/x"', False),
        }
        body = "".join(f'<a id="{name}" {attributes}><b>{name}</b></a>' for name, (attributes, _) in links.items())
        portal.page("/sorvel/", page(body, """
var seen = {};
document.addEventListener('click', function (e) {
  seen[e.target.closest('a').id] = e.defaultPrevented;
  e.preventDefault();   // the page stays put for the next link
});
onload = function () {
  document.querySelectorAll('a b').forEach(function (b) { b.click(); });
  beacon('seen', {seen: seen, href: location.href});
};
"""))
        self.start()
        seen = self.report("seen")["seen"]
        self.assertEqual(seen, {name: taken for name, (_, taken) in links.items()})

    def test_a_second_toast_replaces_the_first_and_hides_five_seconds_after_it(self):
        portal.page("/sorvel/", page("<p>رسائل</p>", """
var t0 = 0;
onload = function () {
  var observed = false;
  new MutationObserver(function () {
    var box = document.getElementById('__tvt');
    if (!box) return;
    beacon('toast', {at: performance.now(), text: box.textContent, display: box.style.display,
                     markup: box.children.length, boxes: document.querySelectorAll('#__tvt').length,
                     position: getComputedStyle(box).position, direction: getComputedStyle(box).direction});
  }).observe(document.body, {subtree: true, childList: true, attributes: true, characterData: true});
  __tvToast('<img src=x onerror="beacon(\\'markup-ran\\')"> one');
  setTimeout(function () { beacon('second', {at: performance.now()}); __tvToast('two'); }, 2000);
};
"""))
        self.start()
        second = self.report("second", timeout=30)
        hidden = portal.wait_for_report(lambda r: r["kind"] == "toast" and r["display"] == "none", 30,
                                        what="the toast to hide")
        toasts = [r for r in portal.reports if r["kind"] == "toast"]
        self.assertEqual(toasts[0]["text"], '<img src=x onerror="beacon(\'markup-ran\')"> one')
        self.assertEqual(toasts[0]["markup"], 0)
        self.assertIn("two", [r["text"] for r in toasts])
        self.assertTrue(all(r["boxes"] == 1 for r in toasts))
        self.assertEqual((toasts[0]["position"], toasts[0]["direction"]), ("fixed", "rtl"))
        self.assertEqual(hidden["text"], "two")
        self.assertGreaterEqual(hidden["at"] - second["at"], 4990)
        self.assertLess(hidden["at"] - second["at"], 5500)
        self.assertFalse([r for r in portal.reports if r["kind"] == "markup-ran"])


if __name__ == "__main__":
    unittest.main()
