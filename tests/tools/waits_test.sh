#!/bin/sh
# The bounded run of tools/waits.sh (hx_run_within): a command that ends in time gives its own
# exit code; one that does not end is ended with whatever it started, and the run answers 124.
# So too when the bound passes before the command leads its session (setsid, on PATH here, takes
# 2 s to start it, as on a loaded machine): the run still ends, its command never started.
# The short bound only limits a wait that must fail anyway; a wait that should end has a wide bound
# and ends as soon as the command does. And a wait that fails (hx_wait_until) lasts at least its
# bound by the clock it counts with.
# Usage: waits_test.sh <tools/waits.sh>
set -u
waits=$1
. "$waits"
. "$(dirname "$0")/work.sh"

. "$(dirname "$0")/gone.sh"
. "$(dirname "$0")/verdict.sh"
# The runner of a case in a session of its own: a signal to the test's group does not reach it, so
# it stays the parent of its command, and the test's EXIT trap, should the test be ended while a
# case runs, ends whatever the case has started by then (end_run). The setsid found now: a case
# puts a late one on PATH.
setsid=$(command -v setsid)
runner=""
hx_on_exit 'end_run "$runner" 5; rm -rf "$work"'

# check <name> <bound> <expected exit code> <shell command, given the file for its process ids>: the
# run in the background, waited for at most 60 s (it hangs when it misses the command).
check() {
  : >"$work/pids"
  rm -f "$work/status"
  "$setsid" sh -c '. "$1"; status=0; hx_run_within "$2" sh -c "$3" - "$4" || status=$?; echo "$status" >"$5"' - \
    "$waits" "$2" "$4" "$work/pids" "$work/status" &
  runner=$!
  problem=""
  if hx_wait_until 60 0.1 hx_ended "$runner"; then
    wait "$runner"
    runner=""
    status=$(cat "$work/status")
    [ "$status" -eq "$3" ] || problem="exit code $status, expected $3"
  else
    problem="the run still waits 60 s after its bound"
    kill -s KILL "$runner"
    wait "$runner"
    runner=""
  fi
  problem="$problem$(left_running "$work/pids")"
  verdict "$1" "$problem"
  # What a failed case left is ended. Only then: the id of a process that has ended soon names
  # another on a busy machine.
  [ -z "$problem" ] || for pid in $(cat "$work/pids"); do kill -s KILL "$pid" 2>/dev/null; done
}
# A command that does not end: it and a child of its own write their ids, then wait for a signal
# that never comes.
endless='sleep 1000 & echo $! >>"$1"; echo $$ >>"$1"; wait'

check "a command that ends: its exit code" 600 5 'exit 5'
check "a command that ends well" 600 0 'true'
check "a command that does not end: ended with its child, 124" 1 124 "$endless"
mkdir "$work/slow"
printf '#!/bin/sh\nexec perl -e %s -- "$@"\n' "'select(undef, undef, undef, 2); exec \"/usr/bin/setsid\", @ARGV'" \
  >"$work/slow/setsid"
chmod +x "$work/slow/setsid"
PATH="$work/slow:$PATH"
check "a command that does not end, its session made after the bound: ended, 124" 1 124 \
  "$endless"

# A wait that fails lasts at least its bound by the clock it counts with, however the bound falls
# between the clock's whole seconds.
hx_uptime
from=$hx_hundredths
problem=""
! hx_wait_until 1 0.05 false || problem="; it succeeded"
hx_uptime
[ $((hx_hundredths - from)) -ge 100 ] || problem="$problem; it lasted $((hx_hundredths - from)) hundredths of a second"
verdict "a wait of 1 s that fails lasts at least 1 s" "$problem"
[ "$failures" -eq 0 ]
