#include "engine/core/heap.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>
#include <memory>
#include <random>
#include <thread>
#include <vector>

#include "engine/core/heap_layout.h"
#include "platform/os/fault.h"
#include "platform/os/system.h"
#include "platform/os/vmem.h"
#include "tests/support/log_capture.h"

#include "tests/support/sanitizers.h"

#ifdef HX_TEST_ASAN
#include <sanitizer/asan_interface.h>
#endif

namespace {

// Reads and writes that look at the heap's own words (headers, free chunks), which the heap
// keeps poisoned under AddressSanitizer: done without its checks, byte by byte.
__attribute__((no_sanitize("address"), noinline)) std::vector<unsigned char> rawCopy(const unsigned char* p,
                                                                                   size_t n) {
  std::vector<unsigned char> out(n);
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<const volatile unsigned char*>(p)[i];
  return out;
}
template <typename T>
__attribute__((no_sanitize("address"), noinline)) T rawLoad(const T* at) {
  return *static_cast<const volatile T*>(at);
}
template <typename T>
__attribute__((no_sanitize("address"), noinline)) void rawStore(T* at, T value) {
  *static_cast<volatile T*>(at) = value;
}

constexpr uint64_t kGranule = 65536;
constexpr uint64_t kMiB = 1024 * 1024;

// A caller-owned region and the heap laid over it; checks for leaked reservations at the end.
class Region {
 public:
  explicit Region(uint64_t size) : bytes_(new unsigned char[size]), size_(size) {
    reservations_ = hxOsVirtualReservationCount();
    hxHeap::create(&heap, bytes_.get(), size);
  }
  ~Region() {
    if (heap.mspace) hxHeap::destroy(&heap);
    EXPECT_EQ(hxOsVirtualReservationCount(), reservations_) << "the heap leaked system memory";
  }
  unsigned char* base() const { return bytes_.get(); }
  bool owns(const void* p) const { return p >= bytes_.get() && p < bytes_.get() + size_; }
  hxHeapStats stats() const {
    hxHeapStats s{};
    EXPECT_TRUE(hxHeapVerify(&heap, &s));
    return s;
  }
  uint64_t directBytes() const {
    hxHeapStats s = stats();
    return s.footprint - s.segmentBytes;
  }
  size_t newReservations() const { return hxOsVirtualReservationCount() - reservations_; }

  hxHeap heap{};

 private:
  std::unique_ptr<unsigned char[]> bytes_;
  uint64_t size_;
  size_t reservations_;
};

// Steers the heap's mappings into a hole of free address space, so that tests decide whether
// segments touch. Direct mappings go to the hole's upper half, where they touch nothing.
class Placement {
 public:
  enum Mode { Usual, Ascending, Descending, Apart };
  explicit Placement(Mode mode) : mode_(mode) {
    if (mode == Usual) return;
    hole_ = static_cast<char*>(hxOsVirtualAlloc(2 * kHalf, false));
    EXPECT_NE(hole_, nullptr);
    hxOsVirtualFree(hole_);
    segments_ = mode == Descending ? hole_ + kHalf : hole_;
    direct_ = hole_ + kHalf;
    hxOsSetVirtualPlacement(&Placement::place, this);
  }
  ~Placement() { hxOsSetVirtualPlacement(nullptr, nullptr); }

