#!/usr/bin/python3
"""A watcher of status notifier items on the session bus of DBUS_SESSION_BUS_ADDRESS, as a panel that shows them runs
one: status_notifier_watcher.py panel|none|silent. It owns org.kde.StatusNotifierWatcher, takes items in with
RegisterStatusNotifierItem (each once, however often registered, and known as watchers know them, by its name and its
object's path: "<name>/StatusNotifierItem"; StatusNotifierItemRegistered and PropertiesChanged tell of each), tells
whether a panel shows them (IsStatusNotifierHostRegistered: true with "panel", else false until the test says so: with
"none" it is a watcher that runs apart from any panel, as a desktop's background service does), and reads each item's
pictures and tooltip as a panel does, when it takes the item in and again at each NewIcon and NewToolTip of the item's.
With "silent" it owns the name and never answers a call but the test's. The test steers it through the interface
org.quorvello.test.Watcher of the same object: Panel() has a panel come to it, Items() gives the items taken in, Shown()
what was read of the last one, as JSON ({"pictures": [[width, height, ["AARRGGBB", ...]], ...], "tip": title, "icons":
how many NewIcon were heard}), Unanswered() the members of the calls it left unanswered, in order, and Click(method, x,
y) calls the last item's Activate, SecondaryActivate or ContextMenu, answering before the item does.

status_notifier_watcher.py read SERVICE Get|GetAll is a peer of its own that reads the pictures of the item SERVICE,
through Get or GetAll, says "read" on its standard output and runs until it is ended."""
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
    <method name="Unanswered"><arg type="as" direction="out"/></method>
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
        self.unanswered = []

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
        # Known by its name and its object's path, as watchers name their items.
        item = service + "/StatusNotifierItem"
        if item in self.items:
            return
        self.items.append(item)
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
        self.connection.emit_signal(None, PATH, NAME, "StatusNotifierItemRegistered", GLib.Variant("(s)", (item,)))
        self.changed("RegisteredStatusNotifierItems", GLib.Variant("as", self.items))

    def changed(self, prop, value):
        self.connection.emit_signal(None, PATH, "org.freedesktop.DBus.Properties", "PropertiesChanged",
                                    GLib.Variant("(sa{sv}as)", (NAME, {prop: value}, [])))

    def call(self, connection, sender, path, interface, method, arguments, invocation):
        if method == "RegisterStatusNotifierItem":
            self.take_in(arguments.unpack()[0], sender)
            invocation.return_value(None)
        elif method == "RegisterStatusNotifierHost":
            invocation.return_value(None)
        elif method == "Panel":
            self.panel = True
            connection.emit_signal(None, PATH, NAME, "StatusNotifierHostRegistered", None)
            self.changed("IsStatusNotifierHostRegistered", GLib.Variant("b", True))
            invocation.return_value(None)
        elif method == "Items":
            invocation.return_value(GLib.Variant("(as)", (self.items,)))
        elif method == "Shown":
            invocation.return_value(GLib.Variant("(s)", (json.dumps(self.shown),)))
        elif method == "Unanswered":
            invocation.return_value(GLib.Variant("(as)", (self.unanswered,)))
        elif method == "Click":
            name, x, y = arguments.unpack()
            invocation.return_value(None)
            service, path = self.items[-1].split("/", 1)
            connection.call(service, "/" + path, ITEM, name, GLib.Variant("(ii)", (x, y)), None,
                            Gio.DBusCallFlags.NONE, -1, None, None)

    def get(self, connection, sender, path, interface, prop):
        if prop == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", self.items)
        if prop == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", self.panel)
        return GLib.Variant("i", 0)


def read(service, how):
    connection = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    arguments = GLib.Variant("(s)", (ITEM,)) if how == "GetAll" else GLib.Variant("(ss)", (ITEM, "IconPixmap"))
    connection.call_sync(service, "/StatusNotifierItem", "org.freedesktop.DBus.Properties", how, arguments, None,
                         Gio.DBusCallFlags.NONE, -1, None)
    print("read", flush=True)
    GLib.MainLoop().run()


def silenced(watcher):
    """A filter of the connection's messages that drops every call of the watcher's object but the test's, and keeps
    the member of each it dropped."""
    def drop(connection, message, incoming):
        if (incoming and message.get_message_type() == Gio.DBusMessageType.METHOD_CALL and message.get_path() == PATH
                and message.get_interface() != "org.quorvello.test.Watcher"):
            watcher.unanswered.append(message.get_member())
            return None
        return message
    return drop


def main():
    mode = sys.argv[1] if len(sys.argv) > 1 else "none"
    if mode == "read":
        read(sys.argv[2], sys.argv[3])
        return
    connection = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    watcher = Watcher(connection, mode == "panel")
    if mode == "silent":
        connection.add_filter(silenced(watcher))
    for interface in INTERFACES:
        connection.register_object(PATH, interface, watcher.call, watcher.get, None)
    loop = GLib.MainLoop()
    Gio.bus_own_name_on_connection(connection, NAME, Gio.BusNameOwnerFlags.NONE, None, lambda *_: loop.quit())
    loop.run()


main()
