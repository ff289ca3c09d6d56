# A script's end on a signal, and the signals of the steps it runs, sourced by the scripts of
# tools/ and the tools' tests that remove what they made in an EXIT trap (POSIX sh on Linux;
# tools/waits.sh sourced first where hx_run_step is used: without it, hx_run_step runs no step).
# hx_exit_on_signals: SIGINT, SIGTERM and SIGHUP (Ctrl-C, kill, a closed terminal) end the script
# through exit with 128 + the signal's number, so its EXIT trap runs: a shell ended by a signal it
# does not trap runs none, and leaves behind whatever that trap would have removed. SIGPIPE too: a
# test whose reader (ctest) has ended would die by it at its next line of output. The shell runs
# the trap once its command in the foreground has ended; a step that may run long goes through
# hx_run_step, which tells it at once.
hx_exit_on_signals() {
  trap 'exit 130' INT
  trap 'exit 143' TERM
  trap 'exit 129' HUP
  trap 'exit 141' PIPE
}

# hx_on_exit <commands>: sets the script's EXIT trap to the commands, run with SIGINT, SIGTERM,
# SIGHUP and SIGPIPE ignored, and so are the commands they start (a wait's sleep, rm), which a
# Ctrl-C reaches too. A signal while the trap runs would otherwise run hx_exit_on_signals' exit
# there, which ends the shell at once: a second Ctrl-C would lose the rest of what the trap does (a
# wait for a process to end, its SIGKILL, the removal of a folder).
hx_on_exit() {
  trap "trap '' INT TERM HUP PIPE; $1" EXIT
}

# hx_run_step <command> [<argument>...]: runs a step of the script, the command, as a child in a
# session of its own (a process group of its own, never stopped for using the terminal) with
# SIGINT and SIGQUIT at their defaults and the script's standard input, and waits for it. Each
# SIGINT, SIGTERM, SIGQUIT and SIGHUP the script gets meanwhile goes on to the step's process group
# once (a hang-up as SIGTERM). So the step gets a signal exactly once whether it came from the
# terminal's process group (Ctrl-C), a kill of the script alone, or a hang-up, which the kernel
# sends only to a closed terminal's own process; the script never waits for a step it was told to
# end. Should the script die by SIGKILL, the step's first process gets SIGTERM, and what it started
# runs on to its end unless it passes that on (tools/with-display.sh does): a build's compilers run
# on, holding the checkout's lock, which a command waiting for it names.
# Once the step has ended, a signal ends the script with 128 + the first one's number (its EXIT
# trap runs); otherwise it returns the step's exit code. Either way the script's signals then end
# it as hx_exit_on_signals says (tools/checkout-lock.sh's wait sets its own first).
hx_run_step() {
  # Its waits are tools/waits.sh's: without them the script would end under its running step.
  if ! command -v hx_alive >/dev/null; then
    echo "hx_run_step: tools/waits.sh is not sourced (hx_alive is not defined); no step run" >&2
    return 2
  fi
  hx_step_pid=""
  hx_step_signal=""
  hx_step_missed=""
  trap 'hx_pass_on INT 130' INT
  trap 'hx_pass_on TERM 143' TERM
  trap 'hx_pass_on QUIT 131' QUIT
  trap 'hx_pass_on TERM 129' HUP
  # A background command gets SIGINT and SIGQUIT ignored and /dev/null for its input, unless given
  # otherwise: the caller's input comes through descriptor 7.
  {
    setpriv --pdeathsig TERM env --default-signal=INT,QUIT setsid "$@" <&7 7<&- &
  } 7<&0
  hx_step_pid=$!
  [ -z "$hx_step_missed" ] || hx_signal_session "$hx_step_missed" "$hx_step_pid"
  hx_step_status=0
  wait "$hx_step_pid" || hx_step_status=$?
  # A wait that a signal's trap ended is taken up again while the step runs.
  while hx_alive "$hx_step_pid"; do
    wait "$hx_step_pid" || :
  done
  hx_exit_on_signals
  trap - QUIT
  [ -z "$hx_step_signal" ] || exit "$hx_step_signal"
  return "$hx_step_status"
}

# hx_pass_on <signal for the step> <exit code of the script>: a signal's trap while a step runs.
# One that comes before the step has started is passed on once it has.
hx_pass_on() {
  [ -n "$hx_step_signal" ] || hx_step_signal=$2
  if [ -z "$hx_step_pid" ]; then
    hx_step_missed=$1
  else
    hx_signal_session "$1" "$hx_step_pid"
  fi
}

# hx_signal_session <signal> <process id>: sends the signal to the process group the process leads
# (its session's one group). A child that makes a group of its own is left to the process:
# tools/with-display.sh runs its X server and its command in sessions of their own, passes the
# signal on to the command (a step of its own) and ends the server itself, and should it die by
# SIGKILL, the server and the command's first process get SIGTERM (a parent-death signal);
# tools/smoke-run.sh so runs its program and passes SIGINT, SIGTERM and SIGHUP on to it. A child
# makes its session a moment after it starts (setsid), and may ignore SIGINT until then: the signal
# waits for the session, at most 10 s (a loaded machine), and then goes to the process alone; to
# none once it has ended.
hx_signal_session() {
  hx_wait_until 10 0.01 hx_leads_session_or_ended "$2" || :
  kill -s "$1" -- "-$2" 2>/dev/null || kill -s "$1" "$2" 2>/dev/null || :
}
# hx_leads_session_or_ended <process id>: true once the process leads a session of its own (the
# session's id is its own) or has ended. Its variables are its own: it runs in a trap, which may
# come between two commands of hx_alive.
hx_leads_session_or_ended() {
  hx_session=""
  { read -r hx_session <"/proc/$1/stat"; } 2>/dev/null || return 0
  # After the command's name in parentheses, which may hold anything: state, parent, group, session.
  hx_session=${hx_session##*) }
  # shellcheck disable=SC2086
  set -- "$1" $hx_session
  case $2 in Z | X | x) return 0 ;; esac
  [ "$5" = "$1" ]
}
