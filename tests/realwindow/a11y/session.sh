#!/bin/bash
# Runs a program in a private accessibility session and a client against it: a private Xvfb,
# a private session bus (dbus-run-session), the accessibility bus launcher with accessibility
# switched on, then the program, and once its window shows, the client. Nothing of the user's
# display, session bus or settings is touched.
#
#   session.sh [--scale S] [--as NAME] [--server-arg ARG] [--ask-session] PROGRAM [ARGUMENTS...] -- CLIENT [ARGUMENTS...]
#   session.sh [--server-arg ARG] --bare CLIENT [ARGUMENTS...]
#
# --scale S starts the program with GDK_SCALE=S on a screen large enough for it. --as NAME runs
# a copy of PROGRAM named NAME (a program may take its title from its file's name).
# --server-arg gives Xvfb one more argument. --ask-session takes the launcher's AT_SPI_BUS off the
# root window before the program starts, so that the program finds the accessibility bus by
# asking org.a11y.Bus on the session bus (and listens there for its status). --bare starts no program: the client starts what it
# needs itself (the start-up benchmark does). The client runs with DISPLAY and
# DBUS_SESSION_BUS_ADDRESS of the session and these variables (the first three not with --bare):
#   PROGRAM_PID      the program's process id
#   PROGRAM_WINDOW   its top-level window (decimal X id), shown and viewable
#   PROGRAM_OUTPUT   the file the program's standard output goes to
#   SESSION_DIR      a folder of the session's own, removed afterwards
# The exit code is the client's; 1 with a message when the session could not be set up. Set
# A11Y_KEEP=DIR to copy the session's logs (program, launcher, client files) there.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

if [ "${1:-}" = --inside ]; then
  # Inside dbus-run-session: the launcher, the program, the client.
  shift
  work=$SESSION_DIR
  pids=()
  # Stops one child: SIGTERM, SIGKILL after a second; sets code to its exit status.
  stop_one() {
    kill -TERM "$1" 2>/dev/null || true
    for _ in 1 2 3 4 5 6 7 8 9 10; do kill -0 "$1" 2>/dev/null || break; sleep 0.1; done
    kill -KILL "$1" 2>/dev/null || true
    code=0
    wait "$1" 2>/dev/null || code=$?
  }
  stop_all() {
    for ((i = ${#pids[@]} - 1; i >= 0; --i)); do stop_one "${pids[$i]}"; done
  }
  trap stop_all EXIT

  /usr/libexec/at-spi-bus-launcher --launch-immediately --a11y=1 \
    >"$work/launcher.log" 2>&1 </dev/null &
  pids+=($!)
  owned() {
    dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner "string:$1" 2>/dev/null | grep -q 'boolean true'
  }
  for ((i = 0; i < 200; ++i)); do owned org.a11y.Bus && break; sleep 0.05; done
  owned org.a11y.Bus || { echo "session.sh: org.a11y.Bus did not appear" >&2; cat "$work/launcher.log" >&2; exit 1; }
  if [ -n "${ASK_SESSION:-}" ]; then
    # The launcher sets the property as it starts the bus: wait for it, then take it away.
    for ((i = 0; i < 200; ++i)); do xprop -root AT_SPI_BUS | grep -q = && break; sleep 0.05; done
    xprop -root -remove AT_SPI_BUS
    if xprop -root AT_SPI_BUS | grep -q =; then echo "session.sh: AT_SPI_BUS stays on the root window" >&2; exit 1; fi
  fi

  if [ "$1" = --bare ]; then
    shift
    status=0
    "$@" || status=$?
    exit $status
  fi
  program=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do program+=("$1"); shift; done
  [ "${1:-}" = -- ] && shift
  "${program[@]}" >"$work/program.out" 2>"$work/program.err" </dev/null &
  pid=$!
  pids+=($pid)
  window=
  for ((i = 0; i < 200; ++i)); do
    window=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n1) || true
    [ -n "$window" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  if [ -z "$window" ]; then
    echo "session.sh: ${program[0]} showed no window; its standard error:" >&2
    cat "$work/program.err" >&2
    exit 1
  fi
  export PROGRAM_PID=$pid PROGRAM_WINDOW=$window PROGRAM_OUTPUT=$work/program.out
  status=0
  "$@" || status=$?
  # The program must have lived through the checks (or ended as they made it, with an exit
  # code), and end when the session does: a crash is a failure whatever the client saw.
  pids=("${pids[@]:0:1}")
  stop_one "$pid"
  if [ "$code" -gt 128 ] && [ "$code" != 143 ]; then
    echo "session.sh: ${program[0]} ended by signal $((code - 128))" >&2
    status=1
  fi
  if [ "$status" != 0 ] && [ -s "$work/program.err" ]; then
    echo "session.sh: the program's standard error:" >&2
    cat "$work/program.err" >&2
  fi
  exit $status
fi

scale=1 as= server_args=() ask_session=
while [ $# -gt 1 ]; do
  case $1 in
  --scale) scale=$2 ;;
  --as) as=$2 ;;
  --server-arg) server_args+=("$2") ;;
  --ask-session) ask_session=1; shift; continue ;;
  *) break ;;
  esac
  shift 2
done
[ $# -gt 0 ] || { sed -n 's/^#   \(session.sh .*\)/usage: \1/p' "$0" >&2; exit 1; }
. "$here/../../../tools/private-xvfb.sh"

work=$(mktemp -d /tmp/pelkarosh-a11y-XXXXXX)
server=
cleanup() {
  if [ -n "$server" ]; then
    kill -TERM "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  if [ -n "${A11Y_KEEP:-}" ]; then
    mkdir -p "$A11Y_KEEP" && cp -r "$work"/. "$A11Y_KEEP"/ 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

# -noreset: the launcher publishes the bus on the root window (AT_SPI_BUS), which a server reset
# (when its last client leaves) would take away. A 2x window needs more than 1280 x 1024.
screen=() scale_env=()
if [ "$scale" -gt 1 ]; then
  screen=(-screen 0 2560x2048x24)
  scale_env=(GDK_SCALE="$scale")
fi
start_private_xvfb "$work" ${screen[@]+"${screen[@]}"} ${server_args[@]+"${server_args[@]}"}

mkdir -p "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
if [ -n "$as" ] && [ "$1" != --bare ]; then
  # A hard link where the file system allows it, so that nothing is copied.
  mkdir "$work/bin"
  ln "$(command -v "$1")" "$work/bin/$as" 2>/dev/null || cp "$(command -v "$1")" "$work/bin/$as"
  set -- "$work/bin/$as" "${@:2}"
fi
# The launcher keeps accessibility's status in GSettings: in memory here, so that the user's
# settings are neither read nor changed. The runtime folder stands in for the user's, where a
# program would otherwise find the user's own session bus.
env -u AT_SPI_BUS_ADDRESS -u NO_AT_BRIDGE -u DBUS_SESSION_BUS_ADDRESS -u WAYLAND_DISPLAY -u SESSION_MANAGER \
  DISPLAY="$display" GSETTINGS_BACKEND=memory HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" \
  XDG_RUNTIME_DIR="$work/runtime" SESSION_DIR="$work" ASK_SESSION="$ask_session" \
  ${scale_env[@]+"${scale_env[@]}"} \
  dbus-run-session -- "$0" --inside "$@"
