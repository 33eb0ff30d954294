#!/usr/bin/env python3
"""Checks the Debian package CPack built.

Usage: check_deb.py contents|lintian|starts|window_class PACKAGE.deb VERSION --with-program|--without-program

CMake passes the path it expects CPack to write, sorvel-desktop_VERSION_ARCH.deb,
so a package under any other name counts as not built.

contents  the file list, modes and control fields, and that each hicolor
          icon has the size of the directory it is installed in
lintian   lintian reports no error (its warnings are printed, not failed)
starts    the program, extracted from the package into a temporary root,
          is still running after a few seconds under a virtual X server
window_class
          the same program maps a window whose WM_CLASS is the identifier
          both as name and as class, which the desktop entry's
          StartupWMClass names so that docks group the window under it
starts and window_class exit 77 (skipped) when this build has no program.
"""
import io
import os
import re
import shutil
import signal
import subprocess
import sys
import tarfile
import tempfile
import time
import unittest

IDENTIFIER = "com.tavrinai.sorvel"
PACKAGE = "sorvel-desktop"
EXECUTABLE = "sorvel_desktop"
ICON_SIZES = [16, 24, 32, 48, 64, 128, 256, 512]
SKIPPED = 77
RUN_SECONDS = 5
WINDOW_SECONDS = 30
# ICU's C functions end in its major version (u_strlen_72), and its C++ code
# lives in the namespace icu_72; our own copy adds "_sorvel" to both. Its
# data is the symbol icudt72_dat (ours: icudt_sorvel72_dat).
ICU_SYMBOL = re.compile(r"_[6-9][0-9](_sorvel)?$|icu_[6-9][0-9]|^icudt")


def need(tool):
    if shutil.which(tool) is None:
        raise SystemExit(f"{tool} is not installed")
    return tool


def expected_files(with_program):
    files = {
        f"usr/share/applications/{IDENTIFIER}.desktop",
        f"usr/share/metainfo/{IDENTIFIER}.metainfo.xml",
        f"usr/share/icons/hicolor/scalable/apps/{IDENTIFIER}.svg",
        f"usr/share/doc/{PACKAGE}/copyright",
        f"usr/share/doc/{PACKAGE}/changelog.gz",
    }
    files |= {f"usr/share/icons/hicolor/{n}x{n}/apps/{IDENTIFIER}.png" for n in ICON_SIZES}
    if with_program:
        files.add(f"usr/bin/{EXECUTABLE}")
    return files


def contents_tests(deb, version, with_program):
    class Contents(unittest.TestCase):
        @classmethod
        def setUpClass(cls):
            data = subprocess.run([need("dpkg-deb"), "--fsys-tarfile", deb],
                                  check=True, capture_output=True).stdout
            cls.tar = tarfile.open(fileobj=io.BytesIO(data))
            cls.members = {m.name.removeprefix("./"): m for m in cls.tar.getmembers()}

        def field(self, name):
            result = subprocess.run(["dpkg-deb", "-f", deb, name], capture_output=True, text=True)
            return result.stdout.strip()

        def test_exactly_the_expected_files_owned_by_root(self):
            # In particular: no fixture-portal program, test binary, header
            # or static library makes its way into the package.
            files = {n for n, m in self.members.items() if not m.isdir()}
            self.assertEqual(files, expected_files(with_program))
            for name, member in self.members.items():
                with self.subTest(name=name):
                    self.assertEqual((member.uid, member.gid), (0, 0))
                    self.assertTrue(member.isdir() or member.isfile(), "no links or devices")
                    executable = member.isdir() or name.startswith("usr/bin/")
                    self.assertEqual(member.mode & 0o7777, 0o755 if executable else 0o644)

        def test_icons_are_installed_at_their_own_size(self):
            for side in ICON_SIZES:
                with self.subTest(size=side):
                    data = self.tar.extractfile(
                        f"./usr/share/icons/hicolor/{side}x{side}/apps/{IDENTIFIER}.png").read()
                    self.assertEqual(data[12:16], b"IHDR")
                    self.assertEqual((int.from_bytes(data[16:20], "big"),
                                      int.from_bytes(data[20:24], "big")), (side, side))

        def test_control_fields(self):
            arch = subprocess.run(["dpkg", "--print-architecture"], check=True,
                                  capture_output=True, text=True).stdout.strip()
            self.assertEqual(self.field("Package"), PACKAGE)
            self.assertEqual(self.field("Version"), version)
            self.assertEqual(self.field("Architecture"), arch)
            self.assertEqual(self.field("Section"), "education")
            self.assertRegex(self.field("Maintainer"), r"^[^<>]+ <[^<>@\s]+@[^<>@\s]+>$")
            self.assertRegex(self.field("Description"), r"^\S.*\n \S")

        def test_depends_comes_from_the_program_libraries(self):
            depends = self.field("Depends")
            if not with_program:
                self.assertEqual(depends, "", "without a program there is nothing to depend on")
                return
            # dpkg-shlibdeps writes one versioned entry per library package
            # the executable links against, from the shlibs/symbols files.
            names = {re.match(r"\s*([a-z0-9.+-]+)", d).group(1): d for d in depends.split(",")}
            for library in ("libc6", "libgtk-3-0", "libwebkit2gtk-4.1-0"):
                with self.subTest(library=library):
                    self.assertIn(library, names)
                    self.assertRegex(names[library], r"\(>= [0-9][^)]*\)")

        def test_recommends_the_spelling_dictionaries_and_a_colour_emoji_font(self):
            # Text fields are checked in Arabic and English, and without a
            # language's dictionary the engine checks nothing and says nothing;
            # the download messages open with emoji, empty boxes without a
            # colour emoji font.
            recommends = {r.strip() for r in self.field("Recommends").split(",") if r.strip()}
            self.assertEqual(recommends, {"hunspell-ar", "hunspell-en-us", "fonts-noto-color-emoji"}
                             if with_program else set())

        def test_depends_on_no_release_numbered_icu(self):
            # Debian renames ICU's library package with each release
            # (libicu72 in Debian 12, libicu76 in Debian 13): a dependency
            # on one makes the package uninstallable on every other release.
            self.assertNotRegex(self.field("Depends"), r"\blibicu")

        def test_program_neither_needs_nor_exports_icu(self):
            # The program carries its own ICU. The web engine loads the
            # system's, under the same _72 names on Debian 12: an ICU symbol
            # in the program's dynamic table would be bound by the engine's
            # references (the engine then running on our cut data), and an
            # undefined one would tie the program to the system's libicu.
            if not with_program:
                self.skipTest("this build has no program")
            with tempfile.NamedTemporaryFile(prefix="sorvel-program-") as program:
                program.write(self.tar.extractfile(f"./usr/bin/{EXECUTABLE}").read())
                program.flush()
                dynamic = subprocess.run([need("readelf"), "--dynamic", program.name],
                                         check=True, capture_output=True, text=True).stdout
                symbols = subprocess.run([need("nm"), "--dynamic", program.name],
                                         check=True, capture_output=True, text=True).stdout
            needed = re.findall(r"\(NEEDED\)\s+Shared library: \[([^]]+)\]", dynamic)
            self.assertTrue(needed, "the program links shared libraries")
            self.assertEqual([n for n in needed if "icu" in n], [])
            names = [line.split()[-1].split("@")[0] for line in symbols.splitlines() if line.strip()]
            self.assertTrue(names)
            self.assertEqual([n for n in names if ICU_SYMBOL.search(n)], [])

    return Contents


