"""Start-up benchmark driver: launches sorvel_desktop_fixture and the bare
engine window (reference.cpp) in turns under one private Xvfb, against a
fixture portal served here on 127.0.0.1, and prints how the program compares
with the floor: the bare window with the engine's compositing off, which is
how the program draws on a machine without a GPU such as this one.

Per launch it measures
  request  launch -> the server's receipt of the portal page's request
  first    launch -> the first pixels of a page in the window: the program's
           connecting page or the portal's page, whichever shows first
  portal   launch -> the first pixels of the portal's page
  load     launch -> the server's receipt of the page's load beacon
  pages    distinct physical pages of the whole process tree, 2 s after load
           (a page that several processes share counts once)
  pss      PSS summed over the tree, at the same moment
  hwm      the main process's peak RSS (VmHWM), at the same moment
  refaults file pages the whole machine read back from disk between the
           launch and that moment (workingset_refault_file), which shows
           whether the launch still found its files in the page cache
The contenders take turns, every other round in the opposite order.
Modes: cold (every launch with a fresh HOME) and warm (a fresh HOME primed by
one uncounted launch, then the counted launch in the same HOME). In both
modes the files are in the page cache: the first round is uncounted, and
right before every launch the driver reads again every file that the
contender's processes mapped in its earlier launches. Without that, a host
that pages out idle file pages (this one runs DAMON's pageout scheme on
pages unmapped for a minute) has each launch read back from disk whatever
was dropped since the contender's last one, a different amount each time
and more for a program with files of its own. Links: the
loopback as it is, and a slow link of about 300 ms round trip. This
machine's kernel has no netem queueing discipline, so the slow link is made
in user space: a proxy on the portal's port that holds every byte 150 ms in
each direction (and a new connection's first bytes for the round trip its
handshake would have taken) before it passes it on to the server.

Usage: driver.py --program P --reference R --pixels H --pages C --rules FILE [--runs N] [--out FILE]
"""

import argparse
import asyncio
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
ONE_WAY_DELAY = 0.150            # seconds each way on the slow link
CONNECTING_PAGE_COLOUR = "14215c"   # the connecting page's navy, nowhere on the portal's page
SETTLE_AFTER_LOAD = 2.0
LAUNCH_TIMEOUT = 60.0


# ---------------------------------------------------------------- the portal

class Portal:
    """The fixture portal, served from memory by a thread of this process.
    Every page answer is ready before the first launch, so the server's
    own work is the same small constant for every program."""

    def __init__(self, files, port):
        self.files = files
        self.etags = {path: '"%x"' % hash(body) for path, (_, body, _) in self.files.items()}
        self.beacon = threading.Event()
        self.beacon_time = None
        self.request_time = None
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
                if path == make_portal.PAGE_PATH and portal.request_time is None:
                    portal.request_time = time.monotonic()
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

        self.server = Server(("127.0.0.1", port), Handler)
        self.port = self.server.server_address[1]
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def expect_launch(self):
        self.beacon.clear()
        self.beacon_time = None
        self.request_time = None

    def stop(self):
        self.server.shutdown()
        self.server.server_close()


