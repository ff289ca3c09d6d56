#!/bin/sh
# Runs a command with an X display: the caller's when DISPLAY is set, else a virtual X server of
# the run's own (Xvfb, one 1600 x 900 screen at 24 bits, no TCP, a cookie only the command is
# given). The server picks a free display number itself and writes it once it takes connections
# (-displayfd), so runs started at once never race for a number. The server runs in a session of
# its own, so no signal meant for the command reaches it (Xvfb would take SIGHUP for a reset and run
# on) and the command still has its display while it closes.
# The command runs as a step of this script (hx_run_step, tools/signals.sh): a child in a session
# of its own, with SIGINT and SIGQUIT at their defaults and the caller's standard input, which gets
# each SIGINT, SIGTERM, SIGQUIT and SIGHUP this script gets once (a hang-up as SIGTERM). So the
# command gets a signal exactly once whether it came from the terminal's process group (Ctrl-C), a
# kill of this script alone (kill <pid> of tools/run-game.sh, which execs this) or a hang-up, which
# the kernel sends only to a closed terminal's own process (the launcher in an xterm -e or an
# ssh -t connection): the game closes on the first and ends at once on a second. Should this
# script die by SIGKILL, the command and the server get SIGTERM.
# Once the command has ended, the script ends the server and removes the run's folder (the cookie,
# the server's output), also after a signal; killed with SIGKILL, it leaves only the folder. Every
# wait of its own is bounded: HX_DISPLAY_START_SECONDS (default 120) for the server to take
# connections, 10 s for it to end before SIGKILL.
# Every command of tools/ that needs a display when there may be none runs through this one.
# Exit code: the command's; 1 when no server could be started; 128 + the signal's number when a
# signal ended the run (the first one it got; 129 for a hang-up).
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
hx_on_exit end_server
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
# The command as a step of this script (hx_run_step): a signal goes to it once, and the script
# waits for it to close on its display.
hx_run_step env DISPLAY=":$number" XAUTHORITY="$folder/auth" "$@"
