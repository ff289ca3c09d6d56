#!/bin/sh
# A script's end on a signal (tools/signals.sh, hx_exit_on_signals): a script whose reader has
# ended, as a test's when ctest has gone, runs its EXIT trap at its next line of output, so it
# removes what it made, and ends with 128 + SIGPIPE's number.
# Usage: signals_test.sh <tools/signals.sh>
set -u
. "$(dirname "$0")/work.sh"
. "$(dirname "$0")/verdict.sh"

# The script writes lines until its reader, which takes one, has ended.
{
  sh -c '. "$1"; trap ": >\"$2\"" EXIT; hx_exit_on_signals; while :; do echo line; done' - "$1" \
    "$work/trapped" 2>/dev/null
  echo "$?" >"$work/status"
} | head -n 1 >/dev/null
problem=""
[ -e "$work/trapped" ] || problem="; its EXIT trap did not run"
[ "$(cat "$work/status")" = 141 ] || problem="$problem; exit code $(cat "$work/status"), expected 141"
verdict "a script whose reader has ended: its EXIT trap runs" "$problem"
[ "$failures" -eq 0 ]
