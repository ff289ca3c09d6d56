#!/bin/sh
# Installs what is needed, builds the game, generates the sample package beside it and runs it.
set -eu
cd "$(dirname "$0")/.."
tools/install-deps.sh
tools/build.sh
tools/sample-package.sh
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1600x900x24" build/dunmarrow
fi
exec build/dunmarrow
