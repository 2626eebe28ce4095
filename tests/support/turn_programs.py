#!/usr/bin/python3
"""Returns once every program on the accessibility bus of DBUS_SESSION_BUS_ADDRESS has answered a question that its
main thread answers: a program that had input or a redraw waiting (a key pressed, a click) has turned its loop past it
by then. A program that does not answer in time, busy or stopped, is asked again; one that left the bus is not."""
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def busy(error):
    return "NoReply" in error.message or "imed out" in error.message or "Timeout" in error.message


def answers(program):
    while True:
        try:
            # What a program's children are is read from the program itself once the cache is cleared.
            program.clear_cache()
            program.get_child_count()
            return
        except gi.repository.GLib.Error as error:
            if not busy(error):
                return
            time.sleep(0.05)


def main():
    desktop = Atspi.get_desktop(0)
    desktop.clear_cache()
    for i in range(desktop.get_child_count()):
        program = desktop.get_child_at_index(i)
        if program is not None:
            answers(program)
    return 0


if __name__ == "__main__":
    sys.exit(main())
