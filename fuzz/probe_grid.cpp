// Light-probe grids from their file image.
#include "engine/core/heap.h"
#include "engine/framework/probe_grid_file.h"
#include "fuzz/support.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  uint64_t blockBytes = 0;
  if (uint8_t* block = hxReadProbeGrid(fuzzHeap(), data, size, "fuzz.grid", &blockBytes)) hxFree(fuzzHeap(), block);
  return 0;
}
