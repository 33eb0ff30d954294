#!/usr/bin/env python3
"""A throw-away Wine session for the Windows tests: a fresh Wine prefix in a
home of its own, a persistent wineserver and a private Xvfb, by default large
enough for a 1920 x 1200 client area at 150 %, or of a laptop's size with a
taskbar's strip of it kept out of the work area.

    wine_session.py start DIR   make the session (about 10 s), once per test run
    wine_session.py stop DIR    end its processes and remove DIR
    wine_session.py run -- PROGRAM.exe ARGS...
                                run a program in the session named by
                                $SORVEL_WINE_SESSION, or in a session of its
                                own that is removed afterwards

A program run this way keeps its exit status and standard streams.
"""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SCREEN = "2880x1800x24"


def wine_env(session_dir, display):
    env = dict(os.environ)
    home = os.path.join(session_dir, "home")
    env.pop("WAYLAND_DISPLAY", None)
    for name in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"):
        env.pop(name, None)
    env.update({
        "HOME": home,
        "WINEPREFIX": os.path.join(session_dir, "prefix"),
        "WINEARCH": "win64",
        "WINEDEBUG": "-all",
        # No Mono or Gecko: their installers would ask with a dialog.
        "WINEDLLOVERRIDES": "mscoree,mshtml=",
        "DISPLAY": display,
    })
    return env


def start(session_dir, screen=SCREEN, taskbar=0):
    """Makes the session on a screen of `screen` ("WIDTHxHEIGHTxDEPTH"); a
    `taskbar` of that many pixels along the bottom edge is left out of the
    work area, as Windows' taskbar is."""
    shutil.rmtree(session_dir, ignore_errors=True)
    os.makedirs(os.path.join(session_dir, "home"))
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", screen, "-nolisten", "tcp", "-noreset"],
        pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL, start_new_session=True)
    os.close(write_end)
    with os.fdopen(read_end) as pipe:
        number = pipe.readline().strip()
    if not number:
        raise SystemExit("Xvfb did not start")
    display = f":{number}"
    env = wine_env(session_dir, display)
    state = {"display": display, "xvfb": xvfb.pid}
    with open(os.path.join(session_dir, "session.json"), "w") as f:
        json.dump(state, f)
    if taskbar:
        # Wine takes the work area from the window manager's _NET_WORKAREA
        # on the root window, which a desktop's panel sets; with no window
        # manager here, the session sets it before Wine's desktop starts.
        width, height = (int(n) for n in screen.split("x")[:2])
        subprocess.run(["xprop", "-root", "-f", "_NET_WORKAREA", "32c", "-set", "_NET_WORKAREA",
                        f"0, 0, {width}, {height - taskbar}"], env=env, check=True)
    os.makedirs(env["WINEPREFIX"])
    # A persistent server keeps the prefix's registry and desktop alive
    # between the tests, so that only the first program pays for start-up.
    subprocess.run(["wineserver", "-p"], env=env, check=True, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    started = time.monotonic()
    subprocess.run(["wine", "wineboot", "-i"], env=env, check=True, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    print(f"Wine prefix made in {time.monotonic() - started:.1f} s on display {display}")


def stop(session_dir):
    path = os.path.join(session_dir, "session.json")
    if os.path.exists(path):
        with open(path) as f:
            state = json.load(f)
        env = wine_env(session_dir, state["display"])
        subprocess.run(["wineserver", "-k"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        subprocess.run(["wineserver", "-w"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            os.kill(state["xvfb"], signal.SIGTERM)
        except ProcessLookupError:
            pass
    shutil.rmtree(session_dir, ignore_errors=True)


def restart_desktop(session_dir):
    """Ends the session's Wine processes and starts its server again, so that
    the next program makes a new desktop. Wine's desktop keeps the DPI it
    read when it started; a new LogPixels value reaches windows only through
    a desktop made after it (as Windows needs a new sign-in)."""
    env = session_env(session_dir)
    for flag in ("-k", "-w"):
        subprocess.run(["wineserver", flag], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    subprocess.run(["wineserver", "-p"], env=env, check=True, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    # Its services start here, not in the next test program, whose standard
    # streams they would otherwise keep open.
    subprocess.run(["wine", "wineboot"], env=env, check=True, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def session_env(session_dir):
    with open(os.path.join(session_dir, "session.json")) as f:
        state = json.load(f)
    return wine_env(session_dir, state["display"])


def run(command):
    # Wine would also start a Linux program, and then lose its exit status:
    # a test wrongly routed through here must fail, not pass unseen.
    if not command or not command[0].lower().endswith(".exe"):
        print(f"wine_session.py run: not a Windows program: {command[:1]}", file=sys.stderr)
        return 2
    session_dir = os.environ.get("SORVEL_WINE_SESSION")
    own = not session_dir or not os.path.exists(os.path.join(session_dir, "session.json"))
    if own:
        session_dir = tempfile.mkdtemp(prefix="sorvel-wine-")
    try:
        if own:
            start(session_dir)
        return subprocess.run(["wine"] + command, env=session_env(session_dir)).returncode
    finally:
        if own:
            stop(session_dir)


def main():
    if len(sys.argv) >= 3 and sys.argv[1] in ("start", "stop"):
        (start if sys.argv[1] == "start" else stop)(os.path.abspath(sys.argv[2]))
        return 0
    if len(sys.argv) >= 3 and sys.argv[1] == "run" and sys.argv[2] == "--":
        return run(sys.argv[3:])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
