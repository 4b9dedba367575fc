# Sourced by the project's scripts: starts a private Xvfb on a display it picks itself.
#
#   start_private_xvfb WORKDIR [XVFB ARGUMENTS...]
#
# Xvfb chooses a free display and writes its number on fd 3 once it accepts connections; the
# function waits for that (up to 20 s), then sets `server` (Xvfb's pid) and `display` (":N").
# Without an answer it prints Xvfb's log and exits 1. The caller stops `server` when done.
start_private_xvfb() {
  local work=$1 number=
  shift
  mkfifo "$work/ready"
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset "$@" 3>"$work/ready" \
    >"$work/xvfb.log" 2>&1 &
  server=$!
  read -r -t 20 number <"$work/ready" || true
  if [ -z "$number" ]; then
    echo "$(basename "$0"): Xvfb did not start:" >&2
    cat "$work/xvfb.log" >&2
    exit 1
  fi
  display=:$number
  # The program shows its window on this server even where a Wayland session is around (a
  # WAYLAND_DISPLAY, or wayland-0 in XDG_RUNTIME_DIR, would otherwise be chosen first).
  export PELKAROSH_BACKEND=x11
}

# For a script that runs one client on a private Xvfb: makes the temporary directory `work`,
# starts the server there and exports DISPLAY; when the script exits, stops `client` (the pid
# the script puts there, if any) and the server, and removes `work`.
#
#   start_private_session [XVFB ARGUMENTS...]
start_private_session() {
  work=$(mktemp -d)
  server=
  client=
  trap stop_private_session EXIT
  start_private_xvfb "$work" "$@"
  export DISPLAY=$display
}
# The client is stopped and waited for before the server, so that it never finds its server gone.
stop_private_session() {
  if [ -n "$client" ]; then
    kill -TERM "$client" 2>/dev/null || true
    wait "$client" 2>/dev/null || true
  fi
  if [ -n "$server" ]; then
    kill -TERM "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$work"
}
