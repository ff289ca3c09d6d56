#!/bin/sh
# The smoke run (tools/smoke-run.sh) over stand-ins for the game (smoke_stand_in): one that closes
# on SIGINT passes; one that ignores SIGINT fails at the exit step, naming the run and the step,
# and leaves no process of its own behind; one that prints its line and ends by itself fails at a
# step after the line (which one depends on whether the signal was sent before the end was seen),
# never said to have ended before its line; one that never prints its graphics line fails at the
# start-up step. The short bounds only limit waits that must fail anyway; a wait that should end
# has a wide bound and ends as soon as the stand-in behaves.
# Usage: smoke_run_test.sh <tools/smoke-run.sh> <smoke_stand_in>
set -u
smoke=$1
stand_in=$2
. "$(dirname "$0")/work.sh"

. "$(dirname "$0")/gone.sh"
. "$(dirname "$0")/verdict.sh"

# check <name> <mode> <start bound> <exit bound> <expected exit status: 0 or failed> <expected line>
#   [<text the run must not say>]
check() {
  : >"$work/pids"
  status=0
  HX_SMOKE_START_SECONDS=$3 HX_SMOKE_RUN_SECONDS=0 HX_SMOKE_EXIT_SECONDS=$4 \
    sh "$smoke" "$1" "$stand_in" "$2" "$work/pids" >"$work/out" 2>&1 || status=$?
  problem=""
  if [ "$5" = 0 ] && [ "$status" -ne 0 ]; then problem="exit status $status, expected 0"; fi
  if [ "$5" = failed ] && [ "$status" -eq 0 ]; then problem="exit status 0, expected a failure"; fi
  grep -qF -- "$6" "$work/out" || problem="$problem; no line '$6'"
  if [ "$#" -ge 7 ] && grep -qF -- "$7" "$work/out"; then problem="$problem; it says '$7'"; fi
  problem="$problem$(left_running "$work/pids")"
  verdict "$1" "$problem" "$work/out" "the run said"
  [ -n "$problem" ] || grep '^Smoke run' "$work/out" | sed 's/^/  | /'
}

check "stand-in closing on SIGINT" closes 600 600 0 \
  "Smoke run (stand-in closing on SIGINT): $stand_in closed with exit code 0"
check "stand-in ignoring SIGINT" ignores-interrupt 600 2 failed \
  "Smoke run (stand-in ignoring SIGINT): FAILED: step 'exit after SIGINT': $stand_in still running 2 s after the signal"
check "stand-in ending after its graphics line" ends 600 600 failed \
  "Smoke run (stand-in ending after its graphics line): FAILED: step '" "before its graphics line"
check "stand-in without its graphics line" silent 2 600 failed \
  "Smoke run (stand-in without its graphics line): FAILED: step 'start-up': no graphics line within 2 s"
[ "$failures" -eq 0 ]
