# Sourced by the tools' tests that watch a run: what it says and whether anything of it is left
# running. The looks of a wait use the shell's own read, so that they start no process.
. "$(dirname "$0")/../../tools/waits.sh"

# says <file> <text>: true when a line of the file holds the text.
says() {
  [ -f "$1" ] || return 1
  while IFS= read -r hx_line || [ -n "$hx_line" ]; do
    case $hx_line in *"$2"*) return 0 ;; esac
  done <"$1"
  return 1
}

# said_or_ended <file> <text> <process id>: true once the file holds the text or the process has
# ended.
said_or_ended() { says "$1" "$2" || ! hx_alive "$3"; }

# left_running <file of process ids, one a line>: a problem, after "; ", for each of them still
# running (a zombie not yet reaped by its new parent has ended).
left_running() {
  while read -r hx_left_pid; do
    ! hx_alive "$hx_left_pid" || printf '; process %s left running' "$hx_left_pid"
  done <"$1"
}

# none_running <file of process ids, one a line>: true when none of them runs.
none_running() {
  while read -r hx_left_pid; do
    ! hx_alive "$hx_left_pid" || return 1
  done <"$1"
}

# ended_within <seconds> <file of process ids>: waits at most the seconds for all of them to end;
# a problem, after "; ", naming each one left, which is then ended (SIGKILL).
ended_within() {
  hx_wait_until "$1" 0.1 none_running "$2" && return 0
  printf '; still running %s s after the end%s' "$1" "$(left_running "$2")"
  while read -r hx_left_pid; do kill -s KILL "$hx_left_pid" 2>/dev/null; done <"$2"
}

# process_tree <process id>: the process and every process it started, and they in turn, one id a
# line.
process_tree() {
  ps -e -o pid=,ppid= | awk -v root="$1" '
    { parent[$1] = $2 }
    END { for (p in parent) { q = p; while (q != root && q in parent) q = parent[q]; if (q == root) print p } }'
}

# end_run <process id> <seconds>: for a test's EXIT trap (set through hx_on_exit, so that a second
# signal does not cut it short), should the test be ended while a case's run (started in a session
# of its own) still runs: SIGTERM to the run's group, which the command passes on to the steps it
# runs (under terminal.py the closed terminal hangs the command up), at most the seconds for the
# run's first process, the one given, to end (not the processes it started, which may still be
# ending), then SIGKILL to the group and to every process of the run there was as the trap began.
# Those are taken at once, each with its start time, and held in the shell: the test's folder may
# be gone already (the test command removes ctest's temporary folder as it ends), and an id whose
# process has ended may name another by the time of the SIGKILL.
end_run() {
  [ -n "$1" ] || return 0
  hx_end_noted=""
  for hx_end_pid in $(process_tree "$1"); do
    hx_end_noted="$hx_end_noted $hx_end_pid:$(start_time "$hx_end_pid")"
  done
  kill -s TERM -- "-$1" 2>/dev/null
  hx_wait_until "$2" 0.1 hx_ended "$1" || :
  kill -s KILL -- "-$1" 2>/dev/null
  for hx_end_pid in $hx_end_noted; do
    case $hx_end_pid in *:) continue ;; esac  # it ended before its start was read
    [ "$(start_time "${hx_end_pid%:*}")" != "${hx_end_pid#*:}" ] || kill -s KILL "${hx_end_pid%:*}" 2>/dev/null
  done
}

# start_time <process id>: the process's start, in clock ticks since the machine started (the 22nd
# field of its stat); nothing once it has ended.
start_time() {
  hx_start=""
  { read -r hx_start <"/proc/$1/stat"; } 2>/dev/null || return 0
  # After the command's name in parentheses, which may hold anything, the state is the third field.
  hx_start=${hx_start##*) }
  # shellcheck disable=SC2086
  set -- $hx_start
  shift 19
  echo "$1"
}
