#!/bin/bash
# Runs a program in a private accessibility session and a client against it: a private Xvfb
# (or a private headless sway), a private session bus (dbus-run-session), the accessibility bus
# launcher with accessibility switched on, then the program, and once its window shows, the
# client. Nothing of the user's display, session bus or settings is touched.
#
#   session.sh [--wayland [--csd]] [--scale S] [--as NAME] [--server-arg ARG] [--ask-session] [--bus-address] PROGRAM [ARGUMENTS...] -- CLIENT [ARGUMENTS...]
#   session.sh [--server-arg ARG] --bare CLIENT [ARGUMENTS...]
#
# --wayland runs the program natively on a private headless sway (tools/private-sway.sh) instead
# of Xvfb: no DISPLAY, no root window, so the program finds the accessibility bus as a Wayland
# client must. --scale S starts the program with GDK_SCALE=S on a screen large enough for it, or
# with --wayland on an output of scale S. --csd (with --wayland) has sway leave the window's
# decorations to it (`border csd`) once it shows, so that it draws its own title bar in its
# surface above the client area. --as NAME runs
# a copy of PROGRAM named NAME (a program may take its title from its file's name).
# --server-arg gives Xvfb one more argument. --ask-session takes the launcher's AT_SPI_BUS off the
# root window before the program starts, so that the program finds the accessibility bus by
# asking org.a11y.Bus on the session bus (and listens there for its status). --bus-address
# gives the program the accessibility bus's address in AT_SPI_BUS_ADDRESS and no session bus at
# all, so that the address is the only way there. --bare starts no program: the client starts
# what it needs itself (the start-up benchmark does). The client runs with DISPLAY (or
# WAYLAND_DISPLAY, SWAYSOCK and XDG_RUNTIME_DIR) and DBUS_SESSION_BUS_ADDRESS of the session and
# these variables (the first four not with --bare):
#   PROGRAM_PID      the program's process id
#   PROGRAM_WINDOW   its top-level window (decimal X id), shown and viewable; not with --wayland
#   PROGRAM_SURFACE  with --wayland: "X Y WIDTH HEIGHT", its surface's place on the output, in
#                    logical pixels, as sway has it once the window is mapped
#   PROGRAM_TITLE_BAR with --csd: how many logical pixels high the window's own title bar is,
#                    above its client area in that surface (0 without)
#   PROGRAM_OUTPUT   the file the program's standard output goes to
#   SESSION_DIR      a folder of the session's own, removed afterwards
#   SESSION_SCALE    the scale given with --scale (1 without)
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
  if [ -n "${ASK_SESSION:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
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
  if [ -n "${WAYLAND_DISPLAY:-}" ]; then
    # A keyboard that stays on the seat, as a desktop's does: each wtype adds a keyboard of its
    # own and takes it away as it ends, and sway sends the window a keyboard leave when the
    # seat's last keyboard goes, which the window takes for another window having the keyboard.
    wtype -s 86400000 >"$work/keyboard.log" 2>&1 </dev/null &
    pids+=($!)
  fi
  program_env=()
  if [ -n "${BUS_ADDRESS:-}" ]; then
    address=$(dbus-send --session --print-reply=literal --dest=org.a11y.Bus /org/a11y/bus \
      org.a11y.Bus.GetAddress | sed 's/^ *//')
    [ -n "$address" ] || { echo "session.sh: org.a11y.Bus gave no address" >&2; exit 1; }
    program_env=(-u DBUS_SESSION_BUS_ADDRESS AT_SPI_BUS_ADDRESS="$address")
  fi
  env ${program_env[@]+"${program_env[@]}"} "${program[@]}" \
    >"$work/program.out" 2>"$work/program.err" </dev/null &
  pid=$!
  pids+=($pid)
  window=
  for ((i = 0; i < 200; ++i)); do
    if [ -n "${WAYLAND_DISPLAY:-}" ]; then
      # sway-window.py's words: app_id, name, x, y, width, height, floating, focused.
      window=$(/usr/bin/python3 "$here/../wayland/sway-window.py" "$pid" 2>/dev/null |
        sed -n 's/.* x=\([-0-9]*\) y=\([-0-9]*\) width=\([0-9]*\) height=\([0-9]*\) .*/\1 \2 \3 \4/p') || true
      [ -n "$window" ] && [ "${window##* }" != 0 ] && break
      window=
    else
      window=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | head -n1) || true
      [ -n "$window" ] && break
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.05
  done
  if [ -z "$window" ]; then
    echo "session.sh: ${program[0]} showed no window; its standard error:" >&2
    cat "$work/program.err" >&2
    exit 1
  fi
  if [ -n "${WAYLAND_DISPLAY:-}" ]; then
    bar=0
    if [ -n "${CSD:-}" ]; then
      # The surface grows by the title bar the window draws once sway leaves it the decorations.
      swaymsg "[pid=$pid] border csd" >/dev/null
      before=${window##* }
      for ((i = 0; i < 100; ++i)); do
        window=$(/usr/bin/python3 "$here/../wayland/sway-window.py" "$pid" 2>/dev/null |
          sed -n 's/.* x=\([-0-9]*\) y=\([-0-9]*\) width=\([0-9]*\) height=\([0-9]*\) .*/\1 \2 \3 \4/p') || true
        [ -n "$window" ] && [ "${window##* }" != "$before" ] && break
        sleep 0.05
      done
      bar=$((${window##* } - before))
      [ "$bar" -gt 0 ] || { echo "session.sh: the window drew no title bar of its own" >&2; exit 1; }
    fi
    export PROGRAM_SURFACE=$window PROGRAM_TITLE_BAR=$bar
  else
    export PROGRAM_WINDOW=$window
  fi
  export PROGRAM_PID=$pid PROGRAM_OUTPUT=$work/program.out
  status=0
  "$@" || status=$?
  # The program must have lived through the checks (or ended as they made it, with an exit
  # code), and end when the session does: a crash is a failure whatever the client saw.
  # The program is the last child started: stopped here, the others (the launcher, the
  # keyboard) when the session ends.
  unset 'pids[-1]'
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

scale=1 as= server_args=() ask_session= wayland= bus_address= csd=
while [ $# -gt 1 ]; do
  case $1 in
  --scale) scale=$2 ;;
  --as) as=$2 ;;
  --server-arg) server_args+=("$2") ;;
  --ask-session) ask_session=1; shift; continue ;;
  --wayland) wayland=1; shift; continue ;;
  --csd) csd=1; shift; continue ;;
  --bus-address) bus_address=1; shift; continue ;;
  *) break ;;
  esac
  shift 2
