# A script's end on a signal, sourced by the scripts of tools/ and the tools' tests that remove
# what they made in an EXIT trap (POSIX sh).
# hx_exit_on_signals: SIGINT, SIGTERM and SIGHUP (Ctrl-C, kill, a closed terminal) end the script
# through exit with 128 + the signal's number, so its EXIT trap runs: a shell ended by a signal it
# does not trap runs none, and leaves behind whatever that trap would have removed. The shell runs
# the trap once its command in the foreground has ended (a terminal's signal reaches the whole
# process group, so that command gets it too).
hx_exit_on_signals() {
  trap 'exit 130' INT
  trap 'exit 143' TERM
  trap 'exit 129' HUP
}
