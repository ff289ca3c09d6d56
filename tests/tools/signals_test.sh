#!/bin/sh
# A script's end on a signal (tools/signals.sh, hx_exit_on_signals): a script whose reader has
# ended, as a test's when ctest has gone, runs its EXIT trap at its next line of output, so it
# removes what it made, and ends with 128 + SIGPIPE's number. A step (hx_run_step) in a script
# that did not source tools/waits.sh is refused.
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

# A script that sources signals.sh alone, without tools/waits.sh, and runs a step: hx_run_step
# refuses with one line naming waits.sh and runs no step (a sleep on PATH here notes that it ran),
# rather than ending the script under its running step.
mkdir "$work/noting"
printf '#!/bin/sh\necho "$*" >>"%s"\n' "$work/ran" >"$work/noting/sleep"
chmod +x "$work/noting/sleep"
status=0
PATH="$work/noting:$PATH" sh -c '. "$1"; hx_run_step sleep 60' - "$1" >"$work/said" 2>&1 || status=$?
problem=""
[ "$status" -ne 0 ] || problem="; exit code 0"
grep -qxF "hx_run_step: tools/waits.sh is not sourced (hx_alive is not defined); no step run" "$work/said" ||
  problem="$problem; no line naming tools/waits.sh"
[ ! -e "$work/ran" ] || problem="$problem; the step ran"
verdict "a step without tools/waits.sh: refused in one line, nothing run" "$problem" "$work/said" "the script said"
[ "$failures" -eq 0 ]
