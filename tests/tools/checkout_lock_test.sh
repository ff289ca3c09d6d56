#!/bin/sh
# The wait for the checkout's lock (tools/checkout-lock.sh) in a checkout made here
# (tests/tools/checkout.sh). While this test holds the lock, SIGINT, SIGTERM or SIGHUP sent to a
# waiting test command alone (tools/run-tests.sh, tools/sample-package.sh) ends it within the bound
# with 128 + the signal's number, nothing of it left running (its wait included) and none of its
# steps run. A holder that ended leaving a child that inherited the lock: the waiting line and the
# "not run" line name the child, not a test command.
# The waits for a step have a wide bound and end as soon as the step is seen; the bound given only
# limits the time for a command to end once signalled.
# Usage: checkout_lock_test.sh <seconds for a signalled command to end>
set -u
bound=$1
. "$(dirname "$0")/work.sh"
. "$(dirname "$0")/gone.sh"
. "$(dirname "$0")/verdict.sh"
. "$(dirname "$0")/checkout.sh"
# Should the test be ended while a case runs, whatever the case has started by then goes with it,
# from the case's start on (end_run), and so does the lock's holder.
run=""
child=""
hx_on_exit 'end_run "$run" 5; [ -z "$child" ] || kill -s KILL "$child" 2>/dev/null; rm -rf "$work"'

checkout=$work/checkout
make_checkout "$checkout" "$work/notes"

# signalled <script> <signal> <expected exit code>: the script, started in a session of its own
# (SIGINT at its default action), gets the signal once it waits for the lock.
signalled() {
  problem=""
  rm -f "$work/notes"
  : >"$work/out"
  HX_CHECKOUT_WAIT_SECONDS=600 setsid env --default-signal=INT sh "$checkout/tools/$1" >"$work/out" 2>&1 8<&- &
  run=$!
  hx_wait_until 600 0.1 said_or_ended "$work/out" "waiting for" "$run"
  grep -qF "waiting for the lock of this checkout ($checkout), held by process $$ (" "$work/out" ||
    problem="$problem; no line naming the lock's holder"
  process_tree "$run" >"$work/tree"
  kill -s "$2" "$run"
  problem="$problem$(ended_within "$bound" "$work/tree")"
  rm -f "$work/tree"
  status=0
  wait "$run" || status=$?
  run=""
  [ "$status" -eq "$3" ] || problem="$problem; exit code $status, expected $3"
  [ ! -e "$work/notes" ] || problem="$problem; a step ran: $(paste -sd, "$work/notes")"
  verdict "SIG$2 to $1 alone while it waits for the lock: it ends, nothing left" "$problem" "$work/out" \
    "the command said"
}

exec 8<"$checkout"
flock 8
for script in run-tests.sh sample-package.sh; do
  for case in "INT 130" "TERM 143" "HUP 129"; do
    # shellcheck disable=SC2086
    signalled "$script" $case
  done
done
flock -u 8
exec 8<&-

# The holder takes the lock, starts a child that inherits it and ends.
problem=""
sh -c 'exec 9<"$1" && flock 9 && { sleep 600 >/dev/null 2>&1 & echo $! >"$2"; }' - "$checkout" "$work/child"
child=$(cat "$work/child")
status=0
HX_CHECKOUT_WAIT_SECONDS=0 sh "$checkout/tools/sample-package.sh" >"$work/out" 2>&1 || status=$?
[ "$status" -eq 1 ] || problem="exit code $status, expected 1"
for line in "sample-package: waiting for the lock of this checkout ($checkout), held by process $child (sleep 600)," \
  "sample-package: not run: the lock of this checkout ($checkout) is still held after 0 s (HX_CHECKOUT_WAIT_SECONDS), by process $child (sleep 600)"; do
  grep -qF -- "$line" "$work/out" || problem="$problem; no line '$line'"
done
verdict "a holder that ended leaving a child holding the lock: the lines name the child" "$problem" "$work/out" \
  "the step said"
[ "$failures" -eq 0 ]
