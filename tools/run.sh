#!/bin/bash
# Runs a program of this project on the desktop.
#
#   tools/run.sh PROGRAM [ARGUMENTS...]
#
# With a display (DISPLAY or WAYLAND_DISPLAY set) it simply runs the program there. Without
# one it starts a private Xvfb, runs the program on it until its window has settled, saves a
# PNG of the window, prints the file's path and stops everything again. The PNG goes to
# $PELKAROSH_SCREENSHOT, or next to the build's tools/screenshot as PROGRAM-screenshot.png.
set -euo pipefail
. "$(dirname "$0")/private-xvfb.sh"

if [ $# -lt 1 ]; then
  echo "usage: tools/run.sh PROGRAM [ARGUMENTS...]" >&2
  exit 2
fi
program=$1
shift
if [ ! -x "$program" ]; then
  echo "run.sh: $program is not built" >&2
  exit 1
fi

if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$program" "$@"
fi

# The screenshot tool is built with the program: look for tools/screenshot in the folders
# above it (build/app/pelkarosh -> build/tools/screenshot).
screenshot=${PELKAROSH_SCREENSHOT_TOOL:-}
if [ -z "$screenshot" ]; then
  dir=$(cd "$(dirname "$program")" && pwd)
  while [ "$dir" != / ]; do
    if [ -x "$dir/tools/screenshot" ]; then
      screenshot=$dir/tools/screenshot
      break
    fi
    dir=$(dirname "$dir")
  done
fi
if [ -z "$screenshot" ]; then
  echo "run.sh: tools/screenshot is not built (it is built with the program)" >&2
  exit 1
fi
if ! command -v Xvfb >/dev/null; then
  echo "run.sh: no display, and Xvfb is not installed (Debian package xvfb)" >&2
  exit 1
fi
output=${PELKAROSH_SCREENSHOT:-$(dirname "$(dirname "$screenshot")")/$(basename "$program")-screenshot.png}

trap 'exit 130' INT TERM HUP
start_private_session
echo "run.sh: no display (neither DISPLAY nor WAYLAND_DISPLAY is set): running" \
  "$(basename "$program") on a private Xvfb at $display"

"$program" "$@" &
client=$!
if ! "$screenshot" --pid "$client" --output "$output" --timeout 10; then
  if ! kill -0 "$client" 2>/dev/null; then
    status=0
    wait "$client" || status=$?
    client=
    echo "run.sh: $(basename "$program") ended with exit code $status before showing its window" >&2
  fi
  exit 1
fi
echo "run.sh: screenshot of the window: $output"
