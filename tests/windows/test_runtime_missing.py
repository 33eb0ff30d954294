"""The real program under Wine, with the real WebView2 loader beside it and no
WebView2 runtime installed (none can be, here): it shows the runtime-missing
dialog, read back by dialog_probe.exe in the same Wine session, and after OK
ends with status 101 and its one-line report."""
import json
import os
import unittest

import wine

PROGRAM = os.environ.get("SORVEL_REAL_PROGRAM", "")
PROBE = os.environ.get("SORVEL_DIALOG_PROBE", "")

TEXT = ("Could not find the WebView2 Runtime. Please install it to use this program; "
        "Microsoft offers it for download at https://developer.microsoft.com/microsoft-edge/webview2/\n\n"
        "You may have it installed on another user account, but it is not available for this one.")


class RuntimeMissing(unittest.TestCase):
    def test_dialog_then_status_101(self):
        self.assertTrue(os.path.exists(os.path.join(os.path.dirname(PROGRAM), "WebView2Loader.dll")))
        program = wine.start(PROGRAM)
        try:
            probe = wine.run(PROBE, "Error", timeout=120)
        finally:
            status, out, err = wine.finish(program, timeout=120)
        self.assertEqual(probe.returncode, 0, probe.stderr)
        dialog = json.loads(probe.stdout.decode())
        self.assertEqual(dialog["title"], "Error")
        self.assertEqual(dialog["icon"], "error")
        self.assertEqual(dialog["buttons"], [1])
        self.assertEqual(dialog["text"], TEXT)
        self.assertTrue(dialog["text"].startswith("Could not find the WebView2 Runtime."))
        self.assertTrue(dialog["text"].endswith(
            "You may have it installed on another user account, but it is not available for this one."))

        self.assertEqual(status, 101)
        lines = err.decode().splitlines()
        self.assertEqual(len(lines), 1, err)
        self.assertTrue(lines[0].startswith("error while running Sorvel: the WebView2 Runtime could not be found: "),
                        lines[0])
        self.assertTrue(lines[0].endswith("(0x80070002)"), lines[0])
        self.assertEqual(out, b"")


if __name__ == "__main__":
    unittest.main()
