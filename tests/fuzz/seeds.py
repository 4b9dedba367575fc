#!/usr/bin/env python3
"""Writes the hand-made seeds of the fuzzing corpus (corpus/<harness>/seed-*), the inputs the unit
tests build, in each harness's input format (each harness's source describes its own). Real files (the program's form definition, fonts-wine's
fonts, reference pictures, a captured XSETTINGS property) are copied by hand; inputs that once broke a harness are kept as libFuzzer
named them. Run it from anywhere: it writes next to itself."""
import codecs
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


# Seeds that show a fault not yet fixed: kept in known-faults/, which the suite does not replay,
# until the fix lands; then they move to the corpus.
KNOWN_FAULTS = set()


def write(harness, name, data):
    place = "known-faults" if (harness, name) in KNOWN_FAULTS else "corpus"
    folder = os.path.join(HERE, place, harness)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("utf-8")
    with open(os.path.join(folder, "seed-" + name), "wb") as out:
        out.write(data)


# Form definitions: every kind of value the reader knows.
write("form_definition", "all-values.dfm", """object Form1: TForm1
  Left = 483
  Top = $155
  Caption = 'Pel'#39'ka' +
    'rosh'#$263A
  Font.Style = [fsBold, fsItalic]
  Tag = -1
  Scale = 1.5E2
  Ratio = 2.5s
  Lines.Strings = (
    'one'
    'two')
  Items = <
    item
      Caption = 'a'
    end
    item
    end>
  Data = {0A0B0C0D}
  object XPButton1: TXPButton
    Left = 8
    Caption = '&Vo Veva'
    Default = True
    Enabled = False
  end
  inline XPButton2: TXPButton [1]
    Caption = 'Zovovar'
  end
  inherited Other: TXPButton
  end
end
""")
write("form_definition", "renamed-then-unknown.dfm", """object Form1: TForm1
  object XPButton1: TXPButton
    Name = 'Renamed'
  end
  object XPButton2: TNoSuchClass
  end
end
""")

# XSETTINGS (the property xsettingsd served, corpus/xsettings/xsettingsd-captured, was copied
# from the scale tests): the same settings from a big-endian manager.
write("xsettings", "big-endian",
      b"\x01\0\0\0" + struct.pack(">II", 7, 2) + b"\x02\0\0\x08Net/Tint" + b"\0" * 4 + b"c" * 8 +
      b"\x00\0\0\x17Gdk/WindowScalingFactor\0" + struct.pack(">II", 0, 3))

# Resource strings as xrdb leaves them.
write("xft_dpi", "xrdb", "Xft.dpi:\t192\n")
write("xft_dpi", "several", "*background:\tgrey\n  Xft.dpi :  144.0\nXft.rgba:\trgb\n")
write("xft_dpi", "empty-value", "Xft.dpi:\n")
write("xft_dpi", "qualified", "xterm*Xft.dpi:\t192\n")

# Bus environments: flags (1 NO_AT_BRIDGE, 2 AT_SPI_BUS_ADDRESS, 4 DBUS_SESSION_BUS_ADDRESS,
# 8 XDG_RUNTIME_DIR, 16 its socket exists), then the values separated by NUL bytes.
def environment(flags, no_bridge="", at_spi="", root="", session="", runtime=""):
    return bytes([flags]) + "\0".join([no_bridge, at_spi, root, session, runtime]).encode()

write("bus_address", "at-spi-variable", environment(2, at_spi="unix:path=/tmp/at-spi/bus"))
write("bus_address", "root-property",
      environment(0, root="unix:abstract=/tmp/dbus-XYZ,guid=0123456789abcdef0123456789abcdef"))
write("bus_address", "autolaunch-list",
      environment(4, session="autolaunch:;unix:path=/run/user/1000/bus;tcp:host=localhost,port=1"))
write("bus_address", "runtime-folder", environment(8 | 16, runtime="/run/user/1000 odd%dir"))
write("bus_address", "no-bridge", environment(1 | 2, no_bridge="1", at_spi="unix:path=/x"))
write("bus_address", "unixexec",
      environment(0, root="unixexec:path=/bin/sh,argv0=sh,argv1=-c,argv2=id%20%3e$HOME/proof"))