 private:
  static constexpr size_t kHalf = size_t(1) << 30;
  static void* place(size_t size, bool topDown, void* user) {
    Placement* p = static_cast<Placement*>(user);
    char* base;
    if (topDown) {
      base = p->direct_;
      p->direct_ += size;
    } else if (p->mode_ == Descending) {
      p->segments_ -= size;
      base = p->segments_;
    } else {
      base = p->segments_;
      p->segments_ += size + (p->mode_ == Apart ? kGranule : 0);
    }
    return base >= p->hole_ && base + size <= p->hole_ + 2 * kHalf ? base : nullptr;
  }
  Mode mode_;
  char* hole_ = nullptr;
  char* segments_ = nullptr;  // next segment mapping
  char* direct_ = nullptr;    // next direct mapping
};

void fill(void* p, uint64_t n, unsigned char value) { memset(p, value, n); }

// What hxAllocAligned promises for an alignment.
uint64_t promisedAlignment(uint64_t alignment) {
  uint64_t a = 32;
  while (a < alignment) a <<= 1;
  return a;
}

// Bytes whose chunk takes one whole granule of a new segment less the segment's padding, so
// that every such block needs one more granule of system memory.
constexpr uint64_t kGranuleBlock = kGranule - 96 - 8;

}  // namespace

TEST(HeapCreate, RefusesRegionsOfAKibibyteOrLessAndImpossibleSizes) {
  unsigned char buffer[16];
  const uint64_t refused[] = {0, 1, 1024, ~uint64_t(0), 0 - uint64_t(4096 + 1024)};
  for (uint64_t size : refused) {
    hxHeap heap{&heap};
    hxHeap::create(&heap, buffer, size);
    EXPECT_EQ(heap.mspace, nullptr) << size;
  }
}

TEST(HeapCreate, SmallRegionsKeepTheirTopOrMapAtOnce) {
  {  // 1,025 bytes: the control block leaves a tiny top, so the first block maps a segment
    Region r(1025);
    ASSERT_NE(r.heap.mspace, nullptr);
    EXPECT_LT(r.stats().topSize, 64u);
    void* p = hxAlloc(&r.heap, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(r.owns(p));
    EXPECT_EQ(r.newReservations(), 1u);
    EXPECT_EQ(r.stats().segmentCount, 2u);
    hxFree(&r.heap, p);
    r.stats();
  }
  {  // 2,048 bytes: about a kibibyte of top serves a 1,000-byte block in place
    Region r(2048);
    const uint64_t footprint = hxHeapFootprint(&r.heap);
    const uint64_t top = r.stats().topSize;
    EXPECT_GE(top, 1000u);
    EXPECT_LE(top, 1100u);
    void* p = hxAlloc(&r.heap, 1000);
    EXPECT_TRUE(r.owns(p));
    EXPECT_EQ(hxHeapFootprint(&r.heap), footprint);
    EXPECT_EQ(r.newReservations(), 0u);
    hxFree(&r.heap, p);
    EXPECT_EQ(r.stats().topSize, top);
  }
}

TEST(Heap, BlocksAreAlignedUsableAndSizedForTheirRequest) {
  Region r(64 * 1024);
  hxFree(&r.heap, nullptr);  // ignored
  const uint64_t sizes[] = {0, 1, 22, 23, 24, 100, 232, 233, 255, 256, 1000, 4000};
  std::vector<void*> blocks;
  for (uint64_t n : sizes) {
    void* p = hxAlloc(&r.heap, n);
    ASSERT_NE(p, nullptr) << n;
    EXPECT_EQ(uintptr_t(p) % 16, 0u) << n;
    const uint64_t usable = hxAllocSize(p);
    EXPECT_GE(usable, n) << n;
    EXPECT_LT(usable, n + 32) << n;  // the chunk is the request plus its size word, rounded to 16
    fill(p, usable, 0xA5);
    blocks.push_back(p);
  }
  EXPECT_TRUE(hxHeapVerify(&r.heap));
  for (void* p : blocks) hxFree(&r.heap, p);
  EXPECT_EQ(r.stats().freeBytes, r.stats().topSize);  // everything merged back into the top
}

TEST(Heap, RequestsTakeExactFitsThenBestFitsThenTheTop) {
  Region r(1 * kMiB);
  // Free blocks of these sizes, kept apart by guards; then one request each.
  const uint64_t kept[] = {100, 600, 700, 1000, 2000};
  struct Case {
    uint64_t request;
    int expected;  // index into kept, -1: none of them (the top)
  } cases[] = {
      {100, 0},    // exact small bin
      {50, 0},     // next larger small bin, split
      {650, 2},    // best fit in the trees: 700, not 1,000 or 2,000
      {610, 2},    // 700 again, from a subtree the search passed on its way down
      {1001, 4},   // 1,000 is a little too small
      {150, 1},    // small request, no small bin: the smallest tree chunk
      {3000, -1},  // nothing fits
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.request);
    void* blocks[5];
    std::vector<void*> guards;
    for (int i = 0; i < 5; ++i) {
      blocks[i] = hxAlloc(&r.heap, kept[i]);
      guards.push_back(hxAlloc(&r.heap, 16));
    }
    for (void* b : blocks) hxFree(&r.heap, b);
    ASSERT_TRUE(hxHeapVerify(&r.heap));
    void* p = hxAlloc(&r.heap, c.request);
    if (c.expected >= 0) {
      EXPECT_EQ(p, blocks[c.expected]);
    } else {
      for (void* b : blocks) {
        EXPECT_NE(p, b);
      }
    }
    EXPECT_TRUE(hxHeapVerify(&r.heap));
    hxFree(&r.heap, p);
    for (void* g : guards) hxFree(&r.heap, g);
    EXPECT_EQ(r.stats().freeBytes, r.stats().topSize);
  }
}

