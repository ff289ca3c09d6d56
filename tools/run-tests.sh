#!/bin/sh
# Installs what is needed, builds everything and runs every test. Exits non-zero on a failure.
# With no arguments it then starts the game under a virtual display, interrupts it two seconds after
# its window is up and checks that it closes cleanly with exit code 0 (tools/smoke-run.sh, which
# bounds every wait).
set -eu
cd "$(dirname "$0")/.."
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
  # The game writes its saves: into a folder of the run's own, never a player's.
  saves=$(mktemp -d)
  trap 'rm -rf "$saves"' EXIT
  smoke() {
    XDG_DATA_HOME="$saves" xvfb-run -a -s "-screen 0 1600x900x24" ../tools/smoke-run.sh "$1" ./dunmarrow
  }
  smoke "dunmarrow on the package"
  # Then with an empty package, when the package is the generated one (a user's is kept).
  if [ -f package/.generated-sample ]; then
    mv package package.smoke-kept
    mkdir package
    status=0
    smoke "dunmarrow on an empty package" || status=$?
    rmdir package
    mv package.smoke-kept package
    [ "$status" -eq 0 ] || exit "$status"
  fi
fi
