#!/usr/bin/python3
"""Prints "x y width height enabled checked" for the first control that shows now with the role (as assistive
technology names it: "push button", "label", ...) and the accessible name given: its screen rectangle, 1 when it is
enabled, else 0, and 1 when it is checked or selected, else 0. Searches every application on the accessibility bus
of DBUS_SESSION_BUS_ADDRESS. Given a number of seconds as well, looks again every 50 ms until one shows or they are
over: a control that shows only for a moment is then not missed while a new interpreter starts. Given a file's path
after them, makes that file once it is ready to look. Exits 1 when none shows."""
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def showing(node):
    states = node.get_state_set()
    return states.contains(Atspi.StateType.SHOWING) and states.contains(Atspi.StateType.VISIBLE)


def find(node, role, name):
    # A node that went away while the tree was read (a page replaced) is None, or answers with an error.
    if node is None:
        return None
    try:
        if node.get_role_name() == role and node.get_name() == name and showing(node):
            return node
        for i in range(node.get_child_count()):
            found = find(node.get_child_at_index(i), role, name)
            if found:
                return found
    except gi.repository.GLib.Error:
        pass
    return None


def look(role, name):
    desktop = Atspi.get_desktop(0)
    # What an earlier look read may have changed since.
    desktop.clear_cache()
    for i in range(desktop.get_child_count()):
        found = find(desktop.get_child_at_index(i), role, name)
        if found:
            return found
    return None


def main():
    role, name = sys.argv[1], sys.argv[2]
    deadline = time.monotonic() + (float(sys.argv[3]) if len(sys.argv) > 3 else 0)
    if len(sys.argv) > 4:
        Atspi.get_desktop(0)
        open(sys.argv[4], "x").close()
    while True:
        found = look(role, name)
        if found:
            box = found.get_extents(Atspi.CoordType.SCREEN)
            states = found.get_state_set()
            enabled = states.contains(Atspi.StateType.ENABLED)
            checked = states.contains(Atspi.StateType.CHECKED) or states.contains(Atspi.StateType.SELECTED)
            print(box.x, box.y, box.width, box.height, 1 if enabled else 0, 1 if checked else 0)
            return 0
        if time.monotonic() >= deadline:
            return 1
        time.sleep(0.05)


if __name__ == "__main__":
    sys.exit(main())