TEST(Heap, SplitRemainderBecomesTheVictimAndServesTheNextRequest) {
  Region r(64 * 1024);
  void* big = hxAlloc(&r.heap, 200);  // chunk of 208 bytes
  void* guard = hxAlloc(&r.heap, 16);
  hxFree(&r.heap, big);
  char* a = static_cast<char*>(hxAlloc(&r.heap, 40));  // chunk of 48, from the 208 chunk
  EXPECT_EQ(a, big);
  char* b = static_cast<char*>(hxAlloc(&r.heap, 40));  // the remaining 160 are the victim
  EXPECT_EQ(b, a + 48);
  hxFree(&r.heap, a);
  hxFree(&r.heap, b);  // merges with a and the victim
  EXPECT_TRUE(hxHeapVerify(&r.heap));
  EXPECT_EQ(hxAlloc(&r.heap, 200), big);
  hxFree(&r.heap, big);
  hxFree(&r.heap, guard);
  EXPECT_EQ(r.stats().freeBytes, r.stats().topSize);
}

TEST(Heap, AlignedBlocksHonourThePowerOfTwoAtOrAboveTheAlignment) {
  Region r(1 * kMiB);
  struct Case {
    uint64_t alignment, bytes, expected;
  } cases[] = {
      {64, 100, 64},   {48, 100, 64},          {0, 10, 32},      {16, 1, 32},
      {33, 0, 64},     {4096, 5000, 4096},     {1 << 20, 100, 1 << 20},  // served by a direct mapping
      {256, 300 * 1024, 256},
  };
  std::vector<void*> blocks;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.alignment);
    void* p = hxAllocAligned(&r.heap, c.alignment, c.bytes);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(uintptr_t(p) % c.expected, 0u);
    EXPECT_GE(hxAllocSize(p), c.bytes);
    fill(p, hxAllocSize(p), 0x5A);
    ASSERT_TRUE(hxHeapVerify(&r.heap));
    blocks.push_back(p);
  }
  for (void* p : blocks) hxFree(&r.heap, p);
  EXPECT_EQ(r.directBytes(), 0u);

  // Alignments no 64-bit power of two covers, and sizes that would overflow, fail.
  EXPECT_EQ(hxAllocAligned(&r.heap, (uint64_t(1) << 63) + 1, 16), nullptr);
  EXPECT_EQ(hxAllocAligned(&r.heap, ~uint64_t(0), 16), nullptr);
  EXPECT_EQ(hxAllocAligned(&r.heap, 64, ~uint64_t(0) - 100), nullptr);
  EXPECT_TRUE(hxHeapVerify(&r.heap));
}

