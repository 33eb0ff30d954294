"""Start-up benchmark driver: launches sorvel_desktop_fixture and the
reference program in turns under one private Xvfb, against a fixture portal
served here on 127.0.0.1, and prints how the program compares.

Per launch it measures
  load    launch -> the server's receipt of the page's load beacon
  pixels  launch -> the page's colour first read back from the X server
  pss     PSS summed over the program's whole process tree, 2 s after load
  hwm     the main process's peak RSS (VmHWM), read at the same moment
Modes: cold (every launch with a fresh HOME) and warm (a fresh HOME primed by
one uncounted launch, then the counted launch in the same HOME).

Usage: driver.py --program P --reference R --pixels H [--runs N] [--out FILE]
"""

import argparse
import http.server
import os
import shutil
import signal
import socket
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "e2e"))
import make_portal  # noqa: E402
from harness import XServer  # noqa: E402

PORT = 47613
SCREEN = (1920, 1080)
SETTLE_AFTER_LOAD = 2.0
LAUNCH_TIMEOUT = 60.0


# ---------------------------------------------------------------- the portal

class Portal:
    """The fixture portal, served from memory by a thread of this process.
    Every page answer is ready before the first launch, so the server's
    own work is the same small constant for every program."""

    def __init__(self):
        self.files = make_portal.build()
        self.etags = {path: '"%x"' % hash(body) for path, (_, body, _) in self.files.items()}
        self.beacon = threading.Event()
        self.beacon_time = None
        portal = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"

            def log_message(self, *args):
                pass

            def do_POST(self):
                path = self.path.split("?")[0]
                if path == make_portal.BEACON_PATH:
                    stamp = time.monotonic()
                    if not portal.beacon.is_set():
                        portal.beacon_time = stamp
                        portal.beacon.set()
                length = int(self.headers.get("Content-Length", 0))
                if length:
                    self.rfile.read(length)
                self.send_response(204)
                self.send_header("Content-Length", "0")
                self.end_headers()

            def do_GET(self):
                path = self.path.split("?")[0]
                if path not in portal.files:
                    self.send_response(404)
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                    return
                kind, body, cache = portal.files[path]
                etag = portal.etags[path]
                if self.headers.get("If-None-Match") == etag:
                    self.send_response(304)
                    self.send_header("ETag", etag)
                    self.send_header("Cache-Control", cache)
                    self.send_header("Content-Length", "0")
                    self.end_headers()
                    return
                self.send_response(200)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(body)))
                self.send_header("Cache-Control", cache)
                self.send_header("ETag", etag)
                self.end_headers()
                self.wfile.write(body)

        class Server(http.server.ThreadingHTTPServer):
            daemon_threads = True
            allow_reuse_address = False

        self.server = Server(("127.0.0.1", PORT), Handler)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def expect_beacon(self):
        self.beacon.clear()
        self.beacon_time = None

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


def wait_for_free_port(limit=900.0):
    """The port is shared with the end-to-end tests; wait for them to finish."""
    deadline = time.monotonic() + limit
    announced = False
    while True:
        probe = socket.socket()
        try:
            probe.bind(("127.0.0.1", PORT))
            return
        except OSError:
            if time.monotonic() > deadline:
                raise SystemExit(f"port {PORT} stayed busy for {limit:.0f} s; is another run still going?")
            if not announced:
                print(f"port {PORT} is busy (another developer's test run?); waiting for it", flush=True)
                announced = True
            time.sleep(5)
        finally:
            probe.close()


# ---------------------------------------------------------- the private desktop

