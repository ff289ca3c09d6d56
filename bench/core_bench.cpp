// Hashing and cache lookups: the per-name cost every asset acquire pays. Baselines: the standard
// library's string hash over the same names, and a lookup of the same names in a standard
// unordered map. "per_item" is one name.
#include <cstdlib>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bench/bench_support.h"
#include "engine/core/asset_cache.h"
#include "engine/core/hash.h"

namespace {

// Names of exactly length characters, distinct in their last characters.
std::vector<std::string> names(size_t count, size_t length) {
  std::vector<std::string> out;
  for (size_t i = 0; i < count; ++i) {
    std::string name = "package/action/" + std::to_string(i);
    name.resize(length, 'x');
    name.replace(length - std::to_string(i).size(), std::string::npos, std::to_string(i));
    out.push_back(name);
  }
  return out;
}

void Fnv1aName(benchmark::State& state) {
  const std::vector<std::string> all = names(64, size_t(state.range(0)));
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(hxHashFnv1a(all[i].c_str()));
    i = (i + 1) & 63;
  }
  hxBenchPerItem(state, 1);
}
BENCHMARK(Fnv1aName)->Arg(16)->Arg(64);

void StdHashName(benchmark::State& state) {
  const std::vector<std::string> all = names(64, size_t(state.range(0)));
  const std::hash<std::string_view> hash;
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(hash(std::string_view(all[i].c_str())));
    i = (i + 1) & 63;
  }
  hxBenchPerItem(state, 1);
}
BENCHMARK(StdHashName)->Arg(16)->Arg(64);

int gAsset;
int* load(const char*, uint32_t, void*) { return &gAsset; }
void destroy(int*, void*) {}

// Acquire of a cached 32-character name in a 128-bucket cache holding 512 entries: hash,
// bucket walk, reference count.
void CacheLookup128(benchmark::State& state) {
  const uint64_t size = 1 << 20;
  void* region = std::aligned_alloc(64, size);
  hxHeap heap;
  hxHeap::create(&heap, region, size);
  {
    hxAssetCache<128, int> cache(&heap, load, destroy, nullptr);
    const std::vector<std::string> all = names(512, 32);
    for (const std::string& n : all) cache.acquire(n.c_str());
    size_t i = 0;
    for (auto _ : state) {
      benchmark::DoNotOptimize(cache.acquire(all[i].c_str()));
      i = (i + 1) & 511;
    }
  }
  hxHeap::destroy(&heap);
  std::free(region);
  hxBenchPerItem(state, 1);
}
BENCHMARK(CacheLookup128);

// The baseline: the same 512 names in a standard unordered map, looked up by C string.
void UnorderedMapLookup(benchmark::State& state) {
  std::unordered_map<std::string_view, int*> map;
  const std::vector<std::string> all = names(512, 32);
  for (const std::string& n : all) map.emplace(n, &gAsset);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(map.find(std::string_view(all[i].c_str()))->second);
    i = (i + 1) & 511;
  }
  hxBenchPerItem(state, 1);
}
BENCHMARK(UnorderedMapLookup);

}  // namespace