TEST(Heap, LargeRequestGetsItsOwnMappingOnlyWhenTheHeapCannotServeIt) {
  const uint64_t large = 256 * 1024;
  {  // small heap: a mapping of its own, returned on release
    Region r(64 * 1024);
    void* p = hxAlloc(&r.heap, large);
    ASSERT_NE(p, nullptr);
    EXPECT_FALSE(r.owns(p));
    EXPECT_EQ(r.newReservations(), 1u);
    EXPECT_EQ(r.directBytes(), 5 * kGranule);  // request, header and fence rounded to granules
    EXPECT_GE(hxAllocSize(p), large);
    fill(p, hxAllocSize(p), 1);
    const uint64_t peak = hxHeapFootprint(&r.heap);
    hxFree(&r.heap, p);
    EXPECT_EQ(r.newReservations(), 0u);
    EXPECT_EQ(r.directBytes(), 0u);
    EXPECT_EQ(hxHeapMaxFootprint(&r.heap), peak);
  }
  {  // heap with a large enough top, then with a large enough free chunk: served in place
    Region r(2 * kMiB);
    void* p = hxAlloc(&r.heap, large);
    EXPECT_TRUE(r.owns(p));
    void* q = hxAlloc(&r.heap, large + 50000);
    void* guard = hxAlloc(&r.heap, 16);
    hxFree(&r.heap, q);
    void* fromTree = hxAlloc(&r.heap, large + 1000);
    EXPECT_EQ(fromTree, q);
    EXPECT_EQ(r.newReservations(), 0u);
    hxFree(&r.heap, fromTree);
    hxFree(&r.heap, guard);
    hxFree(&r.heap, p);
    EXPECT_EQ(r.stats().freeBytes, r.stats().topSize);
  }
}

TEST(Heap, FailedSystemMappingGivesNullAndLeavesTheHeapIntact) {
  Region r(64 * 1024);
  for (uint64_t bytes : {uint64_t(100000), uint64_t(300000)}) {  // a new segment, a direct mapping
    const uint64_t footprint = hxHeapFootprint(&r.heap);
    hxOsInjectFault(hxOsFaultVirtualAlloc, 1);
    EXPECT_EQ(hxAlloc(&r.heap, bytes), nullptr) << bytes;
    EXPECT_EQ(hxHeapFootprint(&r.heap), footprint);
    EXPECT_TRUE(hxHeapVerify(&r.heap));
    void* p = hxAlloc(&r.heap, bytes);
    EXPECT_NE(p, nullptr) << bytes;
    hxFree(&r.heap, p);
  }
  hxOsClearFaults();
  EXPECT_EQ(hxAlloc(&r.heap, ~uint64_t(0) - 64), nullptr);
}

TEST(Heap, DestroyReturnsMappedSegmentsAndLeavesTheRegionAlone) {
  const size_t before = hxOsVirtualReservationCount();
  std::vector<unsigned char> region(4096);
  hxHeap heap;
  hxHeap::create(&heap, region.data(), region.size());
  void* segmentBlock = hxAlloc(&heap, 100000);  // lives in a mapped segment
  void* direct = hxAlloc(&heap, 400000);       // a mapping of its own
  ASSERT_NE(segmentBlock, nullptr);
  ASSERT_NE(direct, nullptr);
  EXPECT_EQ(hxOsVirtualReservationCount(), before + 2);
  const std::vector<unsigned char> snapshot = rawCopy(region.data(), region.size());
  const hxHeap copy = heap;
  hxHeap::destroy(&heap);
  EXPECT_EQ(region, snapshot);
  EXPECT_EQ(heap.mspace, copy.mspace);
  EXPECT_EQ(hxOsVirtualReservationCount(), before + 1);  // the live direct mapping stays
  EXPECT_TRUE(hxOsVirtualFree(static_cast<char*>(direct) - 16));
}

