#!/bin/sh
# Generates the sample package beside the built game (build/package/) when it is the generator's
# own: hxsample keeps it as it is when the same build of hxsample made it and every file holds the
# bytes written, writes it otherwise, and says which in one line. An empty folder there holds
# nothing to keep: the package is written into its place. A package placed there by a user (a
# folder holding files but not the .generated-sample marker, hxsample's exit code 2) is kept and
# used; any other failure (a file where the folder goes among them) stops with hxsample's exit code.
set -eu
cd "$(dirname "$0")/.."
status=0
build/tools/sample/hxsample build/package || status=$?
if [ "$status" -eq 2 ]; then
  echo "build/package holds a package not made by hxsample: the game runs on it as it is"
elif [ "$status" -ne 0 ]; then
  exit "$status"
fi