# Calls to the accessibility server: the object, the interface and the method by their places
# in the harness's tables, then the arguments (a type code, then the value).
PATHS = ["root", "form", "button1", "button2", "gone", "cache", "null"]
INTERFACES = ["org.a11y.atspi.Accessible", "org.a11y.atspi.Application",
              "org.a11y.atspi.Component", "org.a11y.atspi.Action",
              "org.freedesktop.DBus.Properties", "org.freedesktop.DBus.Introspectable",
              "org.a11y.atspi.Cache", None]
MEMBERS = ["GetChildAtIndex", "GetChildren", "GetIndexInParent", "GetRelationSet", "GetRole",
           "GetRoleName", "GetLocalizedRoleName", "GetState", "GetAttributes", "GetApplication",
           "GetInterfaces", "GetLocale", "GetApplicationBusAddress", "Contains",
           "GetAccessibleAtPoint", "GetExtents", "GetPosition", "GetSize", "GetLayer",
           "GetMDIZOrder", "GrabFocus", "GetAlpha", "GetActions", "GetName", "GetDescription",
           "GetLocalizedName", "GetKeyBinding", "DoAction", "Get", "GetAll", "Set", "Introspect",
           "GetItems"]
STRINGS = ["", "org.a11y.atspi.Accessible", "org.a11y.atspi.Application",
           "org.a11y.atspi.Component", "org.a11y.atspi.Action", "org.freedesktop.DBus.Properties",
           "Name", "Description", "Parent", "ChildCount", "Locale", "AccessibleId", "HelpText",
           "ToolkitName", "Version", "AtspiVersion", "Id", "NActions"]
INT32, UINT32, STRING, VARIANT = 4, 5, 9, 14


def i32(value):
    return bytes([INT32]) + struct.pack("<i", value)


def u32(value):
    return bytes([UINT32]) + struct.pack("<I", value)


def string(text):
    return bytes([STRING, STRINGS.index(text)])


def call(path, interface, member, *args):
    return bytes([PATHS.index(path), INTERFACES.index(interface), MEMBERS.index(member)]) + \
        b"".join(args)


ACCESSIBLE, APPLICATION, COMPONENT, ACTION, PROPERTIES, INTROSPECTABLE, CACHE = INTERFACES[:7]
for path in ["root", "form", "button1"]:
    for member in ["GetChildren", "GetIndexInParent", "GetRelationSet", "GetRole", "GetRoleName",
                   "GetLocalizedRoleName", "GetState", "GetAttributes", "GetApplication",
                   "GetInterfaces"]:
        write("accessible_server", f"{path}-{member}", call(path, ACCESSIBLE, member))
    write("accessible_server", f"{path}-GetChildAtIndex", call(path, ACCESSIBLE, "GetChildAtIndex",
                                                               i32(0)))
    write("accessible_server", f"{path}-interface-description", call(path, INTROSPECTABLE, "Introspect"))
    for interface in ["org.a11y.atspi.Accessible", "org.a11y.atspi.Application",
                      "org.a11y.atspi.Component", "org.a11y.atspi.Action"]:
        short = interface.split(".")[-1]
        write("accessible_server", f"{path}-GetAll-{short}",
              call(path, PROPERTIES, "GetAll", string(interface)))
    for prop in ["Name", "Description", "Parent", "ChildCount", "Locale", "AccessibleId"]:
        write("accessible_server", f"{path}-Get-{prop}",
              call(path, PROPERTIES, "Get", string("org.a11y.atspi.Accessible"), string(prop)))
for member in ["GetLocale", "GetApplicationBusAddress"]:
    write("accessible_server", f"root-{member}", call("root", APPLICATION, member))
write("accessible_server", "root-Set-Id",
      call("root", PROPERTIES, "Set", string("org.a11y.atspi.Application"), string("Id"),
           bytes([VARIANT]) + i32(42)))
write("accessible_server", "root-Set-Id-as-string",
      call("root", PROPERTIES, "Set", string("org.a11y.atspi.Application"), string("Id"),
           bytes([VARIANT]) + string("Name")))
for path in ["form", "button1", "button2"]:
    write("accessible_server", f"{path}-Contains",
          call(path, COMPONENT, "Contains", i32(500), i32(370), u32(0)))
    write("accessible_server", f"{path}-GetAccessibleAtPoint",
          call(path, COMPONENT, "GetAccessibleAtPoint", i32(500), i32(370), u32(1)))
    for member in ["GetPosition", "GetExtents"]:
        write("accessible_server", f"{path}-{member}", call(path, COMPONENT, member, u32(0)))
    for member in ["GetSize", "GetLayer", "GetMDIZOrder", "GrabFocus", "GetAlpha"]:
        write("accessible_server", f"{path}-{member}", call(path, COMPONENT, member))