// Segments that touch grow into one; freed blocks then grow the top past the trim threshold and
// the whole reservations above it go back to the system.
TEST(HeapSystem, TouchingSegmentsMergeAndTrimReturnsTheTail) {
  for (Placement::Mode mode : {Placement::Ascending, Placement::Descending}) {
    SCOPED_TRACE(mode);
    Placement placement(mode);
    Region r(4096);
    const uint64_t regionBytes = r.stats().segmentBytes;
    std::vector<void*> blocks;
    for (int i = 0; i < 40; ++i) {  // each needs one more granule of system memory
      void* p = hxAlloc(&r.heap, kGranuleBlock);
      ASSERT_NE(p, nullptr);
      fill(p, kGranuleBlock, uint8_t(i));
      blocks.push_back(p);
      ASSERT_TRUE(hxHeapVerify(&r.heap));
    }
    hxHeapStats grown = r.stats();
    EXPECT_EQ(grown.segmentCount, 2u);
    EXPECT_EQ(grown.footprint, regionBytes + 40 * kGranule);
    EXPECT_EQ(r.newReservations(), 40u);
    // Free from the top downward, so every block merges into the top.
    if (mode == Placement::Ascending) std::reverse(blocks.begin(), blocks.end());
    for (void* p : blocks) {
      hxFree(&r.heap, p);
      ASSERT_TRUE(hxHeapVerify(&r.heap));
    }
    hxHeapStats trimmed = r.stats();
    const uint64_t returned = grown.footprint - trimmed.footprint;
    EXPECT_GE(returned, 2 * kMiB - kGranule);
    EXPECT_EQ(r.newReservations(), 40u - returned / kGranule);
    EXPECT_LT(trimmed.topSize, 2 * kMiB);
  }
}

// A mapping that ends where a segment begins joins the segment, and the rest of it merges with
// the segment's first chunk whether that is the top or the designated victim.
TEST(HeapSystem, BlockMappedJustBelowASegmentMergesWithItsFirstChunk) {
  for (bool victimFirst : {false, true}) {
    SCOPED_TRACE(victimFirst ? "victim first" : "top first");
    Placement placement(Placement::Descending);
    Region r(1025);  // the region keeps no free chunk that could serve the requests below
    hxFree(&r.heap, hxAlloc(&r.heap, kGranuleBlock));  // a segment that is all top
    void* guard = nullptr;
    if (victimFirst) {
      void* big = hxAlloc(&r.heap, 1000);
      guard = hxAlloc(&r.heap, 100);
      hxFree(&r.heap, big);
      void* small = hxAlloc(&r.heap, 40);  // split from the freed chunk; the rest is the victim
      hxFree(&r.heap, small);              // the victim now begins the segment
    }
    const hxHeapStats before = r.stats();
    void* p = hxAlloc(&r.heap, 100000);
    ASSERT_NE(p, nullptr);
    const hxHeapStats after = r.stats();
    EXPECT_EQ(after.segmentCount, before.segmentCount);
    EXPECT_EQ(after.footprint, before.footprint + 2 * kGranule);
    EXPECT_EQ(after.freeBytes, before.freeBytes + 2 * kGranule - 100016);
    hxFree(&r.heap, p);
    hxFree(&r.heap, guard);
    EXPECT_TRUE(hxHeapVerify(&r.heap));
  }
}

