#!/bin/bash
# Checks that every Makefile target that configures a build folder configures it the same way,
# so that one finds the other's build up to date: `make run` after `make test` (or `make asan`
# after it) must not rebuild everything because one of them changed a setting such as
# warnings-as-errors. Reads the commands with `make -n`, which runs nothing but the recursive
# makes (themselves with -n), with CI unset and with CI set.
#   check-configure.sh SOURCE_DIR
set -euo pipefail
source=$1
failures=0

# The distinct `cmake --preset NAME ...` configure commands that `make -n TARGET...` would run.
configures() {
  local preset=$1
  shift
  env -u MAKEFLAGS -u MFLAGS -u MAKELEVEL "$@" |
    grep -oE "cmake --preset $preset( [^;|&]*)?" | sed 's/[[:space:]]*$//' | sort -u
}

for ci in unset set; do
  if [ $ci = unset ]; then ci_env=(env -u CI); else ci_env=(env CI=1); fi
  for pair in "default:run test" "sanitizer:asan test"; do
    preset=${pair%%:*}
    read -r -a targets <<<"${pair#*:}"
    all=""
    for target in "${targets[@]}"; do
      found=$(configures "$preset" "${ci_env[@]}" make --no-print-directory -n -C "$source" "$target")
      [ -n "$found" ] || { echo "FAIL: make $target (CI $ci) configures no $preset build" >&2;
                           failures=$((failures + 1)); continue; }
      all+="$found"$'\n'
      echo "make $target (CI $ci): $found"
    done
    distinct=$(printf '%s' "$all" | grep . | sort -u)
    if [ "$(wc -l <<<"$distinct")" -ne 1 ]; then
      echo "FAIL: with CI $ci, make ${targets[*]} configure the $preset build differently:" >&2
      echo "$distinct" >&2
      failures=$((failures + 1))
    fi
  done
done
[ $failures -eq 0 ] || exit 1
echo "configure check: every target configures each build alike"
