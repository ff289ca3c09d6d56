/*
 * Reserves memory with anonymous read-write mmap aligned to the allocation granularity, recording
 * each reservation's base and size in a mutex-guarded map. Free accepts only a recorded base and
 * unmaps its recorded size. Query locates the reservation holding an address through the map's
 * ordering. A test hook may choose the base, which is mapped without replacing anything already
 * there.
 */
#include "platform/os/vmem.h"

#include "platform/os/fault.h"
#include "platform/os/system.h"

#include <atomic>
#include <map>
#include <mutex>
#include <sys/mman.h>

namespace {
std::mutex gReservationLock;
// Set stores the user before the callback and alloc loads them in the reverse order, so a reader
// that sees a new callback also sees its user.
std::atomic<hxOsVirtualPlacement> gPlacement{nullptr};
std::atomic<void*> gPlacementUser{nullptr};
// Reservation base -> size in bytes.
std::map<uintptr_t, size_t>& registry() {
  static std::map<uintptr_t, size_t> reservations;
  return reservations;
}

// The multiple must be a power of two; for example, roundUp(70000, 65536) = 131072.
size_t roundUp(size_t value, size_t multiple) { return (value + multiple - 1) & ~(multiple - 1); }

void registerReservation(uintptr_t base, size_t size) {
  std::lock_guard<std::mutex> lock(gReservationLock);
  registry()[base] = size;
}

// Maps exactly [want, want + size) when that range is free; null otherwise.
void* mapAt(void* want, size_t size) {
  void* raw = mmap(want, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE | MAP_FIXED_NOREPLACE,
                   -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  if (raw != want) {  // a kernel that ignores the no-replace flag treats the address as a hint
    munmap(raw, size);
    return nullptr;
  }
  registerReservation(uintptr_t(raw), size);
  return raw;
}
}  // namespace

void* hxOsVirtualAlloc(size_t size, bool topDown) {
  (void)topDown;  // the kernel already places anonymous mappings from the top down
  if (size == 0 || hxOsShouldFail(hxOsFaultVirtualAlloc)) return nullptr;
  hxOsSystemInfo info;
  hxOsGetSystemInfo(&info);
  const size_t granularity = info.allocationGranularity;
  // This guard keeps the rounding and the extra granule added below from wrapping size_t.
  if (size > SIZE_MAX - 2 * granularity) return nullptr;
  const size_t rounded = roundUp(size, granularity);
  if (hxOsVirtualPlacement placement = gPlacement.load(std::memory_order_acquire)) {
    void* want = placement(rounded, topDown, gPlacementUser.load(std::memory_order_acquire));
    // An unaligned wanted base fails outright, while a null one falls through to the usual
    // placement.
    if (want) return (uintptr_t(want) & (granularity - 1)) ? nullptr : mapAt(want, rounded);
  }
  // Map one granule more than asked and cut the ends so the base is granule-aligned.
  const size_t mapped = rounded + granularity;
  void* raw = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (raw == MAP_FAILED) return nullptr;
  uintptr_t start = uintptr_t(raw);
  // With a 65536 granule, 131072 rounded and raw 0x7f0000011000, base becomes 0x7f0000020000. The
  // head trim is 0xF000 and the tail trim, from 0x7f0000040000 to 0x7f0000041000, is 0x1000.
  uintptr_t base = roundUp(start, granularity);
  if (base > start) munmap(raw, base - start);
  uintptr_t end = base + rounded;
  uintptr_t mappedEnd = start + mapped;
  if (mappedEnd > end) munmap(reinterpret_cast<void*>(end), mappedEnd - end);
  registerReservation(base, rounded);
  return reinterpret_cast<void*>(base);
}

bool hxOsVirtualFree(void* address) {
  size_t size;
  {
    std::lock_guard<std::mutex> lock(gReservationLock);
    auto it = registry().find(uintptr_t(address));
    // An address inside a reservation but not at its base is refused. The unmap happens after the
    // lock is released.
    if (it == registry().end()) return false;
    size = it->second;
    registry().erase(it);
  }
  munmap(address, size);
  return true;
}

size_t hxOsVirtualQuery(const void* address, hxOsMemInfo* info) {
  hxOsSystemInfo system;
  hxOsGetSystemInfo(&system);
  const uintptr_t a = uintptr_t(address);
  const uintptr_t page = a & ~uintptr_t(system.pageSize - 1);
  info->baseAddress = reinterpret_cast<void*>(page);
  std::lock_guard<std::mutex> lock(gReservationLock);
  auto& reservations = registry();
  // This finds the last base at or below a. For a reservation at 0x10000 of size 0x20000, querying
  // 0x25123 gives page 0x25000 and regionSize 0xB000.
  auto it = reservations.upper_bound(a);
  if (it != reservations.begin()) {
    --it;
    if (a < it->first + it->second) {
      info->allocationBase = reinterpret_cast<void*>(it->first);
      info->regionSize = it->first + it->second - page;
      info->state = hxOsMemCommit;
      return sizeof(*info);
    }
  }
  // Addresses outside every reservation report a single free page.
  info->allocationBase = nullptr;
  info->regionSize = system.pageSize;
  info->state = hxOsMemFree;
  return sizeof(*info);
}

size_t hxOsVirtualReservationCount() {
  std::lock_guard<std::mutex> lock(gReservationLock);
  return registry().size();
}

void hxOsSetVirtualPlacement(hxOsVirtualPlacement placement, void* user) {
  gPlacementUser.store(user, std::memory_order_release);
  gPlacement.store(placement, std::memory_order_release);
}
