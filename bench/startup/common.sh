# What the start-up scripts (run.sh, wayland.sh) share: the program's client size, their work
# folder and the server they stop at the end, and their figures.

# The program's client size, from the layout the tests check against its form definition.
layout=$(dirname "$0")/../../tests/support/ProgramLayout.h
width=$(sed -n 's/^constexpr int ClientWidth = \([0-9]*\);$/\1/p' "$layout")
height=$(sed -n 's/^constexpr int ClientHeight = \([0-9]*\);$/\1/p' "$layout")
[ -n "$width" ] && [ -n "$height" ] ||
  { echo "$(basename "$0"): no client size in $layout" >&2; exit 1; }

# The work folder (mode 0700), removed at the end, when `server` (a pid, if set) is stopped first.
work=$(mktemp -d)
chmod 700 "$work"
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

# Reads the script's arguments, BUILD_DIR [ROUNDS] [NAME=PROGRAM ...], into `build`, `rounds`
# (41 by default), `program` (the build's program) and the variants (read_variants below); the
# names in the first argument are taken.
read_arguments() {
  local taken=$1
  shift
  [ $# -ge 1 ] || { echo "usage: $0 BUILD_DIR [ROUNDS] [NAME=PROGRAM ...]" >&2; exit 1; }
  build=$1
  rounds=${2:-41}
  read_variants "$taken" "${@:3}"
  program=$build/app/pelkarosh
}

# Stops the script when one of the files given is not a program.
require_built() {
  local f
  for f; do
    [ -x "$f" ] || { echo "$(basename "$0"): $f is not built" >&2; exit 1; }
  done
}

# Reads the NAME=PROGRAM arguments: other builds of the program, run in the same rounds as this
# one. Fills `variant` (each name's program) and `variants` (the names in order); the names in
# the first argument are taken.
declare -A variant
variants=()
read_variants() {
  local taken=" $1 " arg name
  shift
  for arg; do
    name=${arg%%=*}
    [[ $arg == *=* && $name =~ ^[a-zA-Z0-9_-]+$ && $taken != *" $name "* && -z ${variant[$name]:-} ]] ||
      { echo "$(basename "$0"): '$arg' is not NAME=PROGRAM with a new name of letters, digits, - and _" >&2; exit 1; }
    variant[$name]=${arg#*=}
    [ -x "${variant[$name]}" ] || { echo "$(basename "$0"): ${variant[$name]} is not a program" >&2; exit 1; }
    variants+=("$name")
  done
}

# Launches each of the programs NAME... once unmeasured, so that every program starts with warm
# file caches (the probe's line to $work/warm-NAME), then `rounds` rounds of them all, one at a
# time in an order that rotates each round, each line to $work/NAME. The script defines
# run_one NAME, which launches one under its probe.
run_rounds() {
  local names=("$@") n r i
  for n in "${names[@]}"; do run_one "$n" >"$work/warm-$n"; done
  for ((r = 0; r < rounds; ++r)); do
    for ((i = 0; i < ${#names[@]}; ++i)); do
      n=${names[$(((i + r) % ${#names[@]}))]}
      run_one "$n" >>"$work/$n"
    done
  done
}

# The figures come from the files in $work: one per program, one line per round, the columns as
# the probe printed them.

# The median and the minimum of one column of a program's results (run.sh: 1 map, 2 paint;
# wayland.sh: 1 commit, 2 seen; both: 3 memory, 4 processor time, 5 page faults).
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

# Prints one line per program NAME...: the median and the minimum of its two times (columns 1
# and 2, headed FIRST and SECOND), the median of its processor time, its page faults and its
# peak memory, and keeps them in first_med, first_min, second_med, second_min, cpu, faults and
# mem, indexed by the program's name.
declare -A first_med first_min second_med second_min mem cpu faults
table() {
  local first=$1 second=$2 n width=7
  shift 2
  for n; do ((${#n} <= width)) || width=${#n}; done
  printf "%-${width}s %15s %12s %15s %12s %12s %8s %12s\n" program "$first median" "$first min" \
    "$second median" "$second min" "CPU median" faults "VmHWM (KiB)"
  for n; do
    read -r first_med[$n] first_min[$n] < <(stat "$n" 1)
    read -r second_med[$n] second_min[$n] < <(stat "$n" 2)
    read -r mem[$n] _ < <(stat "$n" 3)
    read -r cpu[$n] _ < <(stat "$n" 4)
    read -r faults[$n] _ < <(stat "$n" 5)
    printf "%-${width}s %12s ms %9s ms %12s ms %9s ms %9s ms %8s %12s\n" "$n" \
      "$(ms "${first_med[$n]}")" "$(ms "${first_min[$n]}")" "$(ms "${second_med[$n]}")" \
      "$(ms "${second_min[$n]}")" "$(ms "${cpu[$n]}")" "${faults[$n]}" "${mem[$n]}"
  done
}
