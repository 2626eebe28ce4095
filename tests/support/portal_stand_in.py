#!/usr/bin/python3
"""A desktop portal's settings on the session bus of DBUS_SESSION_BUS_ADDRESS: it owns org.freedesktop.portal.Desktop
and answers org.freedesktop.portal.Settings's Read of org.freedesktop.appearance color-scheme as the portal's first
version does (the number in a variant in a variant), with the scheme it holds: the first argument, 0 (no preference)
when none is given. The test steers it through the interface org.quorvello.test.PortalStandIn of the same object:
Hold() keeps the answers to Read from then on until Release() gives them all, Set(u) changes the scheme and
announces it as the portal does, with SettingChanged, and Announce(v) announces the value given in its place, keeping
the scheme."""
import sys

from gi.repository import Gio, GLib

NAME = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
SETTINGS = "org.freedesktop.portal.Settings"
INTERFACES = Gio.DBusNodeInfo.new_for_xml("""<node>
  <interface name="org.freedesktop.portal.Settings">
    <method name="Read">
      <arg type="s" name="namespace" direction="in"/>
      <arg type="s" name="key" direction="in"/>
      <arg type="v" name="value" direction="out"/>
    </method>
    <signal name="SettingChanged">
      <arg type="s" name="namespace"/>
      <arg type="s" name="key"/>
      <arg type="v" name="value"/>
    </signal>
  </interface>
  <interface name="org.quorvello.test.PortalStandIn">
    <method name="Hold"/>
    <method name="Release"/>
    <method name="Set">
      <arg type="u" name="scheme" direction="in"/>
    </method>
    <method name="Announce">
      <arg type="v" name="value" direction="in"/>
    </method>
  </interface>
</node>""").interfaces


class Portal:
    def __init__(self, scheme):
        self.scheme = scheme
        self.holding = False
        self.held = []

    def answer(self, invocation):
        invocation.return_value(GLib.Variant("(v)", (GLib.Variant("v", GLib.Variant("u", self.scheme)),)))

    @staticmethod
    def announce(connection, value):
        connection.emit_signal(None, PATH, SETTINGS, "SettingChanged",
                               GLib.Variant("(ssv)", ("org.freedesktop.appearance", "color-scheme", value)))

    def call(self, connection, sender, path, interface, method, arguments, invocation):
        if method == "Read":
            if arguments.unpack() != ("org.freedesktop.appearance", "color-scheme"):
                invocation.return_dbus_error("org.freedesktop.portal.Error.NotFound", "Requested setting not found")
            elif self.holding:
                self.held.append(invocation)
            else:
                self.answer(invocation)
            return
        if method == "Hold":
            self.holding = True
        elif method == "Release":
            self.holding = False
            for held in self.held:
                self.answer(held)
            self.held = []
        elif method == "Set":
            (self.scheme,) = arguments.unpack()
            self.announce(connection, GLib.Variant("u", self.scheme))
        elif method == "Announce":
            self.announce(connection, arguments.get_child_value(0).get_variant())
        invocation.return_value(None)


def main():
    portal = Portal(int(sys.argv[1]) if len(sys.argv) > 1 else 0)
    loop = GLib.MainLoop()

    def acquired(connection, name):
        for interface in INTERFACES:
            connection.register_object(PATH, interface, portal.call, None, None)

    Gio.bus_own_name(Gio.BusType.SESSION, NAME, Gio.BusNameOwnerFlags.NONE, acquired, None,
                     lambda connection, name: loop.quit())
    loop.run()
    return 1


if __name__ == "__main__":
    sys.exit(main())
