"""What the program shows, read as a screen reader reads it: the toolkit's
widgets and the engine's page, through the desktop's accessibility bus on
the test's own session bus. Reading texts this way needs no OCR and no
pixel comparison, and reads the engine's own controls (a file input's
button and label) that a page's script cannot see."""

import json
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def _python_with_introspection():
    for python in (sys.executable, "/usr/bin/python3"):
        if subprocess.run([python, "-c", "import gi"], capture_output=True).returncode == 0:
            return python
    raise AssertionError("reading the window needs Python's GObject introspection (python3-gi, gir1.2-atspi-2.0)")


def accessible_elements(program, timeout=10.0):
    """Every element the harness's `program` shows, as dicts of role, name,
    text and depth. A program shows on the bus only a while after its start,
    once the bus's registry has it: until then it is asked again."""
    python = _python_with_introspection()
    xserver = program.xserver
    deadline = time.monotonic() + timeout
    while True:
        out = subprocess.run([python, os.path.join(HERE, "accessible_tree.py"), str(program.process.pid)],
                             env=xserver._env(), capture_output=True, text=True, timeout=60)
        elements = [json.loads(line) for line in out.stdout.splitlines() if line.startswith("{")]
        if elements or time.monotonic() > deadline:
            return elements
        time.sleep(0.2)

