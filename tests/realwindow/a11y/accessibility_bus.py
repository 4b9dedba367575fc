"""The connection to the session's accessibility bus, for the checks and the benchmark."""

import re
import subprocess

from gi.repository import Gio


def connect():
    """A new connection to the accessibility bus that the session's bus launcher names."""
    reply = subprocess.run(["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus",
                            "/org/a11y/bus", "org.a11y.Bus.GetAddress"],
                           check=True, capture_output=True, text=True).stdout
    address = re.search(r'string "([^"]*)"', reply).group(1)
    return Gio.DBusConnection.new_for_address_sync(
        address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
        | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
