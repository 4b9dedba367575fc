#!/bin/bash
# Logging out of a real X session ends the program with exit code 0: a private Xvfb and session
# bus, xfce4-session with a home and configuration of its own (no desktop programs, no
# autostart entry but the program's), the program started by the session as a desktop starts
# it, then `xfce4-session-logout --logout`. The program must close its window and exit with 0
# while the X server still runs, with nothing on standard error.
#
#   logout.sh PROGRAM
#
# Exit code 0 when it did, 1 with a message when it did not, 77 (skipped) without xfce4-session.
# Set XSMP_KEEP=DIR to copy the session's logs there.
set -euo pipefail
program=$1

for tool in Xvfb xfce4-session xfce4-session-logout dbus-run-session xdotool; do
  command -v "$tool" >/dev/null || { echo "logout.sh: $tool is not installed: skipped"; exit 77; }
done

work=$(mktemp -d)
server=
finish() {
  status=$?
  if [ -n "${XSMP_KEEP:-}" ]; then mkdir -p "$XSMP_KEEP" && cp -r "$work"/*.log "$work"/*.err "$XSMP_KEEP"/ 2>/dev/null || true; fi
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  # The session's settings daemon (xfconfd) may still be writing its files as it goes: a
  # folder that will not empty at once is tried again, and what is left does not fail the test.
  rm -rf "$work" 2>/dev/null || { sleep 1; rm -rf "$work" 2>/dev/null || true; }
  exit $status
}
trap finish EXIT

# The session's own folders: nothing of the user's settings, and no system autostart entry.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_CACHE_HOME=$work/home/.cache \
  XDG_DATA_HOME=$work/home/.local/share XDG_CONFIG_DIRS=$work/xdg XDG_RUNTIME_DIR=$work/run
mkdir -p "$XDG_CONFIG_HOME/autostart" "$XDG_CONFIG_DIRS" "$XDG_CACHE_HOME" "$XDG_DATA_HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset SESSION_MANAGER DBUS_SESSION_BUS_ADDRESS

# The program as the session starts it, its exit code kept.
cat >"$work/run-program" <<SCRIPT
#!/bin/sh
echo "\${SESSION_MANAGER:-}" >"$work/session-manager"
"$program" >"$work/program.log" 2>"$work/program.err" &
echo \$! >"$work/program.pid"
wait \$!
echo \$? >"$work/program.status"
SCRIPT
chmod +x "$work/run-program"
cat >"$XDG_CONFIG_HOME/autostart/pelkarosh.desktop" <<ENTRY
[Desktop Entry]
Type=Application
Name=Pelkarosh
Exec=$work/run-program
ENTRY

exec 3>"$work/displayfd"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset >"$work/xvfb.log" 2>&1 &
server=$!
exec 3>&-
for _ in $(seq 100); do [ -s "$work/displayfd" ] && break; sleep 0.05; done
[ -s "$work/displayfd" ] || { echo "logout.sh: Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
export DISPLAY=:$(head -n1 "$work/displayfd")

cat >"$work/inside" <<'INSIDE'
#!/bin/bash
set -u
work=$1
xfce4-session >"$work/session.log" 2>&1 &
session=$!
window=
for _ in $(seq 200); do
  window=$(xdotool search --onlyvisible --classname pelkarosh 2>/dev/null | head -n1) || true
  [ -n "$window" ] && break
  sleep 0.05
done
if [ -z "$window" ]; then
  echo "logout.sh: the session did not start the program; its log:" >&2
  cat "$work/session.log" >&2
  cat "$work/program.err" >&2 2>/dev/null
  kill "$session" 2>/dev/null
  exit 1
fi
[ -s "$work/session-manager" ] || { echo "logout.sh: the session set no SESSION_MANAGER" >&2; exit 1; }
# The program registers once its first frame is on the screen, opening libSM for it: from then
# on it takes a moment.
pid=$(cat "$work/program.pid")
for _ in $(seq 100); do grep -q libSM "/proc/$pid/maps" 2>/dev/null && break; sleep 0.05; done
sleep 0.5
xfce4-session-logout --logout >"$work/logout.log" 2>&1 || { echo "logout.sh: xfce4-session-logout failed:" >&2; cat "$work/logout.log" >&2; exit 1; }
for _ in $(seq 200); do [ -s "$work/program.status" ] && break; sleep 0.05; done
kill "$session" 2>/dev/null
wait "$session" 2>/dev/null
exit 0
INSIDE
chmod +x "$work/inside"
dbus-run-session -- "$work/inside" "$work" 2>>"$work/bus.log" || exit 1

if [ ! -s "$work/program.status" ]; then
  echo "logout.sh: the program is still running 10 s after the logout" >&2
  kill "$(cat "$work/program.pid")" 2>/dev/null || true
  exit 1
fi
status=$(cat "$work/program.status")
if [ "$status" != 0 ]; then
  echo "logout.sh: the program exited with $status after the logout; its standard error:" >&2
  cat "$work/program.err" >&2
  exit 1
fi
if [ -s "$work/program.err" ]; then
  echo "logout.sh: the program wrote to standard error:" >&2
  cat "$work/program.err" >&2
  exit 1
fi
echo "logout.sh: the logout ended the program with exit code 0"
