#!/usr/bin/env python3
"""Start-up on Wayland: the program's time from launch to its window's first frame committed (sway
maps a window at its first commit with a buffer, and tells its IPC subscribers at once) and to
grim seeing the frame's pixels, and its peak resident memory, next to bare_wayland (the least a
client does to show a window of the same size and colour) and the same program on X11 through
Xwayland, all in one private headless sway session, one program at a time, in an order that
rotates each round.

    bench/startup/wayland.py BUILD_DIR [ROUNDS]

`make bench-startup-wayland` builds what this needs in build-release and runs it. Times are wall
clock from the launch, in milliseconds; memory is VmHWM, read once grim has seen the frame. The
Xwayland row needs the xwayland package (sway starts Xwayland for the first X client: that round's
time holds Xwayland's start, the others do not)."""
import json
import os
import shutil
import signal
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import time

WIDTH, HEIGHT = 268, 62
GREY = (128, 128, 128)  # clAppWorkSpace: the form's colour at its top-left corner


def ipc_connect(path):
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.connect(path)
    return s


def ipc_send(s, kind, payload):
    data = payload.encode()
    s.sendall(b"i3-ipc" + struct.pack("=II", len(data), kind) + data)


def ipc_read(s):
    header = b""
    while len(header) < 14:
        chunk = s.recv(14 - len(header))
        if not chunk:
            raise RuntimeError("sway closed its IPC connection")
        header += chunk
    length, kind = struct.unpack("=II", header[6:])
    body = b""
    while len(body) < length:
        body += s.recv(length - len(body))
    return kind, json.loads(body)


def client_origin(ipc_path, pid):
    """Where the window of process pid has its client area now (sway places a floating window
    after it maps it)."""
    s = ipc_connect(ipc_path)
    ipc_send(s, 4, "")
    _, tree = ipc_read(s)
    s.close()
    nodes = [tree]
    while nodes:
        node = nodes.pop()
        if node.get("pid") == pid:
            rect, inner = node["rect"], node["window_rect"]
            return rect["x"] + inner["x"], rect["y"] + inner["y"]
        nodes += node.get("nodes", []) + node.get("floating_nodes", [])
    raise RuntimeError("process %d has no window in the tree" % pid)


def pixel(env, x, y):
    out = subprocess.run(["grim", "-t", "ppm", "-g", "%d,%d 1x1" % (x, y), "-"], env=env,
                         capture_output=True, check=True).stdout
    return tuple(out[-3:])


def peak_kib(pid):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith("VmHWM:"):
                return int(line.split()[1])
    return 0


def start_sway(runtime):
    config = os.path.join(runtime, "config")
    with open(config, "w") as f:
        f.write("output HEADLESS-1 resolution 1280x1024 scale 1\n")
        f.write("exec sh -c 'echo \"$DISPLAY\" > %s/x-display'\n" % runtime)
    env = dict(os.environ, XDG_RUNTIME_DIR=runtime, WLR_BACKENDS="headless",
               WLR_LIBINPUT_NO_DEVICES="1", WLR_RENDERER="pixman")
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "SWAYSOCK"):
        env.pop(name, None)
    argv = ["sway", "-c", config]
    if os.geteuid() == 0:
        argv = ["unshare", "--user", "--map-user=1000", "--map-group=1000"] + argv
    sway = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 20
    while time.monotonic() < deadline:
        names = os.listdir(runtime)
        wayland = [n for n in names if n.startswith("wayland-") and not n.endswith(".lock")]
        ipc = [n for n in names if n.startswith("sway-ipc.")]
        if wayland and ipc and "x-display" in names:
            with open(os.path.join(runtime, "x-display")) as f:
                x_display = f.read().strip()
            return sway, wayland[0], os.path.join(runtime, ipc[0]), x_display
        time.sleep(0.02)
    sway.kill()
    sys.exit("wayland.py: sway did not start")


def run_one(argv, env, ipc_path):
    """Launch argv; (ms to the window's map, ms to grim seeing its pixels, peak KiB)."""
    events = ipc_connect(ipc_path)
    ipc_send(events, 2, '["window"]')
    ipc_read(events)
    start = time.monotonic()
    program = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    mapped = None
    while mapped is None:
        kind, event = ipc_read(events)
        container = event.get("container", {})
        if kind == 0x80000003 and event.get("change") == "new" and \
                container.get("pid") == program.pid:
            mapped = (time.monotonic() - start) * 1000
    events.close()
    # sway centres a floating window once it has mapped it: the place is asked again each time.
    while True:
        x, y = client_origin(ipc_path, program.pid)
        if pixel(env, x + 1, y + 1) == GREY:
            break
        if time.monotonic() - start > 10:
            raise RuntimeError("%s: its frame never showed" % argv[0])
    seen = (time.monotonic() - start) * 1000
    peak = peak_kib(program.pid)
    program.send_signal(signal.SIGTERM)
    program.wait(10)
    return mapped, seen, peak


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    build = sys.argv[1]
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 21
    program = os.path.join(build, "app", "pelkarosh")
    bare = os.path.join(build, "bench", "startup", "bare_wayland")
    for path in (program, bare):
        if not os.access(path, os.X_OK):
            sys.exit("wayland.py: %s is not built" % path)
    for tool in ("sway", "grim"):
        if not shutil.which(tool):
            sys.exit("wayland.py: %s is not installed (Debian package %s)" % (tool, tool))
    runtime = tempfile.mkdtemp(prefix="pelkarosh-bench-")
    os.chmod(runtime, 0o700)
    sway, wayland, ipc_path, x_display = start_sway(runtime)
    try:
        env = dict(os.environ, XDG_RUNTIME_DIR=runtime, WAYLAND_DISPLAY=wayland)
        for name in ("DISPLAY", "PELKAROSH_BACKEND"):
            env.pop(name, None)
        runs = {"pelkarosh": ([program], env), "bare": ([bare, str(WIDTH), str(HEIGHT)], env)}
        if shutil.which("Xwayland") and x_display:
            x_env = dict(env, DISPLAY=x_display, PELKAROSH_BACKEND="x11")
            runs["x11-xwayland"] = ([program], x_env)
        names = list(runs)
        results = {name: [] for name in names}
        for r in range(rounds):
            order = names[r % len(names):] + names[:r % len(names)]
            for name in order:
                results[name].append(run_one(*runs[name], ipc_path))
        print("%d rounds, medians:" % rounds)
        print("%-14s %12s %12s %12s" % ("", "mapped ms", "grim ms", "peak KiB"))
        med = {}
        for name in names:
            cols = list(zip(*results[name]))
            med[name] = [statistics.median(c) for c in cols]
            print("%-14s %12.1f %12.1f %12d" % (name, med[name][0], med[name][1], med[name][2]))
        p, b = med["pelkarosh"], med["bare"]
        print("pelkarosh / bare: mapped %.2fx, grim %.2fx, peak memory %.2fx" %
              (p[0] / b[0], p[1] / b[1], p[2] / b[2]))
        ratios = [a[0] / c[0] for a, c in zip(results["pelkarosh"], results["bare"])]
        print("median of the rounds' mapped ratios: %.2fx" % statistics.median(ratios))
        if "x11-xwayland" in results:
            first = results["x11-xwayland"][0]
            print("x11-xwayland's first round (Xwayland starting): mapped %.1f ms, grim %.1f ms"
                  % (first[0], first[1]))
    finally:
        sway.terminate()
        sway.wait(10)
        shutil.rmtree(runtime, ignore_errors=True)


main()
