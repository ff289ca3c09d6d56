#!/bin/sh
# Installs what is needed, builds everything and runs every test. Exits non-zero on a failure.
# With no arguments it then starts the game under a virtual display, interrupts it two seconds after
# its window is up and checks that it closes cleanly with exit code 0 (tools/smoke-run.sh, which
# bounds every wait).
set -eu
cd "$(dirname "$0")/.."
# A package a run ended with SIGKILL left set aside for its smoke run goes back before anything
# looks at the package's place.
tools/empty-package.sh build/package
tools/install-deps.sh
tools/build.sh
tools/sample-package.sh
cd build
# Window tests need an X server; a virtual one stands in on a headless machine.
if [ -z "${DISPLAY:-}" ]; then
  xvfb-run -a -s "-screen 0 1600x900x24" ctest --output-on-failure -j "$(nproc)" "$@"
else
  ctest --output-on-failure -j "$(nproc)" "$@"
fi
if [ "$#" -eq 0 ]; then
  # The game writes its saves: into a folder of the run's own, never a player's. Removed however
  # the run ends.
  saves=$(mktemp -d)
  trap 'rm -rf "$saves"' EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  trap 'exit 129' HUP
  # smoke <name of the run> [<command the run goes through>...]
  smoke() {
    name=$1
    shift
    XDG_DATA_HOME="$saves" "$@" xvfb-run -a -s "-screen 0 1600x900x24" ../tools/smoke-run.sh "$name" ./dunmarrow
  }
  smoke "dunmarrow on the package"
  # Then with an empty package, when the package is the generated one (a user's is kept):
  # tools/empty-package.sh sets it aside and puts it back however the run ends.
  if [ -f package/.generated-sample ]; then
    smoke "dunmarrow on an empty package" ../tools/empty-package.sh package
  fi
fi
