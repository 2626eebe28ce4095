#!/usr/bin/python3
"""A panel's reading of a menu on the session bus of DBUS_SESSION_BUS_ADDRESS through libdbusmenu's client, the one
GTK's panels show menus with: dbusmenu_reader.py SERVICE PATH [CLICK]. It takes the menu's layout as the client does
when it is made, says that the menu is about to show, as a panel does when it opens it, waits for the layout the menu
gives then, once the client took in every answer, and prints the menu as JSON: {"items": [...], "revision": the layout's
revision}, each item {"type", "label", "enabled", "toggle-type", "toggle-state", "children-display", "submenu": [...]}
as the client reads them (the label as given, its mnemonics unread), a separator {"type": "separator"}. With CLICK, the
item's indices joined by "/" ("7/0": the first of the eighth's submenu), it clicks that item once it has printed, and
ends when the menu has answered."""
import json
import sys

import gi

gi.require_version("Dbusmenu", "0.4")
from gi.repository import Dbusmenu, Gio, GLib  # noqa: E402

MENU = "com.canonical.dbusmenu"


def described(item):
    if item.property_get("type") == "separator":
        return {"type": "separator"}
    return {
        "type": item.property_get("type"),
        "label": item.property_get("label"),
        "enabled": item.property_get_bool("enabled"),
        "toggle-type": item.property_get("toggle-type"),
        "toggle-state": item.property_get_int("toggle-state"),
        "children-display": item.property_get("children-display"),
        "submenu": [described(child) for child in item.get_children()],
    }


def main():
    service, path = sys.argv[1], sys.argv[2]
    click = [int(index) for index in sys.argv[3].split("/")] if len(sys.argv) > 3 else None
    connection = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    client = Dbusmenu.Client.new(service, path)
    loop = GLib.MainLoop()
    layouts = []
    client.connect("layout-updated", lambda *_: (layouts.append(True), loop.quit()))
    GLib.timeout_add_seconds(20, lambda: sys.exit("no answer"))
    # The layout the client reads as it is made.
    loop.run()

    def revision():
        return connection.call_sync(service, path, MENU, "GetLayout", GLib.Variant("(iias)", (0, 0, [])),
                                    None, Gio.DBusCallFlags.NONE, -1, None).unpack()[0]

    def settle():
        """Until the client has taken in every answer to what it asked: the menu answers in order, on the one
        connection of the process, so what the client asked before this question was answered before it."""
        context = GLib.MainContext.default()
        while True:
            revision()
            took = False
            while context.iteration(False):
                took = True
            if not took:
                return

    settle()
    read = len(layouts)
    changed = connection.call_sync(service, path, MENU, "AboutToShow", GLib.Variant("(i)", (0,)), None,
                                   Gio.DBusCallFlags.NONE, -1, None).unpack()[0]
    # The new layout, once the client read it.
    if changed and len(layouts) == read:
        loop.run()
    settle()
    print(json.dumps({"items": [described(item) for item in client.get_root().get_children()],
                      "revision": revision()}), flush=True)
    if click is None:
        return
    item = client.get_root()
    for index in click:
        item = item.get_children()[index]
    client.connect("event-result", lambda *_: loop.quit())
    item.handle_event("clicked", GLib.Variant("i", 0), 0)
    loop.run()


main()
