#!/bin/sh
# The batched files compiled alone (cmake/compile_alone.py), over a build of its own: one batch
# whose second file uses a header only its first file includes compiles, and the second file alone
# does not and is named; with --since only the files a change touches are compiled: those changed
# and those that include a changed header; with --landing those of the landing: since where HEAD
# left main, else main's last fifty commits (its whole history when shorter), and never passed on a
# clone too shallow to tell.
# Usage: compile_alone_test.sh <python> <cmake/compile_alone.py> <C++ compiler>
set -u
. "$(dirname "$0")/work.sh"
. "$(dirname "$0")/verdict.sh"
python=$1 alone=$(cd "$(dirname "$2")" && pwd)/$(basename "$2") compiler=$3
cd "$work"
unset HX_ALONE_SINCE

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
echo 'int third() { return 3; }' >tree/third.cpp
printf '#include "%s/tree/%s.cpp"\n' "$work" first "$work" second "$work" third >tree/Unity/unity_0_cxx.cxx
cat >tree/compile_commands.json <<EOF
[{"directory": "$work/tree", "command": "$compiler -std=c++20 -MD -MT u.o -MF u.o.d -o u.o -c $work/tree/Unity/unity_0_cxx.cxx", "file": "$work/tree/Unity/unity_0_cxx.cxx"}]
EOF
# The tree's history on main: the first file with the build, then the second file, then the third.
in_tree() { git -C tree -c user.name=t -c user.email=t@t -c commit.gpgsign=false "$@"; }
git_tree=true
{ git init -q -b main tree && in_tree add count.h first.cpp Unity compile_commands.json && in_tree commit -qm one &&
  in_tree add second.cpp && in_tree commit -qm two && in_tree add third.cpp && in_tree commit -qm three; } \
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
  "second.cpp does not compile alone:|1 of 3 batched files do not compile alone" "first.cpp"
if ! $git_tree; then
  echo "skipped: the changes since a revision (no git to make a tree)"
  [ "$failures" -eq 0 ]
  exit
fi
run "nothing changed: nothing compiled, saying why" 0 \
  "no file changed since HEAD: nothing to compile alone|0 batched files compile alone" "second.cpp" --since HEAD
sed -i 's/return 2/return 3/' tree/count.h
run "a header changed: the file including it" 0 "1 batched files compile alone" "second.cpp" --since HEAD
(cd tree && git checkout -q count.h)
echo '// changed' >>tree/second.cpp
run "a file changed: that file" 1 "second.cpp does not compile alone:|1 of 1 batched files do not compile alone" \
  "first.cpp" --since HEAD
run "a revision that does not exist: not passed" 2 "cannot list the changes since nowhere" "compile alone" \
  --since nowhere
(cd tree && git checkout -q second.cpp)

run "the landing on main, its merge base HEAD: the files of each of its three commits" 1 \
  "the landing: the whole history: 3 commits|second.cpp does not compile alone:|1 of 3 batched files do not compile alone" \
  "nothing to compile" --landing
export HX_ALONE_SINCE=HEAD~1
run "the landing since HX_ALONE_SINCE: the files changed since" 0 \
  "the landing: since HEAD~1 (HX_ALONE_SINCE)|1 batched files compile alone" "second.cpp" --landing
unset HX_ALONE_SINCE
echo notes >tree/notes.txt
in_tree checkout -q -b topic && in_tree add notes.txt && in_tree commit -qm notes
run "the landing of a branch touching no batched file: nothing compiled, saying why" 0 \
  "where HEAD left main: 1 commit|1 file(s) changed in the landing (notes.txt), none batched|0 batched files compile alone" \
  "does not compile" --landing

# On main: the second file changed (HEAD~50 once fifty more commits are made), then a branch that
# changes the third merged, then empty commits up to fifty.
in_tree checkout -q main
echo '// changed' >>tree/second.cpp
in_tree commit -qam 'second changed'
in_tree checkout -q -b side && echo '// changed' >>tree/third.cpp && in_tree commit -qam 'third changed'
in_tree checkout -q main && in_tree merge -q --no-ff -m 'side merged' side
i=1
while [ "$i" -lt 50 ]; do
  in_tree commit -q --allow-empty -m "empty $i"
  i=$((i + 1))
done
run "the landing on main after fifty commits: the files of those, a merged branch's too" 0 \
  "the last 50 commits of the first-parent line, 51 with what their merges brought|1 batched files compile alone" \
  "second.cpp" --landing

# A clone of each branch's last two commits in the tree's place: main's fifty are cut, and so is
# where the branch left main.
git clone -q --depth 2 --no-single-branch --branch main "file://$work/tree" shallow && mv tree full &&
  mv shallow tree
run "the landing on a clone too shallow for it: not passed" 2 \
  "cannot tell what the landing changed: this clone is shallow|after 2 commits, short of the 50" "compile alone" \
  --landing
in_tree checkout -q topic
run "the landing of a branch on a clone too shallow to reach main: not passed" 2 \
  "cannot tell what the landing changed: this clone is shallow and holds no commit of both HEAD and origin/main" \
  "compile alone" --landing
[ "$failures" -eq 0 ]
