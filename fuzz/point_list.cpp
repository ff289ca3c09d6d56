// Point lists from their file image.
#include "engine/core/heap.h"
#include "engine/framework/line_points_cache.h"
#include "fuzz/support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (hxPointList* list = hxReadPointList(fuzzHeap(), data, size, "fuzz.pts")) hxFree(fuzzHeap(), list);
  return 0;
}
