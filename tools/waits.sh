# Bounded waits for the scripts, sourced by tools/smoke-run.sh, .ci/run and .ci/fuzz.sh (POSIX sh
# on Linux). A wait looks often: its looks and its clock read /proc with the shell's own read, so
# that they start no process (each costs milliseconds of CPU time, more on a loaded machine).
# hx_alive <pid>: true while the process runs. A child that has ended but was not yet waited for
# (a zombie) has ended.
hx_alive() {
  case $1 in "" | *[!0-9]*) return 1 ;; esac
  hx_state=""
  { read -r hx_state <"/proc/$1/stat"; } 2>/dev/null || return 1
  # The state follows the command's name in parentheses, which may hold anything.
  hx_state=${hx_state##*) }
  case ${hx_state%% *} in Z | X | x | "") return 1 ;; esac
}

# hx_uptime: hx_seconds, the whole seconds since the machine started (a clock no one sets).
hx_uptime() {
  read -r hx_seconds _ </proc/uptime
  hx_seconds=${hx_seconds%.*}
}

# hx_wait_until <seconds> <step seconds> <command> [<argument>...]: runs the command every step
# until it succeeds (true) or the seconds have passed (false); the command is tried once more at
# the end, so a bound of 0 still looks once.
hx_wait_until() {
  hx_uptime
  hx_deadline=$((hx_seconds + $1))
  hx_step=$2
  shift 2
  until "$@"; do
    hx_uptime
    [ "$hx_seconds" -lt "$hx_deadline" ] || return 1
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
  # A child that does not lead its session yet (setsid comes a moment after the start, later on a
  # loaded machine) goes alone, before it has started anything. The session goes again once the
  # child has ended, should it have made one between the two kills: the child's id, kept while it
  # is not waited for, names no other session meanwhile.
  kill -s KILL -- "-$hx_child" 2>/dev/null || kill -s KILL "$hx_child" 2>/dev/null
  if hx_wait_until 10 0.1 hx_ended "$hx_child"; then
    kill -s KILL -- "-$hx_child" 2>/dev/null
    wait "$hx_child" 2>/dev/null
  fi
  return 124
}
hx_ended() { ! hx_alive "$1"; }
