#!/bin/sh
# Generates the sample package beside the built game (build/package/) when it is the generator's
# own: hxsample keeps it as it is when the same build of hxsample made it and every file holds the
# bytes written, writes it otherwise, and says which in one line. An empty folder there holds
# nothing to keep: the package is written into its place. A package placed there by a user (a
# folder holding files but not the .generated-sample marker, hxsample's exit code 2) is kept and
# used; any other failure (a file where the folder goes among them) stops with hxsample's exit code.
# Every command that uses the package runs this first. It holds the checkout's lock
# (tools/checkout-lock.sh) while it runs, keeping the one its caller holds (tools/run-tests.sh,
# tools/run-game.sh), and first puts back a package a test command ended with SIGKILL left set
# aside for its smoke run (tools/empty-package.sh), saying so; one left beside a folder that holds
# anything stops it, naming both.
set -eu
cd "$(dirname "$0")/.."
. tools/waits.sh
. tools/signals.sh
. tools/checkout-lock.sh
hx_exit_on_signals
hx_hold_checkout "$(pwd)" sample-package || exit 1
tools/empty-package.sh build/package
status=0
build/tools/sample/hxsample build/package || status=$?
if [ "$status" -eq 2 ]; then
  echo "build/package holds a package not made by hxsample: the game runs on it as it is"
elif [ "$status" -ne 0 ]; then
  exit "$status"
fi
