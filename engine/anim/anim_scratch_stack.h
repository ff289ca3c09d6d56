// hxAnimScratchStack: where pose evaluation takes its temporary poses and float arrays. One per
// animation engine, laid over its own region at start-up (top = base, depth 0). Every evaluation
// that allocates pushes a frame first and pops it before returning, so nested evaluations reuse
// the region and it is balanced between evaluations. A push beyond kFrames still counts, keeping
// pushes and pops balanced, but saves nothing; while the depth is above kFrames, or when an
// allocation would pass the region's end, the allocation is null (logged) and the caller skips
// the work that needed it. Not locked: the thread that updates worlds only.
#pragma once
#include <cstdint>

#include "engine/core/log.h"
#include "engine/core/math.h"

struct hxAnimScratchStack {
  static constexpr uint32_t kFrames = 32;

  uint64_t savedTops[kFrames];
  uint64_t top;    // address of the first free byte
  uint32_t depth;  // frames pushed, those beyond kFrames included
  uint64_t base;
  uint64_t size;

  void init(void* region, uint64_t bytes) {
    base = reinterpret_cast<uint64_t>(region);
    size = bytes;
    top = base;
    depth = 0;
  }

  void pushFrame() {
    if (depth < kFrames) savedTops[depth] = top;
    ++depth;
  }
  void popFrame() {
    if (depth == 0) {
      hxLogStub("anim scratch: pop without a frame\n");
      return;
    }
    --depth;
    if (depth < kFrames) top = savedTops[depth];
  }
  // n joints, 16-byte aligned, 1 to 16 bytes above the old top.
  hxDualQuat* allocPose(uint64_t n) {
    return reinterpret_cast<hxDualQuat*>(take((top & ~uint64_t(15)) + 16, n, sizeof(hxDualQuat), "pose"));
  }
  // n floats, 8-byte aligned, 1 to 8 bytes above the old top.
  float* allocFloats(uint64_t n) {
    return reinterpret_cast<float*>(take((top & ~uint64_t(7)) + 8, n, sizeof(float), "floats"));
  }

 private:
  uint64_t take(uint64_t at, uint64_t n, uint64_t elementSize, const char* what) {
    const uint64_t end = base + size;
    if (depth > kFrames || at > end || n > (end - at) / elementSize) {
      hxLogStub("anim scratch: no room for %llu %s at depth %u\n", static_cast<unsigned long long>(n), what, depth);
      return 0;
    }
    top = at + n * elementSize;
    return at;
  }
};
