#!/bin/sh
# The batched files compiled alone (cmake/compile_alone.py), over a build of its own: one batch
# whose second file uses a header only its first file includes compiles, and the second file alone
# does not and is named; with --since only the files a change touches are compiled: those changed
# and those that include a changed header.
# Usage: compile_alone_test.sh <python> <cmake/compile_alone.py> <C++ compiler>
set -u
. "$(dirname "$0")/work.sh"
. "$(dirname "$0")/verdict.sh"
python=$1 alone=$(cd "$(dirname "$2")" && pwd)/$(basename "$2") compiler=$3
cd "$work"

mkdir -p tree/Unity
cat >tree/count.h <<'EOF'
#pragma once
inline int count() { return 2; }
EOF
cat >tree/first.cpp <<'EOF'
#include <string>
#include "count.h"
std::string first() { return std::string(count(), 'a'); }
EOF
cat >tree/second.cpp <<'EOF'
std::string second() { return "b"; }
EOF
printf '#include "%s/tree/first.cpp"\n#include "%s/tree/second.cpp"\n' "$work" "$work" >tree/Unity/unity_0_cxx.cxx
cat >tree/compile_commands.json <<EOF
[{"directory": "$work/tree", "command": "$compiler -std=c++20 -MD -MT u.o -MF u.o.d -o u.o -c $work/tree/Unity/unity_0_cxx.cxx", "file": "$work/tree/Unity/unity_0_cxx.cxx"}]
EOF
git_tree=true
(cd tree && git init -q && git add . && git -c user.name=t -c user.email=t@t -c commit.gpgsign=false commit -qm one) \
  >/dev/null 2>&1 || git_tree=false

# run <case> <expected exit code> <lines the output must hold, '|'-separated> <a line it must not>
#   <arguments...>
run() {
  name=$1 expected=$2 holds=$3 lacks=$4
  shift 4
  status=0
  "$python" "$alone" tree "$@" >said 2>&1 || status=$?
  problem=""
  [ "$status" -eq "$expected" ] || problem="; exit code $status, expected $expected"
  old_ifs=$IFS
  IFS='|'
  for line in $holds; do
    grep -qF "$line" said || problem="$problem; not said: $line"
  done
  IFS=$old_ifs
  ! grep -qF "$lacks" said || problem="$problem; said: $lacks"
  [ ! -e tree/u.o ] && [ ! -e tree/u.o.d ] || problem="$problem; an output of the batch's command written"
  verdict "$name" "$problem" said "what it said"
}

run "every batched file: the one lacking an include named" 1 \
  "second.cpp does not compile alone:|1 of 2 batched files do not compile alone" "first.cpp"
if ! $git_tree; then
  echo "skipped: the changes since a revision (no git to make a tree)"
  [ "$failures" -eq 0 ]
  exit
fi
run "nothing changed: nothing compiled" 0 "0 batched files compile alone" "second.cpp" --since HEAD
sed -i 's/return 2/return 3/' tree/count.h
run "a header changed: the file including it" 0 "1 batched files compile alone" "second.cpp" --since HEAD
(cd tree && git checkout -q count.h)
echo '// changed' >>tree/second.cpp
run "a file changed: that file" 1 "second.cpp does not compile alone:|1 of 1 batched files do not compile alone" \
  "first.cpp" --since HEAD
run "a revision that does not exist: not passed" 2 "cannot list the changes since nowhere" "compile alone" \
  --since nowhere
[ "$failures" -eq 0 ]
