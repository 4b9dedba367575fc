"""What a screen reader sees of a program, asked through the AT-SPI client library.

Run by session.sh inside a private accessibility session, with the program already showing:

    /usr/bin/python3 accessible_checks.py PROFILE CHECK...

PROFILE names what the program is expected to show (see PROFILES below): "pelkarosh" and
"probe" for our program and AppProbe, "zenity" for `zenity --question`, the known-good GTK 3
program the checks themselves were first tried on. CHECK is one or more of:

    tree    the application, its window and its buttons: roles, names, states, the exact
            extents in screen and window coordinates (the window's place from xwininfo, the
            buttons' from the form definition, and both confirmed on the screen's pixels),
            hit tests, actions and key bindings, the registry's list
    focus   Tab and Shift+Tab move `focused` (events and states), GrabFocus moves it, and the
            window's activation is followed when another window takes the keyboard
    click   each button's action runs the button's click, once
    keys    each button's key binding, pressed on the keyboard, clicks it
    hostile signals any client of the session bus may send: a PropertiesChanged of
            org.a11y.Status keyed by int32, and one switching accessibility off from a client
            that does not own org.a11y.Bus; the program lives through both and stays listed by
            the registry (run it first, the checks after it then read the program; the program
            must be asking the session bus, session.sh --ask-session)

On Wayland (session.sh --wayland: PROGRAM_SURFACE is set instead of PROGRAM_WINDOW) a client is
never told where its surface is, and GTK 3 reports screen coordinates there from the surface's
top-left corner, the window's place as (0, 0), in logical pixels whatever the output's scale: the
checks expect the same of every program, read the pixels with grim where sway has the surface,
and press keys with wtype.

Every failed expectation is printed; the exit code is 1 when any failed.
"""

import os
import re
import struct
import subprocess
import sys
import time
import warnings

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, Gio, GLib  # noqa: E402

import accessibility_bus  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
FORM = os.path.join(HERE, "..", "..", "..", "app", "Unit1.dfm")

BUTTON_STATES = {"enabled", "sensitive", "showing", "visible", "focusable"}
WINDOW_STATES = {"active", "enabled", "sensitive", "showing", "visible"}

# What each program is expected to show. "app" is the application's name; None for our program,
# which is named by its title, taken from its file's name (see title_of). "buttons" are in the
# window's child order, each with the states it has at start (besides BUTTON_STATES), its key
# binding and what its action does ("line": the program prints it; "exit": the program ends).
# "tab" is the focus's path on Tab from the start; "plain" says the buttons stand on the
# window's plain background (its top left pixel's colour); "cache" that the program answers the
# cache interface (GTK 3 no longer does); "nested" says the buttons lie in panes of the window
# rather than straight in it; "form" names the objects of the form definition that give the
# buttons' places in the window.
PROFILES = {
    "pelkarosh": {
        "app": None,
        "role": Atspi.Role.FRAME,
        "window": "Pelkarosh",
        "buttons": [
            {"name": "Vo Veva", "states": {"focused"}, "keys": "", "form": "XPButton1"},
            {"name": "Zovovar", "states": set(), "keys": "", "form": "XPButton2"},
        ],
        "tab": ["Vo Veva", "Zovovar", "Vo Veva"],
        "plain": True,
        "cache": True,
    },
    # AppProbe started with PELKAROSH_PROBE_CAPTIONS="&Vo Veva|Z&ovovar".
    "probe": {
        "app": None,
        "role": Atspi.Role.FRAME,
        "window": "Pelkarosh",
        "buttons": [
            {"name": "Vo Veva", "states": {"focused"}, "keys": "<Alt>v", "form": "XPButton1",
             "click": ("line", "click XPButton1"), "press": "alt+v"},
            {"name": "Zovovar", "states": set(), "keys": "<Alt>o", "form": "XPButton2",
             "click": ("line", "click XPButton2"), "press": "alt+o"},
        ],
        "tab": ["Vo Veva", "Zovovar", "Vo Veva"],
        "plain": True,
        "cache": True,
    },
    "zenity": {
        "app": "zenity",
        "role": Atspi.Role.DIALOG,
        "window": "Question",
        "buttons": [
            {"name": "No", "states": set(), "keys": "<Alt>n", "click": ("exit",),
             "press": "alt+n"},
            {"name": "Yes", "states": {"focused", "is-default"}, "keys": "<Alt>y",
             "click": ("exit",)},
        ],
        "tab": ["Yes", "Are you sure you want to proceed?", "No", "Yes"],
        "nested": True,
    },
}

