# The lock of a checkout's test commands, sourced by tools/run-tests.sh and tools/sample-package.sh
# (POSIX sh). Two test commands at once in one checkout would break each other: one's smoke run on
# an empty package sets the package aside while the other puts it back or writes it. The lock is
# flock on the checkout's folder through descriptor 9, never a file or folder of its own that a
# kill could leave behind: the kernel releases it when the last process holding the descriptor
# ends, however it ends. What the holder starts inherits the descriptor, and with it the lock, for
# as long as it runs (tools/with-display.sh keeps it from the X server).
# hx_hold_checkout <checkout folder> <name of the command>: takes the lock, or keeps it when the
# command that started this one holds it (the descriptor inherited); while another command holds
# it, says so in one line and waits for it, at most HX_CHECKOUT_WAIT_SECONDS (default 3600).
# False, saying why, when the wait runs out.
hx_hold_checkout() {
  if [ "/proc/$$/fd/9" -ef "$1" ] && flock -n 9; then return 0; fi
  exec 9<"$1" || return 1
  flock -n 9 && return 0
  hx_lock_bound=${HX_CHECKOUT_WAIT_SECONDS:-3600}
  echo "$2: another test command runs in this checkout ($1); waiting for it to end," \
    "at most $hx_lock_bound s (HX_CHECKOUT_WAIT_SECONDS)"
  flock -w "$hx_lock_bound" 9 && return 0
  echo "$2: not run: another test command in $1 still runs after $hx_lock_bound s" \
    "(HX_CHECKOUT_WAIT_SECONDS)" >&2
  return 1
}
