#!/bin/sh
# The launcher (tools/run-game.sh) and the test command (tools/run-tests.sh) in a checkout made here
# (tests/tools/checkout.sh), with no display, so that each runs an X server of its own
# (tools/with-display.sh), over stand-ins for the game (smoke_stand_in in display mode, which
# counts the closing signals it gets), for ctest's test (smoke_stand_in closing on SIGINT only,
# after making a temporary folder it never removes) and, in one case, for the build. Each run's
# processes are noted once the stand-in is up; a run has left nothing when every one of them has
# ended within the bound and its temporary folder is empty. A hang-up reaches only a terminal's own
# process, and a kill of a command's process id only that process: the command passes it on to the
# step it runs.
# - The launcher as a terminal's own process (tests/tools/terminal.py), the terminal closed; the
#   test command the same while its ctest runs a test that runs until signalled: exit code 129.
# - The launcher started while a test command holds the checkout's lock: it says so in one line
#   naming the holder, waits, then installs, builds and generates the package holding the lock;
#   the game runs without the lock's descriptor, the lock free. Then SIGTERM to the launcher alone:
#   the game gets it once and closes, exit code 143.
# - SIGTERM to the test command alone while its ctest runs a test, and while its smoke run's game
#   is up (the game closing on one signal); to the launcher alone during a build that would run
#   60 s: exit code 143.
# - Ctrl-C (SIGINT to the process group, as a terminal sends it) while the test command's ctest
#   runs a test: the test ends, exit code 130; ctest's test ran without the lock's descriptor.
# The waits for a run's steps have a wide bound and end as soon as the step is seen; the bound
# given only limits the time for a run to leave nothing once it was told to end.
# Usage: launcher_test.sh <smoke_stand_in> <seconds for a run to leave nothing>
set -u
stand_in=$1
bound=$2
. "$(dirname "$0")/work.sh"
. "$(dirname "$0")/gone.sh"
. "$(dirname "$0")/verdict.sh"
. "$(dirname "$0")/checkout.sh"
# Should the test be ended while a case runs, whatever the case has started by then goes with it,
# from the case's start on (end_run).
run=""
hx_on_exit 'end_run "$run" 5; rm -rf "$work"'

checkout=$work/checkout
make_checkout "$checkout" "$work/notes"
# noting.sh <who> <mode>: notes whether the process has the lock's descriptor and whether the lock
# is free, then is the stand-in in that mode: the game (display) and the test command's one test
# (closes), which first makes a temporary folder, as a test killed outright leaves one.
cat >"$work/noting.sh" <<EOF
{ [ /proc/\$\$/fd/9 -ef "$checkout" ] && echo "\$1: lock's descriptor" || echo "\$1: no lock's descriptor"
  flock -n "$checkout" true && echo "\$1: lock free" || echo "\$1: lock held"; } >>"$work/notes"
[ "\$1" != test ] || mktemp -d >/dev/null
exec "$stand_in" "\$2" "$work/pids"
EOF
printf '#!/bin/sh\nexec sh "%s" game display\n' "$work/noting.sh" >"$checkout/build/dunmarrow"
chmod +x "$checkout/build/dunmarrow"
# tests <test>...: the build's tests as ctest finds them: "stand_in" runs until signalled, "passes"
# ends at once.
tests() {
  : >"$checkout/build/CTestTestfile.cmake"
  for test; do
    case $test in
      stand_in) printf 'add_test(stand_in sh %s test closes)\n' "$work/noting.sh" ;;
      passes) printf 'add_test(passes true)\n' ;;
    esac >>"$checkout/build/CTestTestfile.cmake"
    printf 'set_tests_properties(%s PROPERTIES TIMEOUT 600)\n' "$test" >>"$checkout/build/CTestTestfile.cmake"
  done
}
tests stand_in

