# The lock of a checkout's commands that build or use its build folder and package, sourced by
# tools/run-tests.sh, tools/run-game.sh, tools/sample-package.sh, tools/update-goldens.sh and
# tools/bench.sh (POSIX sh). Two such commands at
# once in one checkout would break each other: two builds in build/ at once fail to link, and one's
# smoke run on an empty package sets the package aside while the other puts it back or writes it.
# The lock is flock on the checkout's folder through descriptor 9, never a file or folder of its
# own that a kill could leave behind: the kernel releases it when the last process holding the
# descriptor ends, however it ends. What the holder starts inherits the descriptor, and with it the
# lock, for as long as it runs; so a holder starts with the descriptor closed (9<&-) whatever may
# outlive it or need not hold the lock: ctest and its tests, the smoke runs, the game, an X server,
# CI's background builds. Only the install and build steps and tools/sample-package.sh (which keeps
# its caller's lock) are started with it.
# The caller ends on SIGINT, SIGTERM and SIGHUP through hx_exit_on_signals (tools/signals.sh, with
# tools/waits.sh, sourced first).
# hx_hold_checkout <checkout folder> <name of the command>: takes the lock, or keeps it when the
# command that started this one holds it (the descriptor inherited); while others hold it, says so
# in one line naming them (hx_checkout_holders) and waits for it, at most HX_CHECKOUT_WAIT_SECONDS
# (default 3600). The wait is a step of the command (hx_run_step): a signal during it ends the wait
# and then the command with 128 + the signal's number (the command's death by SIGKILL ends it too).
# False, saying why, when the wait runs out.
hx_hold_checkout() {
  if [ "/proc/$$/fd/9" -ef "$1" ] && flock -n 9; then return 0; fi
  exec 9<"$1" || return 1
  flock -n 9 && return 0
  hx_lock_bound=${HX_CHECKOUT_WAIT_SECONDS:-3600}
  hx_checkout_holders "$1"
  # The holders may have ended while they were looked for.
  [ -n "$hx_holders" ] || ! flock -n 9 || return 0
  echo "$2: waiting for the lock of this checkout ($1), held by ${hx_holders:-a process this user cannot see}," \
    "at most $hx_lock_bound s (HX_CHECKOUT_WAIT_SECONDS)"
  hx_lock_status=0
  hx_run_step flock -w "$hx_lock_bound" 9 || hx_lock_status=$?
  [ "$hx_lock_status" -ne 0 ] || return 0
  hx_checkout_holders "$1"
  if [ "$hx_lock_status" -eq 1 ]; then
    echo "$2: not run: the lock of this checkout ($1) is still held after $hx_lock_bound s" \
      "(HX_CHECKOUT_WAIT_SECONDS), by ${hx_holders:-a process this user cannot see}" >&2
  else
    echo "$2: not run: the wait for the lock of this checkout ($1) ended with exit code $hx_lock_status" >&2
  fi
  return 1
}

# hx_checkout_holders <checkout folder>: sets hx_holders to "process <id> (<command>)" for each
# process that holds the folder's lock and was not started by another that holds it (what a
# holder starts inherits the lock), joined by ", "; empty when there is none this user can see.
# A holder is a process with a descriptor of the locked open file: the kernel shows the lock in
# that descriptor's fdinfo. The kernel's table of locks names the process that took the lock,
# which may have ended while what it started holds it on.
hx_checkout_holders() {
  hx_holder_ids=""
  for hx_fd in /proc/[0-9]*/fd/*; do
    [ "$hx_fd" -ef "$1" ] || continue
    hx_pid=${hx_fd#/proc/}
    hx_pid=${hx_pid%%/*}
    grep -qs '^lock:.* FLOCK ' "/proc/$hx_pid/fdinfo/${hx_fd##*/}" || continue
    case " $hx_holder_ids " in *" $hx_pid "*) ;; *) hx_holder_ids="$hx_holder_ids $hx_pid" ;; esac
  done
  hx_holders=""
  [ -n "$hx_holder_ids" ] || return 0
  # shellcheck disable=SC2086
  hx_holders=$(ps -o pid=,ppid=,args= -p "$(echo $hx_holder_ids | tr ' ' ,)" | awk '
    { pid[NR] = $1; parent[NR] = $2; $1 = $2 = ""; sub(/^ +/, ""); command[NR] = $0; holds[pid[NR]] = 1 }
    END {
      for (i = 1; i <= NR; i++) {
        if (parent[i] in holds) continue
        line = line (line == "" ? "" : ", ") "process " pid[i] " (" command[i] ")"
      }
      print line
    }')
}
