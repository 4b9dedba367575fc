#!/bin/bash
# Checks the accessibility checks themselves on a program known to be accessible: zenity's
# question box (GTK 3). Not part of `make test` (GTK's look and focus order are its own), but
# run it after changing session.sh, accessible_checks.py or orca_check.py: a check that fails
# here is wrong, whatever our program does.
#
#   tests/realwindow/a11y/self-check.sh
#
# Orca reads the question's label (the next stop of Tab) in words that vary from run to run, so
# that one step takes what it says. GTK 3 reports extents in its own unmagnified pixels under
# GDK_SCALE, so the check at 2x is our program's alone. On Wayland only the tree is checked:
# GTK 3 takes no keys from wtype's virtual keyboard (atx/wtype#69), so the keys and the focus
# checks there are our program's alone; the tree shows which coordinates GTK 3 reports there.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
command -v zenity >/dev/null || { echo "self-check.sh: zenity is not installed" >&2; exit 1; }
status=0
run() {
  local options=()
  while [ "${1:0:2}" = -- ]; do options+=("$1"); shift; done
  echo "== ${options[*]} $*"
  "$here/session.sh" ${options[@]+"${options[@]}"} zenity --question -- "$@" || status=1
}
run /usr/bin/python3 "$here/accessible_checks.py" zenity tree focus click
run /usr/bin/python3 "$here/accessible_checks.py" zenity keys
run /usr/bin/python3 "$here/orca_check.py" "Yes push button." "" \
  "No push button." "Yes push button."
run --wayland /usr/bin/python3 "$here/accessible_checks.py" zenity tree
[ $status = 0 ] && echo "self-check: every check held on zenity" || echo "self-check: FAILED"
exit $status
