"""Running Windows programs in the test run's Wine session (wine_session.py)
and reading their windows with the test helper window_inspector.exe."""
import json
import os
import re
import subprocess

import wine_session
from harness import wait_until  # the end-to-end tests' own, found through PYTHONPATH

SESSION = os.environ.get("SORVEL_WINE_SESSION", "")
PROGRAM = os.environ.get("SORVEL_PROGRAM", "")
INSPECTOR = os.environ.get("SORVEL_WINDOW_INSPECTOR", "")
WINDOW_CLASS = "com.tavrinai.sorvel"


def use_session(session_dir):
    """Runs what follows in another session (a fresh prefix of its own)."""
    global SESSION
    SESSION = session_dir


def env(**extra):
    environment = wine_session.session_env(SESSION)
    environment.update(extra)
    return environment


def run(program, *args, timeout=120, **extra_env):
    return subprocess.run(["wine", program, *args], env=env(**extra_env), capture_output=True, timeout=timeout)


def start(program, *args, **extra_env):
    return subprocess.Popen(["wine", program, *args], env=env(**extra_env), stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)


def registry(*args):
    subprocess.run(["wine", "reg", *args, "/f"], env=env(), check=True, capture_output=True, timeout=120)


def inspect(window_class=WINDOW_CLASS):
    result = run(INSPECTOR, "inspect", window_class)
    if result.returncode != 0:
        raise AssertionError(f"window_inspector failed: {result.stderr.decode(errors='replace')}")
    return json.loads(result.stdout.decode())


def close(window_class=WINDOW_CLASS):
    result = run(INSPECTOR, "close", window_class)
    if result.returncode != 0:
        raise AssertionError(f"window_inspector could not close the window: {result.stderr!r}")


def finish(process, timeout=60):
    """Waits for a started program; returns (status, stdout, stderr)."""
    try:
        out, err = process.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        out, err = process.communicate()
        raise AssertionError("the program did not end")
    return process.returncode, out, err


def window_title():
    """The window title exactly as the program's texts header states it."""
    with open(os.environ["SORVEL_TEXTS"], encoding="utf-8") as f:
        match = re.search(r'window_title = "([^"]*)"', f.read())
    return match.group(1)


def x_icon_sizes(title):
    """The image sizes in _NET_WM_ICON of the X window Wine made for the
    window with this title: Wine hands the window's icon to X there."""
    environment = env()
    tree = subprocess.run(["xwininfo", "-root", "-tree"], env=environment, capture_output=True, check=True).stdout
    ids = [line.split()[0] for line in tree.decode("utf-8", "replace").splitlines()
           if f'"{title}"' in line]
    sizes = []
    for window_id in ids:
        text = subprocess.run(["xprop", "-id", window_id, "-f", "_NET_WM_ICON", "32c", " = $0+\\n", "_NET_WM_ICON"],
                              env=environment, capture_output=True,
                              text=True).stdout
        if "=" not in text:
            continue
        numbers = [int(n) for n in text.split("=", 1)[1].replace(",", " ").split()]
        at = 0
        while at + 2 <= len(numbers):
            width, height = numbers[at], numbers[at + 1]
            sizes.append([width, height])
            at += 2 + width * height
    return sizes
