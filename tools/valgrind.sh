#!/bin/bash
# Runs the program under valgrind's memcheck on a private Xvfb: start, a few mouse moves,
# clicks and keys through xdotool, then the close box's request (WM_DELETE_WINDOW), and reports
# memcheck's summary. Fails when memcheck finds an error or a leak that the suppressions in
# tools/valgrind.supp (third-party libraries only) do not explain.
#
#   tools/valgrind.sh [PROGRAM]     (default build/app/pelkarosh)
set -euo pipefail
program=${1:-build/app/pelkarosh}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/private-xvfb.sh"
[ -x "$program" ] || { echo "valgrind.sh: $program is not built" >&2; exit 1; }

start_private_session

valgrind --tool=memcheck --leak-check=full --show-leak-kinds=definite,indirect,possible \
  --errors-for-leak-kinds=definite,indirect,possible --error-exitcode=99 \
  --suppressions="$here/valgrind.supp" --log-file="$work/memcheck.log" "$program" &
client=$!

# Under memcheck the window takes a while to map.
window=
for _ in $(seq 300); do
  window=$(xdotool search --sync --onlyvisible --name Pelkarosh 2>/dev/null | head -1) && \
    [ -n "$window" ] && break
  sleep 0.2
done
[ -n "$window" ] || { echo "valgrind.sh: the window never showed" >&2; cat "$work/memcheck.log"; exit 1; }
sleep 2
xdotool mousemove --window "$window" 100 24 sleep 0.5 click 1 sleep 0.5 \
  mousemove --window "$window" 100 48 sleep 0.5 mousedown 1 sleep 0.3 \
  mousemove --window "$window" 100 200 sleep 0.3 mouseup 1 sleep 0.3 \
  key Tab sleep 0.3 key space sleep 0.3 key Return sleep 0.3 key alt+z sleep 1
xdotool windowfocus --sync "$window" key alt+F4
status=0
wait "$client" || status=$?
client=
sed -n '/HEAP SUMMARY/,$p' "$work/memcheck.log"
if [ "$status" -ne 0 ]; then
  echo "valgrind.sh: the program ended with status $status; the whole log:" >&2
  cat "$work/memcheck.log" >&2
  exit 1
fi
