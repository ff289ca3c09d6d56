# Sourced by the tools' tests: each case's verdict, the failures counted in $failures.
# verdict <case> <its problems, each after "; "> [<file of what the run said> <its heading>]:
# "ok", or "FAIL" with the problems and then, given the file, its lines under the heading.
failures=0
verdict() {
  if [ -z "$2" ]; then
    echo "ok   $1"
    return 0
  fi
  if [ "$#" -ge 4 ]; then
    echo "FAIL $1: ${2#; }; $4:"
    sed 's/^/  | /' "$3"
  else
    echo "FAIL $1: ${2#; }"
  fi
  failures=$((failures + 1))
}