for member in ["GetActions", "GetName", "GetDescription", "GetLocalizedName", "GetKeyBinding",
               "DoAction"]:
    args = [i32(0)] if member not in ("GetActions",) else []
    write("accessible_server", f"button1-{member}", call("button1", ACTION, member, *args))
write("accessible_server", "cache-GetItems", call("cache", CACHE, "GetItems"))
write("accessible_server", "cache-interface-description", call("cache", INTROSPECTABLE, "Introspect"))
write("accessible_server", "gone-GetRole", call("gone", ACCESSIBLE, "GetRole"))
write("accessible_server", "no-interface-GetRole", call("button2", None, "GetRole"))
write("accessible_server", "wrong-type", call("button1", ACCESSIBLE, "GetChildAtIndex",
                                              string("Name")))

# UTF-8: well-formed text of every length, and each kind of ill-formed sequence.
write("utf8", "mixed", "Vo Veva \u00e9\u20ac\U0001F600 \u05d0\u05d1")
write("utf8", "ill-formed",
      b"a\x80b\xc0\xafc\xe0\x80\x80d\xed\xa0\x80e\xf4\x90\x80\x80f\xf0\x9f\x98g\xff")

# The code pages: the first byte picks one (in the harness's order), then every character of
# its upper half, from Python's tables.
CODE_PAGES = ["cp1252", "cp1250", "cp1251", "cp1253", "cp1254", "cp1255", "cp1256", "cp1257",
              "cp1258", "cp874", "cp437"]
for index, page in enumerate(CODE_PAGES):
    text = ""
    for byte in range(0x80, 0x100):
        try:
            text += bytes([byte]).decode(page)
        except UnicodeDecodeError:
            pass
    write("code_page", page, bytes([index]) + text.encode("utf-8"))


# BMP pictures as a paint program writes them (the picture tests' MakeBmp): a 14-byte file
# header, a 40-byte info header, rows padded to four bytes, bottom row first unless top-down.
def bmp(width, height, bits, top_down=False):
    stride = (width * bits + 31) // 32 * 4
    pixels = bytearray()
    for row in range(height):
        line = bytearray()
        for x in range(width):
            line += bytes([(x * 40) & 0xFF, (row * 60) & 0xFF, 0x80]) + (b"\xff" if bits == 32
                                                                         else b"")
        pixels += line + b"\0" * (stride - len(line))
    info = struct.pack("<IiiHHIIiiII", 40, width, -height if top_down else height, 1, bits, 0,
                       len(pixels), 2835, 2835, 0, 0)
    return b"BM" + struct.pack("<IHHI", 54 + len(pixels), 0, 0, 54) + info + bytes(pixels)


write("picture", "24-bit.bmp", bmp(5, 3, 24))
write("picture", "32-bit-top-down.bmp", bmp(4, 2, 32, top_down=True))

# Wayland keymaps (byte 0 the format, byte 1 how the stated size relates to the file, then the
# file; corpus/wayland_keymap/keymap-us-from-xkbcommon is a whole keymap xkbcommon wrote).
small_keymap = ('xkb_keymap { xkb_keycodes { <A> = 38; }; xkb_types { }; '
                'xkb_compat { }; xkb_symbols { key <A> { [ a, A ] }; }; };\0')
write("wayland_keymap", "small", b"\x01\x00" + small_keymap.encode())
write("wayland_keymap", "without-nul", b"\x01\x00" + small_keymap[:-1].encode())
write("wayland_keymap", "nul-first", b"\x01\x00\x00" + small_keymap.encode())
write("wayland_keymap", "other-format", b"\x05\x00" + small_keymap.encode())
write("wayland_keymap", "size-zero", b"\x01\x01" + small_keymap.encode())
write("wayland_keymap", "shorter-than-told", b"\x01\x02" + small_keymap.encode())
write("wayland_keymap", "too-large", b"\x01\x03" + small_keymap.encode())
write("wayland_keymap", "in-a-pipe", b"\x01\x04" + small_keymap.encode())
