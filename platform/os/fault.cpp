/*
 * Keeps one atomic countdown per fault kind; each counted call takes one off, and the call that
 * takes it from 1 to 0 fails.
 */
#include "platform/os/fault.h"

#include <atomic>

namespace {
// Calls left before the failing one; 0 = disarmed.
std::atomic<uint32_t> gCountdown[hxOsFaultCount];
}  // namespace

void hxOsInjectFault(hxOsFault kind, uint32_t nth) {
  if (kind < hxOsFaultCount) gCountdown[kind].store(nth);
}

void hxOsClearFaults() {
  for (auto& c : gCountdown) c.store(0);
}

bool hxOsShouldFail(hxOsFault kind) {
  if (kind >= hxOsFaultCount) return false;
  uint32_t current = gCountdown[kind].load();
  while (current != 0) {
    // A lost race reloads current; then retry.
    if (gCountdown[kind].compare_exchange_weak(current, current - 1)) return current == 1;
  }
  return false;
}
