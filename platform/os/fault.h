// Failure injection for tests: the n-th call of a kind, counted from the arming, fails.
// Process-wide; the engine never arms it.
#pragma once
#include <cstdint>

enum hxOsFault : uint32_t {
  hxOsFaultOpen,        // open or create a file
  hxOsFaultWrite,
  hxOsFaultFlush,
  hxOsFaultClose,
  hxOsFaultDelete,
  hxOsFaultMove,
  hxOsFaultVirtualAlloc,
  hxOsFaultCount
};

// Arms kind so that its nth call from now (1 = the next) fails; 0 disarms it.
void hxOsInjectFault(hxOsFault kind, uint32_t nth);
void hxOsClearFaults();
// Used by the stand-in itself: counts a call of kind and says whether it must fail.
bool hxOsShouldFail(hxOsFault kind);
