#!/bin/sh
# Installs what is needed, builds everything and runs every test. Exits non-zero on a failure.
# With no arguments it then starts the game, interrupts it two seconds after its window is up and
# checks that it closes cleanly with exit code 0 (tools/smoke-run.sh, which bounds every wait).
# Without a display the tests and the game run on a virtual one (tools/with-display.sh). The run
# holds the checkout's lock (tools/checkout-lock.sh) while it installs, builds and generates the
# package and for as long as it runs: a second command in this checkout that builds waits for it,
# within a bound, or says why it does not run. ctest and the smoke runs are started without the
# lock's descriptor, so a process they leave behind holds up no later command. Ended by SIGINT,
# SIGTERM or SIGHUP, it leaves no process and no temporary file or folder behind.
set -eu
cd "$(dirname "$0")/.."
. tools/signals.sh
. tools/checkout-lock.sh
hx_exit_on_signals
hx_hold_checkout "$(pwd)" run-tests || exit 1
tools/install-deps.sh
tools/build.sh
tools/sample-package.sh
cd build
../tools/with-display.sh ctest --output-on-failure -j "$(nproc)" "$@" 9<&-
if [ "$#" -eq 0 ]; then
  # The game writes its saves: into a folder of the run's own, never a player's. Removed however
  # the run ends.
  saves=$(mktemp -d)
  trap 'rm -rf "$saves"' EXIT
  # smoke <name of the run> [<command the run goes through>...]
  smoke() {
    name=$1
    shift
    XDG_DATA_HOME="$saves" "$@" ../tools/with-display.sh ../tools/smoke-run.sh "$name" ./dunmarrow 9<&-
  }
  smoke "dunmarrow on the package"
  # Then with an empty package, when the package is the generated one (a user's is kept):
  # tools/empty-package.sh sets it aside and puts it back however the run ends.
  if [ -f package/.generated-sample ]; then
    smoke "dunmarrow on an empty package" ../tools/empty-package.sh package
  fi
fi