TEST(HeapSystem, EmptySegmentIsReleasedWhenTheCountdownRunsOut) {
  Placement placement(Placement::Apart);
  Region r(4096);
  void* first = hxAlloc(&r.heap, 40000);   // segment A
  void* second = hxAlloc(&r.heap, 30000);  // A's top is too small: segment B, apart from A
  void* pin = hxAlloc(&r.heap, 30000);     // from B; A's leftover is too small for it
  ASSERT_NE(pin, nullptr);
  EXPECT_FALSE(r.owns(second));
  EXPECT_EQ(r.stats().segmentCount, 3u);
  // A's first chunk now spans the whole segment, yet it waits for 4,095 insertions into tree
  // bins; freeing and taking back the same block counts one each time.
  hxFree(&r.heap, first);
  for (int i = 1; i < 4094; ++i) {
    hxFree(&r.heap, second);
    ASSERT_EQ(hxAlloc(&r.heap, 30000), second);
  }
  EXPECT_EQ(r.newReservations(), 2u);
  const uint64_t footprint = hxHeapFootprint(&r.heap);
  hxFree(&r.heap, second);  // the 4,095th
  EXPECT_EQ(r.newReservations(), 1u);
  EXPECT_EQ(hxHeapFootprint(&r.heap), footprint - kGranule);
  EXPECT_EQ(r.stats().segmentCount, 2u);
  hxFree(&r.heap, pin);
  EXPECT_TRUE(hxHeapVerify(&r.heap));
}

