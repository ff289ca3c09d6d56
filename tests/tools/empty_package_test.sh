#!/bin/sh
# The run on an empty package (tools/empty-package.sh) over packages made here: the command sees
# an empty folder in the package's place, and the package is back afterwards whether the command
# passes, fails, or the script is ended by SIGINT, SIGTERM or SIGHUP meanwhile (the command sends
# the signal, so it comes while the script waits for it). A package set aside by a run ended with
# SIGKILL is put back at the start where the folder is missing or empty, and left, with a
# failure, beside a folder that holds anything.
# The package step (tools/sample-package.sh) in a checkout made here (tests/tools/checkout.sh: a
# stand-in for hxsample notes what it finds): it puts such a package back before the generator
# looks, and holds the checkout's lock while it runs. While another command holds the lock it
# waits for it within its bound, naming the holder, or says why it does not run and changes
# nothing; a holder ended with SIGKILL leaves nothing held and nothing in the checkout; a command
# the holder runs keeps its lock.
# Usage: empty_package_test.sh <tools/empty-package.sh>
set -u
script=$1
. "$(dirname "$0")/work.sh"

. "$(dirname "$0")/gone.sh"
. "$(dirname "$0")/verdict.sh"
. "$(dirname "$0")/checkout.sh"

checkout=$work/checkout
package=$checkout/build/package
kept=$package.smoke-kept
make_checkout "$checkout" "$work/notes"

# The files under a folder with their contents, one a line ("-" when the folder is not there).
contents() {
  if [ -d "$1" ]; then
    (cd "$1" && find . -type f | sort | while read -r f; do printf '%s %s\n' "$f" "$(cat "$f")"; done)
  else
    echo -
  fi
}
# What contents says of a folder holding "package" (the package's files), "user" (the user's
# file) or "empty" (nothing), or of "-" (no folder).
expected() {
  case $1 in
    package) printf '%s\n' "./.generated-sample marker" "./engine/a.tex texture" ;;
    user) echo "./mine.txt mine" ;;
    empty) ;;
    -) echo - ;;
  esac
}

# prepare <state>: "package" (the package in place), "kept, empty folder", "kept, no folder",
# "kept, a folder with a file".
prepare() {
  rm -rf "$package" "$kept" "$work/notes"
  case $1 in
    package) at=$package ;;
    *) at=$kept ;;
  esac
  mkdir -p "$at/engine"
  echo marker >"$at/.generated-sample"
  echo texture >"$at/engine/a.tex"
  case $1 in
    "kept, empty folder") mkdir "$package" ;;
    "kept, a folder with a file") mkdir "$package" && echo mine >"$package/mine.txt" ;;
  esac
}

# outcome <exit status> <expected status> <expected package> <expected kept> <expected line or ->:
# the run's problems, in $problem.
outcome() {
  problem=""
  [ "$1" -eq "$2" ] || problem="exit status $1, expected $2"
  [ "$(contents "$package")" = "$(expected "$3")" ] ||
    problem="$problem; the package folder holds $(contents "$package")"
  [ "$(contents "$kept")" = "$(expected "$4")" ] ||
    problem="$problem; the kept folder holds $(contents "$kept")"
  [ "$5" = - ] || grep -qF -- "$5" "$work/out" || problem="$problem; no line '$5'"
}

# check <name> <state before> <command or -> <expected exit status> <expected package>
#   <expected kept> <expected line or ->
# Commands (each run by tools/empty-package.sh): "empty?" (exits 0 when it sees an empty folder in
# the package's place, else 9), "fails" (exit 3), "INT", "TERM", "HUP" (send the signal to the
# script, then exit 0).
check() {
  prepare "$2"
  status=0
  case $3 in
    -) sh "$script" "$package" >"$work/out" 2>&1 || status=$? ;;
    empty?) sh "$script" "$package/" sh -c '[ -d "$1" ] && [ -z "$(ls -A "$1")" ] || exit 9' - \
      "$package" >"$work/out" 2>&1 || status=$? ;;
    fails) sh "$script" "$package" sh -c 'exit 3' >"$work/out" 2>&1 || status=$? ;;
    *) sh "$script" "$package" sh -c 'kill -s "$1" "$PPID"' - "$3" >"$work/out" 2>&1 || status=$? ;;
  esac
  outcome "$status" "$4" "$5" "$6" "$7"
  verdict "$1" "$problem" "$work/out" "the script said"
}

