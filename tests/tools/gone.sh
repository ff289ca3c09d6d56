# Sourced by the tools' tests that check a run leaves nothing running.
. "$(dirname "$0")/../../tools/waits.sh"

# left_running <file of process ids>: a problem, after "; ", for each of them still running (a
# zombie not yet reaped by its new parent has ended).
left_running() {
  for hx_left_pid in $(cat "$1"); do
    ! hx_alive "$hx_left_pid" || printf '; process %s left running' "$hx_left_pid"
  done
}
