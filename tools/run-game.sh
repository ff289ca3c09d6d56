#!/bin/sh
# Installs what is needed, builds the game, generates the sample package beside it (keeping the one
# the same build of hxsample made while it is whole) and runs it.
# On a machine without a GPU render node it draws at HX_QUALITY=low and HX_SCENE_SCALE=0.75
# unless either is set (tools/machine-choice.sh). Without a display it runs on a virtual one
# (tools/with-display.sh), ended with the game.
set -eu
cd "$(dirname "$0")/.."
. tools/machine-choice.sh
tools/install-deps.sh
tools/build.sh
tools/sample-package.sh
hx_choose_for_machine /dev/dri
exec tools/with-display.sh build/dunmarrow