# start <command> [<argument>...]: starts the run in a session of its own (SIGINT at its default
# action, as from a terminal), with no display and a temporary folder of the case's own; $run is
# its process id until it has been waited for.
start() {
  rm -rf "$work/tmp" "$work/notes" "$work/pids" "$work/tree"
  mkdir "$work/tmp"
  : >"$work/out"
  : >"$work/pids"
  TMPDIR="$work/tmp" HX_CHECKOUT_WAIT_SECONDS=600 setsid env --default-signal=INT env -u DISPLAY "$@" \
    >"$work/out" 2>&1 8<&- &
  run=$!
}
up_or_ended() { [ -s "$work/pids" ] || ! hx_alive "$run"; }
# up: waits for the game (or test) to be up; notes every process of the run then.
up() {
  hx_wait_until 600 0.1 up_or_ended
  [ -s "$work/pids" ] || problem="$problem; the game never came up"
  process_tree "$run" >"$work/tree"
}
# ended [<expected exit code>]: waits, within the bound, for every process of the run to end; the
# problems of what is left, which is then ended.
ended() {
  problem="$problem$(ended_within "$bound" "$work/tree")"
  rm -f "$work/tree"
  status=0
  wait "$run" || status=$?
  run=""
  [ "$#" -eq 0 ] || [ "$status" -eq "$1" ] || problem="$problem; exit code $status, expected $1"
  left=$(ls -A "$work/tmp")
  [ -z "$left" ] || problem="$problem; left in the temporary folder: $left"
}
# noted <line>...: a problem for each line missing from the notes.
noted() {
  for line; do
    grep -qxF -- "$line" "$work/notes" 2>/dev/null || problem="$problem; not noted: $line"
  done
}

# closed <name> <command> [<argument>...]: the command as a terminal's own process, the terminal
# closed once its stand-in is up.
closed() {
  problem=""
  name=$1
  shift
  start python3 "$(dirname "$0")/terminal.py" "$work/out" "$@"
  up
  kill -s TERM "$run"
  ended 129
  verdict "$name as a terminal's own process, the terminal closed: nothing left" "$problem" "$work/out" \
    "the terminal showed"
}
closed "the launcher" sh "$checkout/tools/run-game.sh"
closed "the test command, its ctest running a test," sh "$checkout/tools/run-tests.sh"

problem=""
exec 8<"$checkout"
flock 8
start sh "$checkout/tools/run-game.sh"
hx_wait_until 600 0.1 said_or_ended "$work/out" "waiting for" "$run"
grep -qF "run-game: waiting for the lock of this checkout ($checkout), held by process $$ (" "$work/out" ||
  problem="$problem; no line naming the lock's holder"
[ ! -e "$work/notes" ] || problem="$problem; a step ran while the lock was held: $(paste -sd, "$work/notes")"
flock -u 8
exec 8<&-
up
kill -s TERM "$run"
ended 143
noted "install-deps: lock held" "build: lock held" "game: no lock's descriptor" "game: lock free"
grep -qF "smoke_stand_in: closed with its display still there; signals: 1" "$work/out" ||
  problem="$problem; the game did not close on one signal"
verdict "the launcher waits for a test command's lock, builds holding it, runs the game without it; SIGTERM to it" \
  "$problem" "$work/out" "the launcher said"

# terminated <command> [<argument>...]: SIGTERM to the command's process id alone once its stand-in
# is up.
terminated() {
  problem=""
  start "$@"
  up
  kill -s TERM "$run"
  ended 143
}
terminated sh "$checkout/tools/run-tests.sh"
verdict "SIGTERM to the test command alone while its ctest runs a test: nothing left" "$problem" "$work/out" \
  "the test command said"

tests passes
terminated env HX_SMOKE_RUN_SECONDS=600 sh "$checkout/tools/run-tests.sh"
grep -qF "smoke_stand_in: closed with its display still there; signals: 1" "$work/out" ||
  problem="$problem; the game did not close on one signal"
verdict "SIGTERM to the test command alone while its smoke run's game is up: nothing left" "$problem" \
  "$work/out" "the test command said"
tests stand_in

# The build: a stand-in that says it is up and would run 60 s.
mv "$checkout/tools/build.sh" "$work/build.sh"
printf '#!/bin/sh\necho $$ >>"%s"\nexec sleep 60\n' "$work/pids" >"$checkout/tools/build.sh"
chmod +x "$checkout/tools/build.sh"
terminated sh "$checkout/tools/run-game.sh"
verdict "SIGTERM to the launcher alone during its build: nothing left" "$problem" "$work/out" "the launcher said"
mv "$work/build.sh" "$checkout/tools/build.sh"

problem=""
start sh "$checkout/tools/run-tests.sh" -R stand_in
up
kill -s INT -- "-$run"
ended 130
noted "test: no lock's descriptor"
verdict "Ctrl-C while the test command's ctest runs a test: it ends, nothing left" "$problem" "$work/out" \
  "the test command said"
[ "$failures" -eq 0 ]
