#!/bin/sh
# A script's end on a signal (tools/signals.sh, hx_exit_on_signals): a script whose reader has
# ended, as a test's when ctest has gone, runs its EXIT trap at its next line of output, so it
# removes what it made, and ends with 128 + SIGPIPE's number. An EXIT trap set through hx_on_exit
# runs to its end, its own commands too, when SIGINT, SIGTERM and SIGHUP come to the script's
# process group while it runs (a second Ctrl-C), whether the script ended by exit or by one of
# them. A step (hx_run_step) in a script that did not source tools/waits.sh is refused.
# Usage: signals_test.sh <tools/signals.sh>
set -u
signals=$1
. "$(dirname "$0")/work.sh"
. "$(dirname "$0")/gone.sh"
. "$(dirname "$0")/verdict.sh"
# Should the test be ended while a case's script runs (in a session of its own), it goes with it.
run=""
hx_on_exit 'end_run "$run" 5; rm -rf "$work"'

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

# signalled_while_cleaning <how the script ends: exit, INT, TERM or HUP> <expected exit code>: the
# script, in a session of its own with the signals at their defaults, ends that way; once its EXIT
# trap has begun, the trap waits (its sleep a process of the group) until the test, having sent
# SIGINT, SIGTERM and SIGHUP to the group, lets it go on, then notes that it ran to its end.
made_or_ended() { [ -e "$1" ] || ! hx_alive "$2"; }
signalled_while_cleaning() {
  rm -f "$work/ready" "$work/cleaning" "$work/go" "$work/cleaned"
  setsid env --default-signal=INT,TERM,HUP sh -c '
    . "$1"
    . "$2"
    hx_on_exit ": >\"$3/cleaning\"; hx_wait_until 60 0.05 test -e \"$3/go\"; : >\"$3/cleaned\""
    hx_exit_on_signals
    : >"$3/ready"
    [ "$4" != exit ] || exit 0
    while :; do sleep 1; done' - "$(dirname "$signals")/waits.sh" "$signals" "$work" "$1" &
  run=$!
  problem=""
  hx_wait_until 60 0.05 made_or_ended "$work/ready" "$run" || :
  [ "$1" = exit ] || kill -s "$1" -- "-$run"
  if hx_wait_until 60 0.05 made_or_ended "$work/cleaning" "$run" && [ -e "$work/cleaning" ]; then
    for signal in INT TERM HUP; do kill -s "$signal" -- "-$run"; done
  else
    problem="; its EXIT trap never began"
  fi
  : >"$work/go"
  if hx_wait_until 60 0.05 hx_ended "$run"; then
    status=0
    wait "$run" || status=$?
    run=""
    [ "$status" = "$2" ] || problem="$problem; exit code $status, expected $2"
    [ -e "$work/cleaned" ] || problem="$problem; its EXIT trap was cut short"
  else
    problem="$problem; still running 60 s after its trap was let go on"
  fi
  verdict "a script ended by $1 and signalled in its EXIT trap: the trap runs to its end" "$problem"
}
signalled_while_cleaning exit 0
signalled_while_cleaning INT 130
signalled_while_cleaning TERM 143
signalled_while_cleaning HUP 129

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
