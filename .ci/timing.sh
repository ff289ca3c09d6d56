# The minutes of CI's jobs, sourced by .ci/run and .ci/sanitizer-builds.sh (POSIX sh).
# hx_cpu_seconds: sets hx_cpu to the CPU seconds, user and system, of every process this shell has
# waited for (the commands it ran and whatever they started and waited for in turn), in whole
# seconds. Called directly, never in a command substitution: a subshell has waited for nothing.
hx_cpu_seconds() {
  times >"ci-logs/times.$$"
  hx_cpu=$(awk 'NR == 2 {
    t = 0
    for (i = 1; i <= 2; i++) { split($i, p, "m"); sub(/s$/, "", p[2]); t += p[1] * 60 + p[2] }
    printf "%d\n", t
  }' "ci-logs/times.$$")
  rm -f "ci-logs/times.$$"
}
