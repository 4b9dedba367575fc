#!/usr/bin/env python3
"""Whether each layer's build refuses the third-party headers of another layer.

Compiles real sources of the program with their own compile commands (the build folder's
compile_commands.json), each with one third-party include added after its own includes, and
checks that the layers that do not own the header stop with the message that names its owner,
while the owners still compile. Usage: check-third-party-headers.py BUILD_FOLDER SOURCE_FOLDER
"""
import json
import os
import re
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

# (source, header added, whether its layer owns the header)
CASES = [
    ("controls/XPButton.cpp", "X11/Xlib.h", False),
    ("platform/ui/Control.cpp", "X11/Xlib.h", False),
    ("platform/ui/CustomForm.cpp", "X11/extensions/XShm.h", False),
    ("platform/ui/Application.cpp", "X11/Xutil.h", False),
    ("app/Unit1.cpp", "X11/Xlib.h", False),
    ("platform/backend/headless/HeadlessBackend.cpp", "X11/Xlib.h", False),
    ("platform/backend/CreateBackend.cpp", "X11/Xlib.h", False),
    ("platform/a11y/BusConnection.cpp", "X11/Xlib.h", False),
    ("platform/graphics/Canvas.cpp", "ft2build.h", False),
    ("platform/graphics/CanvasText.cpp", "fontconfig/fontconfig.h", False),
    ("platform/backend/x11/X11Display.cpp", "dbus/dbus.h", False),
    ("platform/ui/Control.cpp", "dbus/dbus.h", False),
    ("platform/backend/x11/X11Display.cpp", "wayland-client.h", False),
    ("platform/backend/CreateBackend.cpp", "wayland-client-core.h", False),
    ("platform/ui/Application.cpp", "xkbcommon/xkbcommon.h", False),
    ("platform/backend/wayland/WaylandDisplay.cpp", "X11/Xlib.h", False),
    ("platform/backend/x11/X11Window.cpp", "X11/Xlib.h", True),
    ("platform/backend/x11/X11Present.cpp", "X11/extensions/XShm.h", True),
    ("platform/text/FontEngine.cpp", "fontconfig/fontconfig.h", True),
    ("platform/text/FontEngine.cpp", "ft2build.h", True),
    ("platform/backend/wayland/WaylandInput.cpp", "xkbcommon/xkbcommon.h", True),
    ("platform/backend/wayland/WaylandWindow.cpp", "wayland-client.h", True),
]

REFUSAL = "is for .* alone"


def with_include(path, header):
    """The source's text with #include <header> after its last #include."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    last = max((i for i, line in enumerate(lines) if line.startswith("#include")), default=-1)
    lines.insert(last + 1, "#include <%s>" % header)
    return "\n".join(lines)


def syntax_only(entry):
    """The entry's compile command, reading the source from standard input and writing nothing."""
    words = shlex.split(entry["command"])
    out = []
    skip = False
    for word in words:
        if skip:
            skip = False
            continue
        if word in ("-o", "-c", "-MF", "-MT", "-MQ"):
            skip = True
            continue
        if word in ("-MD", "-MMD"):
            continue
        out.append(word)
    folder = os.path.dirname(entry["file"])
    return out + ["-iquote", folder, "-fsyntax-only", "-Wfatal-errors", "-x", "c++", "-"], entry["directory"]


def run(case, commands, source_folder):
    source, header, owned = case
    path = os.path.join(source_folder, source)
    entry = commands.get(os.path.realpath(path))
    if entry is None:
        return "%s: not in the compile commands" % source
    command, folder = syntax_only(entry)
    result = subprocess.run(command, cwd=folder, input=with_include(path, header),
                            capture_output=True, text=True)
    refused = re.search(r"<%s> %s" % (re.escape(header), REFUSAL), result.stderr)
    if owned and result.returncode != 0:
        return "%s with <%s>: its layer owns the header, but it did not compile:\n%s" % (
            source, header, result.stderr)
    if not owned and (result.returncode == 0 or not refused):
        return "%s with <%s>: %s" % (
            source, header, "compiled" if result.returncode == 0 else
            "failed without naming the header's owner:\n" + result.stderr)
    return None


def main():
    build_folder, source_folder = sys.argv[1], sys.argv[2]
    with open(os.path.join(build_folder, "compile_commands.json"), encoding="utf-8") as f:
        commands = {os.path.realpath(e["file"]): e for e in json.load(f)}
    cases = CASES
    # A file of extra cases (source, header, owned as 0 or 1 per line) checks the check itself.
    if len(sys.argv) > 3:
        with open(sys.argv[3], encoding="utf-8") as f:
            rows = [line.split() for line in f if line.strip() and not line.startswith("#")]
            cases = [(s, h, o == "1") for s, h, o in rows]
    with ThreadPoolExecutor(max_workers=4) as pool:
        failures = [f for f in pool.map(lambda c: run(c, commands, source_folder), cases) if f]
    for failure in failures:
        print(failure)
    print("%d of %d cases as expected" % (len(cases) - len(failures), len(cases)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
