#!/bin/sh
# Runs a command with an X display: the caller's when DISPLAY is set, else a virtual X server of
# the run's own (Xvfb, one 1600 x 900 screen at 24 bits, no TCP, a cookie only the command is
# given). The server picks a free display number itself and writes it once it takes connections
# (-displayfd), so runs started at once never race for a number. The server runs in a session of
# its own, so a terminal's signals (Ctrl-C, its closing) reach the command and this script but not
# the server: a command that closes on SIGINT or SIGTERM, as the game does, still has its display
# while it closes (and Xvfb would take SIGHUP for a reset and run on). This script ends the server
# and removes the run's folder (the cookie, the server's output) once the command has ended, also
# when it is ended by SIGINT, SIGTERM or SIGHUP; killed with SIGKILL, it leaves only the folder:
# the server gets SIGTERM when its parent dies. Every wait is bounded: HX_DISPLAY_START_SECONDS
# (default 120) for the server to take connections, 10 s for it to end before SIGKILL.
# Every command of tools/ that needs a display when there may be none runs through this one.
# Exit code: the command's; 1 when no server could be started; 128 + the signal's number when a
# signal ended the run.
# Usage: tools/with-display.sh <command> [<argument>...]
set -u
tools=$(dirname "$0")
. "$tools/waits.sh"
. "$tools/signals.sh"
if [ "$#" -lt 1 ]; then
  echo "usage: $0 <command> [<argument>...]" >&2
  exit 2
fi
[ -z "${DISPLAY:-}" ] || exec "$@"

server=""
folder=""
end_server() {
  if [ -n "$server" ]; then
    kill -s TERM "$server" 2>/dev/null
    hx_wait_until 10 0.1 hx_ended "$server" || kill -s KILL "$server" 2>/dev/null
    if hx_wait_until 10 0.1 hx_ended "$server"; then
      wait "$server" 2>/dev/null
    else
      echo "with-display: Xvfb (process $server) did not end after SIGKILL" >&2
    fi
    server=""
  fi
  [ -z "$folder" ] || rm -rf "$folder"
}
trap end_server EXIT
hx_exit_on_signals
folder=$(mktemp -d -t hx-display.XXXXXX) || exit 1

# The server takes the cookie of every entry in its file; a client finds its entry by the display
# number, known once the server runs.
cookie=$(mcookie) || exit 1
: >"$folder/auth"
xauth -q -f "$folder/auth" add :0 . "$cookie" || exit 1
# Without the checkout's lock (tools/checkout-lock.sh): the server would hold it for as long as it
# lives.
setsid setpriv --pdeathsig TERM Xvfb -displayfd 3 -screen 0 1600x900x24 -nolisten tcp \
  -auth "$folder/auth" 3>"$folder/display" 9<&- >"$folder/output" 2>&1 &
server=$!
bound=${HX_DISPLAY_START_SECONDS:-120}
answered() { [ -s "$folder/display" ] || ! hx_alive "$server"; }
if ! hx_wait_until "$bound" 0.1 answered; then
  echo "with-display: Xvfb took no connections within $bound s (HX_DISPLAY_START_SECONDS); ending it" >&2
  exit 1
fi
if [ ! -s "$folder/display" ]; then
  echo "with-display: Xvfb ended before it took connections; it said:" >&2
  sed 's/^/  | /' "$folder/output" >&2
  exit 1
fi
number=$(cat "$folder/display")
xauth -q -f "$folder/auth" add ":$number" . "$cookie" || exit 1
status=0
DISPLAY=":$number" XAUTHORITY="$folder/auth" "$@" || status=$?
exit "$status"
