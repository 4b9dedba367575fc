# Sourced by the project's scripts: starts a private headless sway (wlroots' headless backend,
# the pixman renderer, no input devices, no Xwayland) in a runtime folder of its own.
#
#   start_private_sway WORKDIR [SCALE]
#
# WORKDIR becomes sway's XDG_RUNTIME_DIR (mode 0700): its Wayland socket and its IPC socket are
# made there. One output, 1280 x 1024 logical pixels at SCALE (default 1). sway refuses to run as
# root, so from root it runs in a user namespace of its own (no user is created; the sockets stay
# reachable to root's clients). The function waits (up to 20 s) until sway answers on its IPC
# socket, then sets `server` (the pid to stop), `wayland_socket` (the socket's name, for
# WAYLAND_DISPLAY) and `sway_ipc` (the IPC socket's path, for SWAYSOCK). Without an answer it
# prints sway's log and exits 1. The caller stops `server` when done.
start_private_sway() {
  local work=$1 scale=${2:-1} as_user=() i
  chmod 700 "$work"
  printf 'output HEADLESS-1 resolution 1280x1024 scale %s\nxwayland disable\nfocus_follows_mouse no\n' \
    "$scale" >"$work/sway.config"
  [ "$(id -u)" = 0 ] && as_user=(unshare --user --map-user=1000 --map-group=1000)
  env -u DISPLAY -u WAYLAND_DISPLAY -u SWAYSOCK XDG_RUNTIME_DIR="$work" WLR_BACKENDS=headless \
    WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman ${as_user[@]+"${as_user[@]}"} \
    sway -c "$work/sway.config" >"$work/sway.log" 2>&1 </dev/null &
  server=$!
  wayland_socket= sway_ipc=
  for ((i = 0; i < 400; ++i)); do
    wayland_socket=$(cd "$work" && ls -d wayland-[0-9]* 2>/dev/null | grep -v '\.lock$' | head -n1 || true)
    sway_ipc=$(ls "$work"/sway-ipc.*.sock 2>/dev/null | head -n1 || true)
    if [ -n "$wayland_socket" ] && [ -n "$sway_ipc" ] &&
      SWAYSOCK=$sway_ipc swaymsg -t get_version >/dev/null 2>&1; then
      return 0
    fi
    kill -0 "$server" 2>/dev/null || break
    sleep 0.05
  done
  echo "$(basename "$0"): sway did not start:" >&2
  cat "$work/sway.log" >&2
  exit 1
}
