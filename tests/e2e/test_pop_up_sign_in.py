"""A sign-in in pop-up mode: the portal opens the provider's page with
window.open() and waits for it to post back to window.opener. Pop-ups open
in the same window, so the provider's page has no opener to post to and
cannot close itself: the flow cannot finish, and the student stays on the
provider's page, with the window's back key to return to the portal."""

import unittest

from harness import ProgramTestCase, Program, module_desktop, portal_page, wait_until

xserver = portal = None
setUpModule, tearDownModule = module_desktop(globals())

PORTAL_BLUE = "#e3f2fd"
PROVIDER_ORANGE = "#fff3e0"


def coloured(page, colour):
    return page.replace('<body style="margin:0">', f'<body style="margin:0;background:{colour}">')


# Reports synchronously: the navigation that follows would cancel a report
# still on its way.
SYNC_REPORT = """
function reportNow(kind, data) {
  var x = new XMLHttpRequest(); x.open('POST', '/__report', false);
  x.send(JSON.stringify(Object.assign({kind: kind, href: location.href}, data || {})));
}
"""

PORTAL_SCRIPT = SYNC_REPORT + """
addEventListener('pageshow', function () { report('portal-shown', {history: history.length}); });
addEventListener('message', function (event) { report('signed-in', {data: event.data}); });
document.getElementById('sign-in').onclick = function () {
  var popup = window.open('/auth/popup?client=sorvel', 'sign-in', 'width=500,height=600');
  reportNow('opened', {gotWindow: popup !== null});
};
"""

PROVIDER_SCRIPT = """
onload = function () {
  setTimeout(function () {
    var opener = window.opener;
    if (opener) opener.postMessage({token: 'secret'}, '*');
    window.close();
    setTimeout(function () { report('provider-after-close', {hadOpener: !!opener, closed: window.closed}); }, 500);
  }, 300);
};
"""


class PopUpSignIn(ProgramTestCase):
    def setUp(self):
        super().setUp()
        portal.reset()

    def test_a_pop_up_that_posts_to_its_opener_leaves_the_provider_page_and_a_way_back(self):
        portal.page("/sorvel/", coloured(portal_page(
            '<button id="sign-in" style="width:100%;height:600px;font-size:40px">الدخول بحساب Google</button>',
            script=PORTAL_SCRIPT), PORTAL_BLUE))
        portal.page("/auth/popup", coloured(portal_page("<h1>تسجيل الدخول</h1>", script=PROVIDER_SCRIPT),
                                            PROVIDER_ORANGE))
        self.program = Program(xserver, self.home)
        self.program.wait_for_window()
        portal.wait_for_report(lambda r: r["kind"] == "portal-shown")
        wait_until(lambda: self.program.pixel(20, 700) == PORTAL_BLUE, what="the portal's page")

        self.program.click(640, 300)
        opened = portal.wait_for_report(lambda r: r["kind"] == "opened")
        self.assertFalse(opened["gotWindow"], "the opener gets no window to wait on")
        after = portal.wait_for_report(lambda r: r["kind"] == "provider-after-close", what="the provider's end")
        self.assertEqual((after["hadOpener"], after["closed"]), (False, False))
        self.assertTrue(after["href"].endswith("/auth/popup?client=sorvel"), after)

        # The window is still there, on the provider's page, not a blank one.
        self.assertIsNone(self.program.process.poll())
        wait_until(lambda: self.program.pixel(20, 700) == PROVIDER_ORANGE, what="the provider's page")

        portal.reports.clear()
        xserver.x("xdotool", "windowfocus", "--sync", self.program.window)
        xserver.x("xdotool", "key", "alt+Left")
        back = portal.wait_for_report(lambda r: r["kind"] == "portal-shown", what="the portal after the back key")
        self.assertTrue(back["href"].endswith("/sorvel/?app=1"), back)
        wait_until(lambda: self.program.pixel(20, 700) == PORTAL_BLUE, what="the portal's page again")
        self.assertFalse([r for r in portal.reports if r["kind"] == "signed-in"])


if __name__ == "__main__":
    unittest.main()
