// The effect manager's two hot paths beside their baselines, over a graphics engine and a file
// system whose "engine" drive is a temporary folder holding eight effect files, the log off.
// acquireEffect: one more reference on a cached resource (the name hashed, the cache's list
// walked), against the same FNV-1a and one std::unordered_map lookup raising a count.
// createEffect + destroyEffect of an effect of four billboard emitters of 256 particles each,
// against glibc malloc and free of the same blocks in the same order. "per_item" is one call
// (acquire) or one pair (create and destroy).
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/bench_support.h"

#include "engine/core/file_system.h"
#include "engine/core/hash.h"
#include "engine/core/log.h"
#include "engine/particles/particle_effect.h"
#include "engine/render/gfx_engine.h"
#include "tests/particles/effect_writer.h"

namespace {

constexpr uint32_t kFiles = 8;
constexpr uint32_t kEmitters = 4;
constexpr uint16_t kParticles = 256;

std::string fileName(uint32_t i) { return "engine/fx/effect_" + std::to_string(i) + ".fx"; }

struct Rig {
  static constexpr uint64_t kHeapA = 16u << 20, kHeapB = 2u << 20, kFrame = 4u << 20, kEffects = 2u << 20;
  std::string root;
  std::unique_ptr<hxGfxEngine> engine{new hxGfxEngine};
  hxFileSystem files;
  std::vector<uint8_t> fileRegion = std::vector<uint8_t>(1u << 20);
  void* regions[4] = {std::aligned_alloc(64, kHeapA), std::aligned_alloc(64, kHeapB), std::aligned_alloc(64, kFrame),
                      std::aligned_alloc(64, kEffects)};
  hxParticleEffectManager manager;
  hxParticleEffectResource* resources[kFiles] = {};
  bool ok = false;

  Rig() {
    hxLogSetSink([](const char*, void*) {}, nullptr);
    char pattern[] = "/tmp/hx_particles_bench_XXXXXX";
    if (!mkdtemp(pattern)) return;
    root = pattern;
    std::filesystem::create_directories(root + "/engine/fx");
    EffectFile burst;
    burst.emitters.assign(kEmitters, EffectFile::Emitter{});
    for (EffectFile::Emitter& e : burst.emitters) e.maxParticles = kParticles;
    const std::vector<uint8_t> bytes = burst.bytes();
    for (uint32_t i = 0; i < kFiles; ++i)
      std::ofstream(root + "/" + fileName(i), std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!files.startup(fileRegion.data(), fileRegion.size(), nullptr, (root + "/engine/").c_str())) return;
    if (!engine->init(nullptr, &files, regions[0], kHeapA, regions[1], kHeapB, regions[2], kFrame, 2)) return;
    if (!manager.createHeap(regions[3], kEffects)) return;
    manager.gfx = engine.get();
    manager.fileSystem = &files;
    for (uint32_t i = 0; i < kFiles; ++i)
      if (!(resources[i] = manager.acquireEffect(fileName(i).c_str()))) return;
    ok = true;
  }
  ~Rig() {
    for (hxParticleEffectResource* r : resources) manager.releaseEffect(r);
    manager.destroyHeap();
    engine->shutdown();
    files.shutdown();
    for (void* region : regions) std::free(region);
    if (!root.empty()) std::filesystem::remove_all(root);
  }
};

Rig& rig() {
  static Rig r;
  return r;
}

// The names in the order the loops ask for them: the last file cached, then the others.
std::vector<std::string> names() {
  std::vector<std::string> all;
  for (uint32_t i = 0; i < kFiles; ++i) all.push_back(fileName((kFiles - 1 + i) % kFiles));
  return all;
}

void AcquireEffect(benchmark::State& state) {
  Rig& r = rig();
  if (!r.ok) return state.SkipWithError("the effects could not be loaded");
  const std::vector<std::string> all = names();
  uint32_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(r.manager.acquireEffect(all[i].c_str()));
    i = (i + 1) & (kFiles - 1);
  }
  // Back to the one reference the rig holds on each, without a release per acquire.
  for (hxParticleEffectResource* resource : r.resources) r.manager.resources.find(resource->nameHash)->referenceCount = 1;
  hxBenchPerItem(state, 1);
}
BENCHMARK(AcquireEffect);

// The baseline: the same names hashed the same way, one unordered_map lookup and a count raised.
void AcquireEffectBaseline(benchmark::State& state) {
  struct Entry {
    void* resource;
    uint64_t references;
  };
  std::unordered_map<uint32_t, Entry> map;
  for (uint32_t i = 0; i < kFiles; ++i) map.emplace(hxHashFnv1a(fileName(i).c_str()), Entry{&map, 1});
  const std::vector<std::string> all = names();
  uint32_t i = 0;
  for (auto _ : state) {
    auto it = map.find(hxHashFnv1a(all[i].c_str()));
    ++it->second.references;
    benchmark::DoNotOptimize(it->second.resource);
    i = (i + 1) & (kFiles - 1);
  }
  hxBenchPerItem(state, 1);
}
BENCHMARK(AcquireEffectBaseline);

void CreateDestroyEffect(benchmark::State& state) {
  Rig& r = rig();
  if (!r.ok) return state.SkipWithError("the effects could not be loaded");
  hxParticleEffect effect;
  for (auto _ : state) {
    if (!r.manager.createEffect(r.resources[0], &effect)) return state.SkipWithError("createEffect failed");
    benchmark::DoNotOptimize(effect.emitters);
    r.manager.destroyEffect(&effect);
  }
  hxBenchPerItem(state, 1);
}
BENCHMARK(CreateDestroyEffect);

// The baseline: malloc of the emitter array and of each emitter's life, motion and particle
// arrays, then free of each emitter's arrays and of the emitter array, as destroyEffect does.
void CreateDestroyEffectBaseline(benchmark::State& state) {
  void* blocks[kEmitters][3];
  for (auto _ : state) {
    void* emitters = std::malloc(kEmitters * sizeof(hxParticleEmitter));
    for (auto& b : blocks) {
      b[0] = std::malloc(kParticles * sizeof(hxParticleLife));
      b[1] = std::malloc(kParticles * sizeof(hxParticleBillboardMotion));
      b[2] = std::malloc(kParticles * sizeof(hxParticleBillboard));
    }
    benchmark::DoNotOptimize(emitters);
    benchmark::DoNotOptimize(blocks);
    for (auto& b : blocks)
      for (void* p : b) std::free(p);
    std::free(emitters);
  }
  hxBenchPerItem(state, 1);
}
BENCHMARK(CreateDestroyEffectBaseline);

}  // namespace
