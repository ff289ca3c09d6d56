# Bounded waits for the scripts, sourced by tools/smoke-run.sh, .ci/run and .ci/fuzz.sh (POSIX sh).
# hx_alive <pid>: true while the process runs. A child that has ended but was not yet waited for
# (a zombie) has ended.
hx_alive() {
  hx_state=$(ps -o stat= -p "$1" 2>/dev/null) || return 1
  [ -n "$hx_state" ] && [ "${hx_state#Z}" = "$hx_state" ]
}

# hx_wait_until <seconds> <step seconds> <command> [<argument>...]: runs the command every step
# until it succeeds (true) or the seconds have passed (false); the command is tried once more at
# the end, so a bound of 0 still looks once.
hx_wait_until() {
  hx_deadline=$(($(date +%s) + $1))
  hx_step=$2
  shift 2
  until "$@"; do
    [ "$(date +%s)" -lt "$hx_deadline" ] || return 1
    sleep "$hx_step"
  done
}

# hx_run_within <seconds> <command> [<argument>...]: runs the command in a session of its own and
# waits at most the seconds for it. Returns its exit code when it ended in time; otherwise ends it
# and whatever it started (SIGKILL to the session) and returns 124.
hx_run_within() {
  hx_bound=$1
  shift
  setsid "$@" &
  hx_child=$!
  if hx_wait_until "$hx_bound" 0.2 hx_ended "$hx_child"; then
    wait "$hx_child"
    return
  fi
  kill -s KILL -- "-$hx_child" 2>/dev/null || true
  wait "$hx_child" 2>/dev/null || true
  return 124
}
hx_ended() { ! hx_alive "$1"; }
