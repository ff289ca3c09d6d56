/*
 * Reports page size, allocation granularity and processor count, each from a test override when
 * nonzero, else a fixed default or the online processor count.
 */
#include "platform/os/system.h"

#include <atomic>
#include <unistd.h>

namespace {
std::atomic<uint32_t> gPageSize{0};
std::atomic<uint32_t> gGranularity{0};
std::atomic<uint32_t> gProcessors{0};
}  // namespace

void hxOsGetSystemInfo(hxOsSystemInfo* info) {
  uint32_t page = gPageSize.load();
  uint32_t granularity = gGranularity.load();
  uint32_t processors = gProcessors.load();
  info->pageSize = page ? page : 4096u;
  info->allocationGranularity = granularity ? granularity : 65536u;
  if (!processors) {
    // Asked on every call while not overridden; a failed query gives 1.
    long online = sysconf(_SC_NPROCESSORS_ONLN);
    processors = online > 0 ? uint32_t(online) : 1u;
  }
  info->processorCount = processors;
}

// Zero for any value restores its default.
void hxOsOverrideSystemInfo(uint32_t pageSize, uint32_t allocationGranularity, uint32_t processorCount) {
  gPageSize.store(pageSize);
  gGranularity.store(allocationGranularity);
  gProcessors.store(processorCount);
}

uint32_t hxOsGetCurrentProcessId() { return uint32_t(getpid()); }
