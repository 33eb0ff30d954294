"""The hand-off to the default browser under Wine. Each address must leave the
program as exactly two arguments of the system's rundll32,
"url.dll,FileProtocolHandler" and the address byte for byte, and reach a
recording stand-in for xdg-open, first on PATH, through Wine's own launcher,
as exactly one argument. The probe waits out the program's hand-off limit
between addresses, except where the limit itself is tested: a flood of
addresses at once starts rundll32 only for the limit's number."""
import json
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import time
import unittest

import wine
import wine_session

PROBE = os.environ.get("SORVEL_HAND_OFF_PROBE", "")
RECORDER = os.environ.get("SORVEL_RUNDLL32_RECORDER", "")

ADDRESSES = [
    "https://example.com/search?q=sorvel&lang=ar&page=2",
    "https://example.com/guide/#section-2",
    "https://example.com/%D8%B3%D9%88%D8%B1%D9%81%D9%84/a%20b?x=%22y%22&z=%25",
    "https://example.com/it's/here?name=%27quoted%27#%22frag%22",
    "http://[2001:db8::1]:8080/path?x=1",
    # As long as Wine 8's launcher carries (its command buffers hold 1,024
    # characters; 1,000 and more crash it).
    "https://example.com/export?data=" + "0123456789abcdef" * 54 + "&end=1",
]
# Only up to rundll32 under Wine, for the reason above; and Wine's launcher
# re-encodes a double quote in a host as %22.
BEYOND_WINES_LAUNCHER = [
    'http://a"b.example/',
    "https://example.com/export?data=" + "0123456789abcdef" * 384 + "&end=1",
    'http://a"b.example/?folder=C:\\files\\',
]


class HandOff(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="sorvel-hand-off-")
        self.addCleanup(shutil.rmtree, self.work, ignore_errors=True)

    def hand_off(self, addresses, at_once=False, **extra_env):
        """Runs the probe, which hands each address over as the program does."""
        listing = os.path.join(self.work, "addresses.txt")
        with open(listing, "w", encoding="utf-8", newline="\n") as f:
            f.write("\n".join(addresses) + "\n")
        # The launched handlers may outlive the probe, so its output goes to
        # a file rather than a pipe they would hold open.
        out = os.path.join(self.work, "probe.out")
        with open(out, "wb") as f:
            status = subprocess.run(["wine", PROBE, listing] + (["--at-once"] if at_once else []), stdout=f,
                                    stderr=subprocess.STDOUT, timeout=120, env=wine.env(**extra_env)).returncode
        with open(out, "rb") as f:
            self.assertEqual((status, f.read().split()), (0, [str(len(addresses)).encode()]))

    def recorded(self, log, count, timeout):
        """The JSON lines of a recording log once it holds `count` of them."""
        def lines():
            if not os.path.exists(log):
                return None
            with open(log, encoding="utf-8") as f:
                found = f.read().splitlines()
            return found if len(found) >= count else None

        # The launches run side by side, so only the set is fixed, not the order.
        return sorted(json.loads(line) for line in wine.wait_until(lines, timeout=timeout, what="every launch"))

    def test_each_address_reaches_the_browser_as_one_exact_argument(self):
        log = os.path.join(self.work, "browser.log")
        bin_dir = os.path.join(self.work, "bin")
        os.makedirs(bin_dir)
        browser = os.path.join(bin_dir, "xdg-open")
        with open(browser, "w") as f:
            f.write(f"#!{sys.executable}\n"
                    "import json, sys\n"
                    f"with open({log!r}, 'a') as log:\n"
                    "    log.write(json.dumps(sys.argv[1:]) + '\\n')\n")
        os.chmod(browser, os.stat(browser).st_mode | stat.S_IXUSR)
        self.hand_off(ADDRESSES, PATH=bin_dir + os.pathsep + os.environ["PATH"])
        self.assertEqual(self.recorded(log, len(ADDRESSES), timeout=120), sorted([a] for a in ADDRESSES))

    def use_rundll32_recorder(self):
        """The stand-in takes the place of the prefix's own rundll32.exe, which
        the program starts by its full path; the prefix gets its own back.
        Answers the recording's log and the probe's environment."""
        system32 = os.path.join(wine_session.session_env(wine.SESSION)["WINEPREFIX"], "drive_c", "windows",
                                "system32")
        rundll32 = os.path.join(system32, "rundll32.exe")
        original = os.path.join(self.work, "rundll32.exe")
        shutil.copy2(rundll32, original)
        self.addCleanup(shutil.copy2, original, rundll32)
        shutil.copy2(RECORDER, rundll32)
        log = os.path.join(self.work, "rundll32.log")
        return log, {"SORVEL_HAND_OFF_LOG": "Z:" + log.replace("/", "\\"),
                     "WINEDLLOVERRIDES": wine.env()["WINEDLLOVERRIDES"] + ";rundll32.exe=n"}

    def test_the_program_starts_rundll32_with_the_exact_address(self):
        log, env = self.use_rundll32_recorder()
        addresses = ADDRESSES + BEYOND_WINES_LAUNCHER
        self.hand_off(addresses, **env)
        self.assertEqual(self.recorded(log, len(addresses), timeout=60),
                         sorted(["url.dll,FileProtocolHandler", a] for a in addresses))

    def test_a_flood_of_addresses_starts_rundll32_only_for_the_limits_number(self):
        log, env = self.use_rundll32_recorder()
        self.hand_off(ADDRESSES, at_once=True, **env)
        # The program's limit: 3 hand-offs in any 2 s; the first ones go.
        expected = sorted(["url.dll,FileProtocolHandler", a] for a in ADDRESSES[:3])
        self.assertEqual(self.recorded(log, 3, timeout=60), expected)
        time.sleep(3)   # anything started late would have written its line by now
        self.assertEqual(self.recorded(log, 3, timeout=1), expected)

if __name__ == "__main__":
    unittest.main()
