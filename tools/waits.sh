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

# hx_uptime: hx_hundredths, the hundredths of a second since the machine started (a clock no one
# sets; /proc/uptime gives two decimals, the leading 1 keeps a fraction such as 08 from reading as
# octal).
hx_uptime() {
  read -r hx_hundredths _ </proc/uptime
  hx_hundredths=$((${hx_hundredths%.*} * 100 + 1${hx_hundredths#*.} - 100))
}

# hx_wait_until <seconds> <step seconds> <command> [<argument>...]: runs the command every step
# until it succeeds (true) or the seconds have passed (false); the command is tried once more at
# the end, so a bound of 0 still looks once. A wait that fails has lasted at least the seconds and
# at most a step (and a look) more.
hx_wait_until() {
  hx_uptime
  hx_deadline=$((hx_hundredths + $1 * 100))
  hx_step=$2
  shift 2
  until "$@"; do
    hx_uptime
    [ "$hx_hundredths" -lt "$hx_deadline" ] || return 1
    sleep "$hx_step"
  done
}

# hx_run_within <seconds> <command> [<argument>...]: runs the command in a session of its own and
# waits at most the seconds for it. Returns its exit code when it ended in time; otherwise ends it
# and whatever it started in its process group (SIGKILL to the group) and returns 124. A child that
# makes a group of its own is not in that group (the fuzz runs of .ci/fuzz.sh make none):
# tools/with-display.sh runs its X server and its command in sessions of their own, and when it is
# killed the server and the command's first process get SIGTERM (a parent-death signal);
# tools/smoke-run.sh so runs its program, which runs on.
hx_run_within() {
  hx_bound=$1
  shift
  setsid "$@" &
  hx_child=$!
  if hx_wait_until "$hx_bound" 0.2 hx_ended "$hx_child"; then
    wait "$hx_child"
    return
  fi
  # A child that does not lead its group yet (setsid comes a moment after the start, later on a
  # loaded machine) goes alone, before it has started anything. The group goes again once the
  # child has ended, should it have made one between the two kills: while any process of that
  # group lives, no new process gets its id; once none does (the shell may reap the child during
  # a wait's sleep), the kill may name a group made in the 0.1 s since the last look.
  kill -s KILL -- "-$hx_child" 2>/dev/null || kill -s KILL "$hx_child" 2>/dev/null
  if hx_wait_until 10 0.1 hx_ended "$hx_child"; then
    kill -s KILL -- "-$hx_child" 2>/dev/null
    wait "$hx_child" 2>/dev/null
  fi
  return 124
}
hx_ended() { ! hx_alive "$1"; }
