#!/bin/sh
# Installs what is needed, builds everything and runs every test. Exits non-zero on a failure.
# With no arguments it then starts the game under a virtual display, lets it run two seconds,
# interrupts it and checks that it closes cleanly with exit code 0.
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
    XDG_DATA_HOME="$saves" xvfb-run -a -s "-screen 0 1600x900x24" sh -c '
      ./dunmarrow & pid=$!
      sleep 2
      kill -INT "$pid" || { echo "dunmarrow ended before it was interrupted"; exit 1; }
      wait "$pid"'
  }
  echo "Smoke run: dunmarrow on the package for two seconds, then SIGINT"
  smoke
  echo "Smoke run: dunmarrow closed with exit code 0"
  # Then with an empty package, when the package is the generated one (a user's is kept).
  if [ -f package/.generated-sample ]; then
    mv package package.smoke-kept
    mkdir package
    echo "Smoke run: dunmarrow on an empty package for two seconds, then SIGINT"
    status=0
    smoke || status=$?
    rmdir package
    mv package.smoke-kept package
    [ "$status" -eq 0 ] || exit "$status"
    echo "Smoke run: dunmarrow closed with exit code 0"
  fi
fi
