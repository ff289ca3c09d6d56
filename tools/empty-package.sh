#!/bin/sh
# Runs a command with an empty folder in place of a package folder (the smoke run of
# tools/run-tests.sh on an empty package): the package is moved aside to <folder>.smoke-kept and
# put back when the command ends, and when this script is ended by SIGINT, SIGTERM or SIGHUP.
# A <folder>.smoke-kept found at the start (left by a run ended with SIGKILL) is put back first
# where the folder is missing or empty; beside a folder that holds anything, or a file, the script
# stops with exit code 1, naming both, and leaves both as they are for the user to choose.
# With no command it only puts back a package found set aside (tools/sample-package.sh, before the
# package is generated). The caller holds the checkout's lock (tools/checkout-lock.sh), so no
# other command of the checkout moves the package meanwhile; no move can nest one folder in
# another (mv -T). Exit code: the command's, 1 when the package cannot be set aside or put back,
# 128 + the signal's number when a signal ended the run.
# Usage: tools/empty-package.sh <package folder> [<command> [<argument>...]]
set -u
. "$(dirname "$0")/signals.sh"
if [ "$#" -lt 1 ]; then
  echo "usage: $0 <package folder> [<command> [<argument>...]]" >&2
  exit 2
fi
package=$1
while [ "${package%/}" != "$package" ] && [ "$package" != / ]; do package=${package%/}; done
kept=$package.smoke-kept
shift

# put_back [<line>]: puts the kept package back where the folder is missing or empty, saying the
# line when one is given; false, naming both, when something else stands there.
put_back() {
  [ -e "$kept" ] || return 0
  if [ -e "$package" ] || [ -L "$package" ]; then
    if [ -L "$package" ] || [ ! -d "$package" ] || ! rmdir "$package" 2>/dev/null; then
      echo "$kept (a package set aside for a run on an empty one) stands beside $package, which is" \
        "not an empty folder: both are left as they are; remove the one you do not want" >&2
      return 1
    fi
  fi
  mv -T "$kept" "$package" || return 1
  [ "$#" -eq 0 ] || echo "$1"
}

put_back "put $kept, set aside by a run that was ended, back as $package" || exit 1
[ "$#" -gt 0 ] || exit 0

hx_on_exit 'put_back || exit 1'
hx_exit_on_signals
if [ ! -d "$package" ]; then
  echo "$package is no folder: nothing to set aside" >&2
  exit 1
fi
mv -T "$package" "$kept" || exit 1
mkdir "$package" || exit 1
status=0
"$@" || status=$?
exit "$status"
