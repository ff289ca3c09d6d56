# Bounded waits for the scripts, sourced by tools/smoke-run.sh and .ci/run (POSIX sh).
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