def run_lintian(deb):
    result = subprocess.run([need("lintian"), "--fail-on", "error", "--tag-display-limit", "0", deb],
                            capture_output=True, text=True)
    print(result.stdout + result.stderr)
    return 0 if result.returncode == 0 else 1


def run_extracted(deb, with_program, check):
    if not with_program:
        print(f"this build has no {EXECUTABLE} target; nothing to start")
        return SKIPPED
    with tempfile.TemporaryDirectory(prefix="sorvel-deb-") as tmp:
        root = os.path.join(tmp, "root")
        subprocess.run([need("dpkg-deb"), "-x", deb, root], check=True)
        home = os.path.join(tmp, "home")
        runtime = os.path.join(tmp, "run")
        os.makedirs(home)
        os.makedirs(runtime, mode=0o700)
        env = {k: v for k, v in os.environ.items()
               if k not in ("DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS")
               and not k.startswith("XDG_")}
        env.update(HOME=home, XDG_RUNTIME_DIR=runtime)
        # xvfb-run gives the inner half below a display and removes the
        # server once it returns.
        cmd = [need("xvfb-run"), "-a", sys.executable, os.path.abspath(__file__), "_inner", check,
               os.path.join(root, "usr", "bin", EXECUTABLE)]
        return subprocess.run(cmd, env=env, timeout=90).returncode


def inner(check, executable):
    """Runs under xvfb-run: starts the program and watches it."""
    program = subprocess.Popen([executable], start_new_session=True,
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    try:
        limit = RUN_SECONDS if check == "starts" else WINDOW_SECONDS
        deadline = time.monotonic() + limit
        while time.monotonic() < deadline:
            if program.poll() is not None:
                print(f"{executable} exited with status {program.returncode}:")
                print(program.stdout.read().decode(errors="replace"))
                return 1
            if check == "window_class":
                window_class = find_window_class(program.pid)
                if window_class is not None:
                    expected = f'"{IDENTIFIER}", "{IDENTIFIER}"'
                    print(f"window WM_CLASS = {window_class}, expected {expected}")
                    return 0 if window_class == expected else 1
            time.sleep(0.25)
        if check == "starts":
            print(f"still running after {RUN_SECONDS} s")
            return 0
        print(f"no visible window of the program within {WINDOW_SECONDS} s")
        return 1
    finally:
        if program.poll() is None:
            os.killpg(program.pid, signal.SIGTERM)
            try:
                program.wait(timeout=5)
            except subprocess.TimeoutExpired:
                os.killpg(program.pid, signal.SIGKILL)
                program.wait()


def find_window_class(pid):
    """The WM_CLASS of a visible window whose _NET_WM_PID is pid, or None."""
    found = subprocess.run([need("xdotool"), "search", "--onlyvisible", "--pid", str(pid)],
                           capture_output=True, text=True).stdout.split()
    for window in found:
        out = subprocess.run([need("xprop"), "-id", window, "WM_CLASS"],
                             capture_output=True, text=True).stdout
        if "=" in out:
            return out.split("=", 1)[1].strip()
    return None


def main(argv):
    mode = argv[1]
    if mode == "_inner":
        return inner(argv[2], argv[3])
    deb, version, program_flag = argv[2], argv[3], argv[4]
    with_program = program_flag == "--with-program"
    if not os.path.exists(deb):
        print(f"{deb} was not built")
        return 1
    if mode == "contents":
        suite = unittest.defaultTestLoader.loadTestsFromTestCase(contents_tests(deb, version, with_program))
        return 0 if unittest.TextTestRunner(verbosity=2).run(suite).wasSuccessful() else 1
    if mode == "lintian":
        return run_lintian(deb)
    if mode in ("starts", "window_class"):
        return run_extracted(deb, with_program, mode)
    raise SystemExit(__doc__)


if __name__ == "__main__":
    sys.exit(main(sys.argv))
