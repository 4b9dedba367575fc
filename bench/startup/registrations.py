"""Prints when the accessibility registry takes in an application, for the start-up benchmark.

    /usr/bin/python3 registrations.py

Run inside an accessibility session. Starts the registry if it is not running yet (by asking
it for its children: it is started on demand), prints "ready", then one line for each
application the registry embeds, as it announces it (its children-changed signal):

    TIME_US PID

TIME_US is the monotonic clock's time in microseconds when the announcement arrived, PID the
application's process. Runs until it is stopped.
"""

import os
import sys
import time

from gi.repository import Gio, GLib

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests",
                                "realwindow", "a11y"))
import accessibility_bus  # noqa: E402

REGISTRY = "org.a11y.atspi.Registry"
ROOT = "/org/a11y/atspi/accessible/root"


def main():
    bus = accessibility_bus.connect()

    def announced(_connection, _sender, _path, _interface, _member, parameters):
        arrived = time.monotonic_ns() // 1000
        change, _index, _unused, child, _properties = parameters.unpack()
        if change != "add":
            return
        pid = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                            "org.freedesktop.DBus", "GetConnectionUnixProcessID",
                            GLib.Variant("(s)", (child[0],)), None, Gio.DBusCallFlags.NONE,
                            5000, None).unpack()[0]
        print(arrived, pid, flush=True)

    # Any sender: a match on the registry's well-known name would need its owner tracked.
    bus.signal_subscribe(None, "org.a11y.atspi.Event.Object", "ChildrenChanged", ROOT, None,
                         Gio.DBusSignalFlags.NONE, announced)
    bus.call_sync(REGISTRY, ROOT, "org.a11y.atspi.Accessible", "GetChildren", None, None,
                  Gio.DBusCallFlags.NONE, 10000, None)
    print("ready", flush=True)
    GLib.MainLoop().run()


if __name__ == "__main__":
    main()