failures = []


def title_of(pid):
    """A program's title as our platform derives it from the file it runs: the name without its
    folder, cut at the first dot, every character after the first in lower case ("pelkarosh"
    for /usr/bin/pelkarosh, "Pelkarosh" for PELKAROSH.EXE)."""
    name = os.path.basename(os.readlink(f"/proc/{pid}/exe")).split(".")[0]
    return name[:1] + name[1:].lower()


def expect(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED:", what, flush=True)
    return condition


def expect_equal(actual, expected, what):
    return expect(actual == expected, f"{what}: {actual!r}, expected {expected!r}")


def pump(seconds):
    """Runs the client library's main context for a while, so that events are delivered."""
    context = GLib.MainContext.default()
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        while context.iteration(False):
            pass
        time.sleep(0.01)


def eventually(condition, seconds=5.0):
    """Waits until condition() holds, delivering events meanwhile; returns whether it did."""
    end = time.monotonic() + seconds
    while True:
        if condition():
            return True
        if time.monotonic() >= end:
            return False
        pump(0.02)


def states(accessible):
    """The states the program reports now (asked over the bus, not taken from a cache)."""
    accessible.clear_cache()
    return {Atspi.StateType(s).value_nick for s in accessible.get_state_set().get_states()}


def rect(extents):
    return (extents.x, extents.y, extents.width, extents.height)


def xdotool(*args):
    subprocess.run(["xdotool", *args], check=True)


WAYLAND = "PROGRAM_SURFACE" in os.environ


def press(key):
    """Presses a key as xdotool names it ("Tab", "shift+Tab", "alt+v"), with the modifiers held,
    on the session's window system."""
    if not WAYLAND:
        xdotool("key", key)
        return
    *modifiers, name = key.split("+")
    args = ["wtype", "-s", "50"]
    for modifier in modifiers:
        args += ["-M", modifier]
    args += ["-k", name]
    for modifier in reversed(modifiers):
        args += ["-m", modifier]
    subprocess.run(args, check=True)


def window_geometry(window):
    """The window's place and size on the screen, as the X server has it."""
    text = subprocess.run(["xwininfo", "-id", str(window)], check=True, capture_output=True,
                          text=True).stdout
    field = lambda name: int(re.search(name + r":\s+(-?\d+)", text).group(1))  # noqa: E731
    return (field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"),
            field("Height"))


def surface_geometry():
    """The window's place and size as a Wayland client reports them: its surface's size at the
    origin, since no client is told where its surface is; below the title bar the window draws
    itself where it draws one (PROGRAM_TITLE_BAR), the bar not being part of the window's
    client area."""
    width, height = (int(v) for v in os.environ["PROGRAM_SURFACE"].split()[2:])
    bar = int(os.environ.get("PROGRAM_TITLE_BAR", "0"))
    return (0, bar, width, height - bar)


def form_places():
    """Each object's Left, Top, Width and Height in the form definition, in design pixels."""
    places, current = {}, None
    with open(FORM, encoding="latin-1") as form:
        for line in form:
            words = line.split()
            if words[:1] == ["object"]:
                current = words[1].rstrip(":")
                places[current] = {}
            elif len(words) == 3 and words[1] == "=" and current:
                places[current][words[0]] = words[2]
    return {name: tuple(int(p[k]) for k in ("Left", "Top", "Width", "Height"))
            for name, p in places.items() if all(k in p for k in ("Left", "Top", "Width", "Height"))}


class WaylandScreen:
    """The pixels of the program's surface, read once with grim, addressed as the program's
    screen coordinates on Wayland (logical pixels from the surface's top-left corner): sway has
    the surface at PROGRAM_SURFACE, and each logical pixel is a block of the output's scale."""

    def __init__(self):
        x, y, w, h = (int(v) for v in os.environ["PROGRAM_SURFACE"].split())
        self.scale = int(os.environ.get("SESSION_SCALE", "1"))
        data = subprocess.run(["grim", "-t", "ppm", "-g", f"{x},{y} {w}x{h}", "-"], check=True,
                              capture_output=True).stdout
        # P6, the width, the height and the largest value, each followed by one blank.
        fields, at = [], 0
        while len(fields) < 4:
            end = re.compile(rb"\s").search(data, at).start()
            if end > at:
                fields.append(data[at:end])
            at = end + 1
        if fields[0] != b"P6" or fields[3] != b"255":
            raise RuntimeError(f"grim gave a picture of another kind: {fields}")
        self.width, self.height = int(fields[1]), int(fields[2])
        if (self.width, self.height) != (w * self.scale, h * self.scale):
            raise RuntimeError(f"grim gave {self.width} x {self.height} pixels for {w} x {h} at "
                               f"scale {self.scale}")
        self.pixels = data[at:]

    def pixel(self, x, y):
        at = 3 * ((y * self.scale) * self.width + x * self.scale)
        r, g, b = self.pixels[at:at + 3]
        return r << 16 | g << 8 | b


class Screen:
    """The whole screen's pixels, read once with xwd."""

    def __init__(self):
        data = subprocess.run(["xwd", "-root", "-silent"], check=True, capture_output=True).stdout
        header = struct.unpack(">25I", data[:100])
        size, self.width, self.height = header[0], header[4], header[5]
        self.stride, colours = header[12], header[19]
        self.step = header[11] // 8
        if self.step not in (3, 4) or header[2] != 2:
            raise RuntimeError(f"xwd gave a picture of {self.step} bytes a pixel, format {header[2]}")
        self.little = header[7] == 0
        self.pixels = data[size + 12 * colours:]

    def pixel(self, x, y):
        at = y * self.stride + self.step * x
        value = int.from_bytes(self.pixels[at:at + self.step], "little" if self.little else "big")
        return value & 0xFFFFFF if self.little or self.step == 3 else value >> 8


def find_application(name):
    desktop = Atspi.get_desktop(0)
    found = [desktop.get_child_at_index(i) for i in range(desktop.get_child_count())]
    return [a for a in found if a is not None and a.get_name() == name]


def buttons_of(window):
    """The push buttons under window, depth first."""
    found = []

    def walk(accessible):
        for i in range(accessible.get_child_count()):
            child = accessible.get_child_at_index(i)
            if child.get_role() == Atspi.Role.PUSH_BUTTON:
                found.append(child)
            walk(child)

    walk(window)
    return found


class Program:
    """The program's accessible objects, found once the registry lists it."""

    def __init__(self, profile):
        self.profile = profile
        self.pid = int(os.environ["PROGRAM_PID"])
        self.xid = None if WAYLAND else int(os.environ["PROGRAM_WINDOW"])
        # How many of the extents' pixels each design pixel is: GDK_SCALE's on X11; on Wayland
        # the extents are logical pixels, which are design pixels at every output scale.
        self.scale = 1 if WAYLAND else int(os.environ.get("GDK_SCALE", "1"))
        name = profile["app"] or title_of(self.pid)
        apps = []
        eventually(lambda: apps.extend(find_application(name)) or apps, 10)
        if not apps:
            raise SystemExit(f"FAILED: no application {name!r} on the desktop")
        expect_equal(len(apps), 1, "applications of that name")
        self.app = apps[0]
        windows = [self.app.get_child_at_index(i) for i in range(self.app.get_child_count())]
        if not expect_equal(len(windows), 1, "the application's windows"):
            raise SystemExit(1)
        self.window = windows[0]
        self.buttons = {b.get_name(): b for b in buttons_of(self.window)}

    def button(self, name):
        return self.buttons[name]


def check_tree(program):
    profile, app, window = program.profile, program.app, program.window
    expect_equal(app.get_role(), Atspi.Role.APPLICATION, "the application's role")
    expect_equal(app.get_process_id(), program.pid, "the application's process")
    expect(app.get_toolkit_name() != "", "the application names its toolkit")
    expect(app.get_toolkit_version() != "", "the application gives its toolkit's version")
    expect_equal(window.get_role(), profile["role"], "the window's role")
    expect_equal(window.get_name(), profile["window"], "the window's name")
    expect_equal(states(window), WINDOW_STATES, "the window's states")
    expect_equal(window.get_parent().get_name(), app.get_name(), "the window's parent")

    names = [b.get_name() for b in buttons_of(window)]
    expect_equal(names, [b["name"] for b in profile["buttons"]], "the push buttons, in order")

    # The window's place is the X server's (on Wayland the origin, and the surface's size as
    # sway has it); a button's place in it is the form definition's, in design pixels,
    # magnified by the screen's scale.
    frame = surface_geometry() if WAYLAND else window_geometry(program.xid)
    expect_equal(rect(window.get_extents(Atspi.CoordType.SCREEN)), frame,
                 "the window's screen extents")
    expect_equal(rect(window.get_extents(Atspi.CoordType.WINDOW)), (0, 0) + frame[2:],
                 "the window's window extents")
    places = form_places()
    screen = WaylandScreen() if WAYLAND else Screen()
    background = screen.pixel(frame[0], frame[1])
    for expected in profile["buttons"]:
        name = expected["name"]
        if not expect(name in program.buttons, f"a push button {name!r}"):
            continue
        button = program.button(name)
        if not profile.get("nested"):
            expect_equal(button.get_parent().get_name(), window.get_name(), f"{name}'s parent")
        expect_equal(states(button), BUTTON_STATES | expected["states"], f"{name}'s states")
        on_screen = rect(button.get_extents(Atspi.CoordType.SCREEN))
        in_window = rect(button.get_extents(Atspi.CoordType.WINDOW))
        if "form" in expected:
            s = program.scale
            x, y, w, h = places[expected["form"]]
            expect_equal(on_screen, (frame[0] + s * x, frame[1] + s * y, s * w, s * h),
                         f"{name}'s screen extents")
            expect_equal(in_window, (s * x, s * y, s * w, s * h), f"{name}'s window extents")
        else:
            expect(frame[0] <= on_screen[0] and on_screen[0] + on_screen[2] <= frame[0] + frame[2]
                   and frame[1] <= on_screen[1]
                   and on_screen[1] + on_screen[3] <= frame[1] + frame[3],
                   f"{name}'s screen extents {on_screen} inside the window's {frame}")
            expect_equal(in_window[:2], (on_screen[0] - frame[0], on_screen[1] - frame[1]),
                         f"{name}'s window extents")
        check_drawn_at(screen, background if profile.get("plain") else None, name, on_screen)
        check_hit_tests(window, button, name, on_screen)
        expect_equal(button.get_n_actions(), 1, f"{name}'s actions")
        expect_equal(action_name(button), "click", f"{name}'s action")
        expect_equal(button.get_key_binding(0), expected["keys"], f"{name}'s key binding")
    name = check_registry(program)
    if name and profile.get("cache"):
        check_cache(program, name)


def action_name(accessible):
    # Its replacement, atspi_action_get_name, is hidden behind Accessible's get_name in Python.
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        return accessible.get_action_name(0)


def check_drawn_at(screen, background, name, extents):
    """The button's outline is drawn on the rows and columns its extents end at: the pixels just
    outside differ, and are the window's background where one is given."""
    x, y, w, h = extents
    mid_x, mid_y = x + w // 2, y + h // 2
    for inside, outside, edge in (((x, mid_y), (x - 1, mid_y), "left"),
                                  ((x + w - 1, mid_y), (x + w, mid_y), "right"),
                                  ((mid_x, y), (mid_x, y - 1), "top"),
                                  ((mid_x, y + h - 1), (mid_x, y + h), "bottom")):
        inner, outer = screen.pixel(*inside), screen.pixel(*outside)
        expect(inner != outer and (background is None or outer == background),
               f"{name}'s {edge} edge on the screen: {inner:06x} at {inside}, {outer:06x} at "
               f"{outside}, background {'none given' if background is None else f'{background:06x}'}")


def check_hit_tests(window, button, name, extents):
    """Contains and AccessibleAtPoint agree with the extents, right and bottom edges excluded."""
    x, y, w, h = extents
    screen = Atspi.CoordType.SCREEN
    for px, py, inside in ((x, y, True), (x + w - 1, y + h - 1, True), (x - 1, y, False),
                           (x + w, y, False), (x, y + h, False), (x, y - 1, False)):
        expect_equal(button.contains(px, py, screen), inside, f"{name} contains ({px}, {py})")
    hit = deepest_at(window, x + w // 2, y + h // 2, screen)
    expect_equal(hit.get_name() if hit else None, name, f"the object at {name}'s middle")
    hit = deepest_at(window, x + w // 2, y + h, screen)
    expect(hit is None or hit.get_name() != name,
           f"the object just below {name} is {name} (its bottom edge is excluded)")
    in_window = button.get_extents(Atspi.CoordType.WINDOW)
    hit = deepest_at(window, in_window.x, in_window.y, Atspi.CoordType.WINDOW)
    expect_equal(hit.get_name() if hit else None, name,
                 f"the object at {name}'s corner in window coordinates")


def deepest_at(accessible, x, y, kind):
    """The innermost object at a point, asking each object for its child there, until one has
    none there: it answers nothing then (a client that took an answer of itself would loop, so
    that stops the walk too)."""
    found = None
    while accessible is not None and accessible.get_child_count() > 0:
        child = accessible.get_accessible_at_point(x, y, kind)
        if child is None or child.path == accessible.path:
            break
        accessible = found = child
    return found


def check_registry(program):
    """The registry lists the program's root, under the program's own connection."""
    bus = accessibility_bus.connect()
    children = bus.call_sync("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root",
                             "org.a11y.atspi.Accessible", "GetChildren", None, None,
                             Gio.DBusCallFlags.NONE, 5000, None).unpack()[0]
    mine = []
    for name, path in children:
        pid = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                            "org.freedesktop.DBus", "GetConnectionUnixProcessID",
                            GLib.Variant("(s)", (name,)), None, Gio.DBusCallFlags.NONE, 5000,
                            None).unpack()[0]
        if pid == program.pid:
            mine.append((name, path))
    expect_equal([path for _, path in mine], ["/org/a11y/atspi/accessible/root"],
                 "the registry's entries of the program")
    return mine[0][0] if mine else None


def state_words(accessible):
    """The states as the protocol sends them: bit N of a pair of 32-bit words for state N."""
    words = [0, 0]
    accessible.clear_cache()
    for state in accessible.get_state_set().get_states():
        words[int(state) // 32] |= 1 << (int(state) % 32)
    return words


def check_cache(program, bus_name):
    """The cache interface's items (what a screen reader loads at once instead of asking each
    object) agree with what the objects themselves answer: name, role, parent, index, children
    and states of the window and of each button."""
    items = accessibility_bus.connect().call_sync(bus_name, "/org/a11y/atspi/cache", "org.a11y.atspi.Cache",
                                 "GetItems", None, None, Gio.DBusCallFlags.NONE, 5000,
                                 None).unpack()[0]
    by_path = {}
    for item in items:
        (_, path), _, (_, parent), index, count, _, name, role, _, words = item
        by_path.setdefault(path, []).append((parent, index, count, name, role, list(words)))
    window = program.window
    for accessible, parent in [(window, program.app)] + [(b, window) for b in program.buttons.values()]:
        name = accessible.get_name()
        rows = by_path.get(accessible.path, [])
        if not expect_equal(len(rows), 1, f"the cache's items for {name!r} ({accessible.path})"):
            continue
        parent_path, index, count, cached_name, role, words = rows[0]
        expect_equal(cached_name, name, f"{name}'s name in the cache")
        expect_equal(role, int(accessible.get_role()), f"{name}'s role in the cache")
        expect_equal(parent_path, parent.path, f"{name}'s parent in the cache")
        expect_equal(index, accessible.get_index_in_parent(), f"{name}'s index in the cache")
        expect_equal(count, accessible.get_child_count(), f"{name}'s children in the cache")
        expect_equal(words, state_words(accessible), f"{name}'s states in the cache")


class Events:
    """The events of some types, as they come."""

    def __init__(self, *types):
        self.seen = []
        self.listener = Atspi.EventListener.new(self._take)
        for t in types:
            self.listener.register(t)
        pump(0.2)

    def _take(self, event):
        self.seen.append((event.type, event.source.get_name(), event.detail1))

    def clear(self):
        self.seen.clear()

    def has(self, kind, source, detail):
        return (kind, source, detail) in self.seen


def has_buttons(program):
    missing = [b["name"] for b in program.profile["buttons"] if b["name"] not in program.buttons]
    return expect(not missing, f"no push buttons {missing} to check")


def check_focus(program):
    """Tab and Shift+Tab move the focus along the profile's path; the old and the new object
    each say so in an event and in their states. GrabFocus moves it too."""
    if not has_buttons(program):
        return
    path = program.profile["tab"]
    events = Events("object:state-changed:focused", "window:activate", "window:deactivate")
    named = lambda name: program.button(name) if name in program.buttons else None  # noqa: E731
    focused = lambda: [n for n, b in program.buttons.items() if "focused" in states(b)]  # noqa: E731

    def moved(key, old, new):
        events.clear()
        press(key)
        what = f"{key} from {old!r} to {new!r}"
        expect(eventually(lambda: events.has("object:state-changed:focused", old, 0)
                          and events.has("object:state-changed:focused", new, 1)),
               f"{what}: focused events, seen {events.seen}")
        if named(new):
            expect(eventually(lambda: focused() == [new]), f"{what}: focused is {focused()}")

    expect_equal(focused(), [path[0]], "the focused button at start")
    for old, new in zip(path, path[1:]):
        moved("Tab", old, new)
    backwards = list(reversed(path))
    for old, new in zip(backwards, backwards[1:]):
        moved("shift+Tab", old, new)

    # GrabFocus: from the first button to the next one and back.
    first, second = path[0], [b["name"] for b in program.profile["buttons"] if b["name"] != path[0]][0]
    for old, new in ((first, second), (second, first)):
        events.clear()
        expect(program.button(new).grab_focus(), f"GrabFocus on {new}")
        expect(eventually(lambda: focused() == [new]), f"GrabFocus on {new}: focused is {focused()}")
        expect(eventually(lambda: events.has("object:state-changed:focused", new, 1)),
               f"GrabFocus on {new}: focused event, seen {events.seen}")

    # Another window takes the keyboard: the window is no longer active and nothing in it is
    # focused; given the keyboard back, it is active with the same button focused.
    other = OtherWindow(program)
    try:
        events.clear()
        other.focus()
        window = program.window.get_name()
        expect(eventually(lambda: "active" not in states(program.window)),
               "the window is active while another has the keyboard")
        expect(eventually(lambda: events.has("window:deactivate", window, 0)),
               f"window:deactivate, seen {events.seen}")
        expect(eventually(lambda: focused() == []), f"focused while inactive: {focused()}")
        events.clear()
        other.give_back()
        expect(eventually(lambda: "active" in states(program.window)),
               "the window is not active again with the keyboard back")
        expect(eventually(lambda: events.has("window:activate", window, 0)),
               f"window:activate, seen {events.seen}")
        expect(eventually(lambda: focused() == [first]), f"focused when active again: {focused()}")
    finally:
        other.close()


class OtherWindow:
    """A second window that can take the keyboard from the program's: xlogo on X11; on Wayland
    a second copy of the program itself (without accessibility, so that the registry lists only
    the first), since a native client is needed and sway gives the keyboard to whichever window
    it is told to focus."""

    def __init__(self, program):
        self.program = program
        if WAYLAND:
            env = dict(os.environ, NO_AT_BRIDGE="1")
            with open(f"/proc/{program.pid}/cmdline", "rb") as line:
                argv = [a.decode() for a in line.read().split(b"\0")[:-1]]
            self.process = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL,
                                            stderr=subprocess.DEVNULL)
            if not eventually(lambda: sway_has_window(self.process.pid), 10):
                raise SystemExit("FAILED: the second window did not show on sway")
        else:
            self.process = subprocess.Popen(["xlogo", "-geometry", "100x100+0+0"],
                                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            found = subprocess.run(["xdotool", "search", "--sync", "--onlyvisible", "--classname",
                                    "xlogo"], capture_output=True, text=True, timeout=10)
            self.xid = found.stdout.split()[0]

    def focus(self):
        if WAYLAND:
            subprocess.run(["swaymsg", f"[pid={self.process.pid}] focus"], check=True,
                           stdout=subprocess.DEVNULL)
        else:
            xdotool("windowfocus", "--sync", self.xid)

    def give_back(self):
        if WAYLAND:
            subprocess.run(["swaymsg", f"[pid={self.program.pid}] focus"], check=True,
                           stdout=subprocess.DEVNULL)
        else:
            xdotool("windowfocus", "--sync", str(self.program.xid))

    def close(self):
        self.process.terminate()
        self.process.wait()


def sway_has_window(pid):
    found = subprocess.run(["/usr/bin/python3", os.path.join(HERE, "..", "wayland", "sway-window.py"),
                            str(pid)], capture_output=True, text=True)
    return found.returncode == 0 and found.stdout.strip() != ""


def output_lines():
    with open(os.environ["PROGRAM_OUTPUT"], encoding="utf-8") as output:
        return output.read().splitlines()


def settle_output(seconds=0.5):
    """The program's lines once it has printed nothing new for a while."""
    lines = output_lines()
    while True:
        time.sleep(seconds)
        now = output_lines()
        if now == lines:
            return now
        lines = now


def check_effect(program, start, expected, what):
    """Waits for the effect of something done to a button: the program prints a line once (and
    no other line of its kind: no other click), or ends."""
    if expected[0] == "line":
        value = expected[1]
        expect(eventually(lambda: value in output_lines()[start:]), f"{what}: no {value!r}")
        kind = value.split()[0] + " "
        expect_equal([line for line in settle_output()[start:] if line.startswith(kind)], [value],
                     f"{what}: the program's lines of that kind")
    else:
        # The program is session.sh's child, not ours: its exit code is not ours to read, but a
        # program that ended leaves no process behind.
        gone = lambda: not os.path.exists(f"/proc/{program.pid}/exe")  # noqa: E731
        expect(eventually(gone), f"{what}: the program still runs")


def check_click(program):
    if not has_buttons(program):
        return
    # The last button first: a program that ends on a click can be clicked only once.
    for expected in reversed(program.profile["buttons"]):
        if "click" not in expected:
            continue
        start = len(settle_output())
        expect(program.button(expected["name"]).do_action(0), f"DoAction on {expected['name']}")
        check_effect(program, start, expected["click"], f"the click action of {expected['name']}")
        if expected["click"][0] == "exit":
            return


def check_keys(program):
    if not has_buttons(program):
        return
    for expected in program.profile["buttons"]:
        if "press" not in expected:
            continue
        start = len(settle_output())
        press(expected["press"])
        check_effect(program, start, expected["click"],
                     f"{expected['name']}'s key binding {expected['keys']}")
        if expected["click"][0] == "exit":
            return


def session_name_of(bus, pid):
    """The unique name of the process's connection to the bus, or None."""
    names = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                          "ListNames", None, None, Gio.DBusCallFlags.NONE, 5000, None).unpack()[0]
    for name in names:
        if not name.startswith(":"):
            continue
        try:
            owner = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                  "org.freedesktop.DBus", "GetConnectionUnixProcessID",
                                  GLib.Variant("(s)", (name,)), None, Gio.DBusCallFlags.NONE, 5000,
                                  None).unpack()[0]
        except GLib.Error:
            continue  # gone since the list was made
        if owner == pid:
            return name
    return None


def check_hostile(program):
    session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    name = session_name_of(session, program.pid)
    if not expect(name, "the program has no connection to the session bus"):
        return
    status = "org.a11y.Status"
    signals = (
        ("a dictionary keyed by int32",
         GLib.Variant("(sa{iv}as)", (status, {66: GLib.Variant("b", True)}, []))),
        ("accessibility switched off by a client that is not org.a11y.Bus",
         GLib.Variant("(sa{sv}as)", (status, {"IsEnabled": GLib.Variant("b", False),
                                              "ScreenReaderEnabled": GLib.Variant("b", False)},
                                     []))),
    )
    for what, arguments in signals:
        session.emit_signal(name, "/org/a11y/bus", "org.freedesktop.DBus.Properties",
                            "PropertiesChanged", arguments)
        # Answered once the program has dispatched what came before it on this connection.
        try:
            session.call_sync(name, "/", "org.freedesktop.DBus.Peer", "Ping", None, None,
                              Gio.DBusCallFlags.NONE, 5000, None)
        except GLib.Error as error:
            expect(False, f"{what}: the program does not answer on the session bus: {error.message}")
        if not expect(os.path.exists(f"/proc/{program.pid}/exe"), f"{what}: the program ended"):
            return
        # Leaving the accessibility bus takes a moment to reach the registry.
        pump(0.3)
        expect(check_registry(program) is not None, f"{what}: the registry lost the program")


CHECKS = {"tree": check_tree, "focus": check_focus, "click": check_click, "keys": check_keys,
          "hostile": check_hostile}


def main():
    if len(sys.argv) < 3 or sys.argv[1] not in PROFILES or any(c not in CHECKS for c in sys.argv[2:]):
        sys.exit(f"usage: accessible_checks.py {'|'.join(PROFILES)} {'|'.join(CHECKS)}...")
    program = Program(PROFILES[sys.argv[1]])
    for check in sys.argv[2:]:
        CHECKS[check](program)
    if failures:
        print(f"{len(failures)} expectation(s) failed", flush=True)
        sys.exit(1)
    print("all expectations held:", " ".join(sys.argv[2:]), flush=True)


if __name__ == "__main__":
    main()
