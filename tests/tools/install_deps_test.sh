#!/bin/sh
# The launcher's package check (tools/install-deps.sh) over stand-ins for dpkg-query, apt-get and
# sudo: it asks dpkg-query once for every package and installs exactly those whose line does not
# say "install ok installed", reading the answer, not the exit code (which fails for a name dpkg
# knows not at all); with everything present it says and installs nothing.
# Usage: install_deps_test.sh <tools/install-deps.sh>
set -u
script=$1
. "$(dirname "$0")/work.sh"

. "$(dirname "$0")/verdict.sh"

# dpkg-query's stand-in answers -W -f=<format> <names...> as dpkg-query does: a line in the
# format for each name it knows, "removed" ones (STUB_REMOVED) as removed with their configuration
# kept; for a name in STUB_UNKNOWN, a complaint and exit code 1 at the end.
mkdir "$work/bin"
cat >"$work/bin/dpkg-query" <<'EOF'
#!/bin/sh
printf '%s\n' "$*" >>"$STUB_LOG/dpkg-query"
format='${Package} ${Status}\n'
status=0
for argument; do
  case $argument in
    -W) ;;
    -f=*) format=${argument#-f=} ;;
    *)
      case " $STUB_UNKNOWN " in
        *" $argument "*) echo "dpkg-query: no packages found matching $argument" >&2; status=1; continue ;;
      esac
      state="install ok installed"
      case " $STUB_REMOVED " in *" $argument "*) state="deinstall ok config-files" ;; esac
      printf '%b' "$(printf '%s' "$format" | sed "s/\${Package}/$argument/g; s/\${Status}/$state/g")"
      ;;
  esac
done
exit "$status"
EOF
cat >"$work/bin/apt-get" <<'EOF'
#!/bin/sh
printf '%s\n' "$*" >>"$STUB_LOG/apt-get"
EOF
printf '#!/bin/sh\nexec "$@"\n' >"$work/bin/sudo"
chmod +x "$work/bin/dpkg-query" "$work/bin/apt-get" "$work/bin/sudo"

# check <name> <removed> <unknown> <expected output> <expected apt-get calls, each after "; ">
check() {
  rm -f "$work/dpkg-query" "$work/apt-get"
  status=0
  PATH="$work/bin:$PATH" STUB_LOG=$work STUB_REMOVED=$2 STUB_UNKNOWN=$3 sh "$script" >"$work/out" 2>&1 ||
    status=$?
  problem=""
  [ "$status" -eq 0 ] || problem="exit status $status"
  [ "$(cat "$work/out")" = "$4" ] || problem="$problem; it said '$(cat "$work/out")', expected '$4'"
  queries=$(grep -c . "$work/dpkg-query" 2>/dev/null)
  [ "$queries" = 1 ] || problem="$problem; dpkg-query asked ${queries:-0} times"
  calls=""
  [ ! -f "$work/apt-get" ] || calls=$(sed 's/^/; /' "$work/apt-get" | tr -d '\n')
  [ "$calls" = "$5" ] || problem="$problem; apt-get called '${calls#; }', expected '${5#; }'"
  verdict "$1" "$problem"
}

check "everything present: one query, nothing said, nothing installed" "" "" "" ""
check "one package removed, one dpkg knows not at all: one query, both installed" libtbb-dev xauth \
  "installing: libtbb-dev xauth" "; update -qq; install -y -qq --no-install-recommends libtbb-dev xauth"
[ "$failures" -eq 0 ]