// Random sizes from 1 byte to 1 MiB, some aligned, freed in random order, with every invariant
// checked after every step and every block's contents checked when it is freed.
TEST(HeapStress, RandomAllocationsKeepEveryInvariant) {
  struct Case {
    const char* name;
    uint64_t region;
    Placement::Mode placement;
    uint64_t seed;
  } cases[] = {
      {"small region", 16 * 1024, Placement::Usual, 1},
      {"segments that touch going up", 4096, Placement::Ascending, 2},
      {"segments that touch going down", 4096, Placement::Descending, 3},
      {"large region", 8 * kMiB, Placement::Usual, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Placement placement(c.placement);
    Region r(c.region);
    std::mt19937_64 random(c.seed);
    struct Block {
      unsigned char* p;
      uint64_t bytes;
      unsigned char tag;
    };
    std::vector<Block> live;
    const uint64_t alignments[] = {0, 16, 32, 48, 64, 100, 256, 4096};
    for (int step = 0; step < 3000; ++step) {
      const bool allocate = live.empty() || (live.size() < 200 && random() % 100 < 55);
      if (allocate) {
        const double exponent = double(random() % 10000) / 10000.0 * 20.0;  // 1 byte .. 1 MiB
        const uint64_t bytes = uint64_t(std::exp2(exponent));
        const bool aligned = random() % 5 == 0;
        const uint64_t alignment = alignments[random() % 8];
        void* p = aligned ? hxAllocAligned(&r.heap, alignment, bytes) : hxAlloc(&r.heap, bytes);
        ASSERT_NE(p, nullptr);
        ASSERT_EQ(uintptr_t(p) % (aligned ? promisedAlignment(alignment) : 16), 0u);
        ASSERT_GE(hxAllocSize(p), bytes);
        const unsigned char tag = uint8_t(step);
        fill(p, bytes, tag);
        live.push_back({static_cast<unsigned char*>(p), bytes, tag});
      } else {
        const size_t i = random() % live.size();
        const Block b = live[i];
        live[i] = live.back();
        live.pop_back();
        for (uint64_t k = 0; k < b.bytes; k += 1 + k / 8) {  // spot checks, denser at the start
          ASSERT_EQ(b.p[k], b.tag) << "block overwritten";
        }
        if (b.bytes) {
          ASSERT_EQ(b.p[b.bytes - 1], b.tag) << "block overwritten";
        }
        hxFree(&r.heap, b.p);
      }
      ASSERT_TRUE(hxHeapVerify(&r.heap)) << "after step " << step;
    }
    for (const Block& b : live) hxFree(&r.heap, b.p);
    EXPECT_EQ(r.directBytes(), 0u);
    EXPECT_GE(hxHeapMaxFootprint(&r.heap), hxHeapFootprint(&r.heap));
  }
}

TEST(HeapLocked, ThreadsShareOneHeapThroughItsLock) {
  std::vector<unsigned char> region(1 * kMiB);
  hxLockedHeap shared;
  hxHeap::create(&shared.heap, region.data(), region.size());
  hxOsInitCriticalSection(&shared.lock);
  auto work = [&shared](uint64_t seed) {
    std::mt19937_64 random(seed);
    std::vector<unsigned char*> mine;
    for (int i = 0; i < 4000; ++i) {
      if (mine.size() < 50 && random() % 2) {
        const uint64_t bytes = 1 + random() % 3000;
        unsigned char* p = static_cast<unsigned char*>(hxLockedAlloc(&shared, bytes));
        memset(p, int(seed), bytes);
        mine.push_back(p);
      } else if (!mine.empty()) {
        EXPECT_EQ(mine.back()[0], uint8_t(seed));
        hxLockedFree(&shared, mine.back());
        mine.pop_back();
      }
    }
    for (unsigned char* p : mine) hxLockedFree(&shared, p);
  };
  std::thread a(work, 1), b(work, 2);
  a.join();
  b.join();
  hxHeapStats stats;
  EXPECT_TRUE(hxHeapVerify(&shared.heap, &stats));
  EXPECT_EQ(stats.segmentCount, 1u);
  EXPECT_EQ(stats.freeBytes, stats.topSize);  // every block came back and merged
  hxOsDeleteCriticalSection(&shared.lock);
  hxHeap::destroy(&shared.heap);
}

class HeapVerify : public LogCaptureTest {};

TEST_F(HeapVerify, ReportsADamagedChunk) {
  Region r(64 * 1024);
  void* a = hxAlloc(&r.heap, 100);
  void* b = hxAlloc(&r.heap, 100);
  ASSERT_TRUE(hxHeapVerify(&r.heap));
  uint64_t* header = static_cast<uint64_t*>(b) - 1;
  const uint64_t saved = rawLoad(header);
  rawStore(header, saved & ~uint64_t(1));  // b now claims that a is free
  EXPECT_FALSE(hxHeapVerify(&r.heap));
  EXPECT_TRUE(log.contains("heap check failed"));
  rawStore(header, saved);
  EXPECT_TRUE(hxHeapVerify(&r.heap));
  hxFree(&r.heap, a);
  hxFree(&r.heap, b);
}

// Each check says which one failed, in which heap and at which chunk, before the process ends.
TEST(HeapDeathTest, DamageFoundDuringACallEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  struct Case {
    const char* name;
    void (*run)(hxHeap* heap, unsigned char* region);
    const char* check;  // as the line names it, a pattern
  } cases[] = {
      {"releasing a block that is already free",
       [](hxHeap* heap, unsigned char*) {
         hxAlloc(heap, 100);  // the lower neighbour stays in use, so nothing merges
         void* p = hxAlloc(heap, 100);
         hxAlloc(heap, 100);
         hxFree(heap, p);
         hxFree(heap, p);
       },
       "free: the block is not in use \\(freed already\\?\\)"},
      {"releasing a pointer below the heap",
       [](hxHeap* heap, unsigned char* region) { hxFree(heap, region + 16); }, "free: the block lies below the heap"},
      {"a bin link below the heap",
       [](hxHeap* heap, unsigned char* region) {
         hxAlloc(heap, 100);
         void** p = static_cast<void**>(hxAlloc(heap, 100));
         hxAlloc(heap, 100);
         hxFree(heap, p);
         rawStore<void*>(p, region);  // the free chunk's forward link
         hxAlloc(heap, 100);
       },
       "small bin take: the next chunk lies below the heap or does not link back"},
      {"a tree neighbour whose back link does not point back",
       [](hxHeap* heap, unsigned char*) {
         char* guard = static_cast<char*>(hxAlloc(heap, 16));
         void** p = static_cast<void**>(hxAlloc(heap, 1000));
         hxAlloc(heap, 16);
         void* q = hxAlloc(heap, 1000);
         hxAlloc(heap, 16);
         hxFree(heap, p);  // p and q share a size: one ring in one tree
         hxFree(heap, q);
         rawStore<void*>(p, guard - 16);  // p's forward link now names an in-use chunk
         hxAlloc(heap, 1000);
       },
       "tree unlink: the ring's neighbours lie below the heap or do not link back"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EXIT(
        {
          std::vector<unsigned char> region(64 * 1024);
          hxHeap heap;
          hxHeap::create(&heap, region.data() + 4096, region.size() - 4096);
          c.run(&heap, region.data());
        },
        testing::KilledBySignal(SIGABRT),
        std::string("heap: damage found \\(") + c.check +
            "\\) in the heap at 0x[0-9a-f]+, chunk 0x[0-9a-f]+; the process ends\n");
  }
}

TEST(HeapDeathTest, SystemGranularityThatIsNotAPowerOfTwoEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        hxOsOverrideSystemInfo(4096, 65535, 0);
        std::vector<unsigned char> region(4096);
        hxHeap heap;
        hxHeap::create(&heap, region.data(), region.size());
      },
      testing::KilledBySignal(SIGABRT), "heap: the system's page size or allocation granularity is not a power of two");
}

