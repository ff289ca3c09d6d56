// An engine heap over a region of its own, for tests of code that allocates from one.
#pragma once
#include "engine/core/heap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>

class TestHeap {
 public:
  // size above 1024 bytes; a small region makes the heap continue in system memory at once.
  explicit TestHeap(uint64_t size = 1 << 20) : region_(std::aligned_alloc(64, (size + 63) & ~uint64_t(63))) {
    hxHeap::create(&heap_, region_, size);
  }
  ~TestHeap() {
    hxHeap::destroy(&heap_);
    std::free(region_);
  }
  TestHeap(const TestHeap&) = delete;
  TestHeap& operator=(const TestHeap&) = delete;

  hxHeap* get() { return &heap_; }
  // Bytes free in the heap, after checking that it is consistent: equal counts before and after
  // a piece of work show that the work gave back all it took.
  uint64_t freeBytes() {
    hxHeapStats stats{};
    EXPECT_TRUE(hxHeapVerify(&heap_, &stats));
    return stats.freeBytes;
  }

 private:
  void* region_;
  hxHeap heap_;
};
