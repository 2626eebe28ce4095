#!/usr/bin/python3
"""A watcher of status notifier items on the session bus of DBUS_SESSION_BUS_ADDRESS, as a panel that shows them runs
one: it owns org.kde.StatusNotifierWatcher, takes items in with RegisterStatusNotifierItem, tells whether a panel
shows them (IsStatusNotifierHostRegistered: true when the first argument is "panel", else false until the test says
so), and reads each item's pictures and tooltip as a panel does, when it takes the item in and again at each NewIcon
and NewToolTip of the item's. The test steers it through the interface org.quorvello.test.Watcher of the same object:
Panel() has a panel come to it, Items() gives the items taken in, Shown() what was read of the last one, as JSON
({"pictures": [[width, height, ["AARRGGBB", ...]], ...], "tip": title, "icons": how many NewIcon were heard}), and
Click(method, x, y) calls the last item's Activate, SecondaryActivate or ContextMenu, answering before the item does."""
import json
import sys

from gi.repository import Gio, GLib

NAME = "org.kde.StatusNotifierWatcher"
PATH = "/StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
INTERFACES = Gio.DBusNodeInfo.new_for_xml("""<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem">
      <arg type="s" name="service" direction="in"/>
    </method>
    <method name="RegisterStatusNotifierHost">
      <arg type="s" name="service" direction="in"/>
    </method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>
  <interface name="org.quorvello.test.Watcher">
    <method name="Panel"/>
    <method name="Items"><arg type="as" direction="out"/></method>
    <method name="Shown"><arg type="s" direction="out"/></method>
    <method name="Click">
      <arg type="s" name="method" direction="in"/>
      <arg type="i" name="x" direction="in"/>
      <arg type="i" name="y" direction="in"/>
    </method>
  </interface>
</node>""").interfaces


class Watcher:
    def __init__(self, connection, panel):
        self.connection = connection
        self.panel = panel
        self.items = []
        self.shown = {"pictures": [], "tip": None, "icons": 0}

    def read(self, service, prop, then):
        def done(connection, result):
            try:
                then(connection.call_finish(result).unpack()[0])
            except GLib.Error:
                pass
        self.connection.call(service, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", "Get",
                             GLib.Variant("(ss)", (ITEM, prop)), None, Gio.DBusCallFlags.NONE, -1, None, done)

    def read_pictures(self, service):
        def take(pictures):
            self.shown["pictures"] = [[w, h, ["%02X%02X%02X%02X" % tuple(data[i:i + 4])
                                              for i in range(0, len(data), 4)]] for w, h, data in pictures]
        self.read(service, "IconPixmap", take)

    def read_tip(self, service):
        def take(tip):
            self.shown["tip"] = tip[2]
        self.read(service, "ToolTip", take)

    def take_in(self, service, sender):
        self.items.append(service)
        def heard(connection, sender_name, path, interface, signal, arguments):
            if signal == "NewIcon":
                self.shown["icons"] += 1
                self.read_pictures(service)
            elif signal == "NewToolTip":
                self.read_tip(service)
        self.connection.signal_subscribe(sender, ITEM, None, "/StatusNotifierItem", None,
                                         Gio.DBusSignalFlags.NONE, heard)
        self.read_pictures(service)
        self.read_tip(service)
        self.connection.emit_signal(None, PATH, NAME, "StatusNotifierItemRegistered", GLib.Variant("(s)", (service,)))

    def call(self, connection, sender, path, interface, method, arguments, invocation):
        if method == "RegisterStatusNotifierItem":
            self.take_in(arguments.unpack()[0], sender)
            invocation.return_value(None)
        elif method == "RegisterStatusNotifierHost":
            invocation.return_value(None)
        elif method == "Panel":
            self.panel = True
            connection.emit_signal(None, PATH, NAME, "StatusNotifierHostRegistered", None)
            invocation.return_value(None)
        elif method == "Items":
            invocation.return_value(GLib.Variant("(as)", (self.items,)))
        elif method == "Shown":
            invocation.return_value(GLib.Variant("(s)", (json.dumps(self.shown),)))
        elif method == "Click":
            name, x, y = arguments.unpack()
            invocation.return_value(None)
            connection.call(self.items[-1], "/StatusNotifierItem", ITEM, name, GLib.Variant("(ii)", (x, y)), None,
                            Gio.DBusCallFlags.NONE, -1, None, None)

    def get(self, connection, sender, path, interface, prop):
        if prop == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", self.items)
        if prop == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", self.panel)
        return GLib.Variant("i", 0)


def main():
    connection = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    watcher = Watcher(connection, len(sys.argv) > 1 and sys.argv[1] == "panel")
    for interface in INTERFACES:
        connection.register_object(PATH, interface, watcher.call, watcher.get, None)
    loop = GLib.MainLoop()
    Gio.bus_own_name_on_connection(connection, NAME, Gio.BusNameOwnerFlags.NONE, None, lambda *_: loop.quit())
    loop.run()


main()
