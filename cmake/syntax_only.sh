#!/bin/sh
# The compiler launcher of the header check: runs the compile command it is given as a syntax
# check only (parsing and semantic analysis, no code generation), then leaves the empty object
# file the build expects, so that an unchanged header is not checked again.
# Usage: syntax_only.sh <compiler> <arguments...> (as CMake's <LANG>_COMPILER_LAUNCHER)
set -eu
out=""
previous=""
for argument in "$@"; do
  if [ "$previous" = "-o" ]; then out=$argument; fi
  previous=$argument
done
"$@" -fsyntax-only
if [ -n "$out" ]; then : >"$out"; fi
