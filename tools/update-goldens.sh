#!/bin/sh
# Regenerates golden images: builds test_pixels and runs the cases of the gtest filter (default:
# every case) with HX_GOLDEN_UPDATE=1, which writes the picture over each golden it does not equal
# exactly, and lists the files written. Look at each one before committing it.
# --scenes instead builds test_scenes, test_e2e_run and test_e2e_new_game and runs its scenes (main
# menu, shop, chapter start, the keyboard and pad controls pages, the chapter's result panel, the
# shop's skill tab, the areas page; the main menu and a fight at quality low),
# the play-through drawing through GL (HX_E2E_PIXELS=1: the fight, its pause menu, the
# area-result panel and the unlock screen) and the play-through from New Game (the opening's
# subtitle, the tutorial's prompt, the boss fight), each
# in update mode, on the package they generate.
# Goldens come from the pinned Debian 12 image only (Mesa 22.3.6, llvmpipe on LLVM 15): on any
# other GL, or none, the script refuses with exit code 2 and changes nothing.
# It builds in build/, so it holds the checkout's lock as the test commands do (tools/checkout-lock.sh).
# Its build and runs are steps (hx_run_step, tools/signals.sh): Ctrl-C, a kill or a closed terminal
# ends the one running at once. A golden is written beside its place and renamed over it, so an
# ended run leaves none torn.
# Usage: tools/update-goldens.sh [gtest filter | --scenes]
set -eu
cd "$(dirname "$0")/.."
. tools/waits.sh
. tools/signals.sh
. tools/checkout-lock.sh
hx_exit_on_signals
hx_hold_checkout "$(pwd)" update-goldens || exit 1
tools/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-Release}" >/dev/null
scenes=no
[ "${1:-}" = --scenes ] && scenes=yes
if [ "$scenes" = yes ]; then
  hx_run_step cmake --build build -j "$(nproc)" --target test_pixels test_scenes test_e2e_run test_e2e_new_game
else
  hx_run_step cmake --build build -j "$(nproc)" --target test_pixels
fi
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
hx_on_exit 'rm -f "$log" "${out:-}"'
hx_exit_on_signals
status=0
run() {  # run <what> <command...>: in update mode, its output added to the log
  what=$1
  shift
  out=$(mktemp)
  code=0
  hx_run_step env HX_GOLDEN_UPDATE=1 HX_PIXELS_REQUIRED=1 "$@" >"$out" 2>&1 || code=$?
  cat "$out" >>"$log"
  if [ "$code" -ne 0 ]; then
    cat "$out"
    echo "update-goldens: $what failed (exit $code)" >&2
    status=$code
  fi
  rm -f "$out"
}
if [ "$scenes" = yes ]; then
  for scene in main_menu shop chapter_start options_controls options_controls_pad result_panels main_menu_low \
               combat_low shop_skills areas; do
    run "test_scenes ($scene)" env HX_SCENE=$scene build/tests/e2e/scenes/test_scenes \
      --gtest_filter=Scenes.TheSceneMatchesItsGolden
  done
  run "the play-through drawing through GL" env HX_E2E_PIXELS=1 build/tests/e2e/test_e2e_run
  run "the play-through from New Game" build/tests/e2e/new_game/test_e2e_new_game
else
  run test_pixels "$exe" --gtest_filter="${1:-*}"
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
