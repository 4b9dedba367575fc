#!/bin/bash
# Start-up with an accessibility bus: the program in a private session with the accessibility
# bus launcher and the registry running, next to the same program with the bridge switched off
# (NO_AT_BRIDGE=1; the session's bus is advertised on the display, so "no bus" cannot be had in
# it), interleaved for ROUNDS rounds on one private Xvfb with no window manager.
#
#   bench/startup/a11y.sh BUILD_DIR [ROUNDS]
#
# `make bench-startup-a11y` builds what this needs in build-release and runs it. It prints the
# medians and minima of the first paint in both, the time from launch to the registry's
# announcement of the program (its children-changed signal, sent once the program's
# Socket.Embed has been answered) and from the first paint to it, the peak resident memory of
# both read 1 s after the first paint (when the bridge has loaded and registered), and the most
# CPU ticks either used in the 2 s of idle after that.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

if [ "${1:-}" = --inside ]; then
  build=$2 rounds=$3
  work=$SESSION_DIR
  probe=(/usr/bin/env "$build/bench/startup/startup_probe" --hold 1000 --idle 2000)
  /usr/bin/python3 "$here/registrations.py" >"$work/registrations" 2>"$work/registrations.err" &
  watcher=$!
  trap 'kill -TERM $watcher 2>/dev/null || true; wait $watcher 2>/dev/null || true' EXIT
  for ((i = 0; i < 200; ++i)); do grep -q '^ready$' "$work/registrations" && break; sleep 0.05; done
  grep -q '^ready$' "$work/registrations" || { echo "a11y.sh: the registry did not answer:" >&2; cat "$work/registrations.err" >&2; exit 1; }

  run_one() {
    case $1 in
    bus) "${probe[@]}" "$build/app/pelkarosh" ;;
    off) NO_AT_BRIDGE=1 "${probe[@]}" "$build/app/pelkarosh" ;;
    esac
  }
  for n in bus off; do run_one "$n" >/dev/null; done # warm file caches
  for ((r = 0; r < rounds; ++r)); do
    if ((r % 2)); then order=(off bus); else order=(bus off); fi
    for n in "${order[@]}"; do run_one "$n" >>"$work/$n"; done
  done
  sleep 0.2 # the last announcement

  # The bus runs with their registration times: launch to announcement, first paint to it.
  while read -r _ paint _ _ _ start pid _; do
    at=$(awk -v p="$pid" '$2 == p { print $1; exit }' "$work/registrations")
    [ -n "$at" ] || { echo "a11y.sh: the registry never announced process $pid" >&2; exit 1; }
    echo "$((at - start)) $((at - start - paint))"
  done <"$work/bus" >"$work/registered"

  stat() {
    sort -n -k"$2","$2" "$1" | awk -v c="$2" '{ v[NR] = $c }
      END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%d %d %d\n", m, v[1], v[NR] }'
  }
  ms() { awk -v us="$1" 'BEGIN { printf "%.2f", us / 1000 }'; }
  read -r paint_bus paint_bus_min _ < <(stat "$work/bus" 2)
  read -r paint_off paint_off_min _ < <(stat "$work/off" 2)
  read -r mem_bus _ < <(stat "$work/bus" 3)
  read -r mem_off _ < <(stat "$work/off" 3)
  read -r _ _ idle_bus < <(stat "$work/bus" 8)
  read -r _ _ idle_off < <(stat "$work/off" 8)
  read -r reg reg_min reg_max < <(stat "$work/registered" 1)
  read -r after after_min _ < <(stat "$work/registered" 2)

  echo "Start-up with an accessibility bus and its registry, private Xvfb, no window manager, $rounds rounds, $(nproc) cores"
  printf "%-26s %12s %12s\n" "" median minimum
  printf "%-26s %9s ms %9s ms\n" "first paint, bridge on" "$(ms "$paint_bus")" "$(ms "$paint_bus_min")"
  printf "%-26s %9s ms %9s ms\n" "first paint, bridge off" "$(ms "$paint_off")" "$(ms "$paint_off_min")"
  printf "%-26s %9s ms %9s ms   (longest %s ms)\n" "launch to registration" "$(ms "$reg")" "$(ms "$reg_min")" "$(ms "$reg_max")"
  printf "%-26s %9s ms %9s ms\n" "first paint to it" "$(ms "$after")" "$(ms "$after_min")"
  echo
  echo "first paint, on / off: $(awk -v a="$paint_bus" -v b="$paint_off" 'BEGIN { printf "%.2fx", a / b }') (median)"
  echo "peak resident memory (VmHWM, median): $mem_bus KiB on, $mem_off KiB off: +$((mem_bus - mem_off)) KiB"
  echo "CPU ticks over 2 s of idle after registration, most of any run: $idle_bus on, $idle_off off"
  exit 0
fi

build=${1:?usage: bench/startup/a11y.sh BUILD_DIR [ROUNDS]}
rounds=${2:-15}
for f in "$build/app/pelkarosh" "$build/bench/startup/startup_probe"; do
  [ -x "$f" ] || { echo "a11y.sh: $f is not built" >&2; exit 1; }
done
# -br: a black root, so that a mapped window nobody has drawn in yet is one colour.
exec "$here/../../tests/realwindow/a11y/session.sh" --server-arg -br --bare "$0" --inside "$build" "$rounds"
