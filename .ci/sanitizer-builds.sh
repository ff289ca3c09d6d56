#!/bin/sh
# The two sanitizer builds of .ci/run, one after the other, started in the background before the
# README's test command. Each runs at the priority .ci/run last asked for (ci-logs/background-priority,
# idle unless it says normal); .ci/run also moves the builds already running from one to the other.
# Each writes ci-logs/<build>.log and, when done, ci-logs/<build>.timing (its start and end, in
# seconds since 1970, and its CPU seconds) and ci-logs/<build>.status with its exit status, which
# the job that needs the build waits for.
# Usage: .ci/sanitizer-builds.sh <parallel>
set -u
cd "$(dirname "$0")/.." || exit 1
jobs=$1
mkdir -p ci-logs
. .ci/timing.sh
# timing <build> <start> <CPU seconds at the start>: writes the build's timing.
timing() {
  hx_cpu_seconds
  printf '%s\t%s\t%s\n' "$2" "$(date +%s)" "$((hx_cpu - $3))" >"ci-logs/$1.timing"
}
# setsid gave the script a session of its own and so, where the kernel groups tasks by session, a
# scheduling group that would share the cores equally with the jobs': given the least weight, so
# that idle priority stays idle.
echo 19 >/proc/self/autogroup 2>/dev/null || true
# A command at the priority asked for: idle (SCHED_IDLE, nice 19: only on a core nothing else
# wants) or the jobs' own.
at_priority() {
  if [ "$(cat ci-logs/background-priority 2>/dev/null)" = normal ]; then
    "$@"
  else
    nice -n 19 chrt --idle 0 "$@"
  fi
}
# A build that never finished (the script ended by a signal or an error of its own) is a failed one.
unfinished() {
  for build in build-san build-tsan; do
    [ -f "ci-logs/$build.status" ] || echo 1 >"ci-logs/$build.status"
  done
}
trap unfinished EXIT

# One clang build serves the sanitizer suite and the fuzz harnesses: everything is compiled once
# with AddressSanitizer, UndefinedBehaviorSanitizer and libFuzzer's coverage: the test executables
# (with what they run), the harnesses and the game; the header check runs in the README's build.
# In the sanitizer builds each test executable runs whole as one CTest test: starting a sanitized
# process costs more than most of the tests in it.
hx_cpu_seconds
start=$(date +%s) cpu=$hx_cpu status=0
{ CC=clang CXX=clang++ cmake -S . -B build-san -G Ninja -DCMAKE_BUILD_TYPE=Release -DHX_FUZZ=ON \
    -DHX_TEST_PER_BINARY=ON -DHX_BUILD_BENCH=OFF -DHX_HEADER_CHECK=OFF >/dev/null &&
  at_priority cmake --build build-san -j "$jobs" --target hx_tests fuzz_all dunmarrow; } \
  >ci-logs/build-san.log 2>&1 || status=$?
timing build-san "$start" "$cpu"
echo "$status" >ci-logs/build-san.status

# The ThreadSanitizer build (GCC): the executables of the threaded labels.
hx_cpu_seconds
start=$(date +%s) cpu=$hx_cpu status=0
{ cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Release -DHX_TSAN=ON -DHX_TEST_PER_BINARY=ON \
    -DHX_BUILD_BENCH=OFF >/dev/null &&
  at_priority cmake --build build-tsan -j "$jobs" --target test_platform test_platform_gl test_core \
    test_framework test_render test_script; } >ci-logs/build-tsan.log 2>&1 || status=$?
timing build-tsan "$start" "$cpu"
echo "$status" >ci-logs/build-tsan.status
