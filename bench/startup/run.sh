#!/bin/bash
# Start-up benchmark: the program's time to map its window and to show its first painted frame,
# and its peak resident memory, next to two references run in the same rounds: the least an
# Xlib program can do (floor_window, the floor) and xlogo from x11-apps. All three run on one
# private Xvfb with no window manager, one program at a time, in an order that rotates each
# round.
#
#   bench/startup/run.sh BUILD_DIR [ROUNDS] [NAME=PROGRAM ...]
#
# Each NAME=PROGRAM is another build of the program (one without a start-up measure, say) run in
# the same rounds, and compared with this build's round by round; a copy of this build's own
# program given as one shows the run-to-run noise of that comparison.
#
# 41 rounds by default: on a virtual machine whose pace drifts during a run, the medians of 21
# moved by a tenth of the ratio from one run to the next, those of 41 by a few hundredths.
# `make bench-startup` builds what this needs in build-release and runs it. The times are wall
# clock from the probe's fork to the event, in milliseconds; memory is VmHWM read just before
# the program is closed, and so are the processor time the program had used by then (the time
# it did not spend waiting for the server) and its minor page faults.
set -euo pipefail
. "$(dirname "$0")/../../tools/private-xvfb.sh"
. "$(dirname "$0")/common.sh"

read_arguments "pelkarosh floor xlogo" "$@"
probe=$build/bench/startup/startup_probe
floor=$build/bench/startup/floor_window
require_built "$program" "$probe" "$floor"
command -v Xvfb >/dev/null || { echo "run.sh: Xvfb is not installed (Debian package xvfb)" >&2; exit 1; }
command -v xlogo >/dev/null || { echo "run.sh: xlogo is not installed (Debian package x11-apps)" >&2; exit 1; }

# -br: a black root, so that a mapped window nobody has drawn in yet is one colour.
start_private_xvfb "$work" -br
export DISPLAY=$display

names=(pelkarosh floor xlogo "${variants[@]}")
run_one() {
  case $1 in
  pelkarosh) "$probe" "$program" ;;
  floor) "$probe" "$floor" "$width" "$height" ;;
  xlogo) "$probe" xlogo -geometry "${width}x${height}+0+0" ;;
  *) "$probe" "${variant[$1]}" ;;
  esac
}

# One unmeasured launch of each first, then the rounds.
run_rounds "${names[@]}"


echo "Start-up on a private Xvfb, no window manager, $rounds rounds, $(nproc) cores"
table map paint "${names[@]}"
echo
echo "pelkarosh against the floor: first paint $(ratio "${second_med[pelkarosh]}" "${second_med[floor]}") (median)," \
  "$(ratio "${second_min[pelkarosh]}" "${second_min[floor]}") (minimum); map $(ratio "${first_med[pelkarosh]}" "${first_med[floor]}") (median);" \
  "memory $(ratio "${mem[pelkarosh]}" "${mem[floor]}")"
echo "  round by round (median of each round's ratio): first paint $(paired pelkarosh floor 2)," \
  "map $(paired pelkarosh floor 1)"
echo "pelkarosh against xlogo:   first paint $(ratio "${second_med[pelkarosh]}" "${second_med[xlogo]}") (median)," \
  "$(ratio "${second_min[pelkarosh]}" "${second_min[xlogo]}") (minimum); memory $(ratio "${mem[pelkarosh]}" "${mem[xlogo]}")"
for n in "${variants[@]}"; do
  echo "$n against pelkarosh, round by round: first paint $(paired_spread "$n" pelkarosh 2)," \
    "map $(paired_spread "$n" pelkarosh 1), memory $(paired_spread "$n" pelkarosh 3)"
  echo "  against the floor: first paint $(paired "$n" floor 2), memory" \
    "$(ratio "${mem[$n]}" "${mem[floor]}")"
done
