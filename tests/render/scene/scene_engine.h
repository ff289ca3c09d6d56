// A graphics engine of which only heaps A and B exist: all that scenes, views and frames take
// from it. The heaps' free bytes show whether work gave back what it took; exhaust() makes the
// next allocation on a heap fail (the region filled, the system refusing more).
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <memory>

#include "engine/core/heap.h"
#include "engine/render/gfx_engine.h"
#include "platform/os/fault.h"

class SceneEngine {
 public:
  explicit SceneEngine(uint64_t heapABytes = 8u << 20, uint64_t heapBBytes = 4u << 20)
      : engine_(new hxGfxEngine), regionA_(std::aligned_alloc(64, heapABytes)), regionB_(std::aligned_alloc(64, heapBBytes)) {
    hxHeap::create(&engine_->heapA, regionA_, heapABytes);
    hxHeap::create(&engine_->heapB, regionB_, heapBBytes);
  }
  ~SceneEngine() {
    recover();
    hxHeap::destroy(&engine_->heapA);
    hxHeap::destroy(&engine_->heapB);
    std::free(regionA_);
    std::free(regionB_);
  }
  SceneEngine(const SceneEngine&) = delete;
  SceneEngine& operator=(const SceneEngine&) = delete;

  hxGfxEngine* get() { return engine_.get(); }
  uint64_t freeA() { return freeBytes(&engine_->heapA); }
  uint64_t freeB() { return freeBytes(&engine_->heapB); }

  // Fills heap A's or B's region and refuses the next system mapping: the next allocation of
  // more than a few bytes fails.
  void exhaust(hxHeap* heap) {
    const uint64_t free = freeBytes(heap);
    fillers_[heap == &engine_->heapA ? 0 : 1] = hxAlloc(heap, free > 64 ? free - 64 : 16);
    hxOsInjectFault(hxOsFaultVirtualAlloc, 1);
  }

  // Undoes exhaust on both heaps.
  void recover() {
    hxOsClearFaults();
    hxFree(&engine_->heapA, fillers_[0]);
    hxFree(&engine_->heapB, fillers_[1]);
    fillers_[0] = fillers_[1] = nullptr;
  }

 private:
  static uint64_t freeBytes(hxHeap* heap) {
    hxHeapStats stats{};
    EXPECT_TRUE(hxHeapVerify(heap, &stats));
    return stats.freeBytes;
  }

  std::unique_ptr<hxGfxEngine> engine_;
  void* regionA_;
  void* regionB_;
  void* fillers_[2] = {};
};
