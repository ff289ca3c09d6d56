#!/bin/sh
# Regenerates golden images: builds test_pixels and runs the cases of the gtest filter (default:
# every case) with HX_GOLDEN_UPDATE=1, which writes the picture over each golden it does not equal
# exactly, and lists the files written. Look at each one before committing it.
# Goldens come from the pinned Debian 12 image only (Mesa 22.3.6, llvmpipe on LLVM 15): on any
# other GL, or none, the script refuses with exit code 2 and changes nothing.
# Usage: tools/update-goldens.sh [gtest filter]
set -eu
cd "$(dirname "$0")/.."
tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" >/dev/null
cmake --build build -j "$(nproc)" --target test_pixels
exe=build/tests/pixels/test_pixels

strings=$("$exe" --gl-strings 2>/dev/null) || strings=""
renderer=$(printf '%s\n' "$strings" | sed -n 's/^GL_RENDERER=//p')
version=$(printf '%s\n' "$strings" | sed -n 's/^GL_VERSION=//p')
pinned=yes
case "$version" in *" Mesa 22.3.6" | *" Mesa 22.3.6 "*) ;; *) pinned=no ;; esac
case "$renderer" in "llvmpipe (LLVM 15."*) ;; *) pinned=no ;; esac
if [ "$pinned" = no ]; then
  echo "update-goldens: goldens come from the pinned Mesa 22.3.6 (llvmpipe, LLVM 15) only;" >&2
  echo "this machine's GL: ${renderer:-none} / ${version:-none}. Nothing was written." >&2
  exit 2
fi

log=$(mktemp)
trap 'rm -f "$log"' EXIT
status=0
HX_GOLDEN_UPDATE=1 HX_PIXELS_REQUIRED=1 "$exe" --gtest_filter="${1:-*}" >"$log" 2>&1 || status=$?
if [ "$status" -ne 0 ]; then
  cat "$log"
  echo "update-goldens: test_pixels failed (exit $status)" >&2
fi
# The harness's own cases write goldens of their own in temporary folders: not listed.
written=$(sed -n "s|^golden updated: \($(pwd)/tests/pixels/golden/\)|\1|p" "$log")
if [ -n "$written" ]; then
  echo "goldens written (on $renderer, $version):"
  printf '%s\n' "$written" | sed 's/^/  /'
else
  echo "no golden changed"
fi
exit "$status"
