// The engine heap against the C library's malloc on the same workload: about 16,000 live blocks
// of 16 to 1,024 bytes, each step freeing one at random and allocating a new one in its place.
// tools/bench.sh runs it a second time with glibc's front caches off (no thread cache, no fast
// bins): the same family of boundary-tagged bins as the engine heap. "per_item" is one pair.
#include <cstdlib>
#include <random>
#include <vector>

#include "bench/bench_support.h"
#include "engine/core/heap.h"

namespace {

constexpr size_t kLive = 16384;
constexpr size_t kSteps = 1 << 20;  // the scripted steps, replayed round and round

struct Script {
  std::vector<uint32_t> slot;
  std::vector<uint32_t> size;
  std::vector<uint32_t> initial;
  Script() : slot(kSteps), size(kSteps), initial(kLive) {
    std::mt19937 random(12345);
    std::uniform_int_distribution<uint32_t> bytes(16, 1024), index(0, kLive - 1);
    for (uint32_t& s : initial) s = bytes(random);
    for (size_t i = 0; i < kSteps; ++i) {
      slot[i] = index(random);
      size[i] = bytes(random);
    }
  }
};

const Script& script() {
  static const Script s;
  return s;
}

// Runs the script with alloc/release functions; the first byte of each block is written, as a
// user would.
template <typename Alloc, typename Release>
void run(benchmark::State& state, Alloc alloc, Release release) {
  const Script& s = script();
  std::vector<void*> live(kLive);
  for (size_t i = 0; i < kLive; ++i) {
    live[i] = alloc(s.initial[i]);
    *static_cast<char*>(live[i]) = 1;
  }
  size_t step = 0;
  for (auto _ : state) {
    const uint32_t k = s.slot[step];
    release(live[k]);
    void* p = alloc(s.size[step]);
    *static_cast<char*>(p) = 1;
    live[k] = p;
    step = (step + 1) & (kSteps - 1);
  }
  benchmark::DoNotOptimize(live.data());
  for (void* p : live) release(p);
  hxBenchPerItem(state, 1);
}

void HeapAllocFreePairs(benchmark::State& state) {
  const uint64_t regionSize = 64ull << 20;
  std::vector<unsigned char> region(regionSize);
  hxHeap heap;
  hxHeap::create(&heap, region.data(), regionSize);
  run(state, [&heap](uint64_t n) { return hxAlloc(&heap, n); }, [&heap](void* p) { hxFree(&heap, p); });
  hxHeap::destroy(&heap);
}

void MallocAllocFreePairs(benchmark::State& state) {
  run(state, [](uint64_t n) { return malloc(n); }, [](void* p) { free(p); });
}

}  // namespace

BENCHMARK(MallocAllocFreePairs);
BENCHMARK(HeapAllocFreePairs);
