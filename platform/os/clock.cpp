#include "platform/os/clock.h"

#include <atomic>
#include <time.h>

namespace {
std::atomic<hxOsCounterSource> gSource{nullptr};
std::atomic<void*> gSourceUser{nullptr};

// How late an absolute sleep of a frame's length wakes (default timer slack): the part of a wait
// that is spun, not slept. Measured on the 8-core build machine while busy: 66 us at least, 280 us
// for half the wakes; later wakes are the scheduler's and no spin of ours would catch them.
constexpr uint64_t kWakeLateness = 300000ull;

uint64_t steadyNanoseconds() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}
}  // namespace

uint64_t hxOsQueryCounter() {
  hxOsCounterSource source = gSource.load(std::memory_order_acquire);
  if (source) return source(gSourceUser.load(std::memory_order_acquire));
  return steadyNanoseconds();
}

uint64_t hxOsQueryFrequency() { return 1000000000ull; }

uint32_t hxOsTickCount() { return uint32_t(steadyNanoseconds() / 1000000ull); }

void hxOsSleep(uint32_t milliseconds) {
  timespec ts;
  ts.tv_sec = milliseconds / 1000;
  ts.tv_nsec = long(milliseconds % 1000) * 1000000L;
  while (nanosleep(&ts, &ts) != 0) {
  }
}

void hxOsSleepUntil(uint64_t deadline) {
  if (gSource.load(std::memory_order_acquire)) {
    while (hxOsQueryCounter() < deadline) {
    }
    return;
  }
  if (deadline > kWakeLateness && steadyNanoseconds() < deadline - kWakeLateness) {
    const uint64_t wake = deadline - kWakeLateness;
    timespec ts;
    ts.tv_sec = time_t(wake / 1000000000ull);
    ts.tv_nsec = long(wake % 1000000000ull);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr) != 0) {
    }
  }
  while (steadyNanoseconds() < deadline) {
  }
}

void hxOsSetCounterSource(hxOsCounterSource source, void* user) {
  gSourceUser.store(user, std::memory_order_release);
  gSource.store(source, std::memory_order_release);
}
