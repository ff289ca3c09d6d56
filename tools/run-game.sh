#!/bin/sh
# Installs what is needed, builds the game, generates the sample package beside it (keeping the one
# the same build of hxsample made while it is whole) and runs it.
# The install, build and package steps hold the checkout's lock (tools/checkout-lock.sh): while a
# test command holds it, the launcher says so in one line and waits for it, within the same bound.
# The game runs without the lock, so an open game never holds up a test command.
# On a machine without a GPU render node it draws at HX_QUALITY=low and HX_SCENE_SCALE=0.75
# unless either is set (tools/machine-choice.sh). Without a display it runs on a virtual one
# (tools/with-display.sh), ended with the game; a signal to the launcher (Ctrl-C, kill, a closed
# terminal) reaches the game once, which then closes. Before that, it ends the build at once
# (hx_run_step, tools/signals.sh); the install step runs in the terminal's process group, as in
# tools/run-tests.sh (a closed terminal or a kill lets it finish, Ctrl-C reaches the package manager
# too), and the package step finishes its rewrite of about a second.
set -eu
cd "$(dirname "$0")/.."
. tools/waits.sh
. tools/signals.sh
. tools/checkout-lock.sh
. tools/machine-choice.sh
hx_exit_on_signals
hx_hold_checkout "$(pwd)" run-game || exit 1
tools/install-deps.sh
hx_run_step tools/build.sh
tools/sample-package.sh
exec 9<&-
hx_choose_for_machine /dev/dri
exec tools/with-display.sh build/dunmarrow
