#!/bin/sh
# Runs every harness built in <build> for <seconds> from its seeds and its stored reproducers,
# <parallel> harnesses at a time, and prints each one's inputs per second. A finding fails the
# run and prints the path of the input that caused it. No wait is without a bound (tools/waits.sh):
# writing the seeds may take HX_FUZZ_SEEDS_SECONDS (default 600), a harness <seconds> and
# HX_FUZZ_START_SECONDS more (default 600) for its start-up, its seeds and its reproducers; one that
# goes on longer is ended and fails the run, named.
# Usage: .ci/fuzz.sh <build> <seconds> <parallel>
set -eu
build=$1
seconds=$2
parallel=$3
root=$(pwd)
. tools/waits.sh
seeds_bound=${HX_FUZZ_SEEDS_SECONDS:-600}
harness_bound=$((seconds + ${HX_FUZZ_START_SECONDS:-600}))
out="$build/fuzz-run"
rm -rf "$out"
mkdir -p "$out"
status=0
hx_run_within "$seeds_bound" "$build/fuzz/fuzz_seeds" "$out/seeds" || status=$?
if [ "$status" -eq 124 ]; then
  echo "fuzz_seeds did not end within $seeds_bound s (HX_FUZZ_SEEDS_SECONDS): ended"
  exit 1
elif [ "$status" -ne 0 ]; then
  echo "fuzz_seeds failed (exit code $status)"
  exit 1
fi
export ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$root/.ci/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

run_one() {
  h=$1
  mkdir -p "$out/corpus/$h" "$out/findings/$h"
  dirs="$out/corpus/$h $out/seeds/$h"
  [ -d "fuzz/regressions/$h" ] && dirs="$dirs fuzz/regressions/$h"
  status=0
  # shellcheck disable=SC2086
  hx_run_within "$harness_bound" "$build/fuzz/fuzz_$h" -max_total_time="$seconds" -rss_limit_mb=2048 -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$out/findings/$h/" $dirs >"$out/$h.log" 2>&1 || status=$?
  if [ "$status" -eq 0 ]; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$out/$h.log")
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$out/$h.log")
    echo "$h: $runs inputs, $rate per second"
  elif [ "$status" -eq 124 ]; then
    echo "$h: did not end within $harness_bound s ($seconds s of fuzzing and HX_FUZZ_START_SECONDS): ended"
    tail -n 40 "$out/$h.log"
    return 1
  else
    echo "$h: FINDING; reproducer:"
    ls "$out/findings/$h/"* 2>/dev/null || echo "  (none written; see $out/$h.log)"
    tail -n 40 "$out/$h.log"
    return 1
  fi
}

failed=0
running=0
pids=""
for harness in "$build"/fuzz/fuzz_*; do
  h=${harness##*/fuzz_}
  [ "$h" = seeds ] && continue
  [ -x "$harness" ] || continue
  run_one "$h" &
  pids="$pids $!"
  running=$((running + 1))
  if [ "$running" -ge "$parallel" ]; then
    for p in $pids; do wait "$p" || failed=1; done
    pids=""
    running=0
  fi
done
for p in $pids; do wait "$p" || failed=1; done
exit "$failed"
