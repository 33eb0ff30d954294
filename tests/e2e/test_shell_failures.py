"""How start-up ends when the set-up step fails: one line on standard error,
status 101, and no window left behind."""

import os
import subprocess
import unittest

from harness import Home, XServer, wait_until

PROBE = os.environ.get("SORVEL_SHELL_FAILURE_PROBE", "")


class SetUpFailure(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.xserver = XServer()

    @classmethod
    def tearDownClass(cls):
        cls.xserver.stop()

    def run_probe(self, mode):
        home = Home()
        self.addCleanup(home.remove)
        env = dict(os.environ, **self.xserver.env, **home.env())
        env.pop("WAYLAND_DISPLAY", None)
        return subprocess.run([PROBE, mode], env=env, capture_output=True, timeout=60)

    def probe_windows(self):
        # xdotool prints the ids of the windows it finds, one a line.
        return self.xserver.x("xdotool", "search", "--name", "^probe$").split()

    def test_each_failure_ends_with_101_and_its_description(self):
        cases = {
            "error": "error while running Probe: the probe's set-up step refused",
            "throw": "error while running Probe: the set-up step failed: the probe's set-up step threw",
            "duplicate": 'error while running Probe: a window with the label "main" exists already',
        }
        for mode, message in cases.items():
            with self.subTest(mode=mode):
                result = self.run_probe(mode)
                self.assertEqual(result.returncode, 101)
                self.assertEqual(result.stderr.decode().splitlines(), [message])
                # The process is gone, and with it every window it had: no
                # window of the probe's title is left on the display once
                # the server has seen the client go.
                try:
                    wait_until(lambda: not self.probe_windows(), timeout=5, what="the probe's windows to go")
                except AssertionError:
                    self.fail(f"windows left behind: {self.probe_windows()}")


if __name__ == "__main__":
    unittest.main()
