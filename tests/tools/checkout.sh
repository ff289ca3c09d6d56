# Sourced by the tools' tests that run the scripts of tools/ in a checkout they make.
# make_checkout <checkout folder> <notes file>: makes the checkout. Its tools/ holds a link to each
# script of this tree's tools/, except install-deps.sh and build.sh: stand-ins that add a line to
# the notes, "<step>: lock held" or "<step>: lock free", as they find the checkout's lock when they
# run. Its build/tools/sample/hxsample is a stand-in that adds "hxsample: <what the package folder
# holds>" and exits 0.
make_checkout() {
  mkdir -p "$1/tools" "$1/build/tools/sample"
  ln -s "$(cd "$(dirname "$0")/../../tools" && pwd)"/*.sh "$1/tools/"
  rm "$1/tools/install-deps.sh" "$1/tools/build.sh"
  for hx_step in install-deps build; do
    printf '#!/bin/sh\nflock -n "%s" true && echo "%s: lock free" >>"%s" || echo "%s: lock held" >>"%s"\n' \
      "$1" "$hx_step" "$2" "$hx_step" "$2" >"$1/tools/$hx_step.sh"
    chmod +x "$1/tools/$hx_step.sh"
  done
  printf '#!/bin/sh\necho "hxsample:" $(ls -A "$1" 2>/dev/null) >>"%s"\n' "$2" >"$1/build/tools/sample/hxsample"
  chmod +x "$1/build/tools/sample/hxsample"
}