# step <name> <state before> <holder> <expected exit status> <expected package> <expected kept>
#   <expected line or -> <what the generator found, or - when it must not run>
# Holders of the checkout's lock: "none"; "another" (this test, through a descriptor of its own);
# "another, ending meanwhile" (this test, letting go once the step says it waits); "killed" (a
# process that took it and was ended with SIGKILL before the step); "the step's caller" (the step
# inherits its descriptor, as from tools/run-tests.sh). The step waits for the lock at most 0 s,
# 600 s for a holder ending meanwhile.
step() {
  prepare "$2"
  step_script=$checkout/tools/sample-package.sh
  case $3 in
    another*) exec 8<"$checkout" && flock 8 ;;
    killed)
      rm -f "$work/held"
      sh -c 'exec 9<"$1" && flock 9 && : >"$2" && exec sleep 600' - "$checkout" "$work/held" &
      holder=$!
      hx_wait_until 600 0.1 test -e "$work/held"
      kill -s KILL "$holder"
      wait "$holder" 2>/dev/null
      ;;
  esac
  status=0
  case $3 in
    "another, ending meanwhile")
      # Emptied here, not by the step's own redirection: the background shell may open it only
      # after the first look, which would then read the row before's line and let go too soon.
      : >"$work/out"
      HX_CHECKOUT_WAIT_SECONDS=600 sh "$step_script" >"$work/out" 2>&1 8<&- &
      stepper=$!
      hx_wait_until 600 0.1 said_or_ended "$work/out" "waiting for the lock" "$stepper"
      flock -u 8
      wait "$stepper" || status=$?
      ;;
    "the step's caller")
      sh -c 'exec 9<"$1" && flock 9 && shift && exec "$@"' - "$checkout" \
        env HX_CHECKOUT_WAIT_SECONDS=0 sh "$step_script" >"$work/out" 2>&1 || status=$? ;;
    *) HX_CHECKOUT_WAIT_SECONDS=0 sh "$step_script" >"$work/out" 2>&1 || status=$? ;;
  esac
  case $3 in another*) flock -u 8 && exec 8<&- ;; esac
  outcome "$status" "$4" "$5" "$6" "$7"
  found=-
  ! grep -q '^hxsample:' "$work/notes" 2>/dev/null || found=$(sed -n 's/^hxsample: *//p' "$work/notes")
  [ "$found" = "$8" ] || problem="$problem; the generator found '$found', expected '$8'"
  in_checkout=$(ls -A "$checkout" | tr '\n' ' ')
  [ "$in_checkout" = "build tools " ] || problem="$problem; the checkout holds $in_checkout"
  verdict "$1" "$problem" "$work/out" "the step said"
}

check "the command sees an empty folder, the package is back" package empty? 0 package - -
check "a failing command: its exit code, the package back" package fails 3 package - -
check "SIGINT while the command runs" package INT 130 package - -
check "SIGTERM while the command runs" package TERM 143 package - -
check "SIGHUP while the command runs" package HUP 129 package - -
check "a kept package and an empty folder: put back" "kept, empty folder" - 0 package - \
  "put $kept, set aside by a run that was ended, back as $package"
check "a kept package and no folder: put back" "kept, no folder" - 0 package - "back as $package"
check "a kept package put back before the command runs" "kept, empty folder" empty? 0 package - -
check "a kept package beside a folder holding a file: both left" "kept, a folder with a file" - 1 user package \
  "$kept (a package set aside for a run on an empty one) stands beside $package, which is not an empty folder"
check "nothing set aside, no command: nothing done" package - 0 package - -

generated=".generated-sample engine"
step "the package step puts a kept package back before the generator looks" "kept, empty folder" none \
  0 package - "put build/package.smoke-kept, set aside by a run that was ended, back as build/package" \
  "$generated"
step "the package step stops at a kept package beside a folder holding a file, the generator not run" \
  "kept, a folder with a file" none 1 user package \
  "build/package.smoke-kept (a package set aside for a run on an empty one) stands beside build/package" -
step "another command holds the checkout: the step says why it does not run and changes nothing" \
  "kept, empty folder" another 1 empty package \
  "sample-package: not run: the lock of this checkout ($checkout) is still held after 0 s (HX_CHECKOUT_WAIT_SECONDS), by process $$ (" -
step "another command holds the checkout and ends: the step waits for it, then runs" \
  "kept, empty folder" "another, ending meanwhile" 0 package - \
  "sample-package: waiting for the lock of this checkout ($checkout), held by process $$ (" \
  "$generated"
step "a holder ended with SIGKILL holds nothing: the step runs at once" "kept, empty folder" killed \
  0 package - - "$generated"
step "a step the lock's holder runs keeps its lock" package "the step's caller" 0 package - - "$generated"
[ "$failures" -eq 0 ]
