"""The hand-off to the default browser, end to end under Wine: rundll32 with
url.dll,FileProtocolHandler, then Wine's own browser launcher, reach a
recording stand-in for xdg-open that is first on PATH. Each address must
arrive as exactly one argument, byte for byte."""
import json
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import unittest

import wine

PROBE = os.environ.get("SORVEL_HAND_OFF_PROBE", "")

ADDRESSES = [
    "https://example.com/search?q=sorvel&lang=ar&page=2",
    "https://example.com/guide/#section-2",
    "https://example.com/%D8%B3%D9%88%D8%B1%D9%81%D9%84/a%20b?x=%22y%22&z=%25",
    "https://example.com/it's/here?name=%27quoted%27#%22frag%22",
    "http://[2001:db8::1]:8080/path?x=1",
]
# Addresses that leave the program as one exact argument (the command-line
# round trip in shell_test.cpp shows it) but that Wine 8's own launcher does
# not pass on unchanged: it re-encodes the double quote of a host as %22, and
# an address of several KiB never reaches xdg-open.
BEYOND_WINE = [
    'http://a"b.example/',
    "https://example.com/export?data=" + "0123456789abcdef" * 384 + "&end=1",
]


class HandOff(unittest.TestCase):
    def hand_off(self, addresses, timeout):
        work = tempfile.mkdtemp(prefix="sorvel-hand-off-")
        self.addCleanup(shutil.rmtree, work, ignore_errors=True)
        log = os.path.join(work, "browser.log")
        bin_dir = os.path.join(work, "bin")
        os.makedirs(bin_dir)
        browser = os.path.join(bin_dir, "xdg-open")
        with open(browser, "w") as f:
            f.write(f"#!{sys.executable}\n"
                    "import json, sys\n"
                    f"with open({log!r}, 'a') as log:\n"
                    "    log.write(json.dumps(sys.argv[1:]) + '\\n')\n")
        os.chmod(browser, os.stat(browser).st_mode | stat.S_IXUSR)
        listing = os.path.join(work, "addresses.txt")
        with open(listing, "w", encoding="utf-8", newline="\n") as f:
            f.write("\n".join(addresses) + "\n")

        # The launched handlers may outlive the probe, so its output goes to
        # a file rather than a pipe they would hold open.
        out = os.path.join(work, "probe.out")
        with open(out, "wb") as f:
            status = subprocess.run(["wine", PROBE, listing], stdout=f, stderr=subprocess.STDOUT, timeout=120,
                                    env=wine.env(PATH=bin_dir + os.pathsep + os.environ["PATH"])).returncode
        with open(out, "rb") as f:
            self.assertEqual((status, f.read().split()), (0, [str(len(addresses)).encode()]))

        def received():
            if not os.path.exists(log):
                return None
            with open(log) as f:
                lines = f.read().splitlines()
            return lines if len(lines) >= len(addresses) else None

        launches = [json.loads(line) for line in wine.wait_until(received, timeout=timeout, what="every launch")]
        # The launches run side by side, so only the set is fixed, not the order.
        self.assertEqual(sorted(launches), sorted([address] for address in addresses))

    def test_each_address_reaches_the_browser_as_one_exact_argument(self):
        self.hand_off(ADDRESSES, timeout=120)

    @unittest.expectedFailure
    def test_addresses_beyond_wines_launcher(self):
        self.hand_off(BEYOND_WINE, timeout=30)


if __name__ == "__main__":
    unittest.main()
