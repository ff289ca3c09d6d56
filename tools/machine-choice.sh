# The launcher's choice for the machine, sourced by tools/run-game.sh (and by its test).
# hx_choose_for_machine <folder of the render nodes, /dev/dri>: where the folder holds no GPU
# render node (renderD*) the frame is drawn in software, so unless the user set HX_QUALITY or
# HX_SCENE_SCALE (either one: then both are left as they are) it exports HX_QUALITY=low and
# HX_SCENE_SCALE=0.75 and says so in one line.
hx_choose_for_machine() {
  for node in "$1"/renderD*; do
    if [ -e "$node" ]; then return 0; fi
  done
  if [ -n "${HX_QUALITY:-}" ] || [ -n "${HX_SCENE_SCALE:-}" ]; then return 0; fi
  HX_QUALITY=low
  HX_SCENE_SCALE=0.75
  export HX_QUALITY HX_SCENE_SCALE
  echo "run-game: no GPU render node in $1, so the frame is drawn in software: HX_QUALITY=low HX_SCENE_SCALE=0.75 (set either to choose)"
}
