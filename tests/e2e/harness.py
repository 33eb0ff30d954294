"""A private desktop for end-to-end tests: Xvfb with a light window manager,
a throw-away home whose XDG files swap in a test browser and a Downloads
folder, and a fixture portal served on 127.0.0.1.

The program under test is the real sorvel_desktop built to open the fixture
portal; nothing in it knows it is being tested.
"""

import errno
import http.server
import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.parse

FIXTURE_PROGRAM = os.environ.get("SORVEL_FIXTURE_PROGRAM", "")
SHIPPED_PROGRAM = os.environ.get("SORVEL_PROGRAM", "")
FIXTURE_PORT = int(os.environ.get("SORVEL_FIXTURE_PORT", "47613"))
PORTAL = f"http://127.0.0.1:{FIXTURE_PORT}"
PORTAL_URL = f"{PORTAL}/sorvel/?app=1"
HERE = os.path.dirname(os.path.abspath(__file__))
ARTIFACTS = os.environ.get("SORVEL_TEST_ARTIFACTS", os.path.join(tempfile.gettempdir(), "sorvel-e2e"))


def wait_until(predicate, timeout=10.0, interval=0.05, what="condition"):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out after {timeout:.0f} s waiting for {what}")
        time.sleep(interval)


def timed(wait):
    """The value of `wait()` and the seconds it took."""
    started = time.monotonic()
    value = wait()
    return value, time.monotonic() - started


# A wait that shows that something did not happen proves nothing when it is
# shorter than that thing takes when it does happen. So it is measured in the
# same run, on the same (perhaps busy) machine, from the case where it does
# happen, and the wait is that many times as long.
QUIET_MARGIN = 3
QUIET_FLOOR = 0.5


def quiet_seconds(positive_seconds):
    """How long to watch for something that took `positive_seconds` when it happened."""
    return max(QUIET_FLOOR, QUIET_MARGIN * positive_seconds)


def assert_stays_false(happened, positive_seconds, what):
    """Fails as soon as `happened()` is true within quiet_seconds(positive_seconds),
    `positive_seconds` being how long the same thing took in this run when it
    did happen."""
    quiet = quiet_seconds(positive_seconds)
    deadline = time.monotonic() + quiet
    while True:
        value = happened()
        if value:
            raise AssertionError(f"{what} within {quiet:.1f} s (it took {positive_seconds:.2f} s when it "
                                 f"was meant to happen): {value}")
        if time.monotonic() > deadline:
            return
        time.sleep(0.05)


