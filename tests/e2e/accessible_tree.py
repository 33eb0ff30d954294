"""Prints, as JSON lines, every element that the application of one process
shows through the desktop's accessibility bus: role, name, text and depth.
Run by accessibility.py under a Python that has GObject introspection."""

import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def text_of(node):
    try:
        text = node.get_text()
        return text.get_text(0, text.get_character_count()) if text else ""
    except Exception:   # an element without text, or one gone meanwhile
        return ""


def walk(node, depth):
    try:
        role, name = node.get_role_name(), node.get_name()
        count = node.get_child_count()
    except Exception:   # gone while it was read
        return
    print(json.dumps({"role": role, "name": name, "text": text_of(node), "depth": depth}, ensure_ascii=False))
    for index in range(count):
        walk(node.get_child_at_index(index), depth + 1)


def main(process_id):
    # Matched by process: a program of an earlier test may still be listed
    # under the same name, and asking it would wait for an answer that
    # never comes.
    desktop = Atspi.get_desktop(0)
    for index in range(desktop.get_child_count()):
        node = desktop.get_child_at_index(index)
        try:
            if node is not None and node.get_process_id() == process_id:
                walk(node, 0)
        except Exception:   # a program gone meanwhile
            continue


if __name__ == "__main__":
    main(int(sys.argv[1]))
