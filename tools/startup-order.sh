#!/bin/bash
# Rewrites app/StartupOrder.ld, the list of the code the program runs at start-up, from a run of
# the program under callgrind on a private Xvfb: start, first frame, a second for what follows
# the first frame, then the close a desktop sends (SIGTERM). `make startup-order` builds the
# Release program this needs first; the list is committed.
#
#   tools/startup-order.sh BUILD_DIR
set -euo pipefail
build=${1:?usage: tools/startup-order.sh BUILD_DIR}
here=$(cd "$(dirname "$0")" && pwd)
. "$here/private-xvfb.sh"
program=$build/app/pelkarosh
map=$build/app/pelkarosh.map
for f in "$program" "$map"; do
  [ -f "$f" ] || { echo "startup-order.sh: $f is not built" >&2; exit 1; }
done
for tool in valgrind callgrind_annotate xdotool; do
  command -v "$tool" >/dev/null || { echo "startup-order.sh: $tool is not installed" >&2; exit 1; }
done

start_private_session
# No session bus: the program looks for an accessibility bus and finds none, as the start-up
# benchmark sees it.
env -u DBUS_SESSION_BUS_ADDRESS -u AT_SPI_BUS_ADDRESS valgrind --tool=callgrind --demangle=no \
  --callgrind-out-file="$work/profile" --log-file="$work/callgrind.log" "$program" &
client=$!
window=
for _ in $(seq 300); do
  window=$(xdotool search --onlyvisible --name '^Pelkarosh$' 2>/dev/null | head -1) && \
    [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "startup-order.sh: the window never showed" >&2; cat "$work/callgrind.log"; exit 1; }
sleep 1
kill -TERM "$client"
wait "$client" || { echo "startup-order.sh: the program did not close cleanly" >&2; exit 1; }
client=
python3 "$here/startup-order.py" "$program" "$map" "$work/profile" \
  "$here/../app/StartupOrder.ld"
