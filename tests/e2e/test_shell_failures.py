"""How start-up ends when the set-up step fails: one line on standard error,
status 101, and no window left behind."""

import os
import subprocess
import unittest

from harness import Home, XServer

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
                # The process is gone, and with it every window it had.
                self.assertNotIn("probe", self.xserver.x("xdotool", "search", "--name", "probe"))


if __name__ == "__main__":
    unittest.main()