class XServer:
    """Xvfb on a free display number, with openbox managing the windows."""

    def __init__(self, width=1920, height=1080):
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.display = f":{number}"
        # A session bus of its own, as a desktop session has: the toolkit and
        # the web engine look for the accessibility bus through it.
        self.bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        bus_address = self.bus.stdout.readline().strip()
        self.bus.stdout.close()
        self.env = {"DISPLAY": self.display, "DBUS_SESSION_BUS_ADDRESS": bus_address}
        self.wm = subprocess.Popen(["openbox", "--sm-disable"], env=self._env(),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_until(lambda: "window id" in self.x("xprop", "-root", "_NET_SUPPORTING_WM_CHECK"),
                   what="the window manager")

    def _env(self):
        env = dict(os.environ)
        env.pop("WAYLAND_DISPLAY", None)
        env.update(self.env)
        return env

    def x(self, *command, check=False):
        result = subprocess.run(command, env=self._env(), capture_output=True, text=True, check=check)
        return result.stdout

    def stop(self):
        for process in (self.wm, self.bus, self.xvfb):
            process.terminate()
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                process.kill()

    def screenshot(self, name):
        os.makedirs(ARTIFACTS, exist_ok=True)
        path = os.path.join(ARTIFACTS, name)
        subprocess.run(["import", "-window", "root", path], env=self._env(), capture_output=True)
        return path


class WaylandCompositor:
    """A headless Weston (no screen, no input devices) with its debug protocol
    on, through which weston-debug reads back every window, and its
    screenshooter, which reads back its pixels. It stands in for
    XServer where a test starts the program on Wayland: the program gets
    WAYLAND_DISPLAY and GDK_BACKEND=wayland, and no DISPLAY."""

    unset = ("DISPLAY",)

    def __init__(self, width=1920, height=1080):
        self.runtime = tempfile.mkdtemp(prefix="sorvel-wayland-")
        os.chmod(self.runtime, 0o700)
        self.socket = os.path.join(self.runtime, "wayland-sorvel")
        self.log = os.path.join(self.runtime, "weston.log")
        env = self._env()
        self.weston = subprocess.Popen(
            ["weston", "--backend=headless-backend.so", "--use-pixman", f"--width={width}", f"--height={height}",
             "--socket=wayland-sorvel", "--no-config", "--idle-time=0", "--debug", f"--log={self.log}"],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"], env=env,
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        bus_address = self.bus.stdout.readline().strip()
        self.bus.stdout.close()
        # An absolute WAYLAND_DISPLAY: the program's XDG_RUNTIME_DIR is its home's.
        self.env = {"WAYLAND_DISPLAY": self.socket, "GDK_BACKEND": "wayland",
                    "DBUS_SESSION_BUS_ADDRESS": bus_address}
        wait_until(lambda: "Output" in self._debug("scene-graph"), timeout=20, what="Weston")

    def _env(self):
        env = dict(os.environ, XDG_RUNTIME_DIR=self.runtime, WAYLAND_DISPLAY="wayland-sorvel")
        env.pop("DISPLAY", None)
        return env

    def _debug(self, stream):
        if self.weston.poll() is not None:
            raise RuntimeError(f"Weston ended with status {self.weston.returncode}; see {self.log}")
        try:
            result = subprocess.run(["weston-debug", stream], env=self._env(), capture_output=True, timeout=10)
        except subprocess.TimeoutExpired as expired:
            return (expired.stdout or b"").decode("utf-8", "replace")
        return result.stdout.decode("utf-8", "replace")

    # "View 0 (role xdg_toplevel, PID 12, surface ID 15, top-level window 'T' of APP, 0x...):"
    # with "position: (x, y) -> (x2, y2)" and "[opaque: (x, y) -> (x2, y2)]" or
    # "[fully opaque]" on the lines below it.
    _TOPLEVEL = re.compile(r"role xdg_toplevel, PID (\d+), surface ID \d+, top-level window '(.*)' of (\S*), 0x")
    _BOX = r"\((-?\d+), (-?\d+)\) -> \((-?\d+), (-?\d+)\)"

    def windows(self, pid=None):
        """The top-level windows in the compositor's scene, each as a dict: pid,
        title, app_id, layer (the compositor's layer number: its shell puts
        full-screen windows in a layer of their own), position (x, y, x2, y2 of
        the surface, its client-side shadow included) and opaque (the same of
        its opaque part: the window without the shadow)."""
        found, layer, current = [], None, None
        for line in self._debug("scene-graph").splitlines():
            stripped = line.strip()
            if line.startswith("Layer "):
                layer, current = int(line.split()[1]), None
                continue
            match = self._TOPLEVEL.search(line)
            if match:
                current = {"pid": int(match.group(1)), "title": match.group(2), "app_id": match.group(3),
                           "layer": layer, "position": None, "opaque": None}
                found.append(current)
            elif stripped.startswith("View "):
                current = None   # another kind of view: a panel, a background
            elif current is not None:
                box = re.search(self._BOX, stripped)
                if stripped.startswith("position:") and box:
                    current["position"] = tuple(int(v) for v in box.groups())
                elif stripped.startswith("[opaque:") and box:
                    current["opaque"] = tuple(int(v) for v in box.groups())
                elif stripped == "[fully opaque]":
                    current["opaque"] = current["position"]
        return [w for w in found if pid is None or w["pid"] == pid]

    def screenshot(self, name=None):
        """The whole output as a PNG file (kept among the artefacts when named)."""
        shots = tempfile.mkdtemp(dir=self.runtime)
        subprocess.run(["weston-screenshooter"], env=self._env(), cwd=shots, capture_output=True, timeout=20)
        taken = [os.path.join(shots, f) for f in os.listdir(shots) if f.endswith(".png")]
        if not taken:
            raise AssertionError("weston-screenshooter took no screenshot")
        if name:
            os.makedirs(ARTIFACTS, exist_ok=True)
            shutil.copy(taken[0], os.path.join(ARTIFACTS, name))
        return taken[0]

    def pixel(self, x, y):
        """The colour at (x, y) of the output as "#rrggbb"."""
        out = subprocess.run(["convert", self.screenshot(), "-crop", f"1x1+{x}+{y}", "-depth", "8", "txt:-"],
                             capture_output=True, text=True).stdout
        match = re.search(r"#([0-9A-Fa-f]{6})", out)
        return "#" + match.group(1).lower() if match else None

    def stop(self):
        for process in (self.weston, self.bus):
            process.terminate()
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                process.kill()
        shutil.rmtree(self.runtime, ignore_errors=True)


class Home:
    """A user's home for one test: XDG folders, a Downloads folder, and a
    default browser that only writes down the addresses it is given."""

    def __init__(self, downloads=True):
        self.root = tempfile.mkdtemp(prefix="sorvel-home-")
        self.config = os.path.join(self.root, ".config")
        self.data = os.path.join(self.root, ".local", "share")
        self.cache = os.path.join(self.root, ".cache")
        self.system_config = os.path.join(self.root, "etc-xdg")
        self.downloads = os.path.join(self.root, "Downloads")
        self.browser_log = os.path.join(self.root, "browser.log")
        for folder in (self.config, self.data, self.cache, self.system_config, self.downloads,
                       os.path.join(self.data, "applications")):
            os.makedirs(folder, exist_ok=True)
        if downloads:
            with open(os.path.join(self.config, "user-dirs.dirs"), "w") as f:
                f.write(f'XDG_DOWNLOAD_DIR="{self.downloads}"\n')
        with open(os.path.join(self.data, "applications", "sorvel-test-browser.desktop"), "w") as f:
            f.write("[Desktop Entry]\nType=Application\nName=Test browser\n"
                    f"Exec={sys.executable} {os.path.join(HERE, 'record_browser.py')} {self.browser_log} %u\n"
                    "MimeType=x-scheme-handler/http;x-scheme-handler/https;\n")
        with open(os.path.join(self.config, "mimeapps.list"), "w") as f:
            f.write("[Default Applications]\n"
                    "x-scheme-handler/http=sorvel-test-browser.desktop\n"
                    "x-scheme-handler/https=sorvel-test-browser.desktop\n")

    def add_scheme_handler(self, scheme, name):
        """Makes a recording application, called `name`, the desktop's
        handler for scheme:; its launches are read back by handler_launches."""
        desktop_file = f"sorvel-test-{scheme}.desktop"
        log = os.path.join(self.root, f"handler-{scheme}.log")
        with open(os.path.join(self.data, "applications", desktop_file), "w") as f:
            f.write(f"[Desktop Entry]\nType=Application\nName={name}\n"
                    f"Exec={sys.executable} {os.path.join(HERE, 'record_browser.py')} {log} %u\n"
                    f"MimeType=x-scheme-handler/{scheme};\n")
        with open(os.path.join(self.config, "mimeapps.list"), "a") as f:
            f.write(f"x-scheme-handler/{scheme}={desktop_file}\n")

    def handler_launches(self, scheme):
        return self._read_launches(os.path.join(self.root, f"handler-{scheme}.log"))

    def env(self):
        return {
            "HOME": self.root,
            "XDG_CONFIG_HOME": self.config,
            "XDG_DATA_HOME": self.data,
            "XDG_CACHE_HOME": self.cache,
            "XDG_CONFIG_DIRS": self.system_config,
            "XDG_DATA_DIRS": "/usr/local/share:/usr/share",
            "XDG_RUNTIME_DIR": self.root,
        }

    def browser_launches(self):
        return self._read_launches(self.browser_log)

    @staticmethod
    def _read_launches(path):
        try:
            with open(path) as f:
                return [json.loads(line) for line in f if line.strip()]
        except FileNotFoundError:
            return []

    def remove(self):
        shutil.rmtree(self.root, ignore_errors=True)


class Program:
    """One running sorvel_desktop process and its main window."""

    def __init__(self, xserver, home, program=None, args=(), extra_env=None):
        self.xserver = xserver
        env = dict(os.environ)
        env.pop("WAYLAND_DISPLAY", None)
        env.update(xserver.env)
        for name in getattr(xserver, "unset", ()):
            env.pop(name, None)   # a Wayland desktop: no X display to fall back on
        env.update(home.env())
        env.update(extra_env or {})
        stamp = time.monotonic_ns()
        self.output_paths = {name: os.path.join(home.root, f"{name}-{stamp}.txt") for name in ("stdout", "stderr")}
        with open(self.output_paths["stdout"], "wb") as stdout, open(self.output_paths["stderr"], "wb") as stderr:
            self.process = subprocess.Popen([program or FIXTURE_PROGRAM, *args], env=env,
                                            stdout=stdout, stderr=stderr)
        self.window = None

    def wait_for_window(self, timeout=20):
        def visible_window():
            ids = self.xserver.x("xdotool", "search", "--onlyvisible", "--pid", str(self.process.pid)).split()
            return ids[0] if ids else None
        self.window = wait_until(visible_window, timeout, what="the main window")
        return self.window

    def title(self):
        out = subprocess.run(["xdotool", "getwindowname", self.window], env=self.xserver._env(),
                             capture_output=True).stdout
        return out.decode("utf-8").rstrip("\n")

    def legacy_title(self):
        """WM_NAME, as a window manager that does not read the UTF-8 name
        gets it: converted by Xlib into a UTF-8 locale's text."""
        env = dict(self.xserver._env(), LC_ALL="C.UTF-8")
        out = subprocess.run(["xprop", "-id", self.window, "WM_NAME"], env=env, capture_output=True).stdout
        _, _, value = out.decode("utf-8").strip().partition(" = ")   # WM_NAME(TYPE) = "text"
        return value[1:-1] if value.startswith('"') and value.endswith('"') else None

    def client_geometry(self):
        """(x, y, width, height) of the client area on the screen."""
        info = self.xserver.x("xwininfo", "-id", self.window)
        values = {}
        for line in info.splitlines():
            key, _, value = line.strip().partition(":")
            values[key] = value.strip()
        return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
                int(values["Width"]), int(values["Height"]))

    def frame_extents(self):
        """(left, right, top, bottom) of the window manager's frame."""
        out = self.xserver.x("xprop", "-id", self.window, "_NET_FRAME_EXTENTS")
        if "=" not in out:
            return (0, 0, 0, 0)
        return tuple(int(v) for v in out.split("=")[1].split(","))

    def pixel(self, x, y):
        """The colour at (x, y) of the client area as "#rrggbb", read from the X server."""
        out = self.xserver.x("import", "-window", self.window, "-crop", f"1x1+{x}+{y}", "-depth", "8", "txt:-")
        match = re.search(r"#([0-9A-Fa-f]{6})", out)
        return "#" + match.group(1).lower() if match else None

    def resize(self, width, height):
        self.xserver.x("xdotool", "windowsize", self.window, str(width), str(height))

    def click(self, x, y, button=1):
        """A real pointer click at (x, y) inside the client area."""
        self.xserver.x("xdotool", "mousemove", "--window", self.window, str(x), str(y), "click", str(button))

    def close(self):
        """Closes the window the way a user does, through the window manager."""
        self.xserver.x("wmctrl", "-i", "-c", self.window)

    def wait(self, timeout=20):
        return self.process.wait(timeout=timeout)

    def output(self, name):
        """What the program wrote so far to "stdout" or "stderr"."""
        with open(self.output_paths[name], "rb") as f:
            return f.read().decode("utf-8", "replace")

    def kill(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


class Portal:
    """The fixture portal on 127.0.0.1: routes that tests register, a log of
    every request, and /__report, where fixture pages post what they saw.
    On another loopback address and port 0 (any free port) the same server
    plays an outside site; `origin` is where it listens."""

    def __init__(self, port=FIXTURE_PORT, address="127.0.0.1"):
        self.routes = {}
        self.requests = []
        self.reports = []
        self.changed = threading.Condition()
        portal = self

        class Handler(http.server.BaseHTTPRequestHandler):
            def log_message(self, *args):
                pass

            def _handle(self):
                parsed = urllib.parse.urlsplit(self.path)
                length = int(self.headers.get("Content-Length") or 0)
                body = self.rfile.read(length) if length else b""
                entry = {"method": self.command, "path": parsed.path, "query": parsed.query,
                         "host": self.headers.get("Host", ""), "headers": dict(self.headers.items()),
                         "body": body}
                with portal.changed:
                    portal.requests.append(entry)
                    if parsed.path == "/__report":
                        portal.reports.append(json.loads(body or b"null"))
                    portal.changed.notify_all()
                if parsed.path == "/__report":
                    self.send_response(204)
                    self.end_headers()
                    return
                route = portal.routes.get(parsed.path)
                if route is None:
                    self.send_error(404)
                    return
                route(self, entry)

            do_GET = do_POST = do_HEAD = _handle

        class Server(http.server.ThreadingHTTPServer):
            allow_reuse_address = True
            daemon_threads = True

            def handle_error(self, request, client_address):
                # The web view may drop a connection it no longer needs.
                if not isinstance(sys.exc_info()[1], (BrokenPipeError, ConnectionResetError)):
                    super().handle_error(request, client_address)

        # The program's portal address is fixed when it is built, so the port
        # cannot move; another run on this machine may hold it for a while.
        deadline = time.monotonic() + 180
        while True:
            try:
                self.server = Server((address, port), Handler)
                break
            except OSError as error:
                if error.errno != errno.EADDRINUSE or time.monotonic() > deadline:
                    raise
                time.sleep(0.5)
        self.origin = f"http://{address}:{self.server.server_address[1]}"
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def page(self, path, html, headers=None, status=200):
        """Serves an HTML page (UTF-8) at path."""
        body = html.encode("utf-8")

        def route(handler, entry):
            handler.send_response(status)
            handler.send_header("Content-Type", "text/html; charset=utf-8")
            handler.send_header("Content-Length", str(len(body)))
            for name, value in (headers or {}).items():
                handler.send_header(name, value)
            handler.end_headers()
            if entry["method"] != "HEAD":
                handler.wfile.write(body)
        self.routes[path] = route

    def redirect(self, path, location, status=302):
        def route(handler, entry):
            handler.send_response(status)
            handler.send_header("Location", location)
            handler.send_header("Content-Length", "0")
            handler.end_headers()
        self.routes[path] = route

    def file(self, path, body, headers=None, content_type="application/octet-stream", protocol="HTTP/1.1",
             cut_after=None, pause=0.0):
        """Serves bytes at path with their full Content-Length. With cut_after,
        only that many bytes are sent before the connection is dropped; with
        pause, the server waits that long halfway through the body, so that
        several downloads overlap."""
        def route(handler, entry):
            handler.protocol_version = protocol
            handler.send_response(200)
            handler.send_header("Content-Type", content_type)
            handler.send_header("Content-Length", str(len(body)))
            for name, value in (headers or {}).items():
                handler.send_header(name, value)
            handler.end_headers()
            if entry["method"] == "HEAD":
                return
            sent = body if cut_after is None else body[:cut_after]
            handler.wfile.write(sent[:len(sent) // 2])
            handler.wfile.flush()
            if pause:
                time.sleep(pause)
            handler.wfile.write(sent[len(sent) // 2:])
            handler.wfile.flush()
            if cut_after is not None:
                handler.close_connection = True
                handler.connection.shutdown(socket.SHUT_RDWR)
        self.routes[path] = route

    def requests_for(self, path):
        with self.changed:
            return [r for r in self.requests if r["path"] == path]

    def wait_for_request(self, path, count=1, timeout=20):
        with self.changed:
            ok = self.changed.wait_for(lambda: len([r for r in self.requests if r["path"] == path]) >= count,
                                       timeout)
        if not ok:
            raise AssertionError(f"the portal saw no request for {path} within {timeout} s")
        return self.requests_for(path)[count - 1]

    def wait_for_report(self, predicate, timeout=20, what="a report from the page"):
        with self.changed:
            ok = self.changed.wait_for(lambda: any(predicate(r) for r in self.reports), timeout)
            if not ok:
                raise AssertionError(f"timed out waiting for {what}; reports so far: {self.reports}")
            return next(r for r in self.reports if predicate(r))

    def reset(self):
        with self.changed:
            self.routes.clear()
            self.requests.clear()
            self.reports.clear()

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


class ProgramTestCase(unittest.TestCase):
    """A test with a fresh home of its own and at most one program, which the
    test keeps in self.program and which is stopped after it."""

    def setUp(self):
        self.home = Home()
        self.program = None

    def tearDown(self):
        if self.program:
            self.program.kill()
        self.home.remove()


def module_desktop(module_globals, width=1920, height=1080):
    """setUpModule and tearDownModule for a test module whose tests share one
    X server and one fixture portal, kept in its globals `xserver` and `portal`."""
    def set_up():
        module_globals["xserver"] = XServer(width, height)
        module_globals["portal"] = Portal()

    def tear_down():
        module_globals["portal"].stop()
        module_globals["xserver"].stop()
    return set_up, tear_down


# Script for fixture pages: report(kind, data) posts to the portal's log.
REPORT_JS = """
function report(kind, data) {
  var body = JSON.stringify(Object.assign({kind: kind, href: location.href}, data || {}));
  var x = new XMLHttpRequest(); x.open('POST', '/__report', true); x.send(body);
}
"""


def portal_page(body, title="Portal", script=""):
    return (f"<!doctype html><html lang=\"ar\" dir=\"rtl\"><meta charset=\"utf-8\"><title>{title}</title>"
            f"<script>{REPORT_JS}</script><body style=\"margin:0\">{body}<script>{script}</script></body></html>")