class SlowLink:
    """A delay line on the loopback: listens on `port` and passes every
    connection on to `target_port`, each chunk of bytes ONE_WAY_DELAY after
    it arrived, in order, in both directions. A new connection's first bytes
    to the server also wait out the round trip of the TCP handshake, which
    the kernel completed at once. Bandwidth is not limited."""

    def __init__(self, port, target_port, one_way=ONE_WAY_DELAY):
        self.target_port, self.one_way = target_port, one_way
        self.loop = asyncio.new_event_loop()
        self.thread = threading.Thread(target=self.loop.run_forever, daemon=True)
        self.thread.start()
        self.server = asyncio.run_coroutine_threadsafe(
            asyncio.start_server(self._connection, "127.0.0.1", port), self.loop).result()

    async def _connection(self, client_reader, client_writer):
        handshake_done = time.monotonic() + 2 * self.one_way
        try:
            server_reader, server_writer = await asyncio.open_connection("127.0.0.1", self.target_port)
        except OSError:
            client_writer.close()
            return
        await asyncio.gather(self._pipe(client_reader, server_writer, handshake_done),
                             self._pipe(server_reader, client_writer, 0.0))

    async def _pipe(self, reader, writer, not_before):
        queue = asyncio.Queue()

        async def deliver():
            while True:
                due, data = await queue.get()
                wait = due - time.monotonic()
                if wait > 0:
                    await asyncio.sleep(wait)
                if not data:
                    break
                writer.write(data)
                await writer.drain()

        delivering = asyncio.ensure_future(deliver())
        try:
            while True:
                data = await reader.read(65536)
                await queue.put((max(time.monotonic(), not_before) + self.one_way, data))
                if not data:
                    break
            await delivering
        except (ConnectionError, OSError):
            delivering.cancel()
        finally:
            try:
                writer.close()
            except RuntimeError:
                pass   # the loop is shutting down with the link

    def stop(self):
        async def shut_down():
            self.server.close()
            pending = [task for task in asyncio.all_tasks() if task is not asyncio.current_task()]
            for task in pending:
                task.cancel()
            await asyncio.gather(*pending, return_exceptions=True)
        asyncio.run_coroutine_threadsafe(shut_down(), self.loop).result(timeout=10)
        self.loop.call_soon_threadsafe(self.loop.stop)
        self.thread.join(timeout=5)


class Link:
    """The portal as the programs reach it on port PORT: directly, or
    through the slow link."""

    def __init__(self, files, slow):
        self.slow = slow
        self.portal = Portal(files, 0 if slow else PORT)
        self.proxy = SlowLink(PORT, self.portal.port) if slow else None

    def stop(self):
        if self.proxy:
            self.proxy.stop()
        self.portal.stop()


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
        self.mapped_files = set()   # every file its processes mapped so far


def mapped_files(pids):
    files = set()
    for pid in pids:
        try:
            with open(f"/proc/{pid}/maps") as f:
                for line in f:
                    fields = line.split(None, 5)
                    if len(fields) == 6 and fields[5].startswith("/") and not fields[5].startswith("/dev/"):
                        path = fields[5].rstrip("\n")
                        if not path.endswith(" (deleted)"):
                            files.add(path)
        except OSError:
            pass   # the process ended meanwhile
    return files


def read_into_page_cache(paths, buffer=bytearray(1 << 20)):
    """Reads every file once, which brings back what the host dropped and
    marks the rest as just used."""
    for path in paths:
        try:
            with open(path, "rb", buffering=0) as f:
                while f.readinto(buffer):
                    pass
        except OSError:
            pass   # gone since it was mapped, as a temporary file may be


def file_refaults():
    with open("/proc/vmstat") as f:
        for line in f:
            if line.startswith("workingset_refault_file "):
                return int(line.split()[1])
    return 0


def distinct_pages_mib(pages_helper, pids):
    out = subprocess.run([pages_helper, *map(str, pids)], capture_output=True, text=True, check=True).stdout
    return int(out.split()[1]) / 1024.0


