#!/bin/sh
# One smoke run of the game: starts the program, waits for its "graphics: back end" line (the game
# prints it once its window and graphics context exist), lets it run a while, sends it SIGINT and
# checks that it closes with exit code 0. The signal waits for the line because one that comes
# before the program has installed its handler (the loader's work and its static start-up, 0.1-0.3 s
# after exec on a loaded machine) is lost when the parent ignores SIGINT. No wait is without a
# bound: when the line does not come, or the program does not end after the signal, within its
# bound, the run says which run and which step hung, ends the program (and whatever it started) and
# fails. The program's output is shown when the run is over. Ended by SIGINT, SIGTERM or SIGHUP, the
# run passes the signal on to the program once (a hang-up as SIGTERM), gives it 5 s to close, shows
# what it wrote, ends it (and whatever it started) should it still run, and removes its output
# file.
# Usage: tools/smoke-run.sh <name of the run> <program> [<argument>...]
# Environment, in seconds: HX_SMOKE_START_SECONDS bounds the wait for the line (default 600),
# HX_SMOKE_RUN_SECONDS is the time from the line to the signal (default 2), HX_SMOKE_EXIT_SECONDS
# bounds the wait for the exit after the signal (default 600). The bounds are sized for a loaded
# two-core machine; a caller running a slower build passes wider ones (.ci/run does for its
# sanitized run).
set -u
. "$(dirname "$0")/waits.sh"
. "$(dirname "$0")/signals.sh"
if [ "$#" -lt 2 ]; then
  echo "usage: $0 <name of the run> <program> [<argument>...]" >&2
  exit 2
fi
name=$1
shift
start_bound=${HX_SMOKE_START_SECONDS:-600}
run_time=${HX_SMOKE_RUN_SECONDS:-2}
exit_bound=${HX_SMOKE_EXIT_SECONDS:-600}
output=""
pid=""

say() { echo "Smoke run ($name): $*"; }

# The program, and anything it started, in the session of its own it was started in; waited for
# only once it has ended.
end_program() {
  if [ -n "$pid" ]; then
    kill -s KILL -- "-$pid" 2>/dev/null || true
    if hx_wait_until 10 0.1 ended; then
      wait "$pid" 2>/dev/null || true
    else
      say "$program (process $pid) did not end after SIGKILL"
    fi
    pid=""
  fi
}

show_output() {
  if [ -s "$output" ]; then
    echo "--- what $1 wrote:"
    cat "$output"
    echo "---"
  fi
}

fail() {
  say "FAILED: $*"
  end_program
  show_output "$program"
  rm -f "$output"
  exit 1
}

alive() { hx_alive "$pid"; }
# The ended program's exit code, into status.
reap() {
  status=0
  wait "$pid" || status=$?
  pid=""
}
printed_graphics_line() { grep -q '^graphics: back end' "$output"; }
has_graphics_line() { printed_graphics_line || ! alive; }
ended() { ! alive; }

# close_on <signal for the program> <exit code of the run>: the trap of a signal to the run.
close_on() {
  trap '' INT TERM HUP
  if [ -n "$pid" ]; then
    hx_signal_session "$1" "$pid"
    hx_wait_until 5 0.1 ended || :
    show_output "$program"
  fi
  exit "$2"
}

program=$1
hx_on_exit 'end_program; rm -f "$output"'
hx_exit_on_signals
output=$(mktemp) || exit 1
trap 'close_on INT 130' INT
trap 'close_on TERM 143' TERM
trap 'close_on TERM 129' HUP

# A session of its own, so that the program and whatever it starts are ended as one.
setsid "$@" >"$output" 2>&1 &
pid=$!
say "$program started; waiting for its graphics line (at most $start_bound s)"
hx_wait_until "$start_bound" 0.1 has_graphics_line ||
  fail "step 'start-up': no graphics line within $start_bound s; ending $program"
# Ended without the line; one that ended after printing it is the next step's failure.
if ! printed_graphics_line; then
  reap
  fail "step 'start-up': $program ended with exit code $status before its graphics line"
fi
say "its window is up; SIGINT in $run_time s"
sleep "$run_time"
if ! alive; then
  reap
  fail "step 'run': $program ended with exit code $status before it was interrupted"
fi
kill -INT "$pid"
hx_wait_until "$exit_bound" 0.1 ended ||
  fail "step 'exit after SIGINT': $program still running $exit_bound s after the signal; ending it"
reap
[ "$status" -eq 0 ] || fail "step 'exit after SIGINT': $program closed with exit code $status, not 0"
show_output "$program"
rm -f "$output"
say "$program closed with exit code 0"
