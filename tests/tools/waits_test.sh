#!/bin/sh
# The bounded run of tools/waits.sh (hx_run_within): a command that ends in time gives its own
# exit code; one that does not end is ended with whatever it started, and the run answers 124.
# The short bound only limits a wait that must fail anyway; a wait that should end has a wide bound
# and ends as soon as the command does.
# Usage: waits_test.sh <tools/waits.sh>
set -u
. "$1"
. "$(dirname "$0")/work.sh"

. "$(dirname "$0")/gone.sh"
. "$(dirname "$0")/verdict.sh"

# check <name> <bound> <expected exit code> <shell command, given the file for its process ids>
check() {
  : >"$work/pids"
  status=0
  hx_run_within "$2" sh -c "$4" - "$work/pids" || status=$?
  problem=""
  [ "$status" -eq "$3" ] || problem="exit code $status, expected $3"
  verdict "$1" "$problem$(left_running "$work/pids")"
}

check "a command that ends: its exit code" 600 5 'exit 5'
check "a command that ends well" 600 0 'true'
# The command and a child of its own write their ids, then wait for a signal that never comes.
check "a command that does not end: ended with its child, 124" 1 124 \
  'sleep 1000 & echo $! >>"$1"; echo $$ >>"$1"; wait'
[ "$failures" -eq 0 ]