def launch(desktop, portal, contender, home_env, helpers, counted):
    """Runs the contender once; returns its figures, or None when uncounted."""
    pixels = subprocess.Popen([helpers["pixels"], str(LAUNCH_TIMEOUT), CONNECTING_PAGE_COLOUR, make_portal.PAGE_COLOUR],
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, env=desktop.env)
    if pixels.stdout.readline().strip() != "ready":
        raise SystemExit("the screen reader did not start")
    env = dict(desktop.env)
    env.update(home_env)
    env.update(contender.extra_env)
    log_path = os.path.join(home_env["HOME"], f"{contender.name.replace(' ', '-')}.log")
    read_into_page_cache(sorted(contender.mapped_files))
    portal.expect_launch()
    refaults_before = file_refaults()
    with open(log_path, "ab") as log:
        start = time.monotonic()
        program = subprocess.Popen(contender.argv, env=env, stdout=log, stderr=log)
    if not portal.beacon.wait(LAUNCH_TIMEOUT):
        program.kill()
        raise SystemExit(f"{contender.name}: no load beacon within {LAUNCH_TIMEOUT:.0f} s (log: {log_path})")
    loaded = portal.beacon_time
    shown = {}
    for line in pixels.stdout:
        index, _, at = line.strip().partition(" ")
        if index == "timeout":
            break
        shown[int(index)] = float(at)
    pixels.wait()
    if 1 not in shown:
        raise SystemExit(f"{contender.name}: the page's colour never showed on screen")
    figures = None
    if counted:
        time.sleep(max(0.0, loaded + SETTLE_AFTER_LOAD - time.monotonic()))
    tree = process_tree(program.pid)
    contender.mapped_files |= mapped_files(tree)
    if counted:
        figures = {
            "request": (portal.request_time - start) * 1000.0,
            "first": (min(shown.values()) - start) * 1000.0,
            "portal": (shown[1] - start) * 1000.0,
            "load": (loaded - start) * 1000.0,
            "pages": distinct_pages_mib(helpers["pages"], tree),
            "pss": sum(pss_kib(pid) for pid in tree) / 1024.0,
            "hwm": status_kib(program.pid, "VmHWM") / 1024.0,
            "refaults": file_refaults() - refaults_before,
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


def run_mode(label, mode, desktop, portal, contenders, helpers, runs):
    results = {c.name: [] for c in contenders}
    for round_number in range(runs + 1):
        counted = round_number > 0   # the first round only warms the machine's caches
        # Every other round in the opposite order, so that what a launch
        # leaves behind for the next one (the exit of its processes, the
        # host's own work meanwhile) falls on each contender alike.
        for contender in (contenders if round_number % 2 else contenders[::-1]):
            root, env = fresh_home()
            if mode == "warm":
                launch(desktop, portal, contender, env, helpers, counted=False)
            figures = launch(desktop, portal, contender, env, helpers, counted)
            if figures:
                results[contender.name].append(figures)
                print(f"  {label} #{round_number} {contender.name:<32} request {figures['request']:6.0f} ms  "
                      f"first {figures['first']:6.0f} ms  portal {figures['portal']:6.0f} ms  "
                      f"pages {figures['pages']:6.1f} MiB  pss {figures['pss']:6.1f} MiB  "
                      f"refaults {figures['refaults']:5d}", flush=True)
            shutil.rmtree(root, ignore_errors=True)
    return results


# ------------------------------------------------------------------- the table

PROGRAM, FLOOR, RULES = "sorvel_desktop", "bare window, compositing off", "bare window + the program's rules"
BARE_CONNECTING = "bare window, connecting page first"
FIRST_DOCUMENTS = {"portal": "portal first", "connecting_page": "connecting page first"}
METRICS = [("request", "launch → page request", "ms"),
           ("first", "launch → first pixels of a page (the connecting page or the portal's)", "ms"),
           ("portal", "launch → first pixels of the portal's page", "ms"),
           ("load", "launch → the portal page's load event", "ms"),
           ("pages", "footprint: distinct physical pages of all processes", "MiB"),
           ("pss", "PSS of all processes", "MiB"),
           ("hwm", "main process peak RSS", "MiB"),
           ("refaults", "file pages read back from disk meanwhile", "pages")]


def spread(values, fmt):
    return f"{fmt.format(statistics.median(values))} ({fmt.format(min(values))}–{fmt.format(max(values))})"


def ratios(results, a, b, key_a, key_b=None):
    return [x[key_a] / y[key_b or key_a] for x, y in zip(results[a], results[b])]


def table(all_results, runs):
    lines = []
    for label, (contenders, comparisons, results) in all_results.items():
        lines.append(f"\n### {label} ({runs} counted launches each, in turns; median (min–max))\n")
        lines.append("| figure | " + " | ".join(c.name for c in contenders) + " | " +
                     " | ".join(f"{a} / {b}" for a, b in comparisons) + " |")
        lines.append("|---" * (1 + len(contenders) + len(comparisons)) + "|")
        for key, name, unit in METRICS:
            fmt = "{:.1f}" if unit == "MiB" else "{:.0f}"
            row = f"| {name} ({unit}) | " + " | ".join(
                spread([r[key] for r in results[c.name]], fmt) for c in contenders) + " |"
            for a, b in comparisons:
                # A count that is often zero has no ratio worth a cell.
                row += " – |" if unit == "pages" else f" {spread(ratios(results, a, b, key), '{:.2f}')} |"
            lines.append(row)
    return "\n".join(lines) + "\n"


def goals(all_results):
    """The start-up goals, each with its median launch-by-launch ratio."""
    lines = ["| goal | link, start | median | met |", "|---|---|---|---|"]

    # Three places: a goal of 1.00x is met by 1.000, not by whatever rounds to it.
    def line(goal, label, value, met):
        lines.append(f"| {goal} | {label} | {value:.3f} | {'yes' if met else 'NO'} |")
    for label, (_, _, results) in all_results.items():
        if PROGRAM not in results or FLOOR not in results:
            continue
        if label.startswith("slow"):
            sooner = statistics.median(ratios(results, FLOOR, PROGRAM, "portal", "first"))
            line("first Arabic pixels ≥ 2x sooner than the floor's first portal pixels", label, sooner, sooner >= 2.0)
            continue
        for key, goal, limit in (("pages", "footprint ≤ 1.00x the floor", 1.00),
                                 ("request", "launch → page request ≤ 1.05x", 1.05),
                                 ("portal", "first pixels of the portal ≤ 1.05x", 1.05)):
            value = statistics.median(ratios(results, PROGRAM, FLOOR, key))
            line(goal, label, value, value <= limit)
    return "\n".join(lines) + "\n"


def rules_wait(all_results):
    """The content rules' first-load wait: the bare window with them against
    the bare window without, to the page request."""
    lines = []
    for label, (_, _, results) in all_results.items():
        if RULES not in results:
            continue
        waits = [x["request"] - y["request"] for x, y in zip(results[RULES], results[FLOOR])]
        lines.append(f"- {label}: {statistics.median(waits):+.0f} ms to the page request "
                     f"(min {min(waits):+.0f}, max {max(waits):+.0f}), "
                     f"{'compiled' if 'cold' in label else 'loaded from the cache'}")
    return "\n".join(lines) + "\n" if lines else ""


def stripped_size(path):
    with tempfile.TemporaryDirectory() as scratch:
        target = os.path.join(scratch, "stripped")
        subprocess.run(["strip", "-o", target, path], check=True)
        return os.path.getsize(target)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--first", choices=sorted(FIRST_DOCUMENTS), required=True,
                        help="the first document the program opens, as built")
    parser.add_argument("--twin", help="the same program built to open the other first document")
    parser.add_argument("--connecting-page", help="the connecting page, for the bare window to open first")
    parser.add_argument("--shipped-program", help="the shipped build, for its stripped size")
    parser.add_argument("--reference", required=True)
    parser.add_argument("--pixels", required=True)
    parser.add_argument("--pages", required=True)
    parser.add_argument("--rules", help="the program's content rules, for the bare window to load")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--modes", default="cold,warm")
    parser.add_argument("--links", default="loopback,slow")
    parser.add_argument("--info-rows", action="store_true",
                        help="also the bare window with the engine's default compositing, and the program "
                             "with compositing forced on (the path of a machine with a GPU)")
    parser.add_argument("--out", default="startup-results.md")
    args = parser.parse_args()
    if args.runs < 1:
        parser.error("--runs must be at least 1")

    program = Contender(PROGRAM, [args.program])
    floor = Contender(FLOOR, [args.reference], {"WEBKIT_DISABLE_COMPOSITING_MODE": "1"})
    loopback_contenders = [program, floor]
    loopback_comparisons = [(PROGRAM, FLOOR)]
    slow_contenders = [program, floor]
    slow_comparisons = [(PROGRAM, FLOOR)]
    if args.twin:
        # The other choice of first document, measured in the same run.
        other = next(label for key, label in FIRST_DOCUMENTS.items() if key != args.first)
        twin = Contender(f"{PROGRAM}, {other}", [args.twin])
        for contenders, comparisons in ((loopback_contenders, loopback_comparisons),
                                        (slow_contenders, slow_comparisons)):
            contenders.append(twin)
            comparisons.append((twin.name, FLOOR))
    if args.connecting_page:
        # What a first document that forwards costs the engine alone.
        loopback_contenders.append(Contender(BARE_CONNECTING, [args.reference, "--connecting-page", args.connecting_page],
                                             {"WEBKIT_DISABLE_COMPOSITING_MODE": "1"}))
        loopback_comparisons.append((BARE_CONNECTING, FLOOR))
    if args.rules:
        loopback_contenders.append(Contender(RULES, [args.reference, "--content-rules", args.rules],
                                             {"WEBKIT_DISABLE_COMPOSITING_MODE": "1"}))
        loopback_comparisons.append((RULES, FLOOR))
    if args.info_rows:
        # For information, through the engine's own switches (which the
        # program leaves alone).
        loopback_contenders += [Contender("bare window, compositing on", [args.reference]),
                                Contender("sorvel_desktop, compositing on", [args.program],
                                          {"WEBKIT_FORCE_COMPOSITING_MODE": "1"})]
        loopback_comparisons.append(("sorvel_desktop, compositing on", "bare window, compositing on"))
    plans = {"loopback": (loopback_contenders, loopback_comparisons),
             "slow": (slow_contenders, slow_comparisons)}
    helpers = {"pixels": args.pixels, "pages": args.pages}

    wait_for_free_port()
    files = make_portal.build()
    desktop = Desktop()
    all_results = {}
    try:
        for link_name in args.links.split(","):
            contenders, comparisons = plans[link_name]
            link = Link(files, slow=link_name == "slow")
            try:
                for mode in args.modes.split(","):
                    label = f"{'slow link' if link.slow else 'loopback'}, {mode} start"
                    print(f"{label}:", flush=True)
                    results = run_mode(label, mode, desktop, link.portal, contenders, helpers, args.runs)
                    all_results[label] = (contenders, comparisons, results)
            finally:
                link.stop()
    finally:
        desktop.stop()

    sizes = [("sorvel_desktop_fixture", args.program), ("reference", args.reference)]
    if args.shipped_program:
        sizes.insert(0, ("sorvel_desktop", args.shipped_program))
    page_bytes = sum(len(body) for _, body, _ in files.values())
    first = next(iter(all_results.values()))
    report = ["# Start-up: sorvel_desktop against the bare engine window",
              "",
              f"Private Xvfb {SCREEN[0]}x{SCREEN[1]}x24 with openbox; fixture portal of "
              f"{page_bytes / 1024:.0f} KiB on 127.0.0.1:{PORT}; {os.cpu_count()} cores. "
              f"{PROGRAM} as built: {FIRST_DOCUMENTS[args.first]}. "
              f"The floor is the bare engine window with compositing off. The slow link adds "
              f"{2 * ONE_WAY_DELAY * 1000:.0f} ms of round trip through a proxy in user space "
              f"({ONE_WAY_DELAY * 1000:.0f} ms each way; this kernel has no netem).",
              "Ratios are taken launch by launch (the program / the launch of the other beside it).",
              table(all_results, args.runs),
              "## Goals (median of the launch-by-launch ratios)",
              "",
              goals(all_results),
              "## The content rules' first-load wait (bare window with the program's rules − bare window)",
              "",
              rules_wait(all_results) or "not measured (no --rules)\n",
              "Processes in a counted launch's tree: " + "; ".join(
                  f"{c.name}: {', '.join(first[2][c.name][0]['tree'])}" for c in first[0]),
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
