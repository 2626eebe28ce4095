#!/usr/bin/python3
"""Reads a menu that pops up (a panel's, a tray's) on the accessibility bus of DBUS_SESSION_BUS_ADDRESS as a screen
reader does: menu_rows.py SECONDS READY NAME... [--checked NAME...]. A popped-up menu is not among its program's
controls (GTK reaches a menu only through the widget it hangs from, Qt leaves popups out), so the menu is the one whose
showing, or a row of which the keyboard moves to, the programs tell. Makes the file READY once it listens, then waits
for such a menu with a row of each NAME, and with each name after --checked on a checked row, reading it again as it
changes, for at most SECONDS. Prints, as one JSON object, the menu last read: {"program": the program that shows it,
"rows": [{"role", "name", "text", "x", "y", "width", "height", "enabled", "checked", "focused"}, ...] top to bottom,
separators left out}; {} when none showed. Exits 1 when none had the rows."""
import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # noqa: E402
from shown_controls import described  # noqa: E402

MENUS = ("menu", "popup menu")


def menu_of(node):
    if node.get_role_name() in MENUS:
        return node
    parent = node.get_parent()
    return parent if parent is not None and parent.get_role_name() in MENUS else None


def row(node):
    states = node.get_state_set()
    # A menu's selected row is the one the keyboard is on; checked is its mark alone.
    return described(node, states) | {"checked": states.contains(Atspi.StateType.CHECKED)}


def read(menu):
    rows = [row(child) for child in (menu.get_child_at_index(i) for i in range(menu.get_child_count()))
            if child is not None and child.get_name()]
    program = menu.get_application()
    return {"program": program.get_name() if program else "", "rows": rows}


def main():
    seconds, ready = float(sys.argv[1]), sys.argv[2]
    wanted = sys.argv[3:]
    names = wanted[:wanted.index("--checked")] if "--checked" in wanted else wanted
    checked = wanted[len(names) + 1:]
    loop = GLib.MainLoop()
    menu, last, whole = None, {}, False

    def look():
        nonlocal last, whole
        # The loop ends after the turn it was told to quit in, whose other events (a submenu that showed under the
        # pointer) would be read over the whole menu.
        if whole:
            return
        # A menu that went away while it was read (closed) answers with an error.
        try:
            last = read(menu)
        except gi.repository.GLib.Error:
            return
        shown = {row["name"] for row in last["rows"]}
        ticked = {row["name"] for row in last["rows"] if row["checked"]}
        if set(names) <= shown and set(checked) <= ticked:
            whole = True
            loop.quit()

    def told(event):
        nonlocal menu
        try:
            told_of = menu_of(event.source)
        except gi.repository.GLib.Error:
            return
        if told_of is not None and event.detail1 == 1:
            menu = told_of
            look()

    def again():
        if menu is not None:
            look()
        return True

    listener = Atspi.EventListener.new(told)
    for kind in ("object:state-changed:showing", "object:state-changed:focused", "object:state-changed:selected"):
        listener.register(kind)
    # A panel fills its menu in as it shows, and again as the rows it asked for come.
    GLib.timeout_add(50, again)
    GLib.timeout_add(int(seconds * 1000), loop.quit)
    open(ready, "x").close()
    loop.run()
    json.dump(last, sys.stdout)
    return 0 if whole else 1


if __name__ == "__main__":
    sys.exit(main())
