#!/usr/bin/python3
"""Prints, as one JSON array, every control with an accessible name that shows now on the accessibility bus of
DBUS_SESSION_BUS_ADDRESS, in the order of the programs' trees: {"role", "name", "text", "x", "y", "width", "height",
"enabled", "checked", "focused"}: the text it shows (its name when it has no text of its own), its rectangle on the
screen and whether it is enabled, checked (or selected) and has the keyboard's focus."""
import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def showing(states):
    return states.contains(Atspi.StateType.SHOWING) and states.contains(Atspi.StateType.VISIBLE)


def described(node, states):
    """The control as this script prints it."""
    name = node.get_name()
    box = node.get_extents(Atspi.CoordType.SCREEN)
    text = node.get_text_iface()
    return {
        "role": node.get_role_name(),
        "name": name,
        "text": text.get_text(0, text.get_character_count()) if text else name,
        "x": box.x,
        "y": box.y,
        "width": box.width,
        "height": box.height,
        "enabled": states.contains(Atspi.StateType.ENABLED),
        "checked": states.contains(Atspi.StateType.CHECKED) or states.contains(Atspi.StateType.SELECTED),
        "focused": states.contains(Atspi.StateType.FOCUSED),
    }


def collect(node, found):
    # A node that went away while the tree was read (a page replaced) is None, or answers with an error.
    if node is None:
        return
    try:
        states = node.get_state_set()
        application = node.get_role() == Atspi.Role.APPLICATION
        if not application and not showing(states):
            return
        if node.get_name() and not application:
            found.append(described(node, states))
        for i in range(node.get_child_count()):
            collect(node.get_child_at_index(i), found)
    except gi.repository.GLib.Error:
        pass


def main():
    desktop = Atspi.get_desktop(0)
    found = []
    for i in range(desktop.get_child_count()):
        collect(desktop.get_child_at_index(i), found)
    json.dump(found, sys.stdout)
    return 0


if __name__ == "__main__":
    sys.exit(main())
