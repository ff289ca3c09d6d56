#!/bin/sh
# The display step (tools/with-display.sh) over stand-ins for the game (smoke_stand_in): a command
# runs on the caller's display when there is one, else on an X server of the run's own, with its
# exit code passed on. SIGINT, SIGTERM and SIGHUP sent to the run's process group (Ctrl-C, kill,
# a closed terminal) while the command is connected, on its own or under the smoke run
# (tools/smoke-run.sh, as tools/run-tests.sh runs it), end the run with 128 + the signal's number
# and leave no X server, no process and no temporary file or folder of the run; the command gets
# the signal once (a hang-up as SIGTERM) and, closing on it as the game does, still has its
# display while it closes. SIGKILL to the group leaves no X server either, and the command ends on
# the SIGTERM it then gets (only the folder of its cookie is left). SIGINT that comes before the
# command leads its session (setpriv, on PATH here, takes 1 s to start it, as on a loaded machine)
# still ends it. The signal waits for the command's line (or the late setpriv's), so it comes while
# the command runs; no wait decides a verdict by time. The stand-in ends by itself after 300 s,
# should the run that started it not.
# Usage: display_test.sh <tools/with-display.sh> <tools/smoke-run.sh> <smoke_stand_in>
set -u
display=$1
smoke=$2
stand_in=$3
. "$(dirname "$0")/work.sh"
# Should the test be ended while a case runs, whatever the case has started by then goes with it
# (end_run): the run passes the SIGTERM on to its command, which a SIGKILL would not (only the
# command's first process would get SIGTERM, while a smoke run's sleep ran on).
run=""
hx_on_exit 'end_run "$run" 5; rm -rf "$work"'

. "$(dirname "$0")/gone.sh"
. "$(dirname "$0")/verdict.sh"

# The command the step runs first: notes the step's X server (a child of the step, so of this
# command's parent) in the file $1, then runs the rest.
cat >"$work/note-server" <<'EOF'
ps -o pid=,comm= --ppid "$PPID" | awk '$2 == "Xvfb" { print $1 }' >"$1"
shift
exec "$@"
EOF

# Sends the signal to the run's process group once the run has said the line; nothing when the run
# ends without it.
signal_when_said() {  # <signal> <line>
  hx_wait_until 600 0.1 said_or_ended "$work/out" "$2" "$run" && says "$work/out" "$2" && kill -s "$1" -- "-$run"
}

# check <name> <DISPLAY or -> <signal or -> <line the signal waits for> <expected exit status>
#   <X server: own or none> <line the run must say or -> <command> [<argument>...]
# The run must end within run_bound seconds (default 600).
# The step runs in a session of its own (SIGINT at its default action, as from a terminal), its
# temporary files in a folder of the case's own.
check() {
  name=$1 shown=$2 signal=$3 line=$4 expected=$5 server=$6 said=$7
  shift 7
  rm -rf "$work/tmp" "$work/server"
  mkdir "$work/tmp"
  : >"$work/out"
  : >"$work/pids"
  if [ "$shown" = - ]; then environment="-u DISPLAY"; else environment="DISPLAY=$shown"; fi
  # shellcheck disable=SC2086
  TMPDIR="$work/tmp" setsid env --default-signal=INT env $environment sh "$display" "$@" >"$work/out" 2>&1 &
  run=$!
  signaller=""
  if [ "$signal" != - ]; then
    signal_when_said "$signal" "$line" &
    signaller=$!
  fi
  status=0
  if hx_wait_until "${run_bound:-600}" 0.1 hx_ended "$run"; then
    wait "$run" 2>/dev/null || status=$?
  else
    status="none after ${run_bound:-600} s"
    kill -s KILL -- "-$run"
  fi
  run=""
  [ -z "$signaller" ] || wait "$signaller"
  problem=""
  [ "$status" -eq "$expected" ] || problem="exit status $status, expected $expected"
  if [ "$server" = own ]; then
    [ -s "$work/server" ] || problem="$problem; no X server of the run's own"
    [ ! -f "$work/server" ] || cat "$work/server" >>"$work/pids"
  elif [ -s "$work/server" ]; then
    problem="$problem; an X server started"
  fi
  [ "$said" = - ] || grep -qF -- "$said" "$work/out" || problem="$problem; no line '$said'"
  if [ "$signal" = KILL ]; then
    # Nothing waits for the server and the command here: they end on their own, at once.
    hx_wait_until 600 0.1 none_running "$work/pids"
    rm -rf "$work/tmp"/hx-display.*
  fi
  problem="$problem$(left_running "$work/pids")"
  left=$(ls -A "$work/tmp")
  [ -z "$left" ] || problem="$problem; left in the temporary folder: $left"
  verdict "$name" "$problem" "$work/out" "the run said"
  # What a failed case left is ended. Only then: the id of a process that has ended soon names
  # another on a busy machine.
  [ -z "$problem" ] || for pid in $(cat "$work/pids"); do kill -s KILL "$pid" 2>/dev/null; done
}

closed="smoke_stand_in: closed with its display still there; signals: 1"
check "the caller's display: the command runs on it, no server started" :4242 - - 0 none - \
  sh -c '[ "$DISPLAY" = :4242 ] || exit 7'
check "a display of its own: the command's exit code passed on, nothing left" - - - 5 own - \
  sh "$work/note-server" "$work/server" sh -c 'exit 5'
for case in "INT 130" "TERM 143" "HUP 129"; do
  # shellcheck disable=SC2086
  set -- $case
  check "SIG$1 to the run while its command is connected: one signal for it, nothing left" - "$1" \
    "graphics: back end" "$2" own "$closed" sh "$work/note-server" "$work/server" "$stand_in" display "$work/pids"
  check "SIG$1 to the run during its smoke run: nothing left" - "$1" "its window is up" "$2" own - \
    sh "$work/note-server" "$work/server" env HX_SMOKE_RUN_SECONDS=600 \
    sh "$smoke" "the run's smoke run" "$stand_in" display "$work/pids"
done
# setpriv, 1 s late: notes the server's process id (it becomes the server), says when it starts the
# command.
mkdir "$work/slow"
cat >"$work/slow/setpriv" <<EOF
#!/bin/sh
case " \$* " in *" Xvfb "*) echo \$\$ >>"$work/pids" ;; *) echo "setpriv: starting the command late" >&2 ;; esac
exec perl -e 'select(undef, undef, undef, 1); exec "/usr/bin/setpriv", @ARGV' -- "\$@"
EOF
chmod +x "$work/slow/setpriv"
# The command would run 120 s; the run must end well within 60 s.
PATH="$work/slow:$PATH" run_bound=60 check \
  "SIGINT to the run before its command leads its session: the command ends, nothing left" - INT \
  "starting the command late" 130 none - sh -c 'echo $$ >>"$1"; exec sleep 120' - "$work/pids"
check "SIGKILL to the run while its command is connected: its X server ends too" - KILL "graphics: back end" \
  137 own - sh "$work/note-server" "$work/server" "$stand_in" display "$work/pids"
[ "$failures" -eq 0 ]