// Chunk lookups step back from a block by a wrapped offset; the step is done on the address,
// since moving a pointer by 2^64 - 16 overflows it (clang's UndefinedBehaviorSanitizer stops at
// the first hxFree otherwise). Addresses near both ends of the space show it is plain arithmetic.
TEST(HeapLayout, ChunkStepsAreAddressArithmetic) {
  using namespace hxHeapLayout;
  for (uintptr_t address : {uintptr_t(16), uintptr_t(4096), ~uintptr_t(0) - 15}) {
    SCOPED_TRACE(address);
    const void* mem = reinterpret_cast<const void*>(address);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(chunkOf(mem)), address - 16);
    EXPECT_EQ(memOf(chunkOf(mem)), mem);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(chunkAt(mem, 0 - uint64_t(16))), address - 16);
  }
  Region r(64 * 1024);
  for (int round = 0; round < 3; ++round) {  // each free steps back to its header and merges backwards
    void* a = hxAlloc(&r.heap, 100);
    void* b = hxAlloc(&r.heap, 100);
    hxFree(&r.heap, a);
    hxFree(&r.heap, b);
  }
  r.stats();
}

#ifdef HX_TEST_ASAN
// Under AddressSanitizer only a block's usable bytes are addressable; headers, the bytes past a
// block and freed blocks are not, and a destroyed heap gives its region back unpoisoned.
TEST(HeapPoisoning, OnlyTheUsableBytesOfBlocksInUseAreAddressable) {
  std::vector<unsigned char> region(64 * 1024);
  hxHeap heap;
  hxHeap::create(&heap, region.data(), region.size());
  for (uint64_t bytes : {uint64_t(1), uint64_t(100), uint64_t(5000), uint64_t(400000)}) {
    SCOPED_TRACE(bytes);
    unsigned char* p = static_cast<unsigned char*>(hxAlloc(&heap, bytes));
    ASSERT_NE(p, nullptr);
    const uint64_t usable = hxAllocSize(p);
    EXPECT_EQ(__asan_region_is_poisoned(p, usable), nullptr);
    EXPECT_TRUE(__asan_address_is_poisoned(p + usable));
    EXPECT_TRUE(__asan_address_is_poisoned(p - 8));  // the chunk's size word
    hxFree(&heap, p);
    if (bytes < 400000) EXPECT_TRUE(__asan_address_is_poisoned(p));  // a direct mapping is unmapped instead
  }
  unsigned char* aligned = static_cast<unsigned char*>(hxAllocAligned(&heap, 256, 300));
  ASSERT_NE(aligned, nullptr);
  EXPECT_EQ(__asan_region_is_poisoned(aligned, hxAllocSize(aligned)), nullptr);
  EXPECT_TRUE(__asan_address_is_poisoned(aligned - 8));
  hxFree(&heap, aligned);
  hxHeap::destroy(&heap);
  EXPECT_EQ(__asan_region_is_poisoned(region.data(), region.size()), nullptr);
}
#endif
