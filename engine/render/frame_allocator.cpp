/*
 * Holds the frame allocator's start-up and its slow paths: the logging of refused allocations and
 * of marks past the stack, and the pop of a mark that was never saved.
 */
#include "engine/render/frame_allocator.h"

#include "engine/core/log.h"

void hxFrameAllocator::init(void* start, uint64_t length) {
  base = reinterpret_cast<uint64_t>(start);
  size = length;
  cursor = base;
  // With no marks, a pop before any push wraps markCount - 1 and takes the logged path.
  markCount = 0;
}

void* hxFrameAllocator::refuse(uint64_t bytes) {
  hxLogStub("frame allocator: %llu bytes do not fit the rest of the %llu-byte half\n", (unsigned long long)bytes,
            (unsigned long long)size);
  return nullptr;
}

void hxFrameAllocator::overflowMark() {
  ++markCount;
  hxLogStub("frame allocator: more than %u marks; this one is not kept\n", kMarkCapacity);
}

void hxFrameAllocator::popUnsaved() {
  if (markCount == 0) {
    hxLogStub("frame allocator: pop without a mark\n");
    return;
  }
  --markCount;  // its push was refused: the cursor stays where it is
}
