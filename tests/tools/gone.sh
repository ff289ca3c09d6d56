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
