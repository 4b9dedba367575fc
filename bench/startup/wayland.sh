#!/bin/bash
# Start-up on Wayland: the program on its Wayland backend against the least a Wayland program
# can do (bare_wayland_window: one wl_shm buffer of the same size in the form's colour), and
# beside them the program on its X11 backend through Xwayland, all in one private headless sway
# session, one program at a time, in an order that rotates each round.
#
#   bench/startup/wayland.sh BUILD_DIR [ROUNDS] [NAME=PROGRAM ...]
#
# Each NAME=PROGRAM is another build of the program, run on its Wayland backend in the same
# rounds and compared with this build's round by round (as in run.sh).
#
# For each launch wayland_startup_probe tells the time from its fork until sway mapped the
# program's window (the commit that gave its surface its first buffer), until that frame was on
# the output as grim reads it (wlroots' screencopy), and the program's peak resident memory
# (VmHWM) then, its processor time and its minor page faults. sway's headless output shows 60
# frames a second, so the second time includes the wait for the output's next frame.
# sway starts Xwayland when the first X program connects and keeps it for the later ones: the
# warm-up's first X launch, which waits for Xwayland, is shown on a line of its own.
# `make bench-startup-wayland` builds what this needs in build-release and runs it.
# STARTUP_PROBE_SMAPS=FOLDER keeps each launch's /proc/PID/smaps of that moment in FOLDER.
set -euo pipefail
. "$(dirname "$0")/common.sh"

read_arguments "pelkarosh bare pelkarosh-x11" "$@"
probe=$build/bench/startup/wayland_startup_probe
bare=$build/bench/startup/bare_wayland_window
require_built "$program" "$probe" "$bare"
for tool in sway Xwayland; do
  command -v $tool >/dev/null ||
    { echo "wayland.sh: $tool is not installed (Debian packages sway, xwayland)" >&2; exit 1; }
done

# The form's colour (clAppWorkSpace), from the palette.
colour=$(sed -n 's|^ *RGB(\([0-9]*\), \([0-9]*\), \([0-9]*\)), // application workspace$|\1 \2 \3|p' \
  "$(dirname "$0")/../../platform/graphics/Color.cpp" |
  { read -r r g b && printf '%02x%02x%02x' "$r" "$g" "$b"; })
[ ${#colour} = 6 ] || { echo "wayland.sh: no application workspace colour in Color.cpp" >&2; exit 1; }

# sway refuses to run as root: from root it runs in a user namespace of its own. Its first
# command writes the display Xwayland will answer on.
cat >"$work/config" <<EOF
output HEADLESS-1 resolution 1280x1024 scale 1
xwayland enable
focus_follows_mouse no
exec echo \$DISPLAY >$work/display
EOF
as_user=()
[ "$(id -u)" != 0 ] || as_user=(unshare --user --map-user=1000 --map-group=1000)
env -u DISPLAY -u WAYLAND_DISPLAY -u SWAYSOCK XDG_RUNTIME_DIR="$work" WLR_BACKENDS=headless \
  WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman "${as_user[@]}" sway -c "$work/config" \
  >"$work/sway.log" 2>&1 &
server=$!
for ((i = 0; i < 200; ++i)); do
  socket=$(cd "$work" && ls -d wayland-[0-9]* 2>/dev/null | grep -v lock | head -1 || true)
  ipc=$(ls "$work"/sway-ipc.*.sock 2>/dev/null | head -1 || true)
  [ -n "$socket" ] && [ -n "$ipc" ] && [ -s "$work/display" ] && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$socket" ] || [ -z "$ipc" ] || [ ! -s "$work/display" ]; then
  echo "wayland.sh: sway did not start:" >&2
  cat "$work/sway.log" >&2
  exit 1
fi
x_display=$(cat "$work/display")
export XDG_RUNTIME_DIR=$work WAYLAND_DISPLAY=$socket SWAYSOCK=$ipc
unset DISPLAY

names=(pelkarosh bare pelkarosh-x11 "${variants[@]}")
run_one() {
  case $1 in
  pelkarosh) PELKAROSH_BACKEND=wayland "$probe" "$width" "$height" "$colour" "$program" ;;
  bare) "$probe" "$width" "$height" "$colour" "$bare" "$width" "$height" "$colour" ;;
  pelkarosh-x11) DISPLAY=$x_display PELKAROSH_BACKEND=x11 \
    "$probe" "$width" "$height" "$colour" "$program" ;;
  *) PELKAROSH_BACKEND=wayland "$probe" "$width" "$height" "$colour" "${variant[$1]}" ;;
  esac
}

# The warm-up launches start Xwayland too, for the X11 row.
run_rounds "${names[@]}"
# Xwayland's own memory, which the X11 path adds to the session.
xwayland=$(ps -eo pid=,args= | awk -v d="$x_display" '$2 ~ /Xwayland$/ && $3 == d { print $1 }')
xwayland_kb=$( [ -n "$xwayland" ] && awk '/^VmRSS:/ { print $2 }' "/proc/$xwayland/status" || echo "?")

goal() { awk -v r="${1%x}" -v g="$2" 'BEGIN { print (r <= g) ? "met" : "missed" }'; }

echo "Start-up in a private headless sway $(sway --version | awk '{ print $3 }') (pixman, 60 Hz output)," \
  "$rounds rounds, $(nproc) cores"
table commit seen "${names[@]}"
read -r cold_commit cold_seen _ <"$work/warm-pelkarosh-x11"
echo "pelkarosh-x11, first X program of the session (sway starts Xwayland):" \
  "commit $(ms "$cold_commit") ms, seen $(ms "$cold_seen") ms; Xwayland itself holds $xwayland_kb KiB resident"
echo
commit_ratio=$(paired pelkarosh bare 1)
seen_ratio=$(paired pelkarosh bare 2)
mem_ratio=$(ratio "${mem[pelkarosh]}" "${mem[bare]}")
echo "pelkarosh against bare, round by round: commit $(paired_spread pelkarosh bare 1)," \
  "seen $(paired_spread pelkarosh bare 2), memory $mem_ratio"
echo "  the least disturbed rounds (the minima): commit $(ratio "${first_min[pelkarosh]}" "${first_min[bare]}");" \
  "processor time $(ratio "${cpu[pelkarosh]}" "${cpu[bare]}") (medians)"
echo "  goals: commit $commit_ratio <= 1.25x $(goal "$commit_ratio" 1.25);" \
  "seen $seen_ratio <= 1.25x $(goal "$seen_ratio" 1.25); memory $mem_ratio <= 1.5x $(goal "$mem_ratio" 1.5)"
echo "pelkarosh-x11 against bare, round by round: commit $(paired pelkarosh-x11 bare 1)," \
  "seen $(paired pelkarosh-x11 bare 2), memory $(ratio "${mem[pelkarosh-x11]}" "${mem[bare]}")" \
  "(without Xwayland's)"
for n in "${variants[@]}"; do
  echo "$n against pelkarosh, round by round: commit $(paired_spread "$n" pelkarosh 1)," \
    "seen $(paired_spread "$n" pelkarosh 2), memory $(paired_spread "$n" pelkarosh 3)"
  echo "  against bare: commit $(paired "$n" bare 1), memory $(ratio "${mem[$n]}" "${mem[bare]}")"
done
