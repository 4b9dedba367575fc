#!/bin/bash
# Runs every libFuzzer harness of a fuzzing build (`make fuzz`) for FUZZ_SECONDS each (default
# 60), FUZZ_JOBS at a time (default 1), and prints each one's executions and coverage. Each
# harness grows its own corpus in BUILD/fuzz-corpus/<harness>, starting from the seeds in
# tests/fuzz/corpus/<harness>; an input that breaks a harness is written to
# BUILD/fuzz-artifacts/<harness>/ and makes the run fail. FUZZ_HARNESSES picks some by name.
set -u
BUILD=${1:?usage: tools/fuzz.sh BUILD-FOLDER}
SOURCE=$(cd "$(dirname "$0")/.." && pwd)
SECONDS_EACH=${FUZZ_SECONDS:-60}
JOBS=${FUZZ_JOBS:-1}
HARNESSES=${FUZZ_HARNESSES:-$(cat "$BUILD/fuzz-harnesses.txt")}
LOGS=$BUILD/fuzz-logs
mkdir -p "$LOGS"

run_one() {
  local H=$1
  local Corpus=$BUILD/fuzz-corpus/$H Artifacts=$BUILD/fuzz-artifacts/$H
  local Dict=()
  mkdir -p "$Corpus" "$Artifacts"
  [ -f "$SOURCE/tests/fuzz/$H.dict" ] && Dict=(-dict="$SOURCE/tests/fuzz/$H.dict")
  "$BUILD/tests/fuzz/fuzz_$H" -max_total_time="$SECONDS_EACH" -rss_limit_mb=2048 -timeout=5 \
    -print_final_stats=1 -artifact_prefix="$Artifacts/" "${Dict[@]}" \
    "$Corpus" "$SOURCE/tests/fuzz/corpus/$H" > "$LOGS/$H.log" 2>&1
  echo $? > "$LOGS/$H.status"
}

echo "Fuzzing $(echo $HARNESSES | wc -w) harnesses for ${SECONDS_EACH} s each, $JOBS at a time" \
  "(logs in $LOGS)"
for H in $HARNESSES; do
  rm -f "$LOGS/$H.status"
  while [ "$(jobs -rp | wc -l)" -ge "$JOBS" ]; do wait -n; done
  run_one "$H" &
done
wait

printf '\n%-18s %12s %9s %7s %8s %8s  %s\n' harness executions exec/s cov ft corpus result
Failed=0
for H in $HARNESSES; do
  Log=$LOGS/$H.log
  Executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$Log" | tail -1)
  PerSecond=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$Log" | tail -1)
  # The last status line libFuzzer printed: "#N DONE cov: C ft: F corp: K/...".
  Line=$(grep -E '^#[0-9]+' "$Log" | tail -1)
  Cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<< "$Line")
  Ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<< "$Line")
  Corp=$(sed -n 's/.* corp: \([0-9]*\).*/\1/p' <<< "$Line")
  Status=$(cat "$LOGS/$H.status" 2>/dev/null || echo '?')
  Result=ok
  if [ "$Status" != 0 ]; then
    Failed=1
    Result="FAULT: $(grep -m1 -E '^(==[0-9]+== ?ERROR|SUMMARY|fuzz check failed)' "$Log")"
    Result="$Result; input in $(ls "$BUILD/fuzz-artifacts/$H" | head -1)"
  fi
  printf '%-18s %12s %9s %7s %8s %8s  %s\n' "$H" "${Executions:-?}" "${PerSecond:-?}" \
    "${Cov:-?}" "${Ft:-?}" "${Corp:-?}" "$Result"
done
exit $Failed
