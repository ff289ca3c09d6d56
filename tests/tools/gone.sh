# Sourced by the tools' tests that check a run leaves nothing running.
# gone <pid>: the process has ended (a zombie not yet reaped by its new parent counts as ended) or
# was never there.
gone() {
  state=$(ps -o stat= -p "$1" 2>/dev/null) || return 0
  [ -z "$state" ] || [ "${state#Z}" != "$state" ]
}

# left_running <file of process ids>: a problem, after "; ", for each of them still running.
left_running() {
  for pid in $(cat "$1"); do
    gone "$pid" || printf '; process %s left running' "$pid"
  done
}
