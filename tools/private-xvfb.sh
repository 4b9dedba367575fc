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
}