class Desktop(XServer):
    """The tests' private desktop (Xvfb, openbox, a session bus of its own),
    with an environment cleared of anything that would change how the engine
    draws, so both programs start alike."""

    def __init__(self):
        super().__init__(*SCREEN)
        env = {k: v for k, v in os.environ.items()
               if k not in ("WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "LIBGL_ALWAYS_SOFTWARE", "GALLIUM_DRIVER")
               and not k.startswith(("WEBKIT_", "GDK_", "GTK_"))}
        env.update(self.env)
        self.env = env


def fresh_home():
    root = tempfile.mkdtemp(prefix="sorvel-bench-home-")
    paths = {"HOME": root, "XDG_CONFIG_HOME": ".config", "XDG_DATA_HOME": ".local/share",
             "XDG_CACHE_HOME": ".cache", "XDG_RUNTIME_DIR": "run"}
    env = {"HOME": root}
    for name, relative in paths.items():
        if name == "HOME":
            continue
        env[name] = os.path.join(root, relative)
        os.makedirs(env[name], mode=0o700, exist_ok=True)
    return root, env


# ------------------------------------------------------------- process tree

def children_map():
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        # The command name may hold spaces and parentheses; fields follow the last ')'.
        ppid = int(stat[stat.rindex(")") + 2:].split()[1])
        children.setdefault(ppid, []).append(int(entry))
    return children


def process_tree(root_pid):
    children = children_map()
    tree, queue = [], [root_pid]
    while queue:
        pid = queue.pop()
        tree.append(pid)
        queue.extend(children.get(pid, []))
    return tree


def pss_kib(pid):
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith("Pss:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def status_kib(pid, field):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def command_name(pid):
    try:
        with open(f"/proc/{pid}/comm") as f:
            return f.read().strip()
    except OSError:
        return "?"


# ------------------------------------------------------------------ one launch

class Contender:
    def __init__(self, name, argv, extra_env=None):
        self.name, self.argv, self.extra_env = name, argv, extra_env or {}


def launch(desktop, portal, contender, home_env, pixels_helper, counted):
    """Runs the contender once; returns its figures, or None when uncounted."""
    helper = subprocess.Popen([pixels_helper, make_portal.PAGE_COLOUR, str(LAUNCH_TIMEOUT)],
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, env=desktop.env)
    if helper.stdout.readline().strip() != "ready":
        raise SystemExit("the screen reader did not start")
    env = dict(desktop.env)
    env.update(home_env)
    env.update(contender.extra_env)
    log_path = os.path.join(home_env["HOME"], f"{contender.name.replace(' ', '-')}.log")
    portal.expect_beacon()
    with open(log_path, "ab") as log:
        start = time.monotonic()
        program = subprocess.Popen(contender.argv, env=env, stdout=log, stderr=log)
    if not portal.beacon.wait(LAUNCH_TIMEOUT):
        program.kill()
        raise SystemExit(f"{contender.name}: no load beacon within {LAUNCH_TIMEOUT:.0f} s (log: {log_path})")
    loaded = portal.beacon_time
    shown = helper.stdout.readline().strip()
    helper.wait()
    if shown == "timeout" or not shown:
        raise SystemExit(f"{contender.name}: the page's colour never showed on screen")
    figures = None
    if counted:
        time.sleep(max(0.0, loaded + SETTLE_AFTER_LOAD - time.monotonic()))
        tree = process_tree(program.pid)
        figures = {
            "load": (loaded - start) * 1000.0,
            "pixels": (float(shown) - start) * 1000.0,
            "pss": sum(pss_kib(pid) for pid in tree) / 1024.0,
            "hwm": status_kib(program.pid, "VmHWM") / 1024.0,
            "tree": sorted(command_name(pid) for pid in tree),
        }
    close(desktop, program)
    return figures


def close(desktop, program):
    """Closes the window as a user does, so the engine ends as it would for
    a student, then waits until every process of the tree is gone."""
    tree = process_tree(program.pid)
    windows = desktop.x("xdotool", "search", "--onlyvisible", "--pid", str(program.pid)).split()
    for window in windows:
        desktop.x("wmctrl", "-i", "-c", window)
    try:
        program.wait(timeout=10)
    except subprocess.TimeoutExpired:
        program.terminate()
        try:
            program.wait(timeout=5)
        except subprocess.TimeoutExpired:
            program.kill()
            program.wait()
    deadline = time.monotonic() + 10
    for pid in tree[1:]:
        while os.path.exists(f"/proc/{pid}") and time.monotonic() < deadline:
            time.sleep(0.02)
        if os.path.exists(f"/proc/{pid}"):
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass


def run_mode(mode, desktop, portal, contenders, pixels_helper, runs):
    results = {c.name: [] for c in contenders}
    homes = []
    for round_number in range(runs + 1):
        counted = round_number > 0   # the first round only warms the machine's caches
        for contender in contenders:
            root, env = fresh_home()
            homes.append(root)
            if mode == "warm":
                launch(desktop, portal, contender, env, pixels_helper, counted=False)
            figures = launch(desktop, portal, contender, env, pixels_helper, counted)
            if figures:
                results[contender.name].append(figures)
                print(f"  {mode} #{round_number} {contender.name:<30} load {figures['load']:7.0f} ms  "
                      f"pixels {figures['pixels']:7.0f} ms  pss {figures['pss']:6.1f} MiB  "
                      f"hwm {figures['hwm']:6.1f} MiB", flush=True)
            shutil.rmtree(root, ignore_errors=True)
    return results


# ------------------------------------------------------------------- the table

METRICS = [("load", "launch → load beacon", "ms"), ("pixels", "launch → first pixels", "ms"),
           ("pss", "PSS of the tree, 2 s after load", "MiB"), ("hwm", "main process peak RSS", "MiB")]


def spread(values, fmt):
    return f"{fmt.format(statistics.median(values))} ({fmt.format(min(values))}–{fmt.format(max(values))})"


def table(all_results, contenders, comparisons, runs):
    lines = []
    for mode, results in all_results.items():
        lines.append(f"\n### {mode} start ({runs} counted launches each, in turns; median (min–max))\n")
        lines.append("| figure | " + " | ".join(c.name for c in contenders) + " | " +
                     " | ".join(f"ratio {a} / {b}" for a, b in comparisons) + " |")
        lines.append("|---" * (1 + len(contenders) + len(comparisons)) + "|")
        for key, label, unit in METRICS:
            fmt = "{:.0f}" if unit == "ms" else "{:.1f}"
            row = f"| {label} ({unit}) | " + " | ".join(
                spread([r[key] for r in results[c.name]], fmt) for c in contenders) + " |"
            for a, b in comparisons:
                ratios = [x[key] / y[key] for x, y in zip(results[a], results[b])]
                row += f" {spread(ratios, '{:.2f}')} |"
            lines.append(row)
    return "\n".join(lines) + "\n"


def stripped_size(path):
    with tempfile.TemporaryDirectory() as scratch:
        target = os.path.join(scratch, "stripped")
        subprocess.run(["strip", "-o", target, path], check=True)
        return os.path.getsize(target)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--shipped-program", help="the shipped build, for its stripped size")
    parser.add_argument("--reference", required=True)
    parser.add_argument("--pixels", required=True)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--modes", default="cold,warm")
    parser.add_argument("--no-info-rows", action="store_true",
                        help="only the program and the reference, without the rows that force the "
                             "engine's compositing mode")
    parser.add_argument("--out", default="startup-results.md")
    args = parser.parse_args()
    if args.runs < 1:
        parser.error("--runs must be at least 1")

    contenders = [Contender("sorvel_desktop", [args.program]),
                  Contender("reference", [args.reference])]
    comparisons = [("sorvel_desktop", "reference")]
    if not args.no_info_rows:
        # For information, through the engine's own switches (which the
        # program leaves alone): the reference drawn without compositing, and
        # the program on the path it takes on a machine with a GPU, where it
        # keeps the engine's default compositing just like the reference.
        contenders.append(Contender("reference, compositing off", [args.reference],
                                    {"WEBKIT_DISABLE_COMPOSITING_MODE": "1"}))
        contenders.append(Contender("sorvel_desktop, compositing on", [args.program],
                                    {"WEBKIT_FORCE_COMPOSITING_MODE": "1"}))
        comparisons += [("sorvel_desktop", "reference, compositing off"),
                        ("sorvel_desktop, compositing on", "reference")]

    wait_for_free_port()
    portal = Portal()
    desktop = Desktop()
    all_results = {}
    try:
        for mode in args.modes.split(","):
            print(f"{mode} start:", flush=True)
            all_results[mode] = run_mode(mode, desktop, portal, contenders, args.pixels, args.runs)
    finally:
        desktop.stop()
        portal.stop()

    sizes = [("sorvel_desktop_fixture", args.program), ("reference", args.reference)]
    if args.shipped_program:
        sizes.insert(0, ("sorvel_desktop", args.shipped_program))
    page_bytes = sum(len(body) for _, body, _ in portal.files.values())
    report = ["# Start-up: sorvel_desktop against the least WebKitGTK program",
              "",
              f"Private Xvfb {SCREEN[0]}x{SCREEN[1]}x24 with openbox; fixture portal of "
              f"{page_bytes / 1024:.0f} KiB on 127.0.0.1:{PORT}; {os.cpu_count()} cores.",
              "Ratios are taken launch by launch (program / the launch of the other beside it).",
              table(all_results, contenders, comparisons, args.runs),
              "Processes in a counted launch's tree: " + "; ".join(
                  f"{c.name}: {', '.join(all_results[next(iter(all_results))][c.name][0]['tree'])}"
                  for c in contenders),
              "",
              "Stripped size: " + ", ".join(f"{name} {stripped_size(path) / 1024:.0f} KiB" for name, path in sizes),
              ""]
    text = "\n".join(report)
    with open(args.out, "w") as f:
        f.write(text)
    print()
    print(text)
    print(f"written to {args.out}")


if __name__ == "__main__":
    main()
