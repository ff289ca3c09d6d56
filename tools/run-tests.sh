#!/bin/sh
# Installs what is needed, builds everything and runs every test. Exits non-zero on a failure.
# With no arguments it then starts the game, interrupts it two seconds after its window is up and
# checks that it closes cleanly with exit code 0 (tools/smoke-run.sh, which bounds every wait).
# Without a display the tests and the game run on a virtual one (tools/with-display.sh). The run
# holds the checkout's lock (tools/checkout-lock.sh) while it installs, builds and generates the
# package and for as long as it runs: a second command in this checkout that builds waits for it,
# within a bound, or says why it does not run. ctest and the smoke runs are started without the
# lock's descriptor, so a process they leave behind holds up no later command. Ended by SIGINT,
# SIGTERM or SIGHUP (a hang-up: a closed terminal), however it was sent, it ends within seconds and
# leaves no process and no temporary file or folder behind: the build, ctest and the smoke runs are
# steps (hx_run_step, tools/signals.sh) that get the signal at once. The install step runs in the
# terminal's process group, so that sudo may ask there: a closed terminal or a kill of this command
# lets an install under way finish before the command ends, while Ctrl-C reaches the package
# manager too, which stops as it does when Ctrl-C'd on its own (so does the kernel's hang-up, should
# this command die by SIGKILL as the terminal's own process). The package step finishes its rewrite
# of about a second before the command ends.
set -eu
cd "$(dirname "$0")/.."
. tools/waits.sh
. tools/signals.sh
. tools/checkout-lock.sh
hx_exit_on_signals
# The tests' temporary files go into a folder of the run's own, removed however the run ends: a
# test killed outright leaves its own there. Only a SIGKILL of this command, which runs no trap,
# leaves the folder (hx-tests.* in TMPDIR) and, during a smoke run, the game's saves folder (a tmp.*
# in TMPDIR holding TalvikGames/Dunmarrow/ with the saves the game wrote); the steps still end,
# told by SIGTERM (the smoke run on an empty package runs to its end, then the package goes back).
tmp=""
saves=""
hx_on_exit 'rm -rf "$tmp" "$saves"'
hx_hold_checkout "$(pwd)" run-tests || exit 1
tools/install-deps.sh
hx_run_step tools/build.sh
tools/sample-package.sh
tmp=$(mktemp -d -t hx-tests.XXXXXX)
cd build
hx_run_step env TMPDIR="$tmp" ../tools/with-display.sh ctest --output-on-failure -j "$(nproc)" "$@" 9<&-
if [ "$#" -eq 0 ]; then
  # The game writes its saves: into a folder of the run's own, never a player's.
  saves=$(mktemp -d)
  # smoke <name of the run> [<command the run goes through>...]
  smoke() {
    name=$1
    shift
    hx_run_step env XDG_DATA_HOME="$saves" "$@" ../tools/with-display.sh ../tools/smoke-run.sh "$name" ./dunmarrow 9<&-
  }
  smoke "dunmarrow on the package"
  # Then with an empty package, when the package is the generated one (a user's is kept):
  # tools/empty-package.sh sets it aside and puts it back however the run ends.
  if [ -f package/.generated-sample ]; then
    smoke "dunmarrow on an empty package" ../tools/empty-package.sh package
  fi
fi
