#!/bin/sh
# Writes the listing of every file of the sample package (hxsample --list) into
# tools/sample/README.md between its two marker lines. Run it after a change to the manifest;
# the sample tests fail while the README's listing and the manifest differ.
#   tools/sample-readme.sh [hxsample program]   (default: build/tools/sample/hxsample)
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
program=${1:-"$root/build/tools/sample/hxsample"}
readme="$root/tools/sample/README.md"
begin='<!-- hxsample --list: begin -->'
end='<!-- hxsample --list: end -->'
. "$root/tools/signals.sh"
listing=$(mktemp)
updated=$(mktemp)
hx_on_exit 'rm -f "$listing" "$updated"'
hx_exit_on_signals
"$program" --list >"$listing"
if ! grep -qxF "$begin" "$readme" || ! grep -qxF "$end" "$readme"; then
  echo "sample-readme: $readme lacks the marker lines '$begin' and '$end'" >&2
  exit 1
fi
awk -v begin="$begin" -v end="$end" -v listing="$listing" '
  $0 == begin { print; while ((getline line < listing) > 0) print line; skipping = 1; next }
  $0 == end { skipping = 0 }
  !skipping { print }' "$readme" >"$updated"
cat "$updated" >"$readme"
