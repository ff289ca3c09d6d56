// A test's wait for another thread: polls until the condition holds, or fails the test after the
// limit, naming what it waited for, so a fault that never lets the condition hold fails instead
// of hanging the run. The limit is far above any wait a working system takes, stretched by the
// build's slowdown (the sanitizer builds'), so only a hang reaches it; the wall clock decides
// nothing else (the outcome is what the condition reads). Any thread may wait, a test's job
// function on a worker too.
#pragma once
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#ifndef HX_SLOWDOWN
#define HX_SLOWDOWN 1
#endif

constexpr double kWaitLimitSeconds = 30.0 * HX_SLOWDOWN;

// True once done() holds; false, with a failure at the caller's line naming what, when the limit
// passed first. The caller's file and line come from the compilers' built-ins, which both GCC and
// the sanitizer builds' clang take as default arguments (clang 14 has no std::source_location over
// this standard library).
template <class Done>
bool waitUntil(const char* what, Done done, double limitSeconds = kWaitLimitSeconds, const char* file = __builtin_FILE(),
               int line = __builtin_LINE()) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline =
      Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(limitSeconds));
  while (!done()) {
    if (Clock::now() > deadline) {
      ADD_FAILURE_AT(file, line) << "waited " << limitSeconds << " s for " << what << ", in vain";
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}
