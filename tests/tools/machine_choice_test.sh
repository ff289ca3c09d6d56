#!/bin/sh
# The launcher's choice for the machine (tools/machine-choice.sh) over folders made here: a folder
# with a render node, one without, one that does not exist, and a user's own settings. Each case
# runs in a shell of its own with HX_QUALITY and HX_SCENE_SCALE as the case gives them.
# Usage: machine_choice_test.sh <tools/machine-choice.sh>
set -u
choice=$1
. "$(dirname "$0")/work.sh"
mkdir "$work/gpu" "$work/none" "$work/card-only"
: >"$work/gpu/renderD128"
: >"$work/gpu/card0"
: >"$work/card-only/card0"

. "$(dirname "$0")/verdict.sh"

# check <name> <folder> <HX_QUALITY or -> <HX_SCENE_SCALE or -> <expected quality> <expected scale> <lines>
check() {
  out=$(
    unset HX_QUALITY HX_SCENE_SCALE
    [ "$3" = - ] || export HX_QUALITY="$3"
    [ "$4" = - ] || export HX_SCENE_SCALE="$4"
    . "$choice"
    hx_choose_for_machine "$2" >"$work/said"
    lines=$(grep -c . "$work/said")
    # What the game started afterwards would see.
    sh -c 'printf "%s %s" "${HX_QUALITY:--}" "${HX_SCENE_SCALE:--}"'
    printf ' %s' "$lines"
  )
  problem=""
  [ "$out" = "$5 $6 $7" ] || problem="got '$out', expected '$5 $6 $7'"
  verdict "$1" "$problem"
}

check "a render node: nothing chosen" "$work/gpu" - - - - 0
check "no render node: low at 0.75, said in one line" "$work/none" - - low 0.75 1
check "a card without a render node: low at 0.75" "$work/card-only" - - low 0.75 1
check "no folder at all: low at 0.75" "$work/missing" - - low 0.75 1
check "the user's quality is kept, the scale left unset" "$work/none" high - high - 0
check "the user's scale is kept, the quality left unset" "$work/none" - 1.0 - 1.0 0
check "both the user's are kept" "$work/none" low 0.5 low 0.5 0
check "an empty setting counts as unset" "$work/none" "" "" low 0.75 1
[ "$failures" -eq 0 ]
