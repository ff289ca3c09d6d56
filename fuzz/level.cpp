// Levels (.lvl) from their file image.
#include "engine/framework/level.h"
#include "fuzz/support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (hxLevelFile* level = hxReadLevelFile(fuzzHeap(), data, size, "fuzz.lvl")) hxFreeLevelFile(level);
  return 0;
}
