// Virtual-memory stand-in over mmap. Reservations are committed at once, zeroed and aligned to
// the allocation granularity; a registry of reservations answers queries and allows a release
// only at a reservation's base, as the heap expects.
#pragma once
#include <cstddef>
#include <cstdint>

enum hxOsMemState : uint32_t {
  hxOsMemCommit = 0x1000,
  hxOsMemReserve = 0x2000,
  hxOsMemFree = 0x10000,
};

struct hxOsMemInfo {
  void* baseAddress;      // the queried address rounded down to its page
  void* allocationBase;   // the reservation's base, null for free memory
  size_t regionSize;      // bytes from baseAddress to the end of the reservation (free: one page)
  uint32_t state;         // hxOsMemState
};

// Reserves and commits size bytes (rounded up to the granularity). Null on failure.
void* hxOsVirtualAlloc(size_t size, bool topDown);
// Releases a whole reservation; false when address is not a reservation's base.
bool hxOsVirtualFree(void* address);
// Describes the region holding address; returns the size of the record written.
size_t hxOsVirtualQuery(const void* address, hxOsMemInfo* info);
// Number of live reservations (tests check for leaks).
size_t hxOsVirtualReservationCount();

// Test hook that chooses where reservations go, so tests can make them adjacent. The callback
// receives the rounded size and the top-down wish and returns the wanted base (granularity-
// aligned) or null for the usual placement; a wanted range that is not free makes the
// reservation fail. Null restores the usual placement.
typedef void* (*hxOsVirtualPlacement)(size_t size, bool topDown, void* user);
void hxOsSetVirtualPlacement(hxOsVirtualPlacement placement, void* user);
