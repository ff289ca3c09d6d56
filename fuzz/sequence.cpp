// Keyframe sequence files from their file image.
#include "engine/framework/level_resource_cache.h"
#include "fuzz/support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (hxSequenceDefinition* d = hxReadSequenceDefinition(fuzzHeap(), data, size, "fuzz.seq")) hxFreeSequenceDefinition(d);
  return 0;
}
