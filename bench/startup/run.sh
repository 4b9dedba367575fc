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

build=${1:?usage: bench/startup/run.sh BUILD_DIR [ROUNDS] [NAME=PROGRAM ...]}
rounds=${2:-41}
declare -A variant
variants=()
for arg in "${@:3}"; do
  name=${arg%%=*}
  [[ $arg == *=* && $name =~ ^[a-zA-Z0-9_-]+$ && $name != pelkarosh && $name != floor &&
     $name != xlogo && -z ${variant[$name]:-} ]] ||
    { echo "run.sh: '$arg' is not NAME=PROGRAM with a new name of letters, digits, - and _" >&2; exit 1; }
  variant[$name]=${arg#*=}
  [ -x "${variant[$name]}" ] || { echo "run.sh: ${variant[$name]} is not a program" >&2; exit 1; }
  variants+=("$name")
done
program=$build/app/pelkarosh
probe=$build/bench/startup/startup_probe
floor=$build/bench/startup/floor_window
for f in "$program" "$probe" "$floor"; do
  [ -x "$f" ] || { echo "run.sh: $f is not built" >&2; exit 1; }
done
command -v Xvfb >/dev/null || { echo "run.sh: Xvfb is not installed (Debian package xvfb)" >&2; exit 1; }
command -v xlogo >/dev/null || { echo "run.sh: xlogo is not installed (Debian package x11-apps)" >&2; exit 1; }

# The program's client size, from the layout the tests check against its form definition.
layout=$(dirname "$0")/../../tests/support/ProgramLayout.h
width=$(sed -n 's/^constexpr int ClientWidth = \([0-9]*\);$/\1/p' "$layout")
height=$(sed -n 's/^constexpr int ClientHeight = \([0-9]*\);$/\1/p' "$layout")
[ -n "$width" ] && [ -n "$height" ] || { echo "run.sh: no client size in $layout" >&2; exit 1; }

work=$(mktemp -d)
server=
cleanup() {
  if [ -n "$server" ]; then
    kill -TERM "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM HUP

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

# One unmeasured launch of each first, so that every program starts with warm file caches.
for n in "${names[@]}"; do run_one "$n" >/dev/null; done
for ((r = 0; r < rounds; ++r)); do
  for ((i = 0; i < ${#names[@]}; ++i)); do
    n=${names[$(((i + r) % ${#names[@]}))]}
    run_one "$n" >>"$work/$n"
  done
done

# median and minimum of one column (1 map, 2 paint, 3 memory, 4 processor time, 5 page faults)
# of a program's results
stat() {
  sort -n -k"$2","$2" "$work/$1" | awk -v c="$2" '{ v[NR] = $c }
    END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%d %d\n", m, v[1] }'
}
ms() { awk -v us="$1" 'BEGIN { printf "%.2f", us / 1000 }'; }
# The median over the rounds of one program's column divided by another's in the same round:
# the two ran one right after the other, so a drift of the machine's pace between rounds cancels.
paired() {
  paste "$work/$1" "$work/$2" | awk -v c="$3" '{ printf "%.6f\n", $c / $(c + NF / 2) }' | sort -n |
    awk '{ r[NR] = $1 } END { m = (NR % 2) ? r[(NR + 1) / 2] : (r[NR / 2] + r[NR / 2 + 1]) / 2
      printf "%.2fx", m }'
}
# The same with the middle half of the rounds' ratios (first to third quartile) after it.
paired_spread() {
  paste "$work/$1" "$work/$2" | awk -v c="$3" '{ printf "%.6f\n", $c / $(c + NF / 2) }' | sort -n |
    awk '{ r[NR] = $1 } END { m = (NR % 2) ? r[(NR + 1) / 2] : (r[NR / 2] + r[NR / 2 + 1]) / 2
      printf "%.3fx (middle half %.3f-%.3f)", m, r[int(NR / 4) + 1], r[int(3 * NR / 4) + 1] }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2fx", a / b }'; }

echo "Start-up on a private Xvfb, no window manager, $rounds rounds, $(nproc) cores"
printf "%-10s %12s %12s %12s %12s %12s %8s %12s\n" program "map median" "map min" "paint median" \
  "paint min" "CPU median" faults "VmHWM (KiB)"
declare -A map_med map_min paint_med paint_min mem cpu faults
for n in "${names[@]}"; do
  read -r map_med[$n] map_min[$n] < <(stat "$n" 1)
  read -r paint_med[$n] paint_min[$n] < <(stat "$n" 2)
  read -r mem[$n] _ < <(stat "$n" 3)
  read -r cpu[$n] _ < <(stat "$n" 4)
  read -r faults[$n] _ < <(stat "$n" 5)
  printf "%-10s %10s ms %10s ms %10s ms %10s ms %10s ms %8s %12s\n" "$n" "$(ms "${map_med[$n]}")" \
    "$(ms "${map_min[$n]}")" "$(ms "${paint_med[$n]}")" "$(ms "${paint_min[$n]}")" \
    "$(ms "${cpu[$n]}")" "${faults[$n]}" "${mem[$n]}"
done
echo
echo "pelkarosh against the floor: first paint $(ratio "${paint_med[pelkarosh]}" "${paint_med[floor]}") (median)," \
  "$(ratio "${paint_min[pelkarosh]}" "${paint_min[floor]}") (minimum); map $(ratio "${map_med[pelkarosh]}" "${map_med[floor]}") (median);" \
  "memory $(ratio "${mem[pelkarosh]}" "${mem[floor]}")"
echo "  round by round (median of each round's ratio): first paint $(paired pelkarosh floor 2)," \
  "map $(paired pelkarosh floor 1)"
echo "pelkarosh against xlogo:   first paint $(ratio "${paint_med[pelkarosh]}" "${paint_med[xlogo]}") (median)," \
  "$(ratio "${paint_min[pelkarosh]}" "${paint_min[xlogo]}") (minimum); memory $(ratio "${mem[pelkarosh]}" "${mem[xlogo]}")"
for n in "${variants[@]}"; do
  echo "$n against pelkarosh, round by round: first paint $(paired_spread "$n" pelkarosh 2)," \
    "map $(paired_spread "$n" pelkarosh 1), memory $(paired_spread "$n" pelkarosh 3)"
  echo "  against the floor: first paint $(paired "$n" floor 2), memory" \
    "$(ratio "${mem[$n]}" "${mem[floor]}")"
done