done
[ $# -gt 0 ] || { sed -n 's/^#   \(session.sh .*\)/usage: \1/p' "$0" >&2; exit 1; }
. "$here/../../../tools/private-xvfb.sh"
. "$here/../../../tools/private-sway.sh"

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

mkdir -p "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
display_env=()
if [ -n "$wayland" ]; then
  # sway's runtime folder is the session's: the program finds the compositor's socket there.
  # The program chooses its window system itself (PELKAROSH_BACKEND unset), as on a desktop.
  start_private_sway "$work/runtime" "$scale"
  display_env=(-u DISPLAY -u PELKAROSH_BACKEND WAYLAND_DISPLAY="$wayland_socket"
               SWAYSOCK="$sway_ipc")
else
  # -noreset: the launcher publishes the bus on the root window (AT_SPI_BUS), which a server
  # reset (when its last client leaves) would take away. A 2x window needs more than
  # 1280 x 1024.
  screen=()
  display_env=(-u WAYLAND_DISPLAY)
  if [ "$scale" -gt 1 ]; then
    screen=(-screen 0 2560x2048x24)
    display_env+=(GDK_SCALE="$scale")
  fi
  start_private_xvfb "$work" ${screen[@]+"${screen[@]}"} ${server_args[@]+"${server_args[@]}"}
  display_env+=(DISPLAY="$display")
fi
if [ -n "$as" ] && [ "$1" != --bare ]; then
  # A hard link where the file system allows it, so that nothing is copied.
  mkdir "$work/bin"
  ln "$(command -v "$1")" "$work/bin/$as" 2>/dev/null || cp "$(command -v "$1")" "$work/bin/$as"
  set -- "$work/bin/$as" "${@:2}"
fi
# The launcher keeps accessibility's status in GSettings: in memory here, so that the user's
# settings are neither read nor changed. The runtime folder stands in for the user's, where a
# program would otherwise find the user's own session bus.
env -u AT_SPI_BUS_ADDRESS -u NO_AT_BRIDGE -u DBUS_SESSION_BUS_ADDRESS -u SESSION_MANAGER \
  "${display_env[@]}" GSETTINGS_BACKEND=memory HOME="$work/home" \
  XDG_CONFIG_HOME="$work/home/.config" XDG_RUNTIME_DIR="$work/runtime" SESSION_DIR="$work" \
  SESSION_SCALE="$scale" ASK_SESSION="$ask_session" BUS_ADDRESS="$bus_address" CSD="$csd" \
  dbus-run-session -- "$0" --inside "$@"
