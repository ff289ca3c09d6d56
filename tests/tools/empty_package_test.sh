#!/bin/sh
# The run on an empty package (tools/empty-package.sh) over packages made here: the command sees
# an empty folder in the package's place, and the package is back afterwards whether the command
# passes, fails, or the script is ended by SIGINT, SIGTERM or SIGHUP meanwhile (the command sends
# the signal, so it comes while the script waits for it). A package set aside by a run ended with
# SIGKILL is put back at the start where the folder is missing or empty, and left, with a
# failure, beside a folder that holds anything.
# Usage: empty_package_test.sh <tools/empty-package.sh>
set -u
script=$1
. "$(dirname "$script")/signals.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
hx_exit_on_signals

. "$(dirname "$0")/verdict.sh"

# The files under a folder with their contents, one a line ("-" when the folder is not there).
contents() {
  if [ -d "$1" ]; then
    (cd "$1" && find . -type f | sort | while read -r f; do printf '%s %s\n' "$f" "$(cat "$f")"; done)
  else
    echo -
  fi
}

# check <name> <state before> <command or -> <expected exit status> <expected package> <expected kept>
#   <expected line or ->
# States: "package" (the package in place), "kept, empty folder", "kept, no folder", "kept, a
# folder with a file". Commands (each run by the script): "empty?" (exits 0 when it sees an empty
# folder in the package's place, else 9), "fails" (exit 3), "INT", "TERM", "HUP" (send the
# signal to the script, then exit 0). Expected package and kept: "package" (the package's files),
# "-" (not there), "user" (the user's file).
check() {
  rm -rf "$work/package" "$work/package.smoke-kept"
  case $2 in
    package) at=package ;;
    *) at=package.smoke-kept ;;
  esac
  mkdir -p "$work/$at/engine"
  echo marker >"$work/$at/.generated-sample"
  echo texture >"$work/$at/engine/a.tex"
  case $2 in
    "kept, empty folder") mkdir "$work/package" ;;
    "kept, a folder with a file") mkdir "$work/package" && echo mine >"$work/package/mine.txt" ;;
  esac
  status=0
  case $3 in
    -) sh "$script" "$work/package" >"$work/out" 2>&1 || status=$? ;;
    empty?) sh "$script" "$work/package/" sh -c '[ -d "$1" ] && [ -z "$(ls -A "$1")" ] || exit 9' - \
      "$work/package" >"$work/out" 2>&1 || status=$? ;;
    fails) sh "$script" "$work/package" sh -c 'exit 3' >"$work/out" 2>&1 || status=$? ;;
    *) sh "$script" "$work/package" sh -c 'kill -s "$1" "$PPID"' - "$3" >"$work/out" 2>&1 || status=$? ;;
  esac
  expected() {
    case $1 in
      package) printf '%s\n' "./.generated-sample marker" "./engine/a.tex texture" ;;
      user) echo "./mine.txt mine" ;;
      -) echo - ;;
    esac
  }
  problem=""
  [ "$status" -eq "$4" ] || problem="exit status $status, expected $4"
  [ "$(contents "$work/package")" = "$(expected "$5")" ] || problem="$problem; the package folder holds $(contents "$work/package")"
  [ "$(contents "$work/package.smoke-kept")" = "$(expected "$6")" ] ||
    problem="$problem; the kept folder holds $(contents "$work/package.smoke-kept")"
  [ "$7" = - ] || grep -qF -- "$7" "$work/out" || problem="$problem; no line '$7'"
  verdict "$1" "$problem" "$work/out" "the script said"
}

kept="$work/package.smoke-kept"
check "the command sees an empty folder, the package is back" package empty? 0 package - -
check "a failing command: its exit code, the package back" package fails 3 package - -
check "SIGINT while the command runs" package INT 130 package - -
check "SIGTERM while the command runs" package TERM 143 package - -
check "SIGHUP while the command runs" package HUP 129 package - -
check "a kept package and an empty folder: put back" "kept, empty folder" - 0 package - \
  "put $kept, set aside by a run that was ended, back as $work/package"
check "a kept package and no folder: put back" "kept, no folder" - 0 package - "back as $work/package"
check "a kept package put back before the command runs" "kept, empty folder" empty? 0 package - -
check "a kept package beside a folder holding a file: both left" "kept, a folder with a file" - 1 user package \
  "$kept (a package set aside for a run on an empty one) stands beside $work/package, which is not an empty folder"
check "nothing set aside, no command: nothing done" package - 0 package - -
[ "$failures" -eq 0 ]
