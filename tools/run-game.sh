#!/bin/sh
# Installs what is needed, builds the game and runs it.
set -eu
cd "$(dirname "$0")/.."
tools/install-deps.sh
tools/build.sh
if [ -z "${DISPLAY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1600x900x24" build/dunmarrow
fi
exec build/dunmarrow
