// The effect manager's two hot paths beside their baselines, over a graphics engine and a file
// system whose "engine" drive is a temporary folder holding eight effect files, the log off.
// acquireEffect: one more reference on a cached resource (the name hashed, the cache's list
// walked), against the same FNV-1a and one std::unordered_map lookup raising a count.
// createEffect + destroyEffect of an effect of four billboard emitters of 256 particles each,
// against glibc malloc and free of the same blocks in the same order. "per_item" is one call
// (acquire) or one pair (create and destroy).
// Emitter steps at steady state (as many spawns as deaths each step, 60 steps a second): a
// world-space billboard emitter of 4,096 particles and a mesh emitter of 256 particles of a
// rigid one-node model, against a plain structure-of-arrays loop over as many particles applying
// drag, gravity, velocity and position and ageing them (no spawn, death or bounds). "per_item"
// is one particle stepped once.
// hxParticleSystem::update of a world of 64 effects of four world-space billboard emitters of 256
// particles each at steady state, against the bare emitter steps over the same emitters in the
// same order. "per_item" is one particle stepped once.
// The draw: sortDrawCommands of 2,000 commands of random keys against std::sort of the same
// commands by key ("per_item" one command); recordDrawPass of 2,000 billboard commands against
// a plain copy of as many 208-byte render commands into the list ("per_item" one recorded
// command); buildMeshesUnlit and buildMeshesLitSorted of 512 particles of a one-node model
// against a plain loop copying a prepared 88-byte record per particle into the dynamic vertex
// buffer ("per_item" one instance record).
// The billboard builders (4,096 world-space particles of the steady emitter, AlignCamera): the
// level-0 unsorted row alone and after the emitter's step, the level-2 shadowed sorted row (world
// and local space), the level-1 and level-2 unsorted rows and the level-3 rows (plain and
// shadowed) and level-2 AlignFixed row, against a plain loop copying five prepared 44-byte vertices and twelve indices per particle;
// the level-0 trail builder over 4,096 points against the same loop with three vertices per
// point ("per_item" one particle or point).
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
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
#include "engine/particles/particle_system.h"
#include "engine/render/camera.h"
#include "engine/render/gfx_engine.h"
#include "engine/render/scene/render_scene.h"
#include "tools/content/effect_writer.h"
#include "tools/content/render_files.h"

namespace {

constexpr uint32_t kFiles = 8;
constexpr uint32_t kEmitters = 4;
constexpr uint16_t kParticles = 256;

std::string fileName(uint32_t i) { return "engine/fx/effect_" + std::to_string(i) + ".fx"; }

constexpr uint16_t kBillboards = 4096;
constexpr uint16_t kMeshes = 256;
constexpr float kStep = 1.0f / 60.0f;
constexpr float kLife = 2.0f;
constexpr uint32_t kWorldEffects = 64;

// An emitter that keeps count particles alive: each lives kLife seconds, count / kLife are born
// each second, spawned in a cone with gravity and drag.
EffectFile::Emitter steadyEmitter(uint32_t type, uint16_t count) {
  EffectFile::Emitter e;
  e.type = type;
  e.startDelay = 0;
  e.maxParticles = count;
  e.meshModel = "engine/m/rock.mdl";
  hxParticleCurveBlock& block = e.curves;
  block.head.duration = 3.4028235e38f;
  if (type == EmitterBillboard) {
    hxParticleBillboardCurves& c = block.billboard;
    c.rate = float(count) / kLife;
    c.lifeMin = c.lifeMax = kLife;
    c.gravity[0] = 0, c.gravity[1] = -9.8f, c.gravity[2] = 0;
    c.boxExtent[0] = c.boxExtent[1] = c.boxExtent[2] = 0.5f;
    c.loopPeriod = 0;
    c.rotationMin = -1, c.rotationMax = 1, c.spinMin = -2, c.spinMax = 2;
    c.speedMin = 2, c.speedMax = 6, c.dragMin = 0.1f, c.dragMax = 0.5f, c.coneMin = 0, c.coneMax = 0.8f;
    c.size = {{0.5f, 0.5f}, {1, 1}, {0.25f, 0.25f}, 0.5f, 2, 2};
    c.spinCurve = {{1}, {0.5f}, {0}, 0.5f, 2, 2};
  } else {
    hxParticleMeshCurves& c = block.mesh;
    c.rate = float(count) / kLife;
    c.lifeMin = c.lifeMax = kLife;
    c.gravity[0] = 0, c.gravity[1] = -9.8f, c.gravity[2] = 0;
    c.boxExtent[0] = c.boxExtent[1] = c.boxExtent[2] = 0.5f;
    c.loopPeriod = 0;
    for (int i = 0; i < 3; ++i) c.rotationMin[i] = -1, c.rotationMax[i] = 1, c.angularMin[i] = -3, c.angularMax[i] = 3;
    c.speedMin = 2, c.speedMax = 6, c.dragMin = 0.1f, c.dragMax = 0.5f, c.coneMin = 0, c.coneMax = 0.8f;
    c.scale = {{1, 1, 1}, {1.5f, 1.5f, 1.5f}, {0.5f, 0.5f, 0.5f}, 0.5f, 2, 2};
    c.spinCurve = {{1}, {0.5f}, {0}, 0.5f, 2, 2};
  }
  return e;
}

struct Rig {
  static constexpr uint64_t kHeapA = 16u << 20, kHeapB = 2u << 20, kFrame = 4u << 20, kEffects = 8u << 20;
  std::string root;
  std::unique_ptr<hxGfxEngine> engine{new hxGfxEngine};
  hxFileSystem files;
  std::vector<uint8_t> fileRegion = std::vector<uint8_t>(1u << 20);
  void* regions[4] = {std::aligned_alloc(64, kHeapA), std::aligned_alloc(64, kHeapB), std::aligned_alloc(64, kFrame),
                      std::aligned_alloc(64, kEffects)};
  hxParticleEffectManager manager;
  hxParticleEffectResource* resources[kFiles] = {};
  hxParticleEffectResource* steady[2] = {};  // billboards, meshes
  hxParticleEffect effects[2] = {};
  uint32_t made = 0;
  hxParticleSystem* world = nullptr;  // the world's system with its live effects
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
    for (uint32_t i = 0; i < kFiles; ++i) put(fileName(i), bytes);
    std::filesystem::create_directories(root + "/engine/m");
    put("engine/m/rock.mdl", ModelFile{}.bytes());
    EffectFile billboards, meshes;
    billboards.emitters = {steadyEmitter(EmitterBillboard, kBillboards)};
    meshes.emitters = {steadyEmitter(EmitterMesh, kMeshes)};
    put("engine/fx/billboards.fx", billboards.bytes());
    put("engine/fx/meshes.fx", meshes.bytes());
    EffectFile worldEffect;
    worldEffect.prewarmTime = 0;
    worldEffect.emitters.assign(kEmitters, steadyEmitter(EmitterBillboard, kParticles));
    put("engine/fx/world.fx", worldEffect.bytes());
    if (!files.startup(fileRegion.data(), fileRegion.size(), nullptr, (root + "/engine/").c_str())) return;
    if (!engine->init(nullptr, &files, regions[0], kHeapA, regions[1], kHeapB, regions[2], kFrame, 2)) return;
    if (!manager.createHeap(regions[3], kEffects)) return;
    manager.gfx = engine.get();
    manager.fileSystem = &files;
    for (uint32_t i = 0; i < kFiles; ++i)
      if (!(resources[i] = manager.acquireEffect(fileName(i).c_str()))) return;
    const char* steadyNames[2] = {"engine/fx/billboards.fx", "engine/fx/meshes.fx"};
    for (; made < 2; ++made) {
      if (!(steady[made] = manager.acquireEffect(steadyNames[made]))) return;
      if (!manager.createEffect(steady[made], &effects[made])) {
        manager.releaseEffect(steady[made]);
        return;
      }
      hxParticlePlaceEmitters(&effects[made], {{0, 0, 0, 1}, {0, 0, 0, 0}});
    }
    if (steady[1]->emitters[0].mesh.model.meshCount != 1) return;
    ok = makeWorld();
  }
  bool makeWorld() {
    if (!(world = hxParticleSystem::create(&manager, engine.get(), nullptr, nullptr))) return false;
    hxParticleEffectResource* resource = manager.acquireEffect("engine/fx/world.fx");
    if (!resource) return false;
    bool built = true;
    for (uint32_t i = 0; i < kWorldEffects && built; ++i) {
      auto* effect = static_cast<hxParticleEffect*>(hxAlloc(&manager.heap, sizeof(hxParticleEffect)));
      built = effect && manager.createEffect(resource, effect);
      if (built) {
        world->addEffect(effect, {{0, 0, 0, 1}, {float(i), 0, 0, 0}}, 0);
      } else if (effect) {
        hxFree(&manager.heap, effect);
      }
    }
    manager.releaseEffect(resource);  // the effects hold their own
    return built;
  }
  ~Rig() {
    hxParticleSystem::destroy(world);
    for (uint32_t i = 0; i < made; ++i) {
      manager.destroyEffect(&effects[i]);
      manager.releaseEffect(steady[i]);
    }
    for (hxParticleEffectResource* r : resources) manager.releaseEffect(r);
    manager.destroyHeap();
    engine->shutdown();
    files.shutdown();
    for (void* region : regions) std::free(region);
    if (!root.empty()) std::filesystem::remove_all(root);
  }
  void put(const std::string& name, const std::vector<uint8_t>& bytes);
};

void Rig::put(const std::string& name, const std::vector<uint8_t>& bytes) {
  std::ofstream(root + "/" + name, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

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

// Steps one emitter of the rig until its count stops growing (past one lifetime), then times one
// step per iteration.
void stepSteadyEmitter(benchmark::State& state, uint32_t which, uint16_t expected) {
  Rig& r = rig();
  if (!r.ok) return state.SkipWithError("the effects could not be loaded");
  hxParticleSystem system;
  hxParticleEffect& effect = r.effects[which];
  hxParticleEmitter* emitter = &effect.emitters[0];
  auto step = [&] {
    return which == 0 ? system.updateBillboardEmitter(emitter, effect.transform, kStep, 1)
                      : system.updateMeshEmitter(emitter, effect.transform, kStep, 1);
  };
  for (int i = 0; i < int(3 * kLife / kStep); ++i) step();
  if (emitter->count + expected / 16 < expected) return state.SkipWithError("the emitter did not fill");
  double particles = 0;
  for (auto _ : state) {
    particles += emitter->count;
    benchmark::DoNotOptimize(step());
  }
  hxBenchPerItemTotal(state, particles);
}

void BillboardEmitterStep(benchmark::State& state) { stepSteadyEmitter(state, 0, kBillboards); }
BENCHMARK(BillboardEmitterStep);

void MeshEmitterStep(benchmark::State& state) { stepSteadyEmitter(state, 1, kMeshes); }
BENCHMARK(MeshEmitterStep);

// The baseline: drag, gravity, velocity, position and age over n particles held as separate
// arrays, nothing else.
void plainParticleLoop(benchmark::State& state, uint32_t n) {
  std::vector<float> age(n), drag(n), vx(n), vy(n), vz(n), px(n), py(n), pz(n);
  for (uint32_t i = 0; i < n; ++i) {
    age[i] = float(i) / float(n);
    drag[i] = 0.1f + 0.4f * age[i];
    vx[i] = 1, vy[i] = 4, vz[i] = -1;
  }
  const float g[3] = {0, -9.8f, 0};
  const float dt = kStep;
  for (auto _ : state) {
    for (uint32_t i = 0; i < n; ++i) {
      age[i] += dt;
      vx[i] += (g[0] - drag[i] * vx[i]) * dt;
      vy[i] += (g[1] - drag[i] * vy[i]) * dt;
      vz[i] += (g[2] - drag[i] * vz[i]) * dt;
      px[i] += vx[i] * dt;
      py[i] += vy[i] * dt;
      pz[i] += vz[i] * dt;
    }
    benchmark::ClobberMemory();
  }
  benchmark::DoNotOptimize(px.data());
  hxBenchPerItem(state, n);
}

void BillboardStepBaseline(benchmark::State& state) { plainParticleLoop(state, kBillboards); }
BENCHMARK(BillboardStepBaseline);

void MeshStepBaseline(benchmark::State& state) { plainParticleLoop(state, kMeshes); }
BENCHMARK(MeshStepBaseline);

// Runs the world's update past one lifetime so every emitter is full, then times one frame per
// iteration, by the system's update or by the bare steps.
void stepWorld(benchmark::State& state, bool bare) {
  Rig& r = rig();
  if (!r.ok) return state.SkipWithError("the effects could not be loaded");
  hxParticleSystem* system = r.world;
  for (int i = 0; i < int(3 * kLife / kStep); ++i) system->update(kStep);
  double particles = 0;
  for (auto _ : state) {
    for (hxParticleEffect* effect : system->effects)
      for (uint32_t e = 0; e < effect->emitterCount; ++e) particles += effect->emitters[e].count;
    if (!bare) {
      system->update(kStep);
      continue;
    }
    for (hxParticleEffect* effect : system->effects)
      for (uint32_t e = 0; e < effect->emitterCount; ++e)
        benchmark::DoNotOptimize(system->updateBillboardEmitter(&effect->emitters[e], effect->transform, kStep, 1));
  }
  if (particles < 0.9 * double(state.iterations()) * kWorldEffects * kEmitters * kParticles)
    return state.SkipWithError("the emitters did not fill");
  hxBenchPerItemTotal(state, particles);
}

void WorldParticleUpdate(benchmark::State& state) { stepWorld(state, false); }
BENCHMARK(WorldParticleUpdate);

void WorldParticleUpdateBaseline(benchmark::State& state) { stepWorld(state, true); }
BENCHMARK(WorldParticleUpdateBaseline);

constexpr uint32_t kDrawCommands = 2000;
constexpr uint32_t kMeshInstances = 512;

std::vector<hxParticleDrawCommand> randomCommands() {
  std::vector<hxParticleDrawCommand> commands(kDrawCommands);
  uint32_t state = 12345;
  for (hxParticleDrawCommand& c : commands) {
    c = {};
    state = state * 1664525u + 1013904223u;
    c.sortKey = state;
    c.count = 36;
    c.stride = 44;
  }
  return commands;
}

void SortDrawCommands(benchmark::State& state) {
  const std::vector<hxParticleDrawCommand> source = randomCommands();
  std::vector<hxParticleDrawCommand> work(source.size());
  hxHeap* none = nullptr;
  hxInlineArray<hxParticleDrawCommand, 1> list(none);
  hxParticleDrawCommand* inlineSlot = list.data;
  for (auto _ : state) {
    std::copy(source.begin(), source.end(), work.begin());
    list.data = work.data();
    list.size = work.size();
    hxParticleSystem::sortDrawCommands(&list, 0, int64_t(list.size) - 1);
    benchmark::DoNotOptimize(work.data());
  }
  list.data = inlineSlot;
  list.size = 0;
  hxBenchPerItem(state, kDrawCommands);
}
BENCHMARK(SortDrawCommands);

void SortDrawCommandsBaseline(benchmark::State& state) {
  const std::vector<hxParticleDrawCommand> source = randomCommands();
  std::vector<hxParticleDrawCommand> work(source.size());
  for (auto _ : state) {
    std::copy(source.begin(), source.end(), work.begin());
    std::sort(work.begin(), work.end(),
              [](const hxParticleDrawCommand& a, const hxParticleDrawCommand& b) { return a.sortKey > b.sortKey; });
    benchmark::DoNotOptimize(work.data());
  }
  hxBenchPerItem(state, kDrawCommands);
}
BENCHMARK(SortDrawCommandsBaseline);

// Four render commands per billboard command, one rasterizer state per pass.
constexpr uint32_t kPassRecorded = 4 * kDrawCommands + 1;

void ParticlePass(benchmark::State& state) {
  Rig& r = rig();
  if (!r.ok) return state.SkipWithError("the engine could not start");
  hxParticleSystem system;
  system.gfx = r.engine.get();
  system.commands.heap = &r.engine->heapA;
  const std::vector<hxParticleDrawCommand> source = randomCommands();
  hxRenderCommandList* list = r.engine->recordingList;
  for (auto _ : state) {
    list->size = 0;
    system.commands.setCapacity(source.size());
    if (system.commands.capacity < source.size())
      return state.SkipWithError("no room for the commands");
    std::copy(source.begin(), source.end(), system.commands.data);
    system.commands.size = source.size();
    system.recordDrawPass();
    benchmark::DoNotOptimize(list->data);
  }
  if (list->size != kPassRecorded) state.SkipWithError("a command was dropped");
  list->size = 0;
  hxBenchPerItem(state, kPassRecorded);
}
BENCHMARK(ParticlePass);

// The house baseline: a prepared 208-byte record copied whole into the list per command.
void ParticlePassBaseline(benchmark::State& state) {
  Rig& r = rig();
  if (!r.ok) return state.SkipWithError("the engine could not start");
  hxRenderCommandList* list = r.engine->recordingList;
  hxRenderCommand prepared = {};
  prepared.executor = execDrawIndexed;
  for (auto _ : state) {
    list->size = 0;
    for (uint32_t i = 0; i < kPassRecorded; ++i) {
      if (hxRenderCommand* command = list->append()) *command = prepared;
      benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(list->data);
  }
  list->size = 0;
  hxBenchPerItem(state, kPassRecorded);
}
BENCHMARK(ParticlePassBaseline);

// One emitter of kMeshInstances particles of a one-node rigid model, scattered in view.
struct MeshDraw {
  std::vector<uint64_t> node = std::vector<uint64_t>((sizeof(hxMesh) + sizeof(hxMeshPart)) / 8 + 1);
  hxMesh* nodes[1];
  std::vector<hxParticleLife> life = std::vector<hxParticleLife>(kMeshInstances);
  std::vector<hxParticleMesh> particles = std::vector<hxParticleMesh>(kMeshInstances);
  hxParticleEmitterDef def;
  hxParticleEmitter emitter;
  hxGfxCamera camera;

  MeshDraw() {
    nodes[0] = reinterpret_cast<hxMesh*>(node.data());
    nodes[0]->partCount = 1;
    nodes[0]->streamCount = 1;
    std::memset(&def, 0, sizeof(def));
    def.localTransform = {{0, 0, 0, 1}, {0, 0, 0, 0}};
    def.type = EmitterMesh;
    def.atlasRows = def.atlasColumns = 4;
    def.mesh.model.meshes = nodes;
    def.mesh.model.meshCount = 1;
    std::memset(&emitter, 0, sizeof(emitter));
    emitter.def = &def;
    emitter.count = kMeshInstances;
    emitter.bounds[3] = 100.0f;
    hxParticleCurveBlock& c = emitter.curves;
    c.head.colour = {{1, 0.5f, 0.25f}, {0.5f, 1, 0.5f}, {0, 0, 1}, 0.5f, 2, 2};
    c.head.alpha = {{0}, {1}, {0}, 0.5f, 2, 2};
    c.head.param0 = c.head.param1 = {{0}, {1}, {2}, 0.5f, 2, 2};
    c.mesh.scale = {{1, 1, 1}, {1.5f, 1.5f, 1.5f}, {0.5f, 0.5f, 0.5f}, 0.5f, 2, 2};
    uint32_t state = 7;
    auto next = [&state] {
      state = state * 1664525u + 1013904223u;
      return float(state >> 8) / 16777216.0f;
    };
    for (uint32_t i = 0; i < kMeshInstances; ++i) {
      life[i] = {next() * 2.0f, 2.0f};
      const float a = next() * 6.0f, b = next() * 6.0f;
      particles[i] = {{next() * 8 - 4, next() * 8 - 4, next() * 8 - 4}, next() * 16,
                      {std::sin(a) * std::cos(b), std::sin(a) * std::sin(b), 0.0f, std::cos(a)}};
    }
    emitter.mesh.life = life.data();
    emitter.mesh.particles = particles.data();
    camera.setLookAt({0, 2, -20}, {0, 0, 0}, {0, 1, 0});
    camera.setPerspectiveProjection(1.2f, 16.0f / 9.0f, 0.5f, 100.0f);
  }
};

void buildMeshes(benchmark::State& state, hxParticleMeshBuilder builder) {
  Rig& r = rig();
  if (!r.ok) return state.SkipWithError("the engine could not start");
  static MeshDraw draw;
  hxRenderScene* scene = hxRenderScene::create(&r.engine->heapA);
  hxParticleSystem system;
  system.gfx = r.engine.get();
  system.heap = &r.engine->heapA;
  system.commands.heap = &r.engine->heapA;
  system.scene = scene;
  system.drawResources = &r.manager;
  hxDynamicBuffer& buffer = r.engine->dynamicVertexBuffer;
  const hxDualQuat identity = {{0, 0, 0, 1}, {0, 0, 0, 0}};
  for (auto _ : state) {
    buffer.writeCursor = 0;
    system.commands.size = 0;
    builder(&system, &draw.emitter, &identity, &draw.camera, 0);
    benchmark::DoNotOptimize(buffer.cpuCopy);
  }
  if (system.commands.size != 1 || system.commands[0].count != kMeshInstances)
    state.SkipWithError("the instances were not all written");
  buffer.writeCursor = 0;
  system.commands.clear();
  hxRenderScene::destroy(scene);
  hxBenchPerItem(state, kMeshInstances);
}

void BuildMeshesUnlit(benchmark::State& state) { buildMeshes(state, hxParticleSystem::buildMeshesUnlit); }
BENCHMARK(BuildMeshesUnlit);

void BuildMeshesLitSorted(benchmark::State& state) { buildMeshes(state, hxParticleSystem::buildMeshesLitSorted); }
BENCHMARK(BuildMeshesLitSorted);

void BuildMeshesBaseline(benchmark::State& state) {
  Rig& r = rig();
  if (!r.ok) return state.SkipWithError("the engine could not start");
  hxDynamicBuffer& buffer = r.engine->dynamicVertexBuffer;
  hxParticleMeshInstance prepared = {};
  prepared.rows[0][0] = prepared.rows[1][1] = prepared.rows[2][2] = 1.0f;
  for (auto _ : state) {
    uint8_t* out = buffer.cpuCopy;
    for (uint32_t i = 0; i < kMeshInstances; ++i) {
      prepared.rows[0][3] = float(i);
      std::memcpy(out + size_t(i) * sizeof(prepared), &prepared, sizeof(prepared));
    }
    benchmark::DoNotOptimize(buffer.cpuCopy);
    benchmark::ClobberMemory();
  }
  hxBenchPerItem(state, kMeshInstances);
}
BENCHMARK(BuildMeshesBaseline);

// The billboard and trail builders over the rig's steady 4,096-particle billboard emitter (world
// space) seen from (0, 2, -20), with a render scene of one directional light.
struct QuadDraw {
  static constexpr uint32_t kTrailPoints = 4096;
  hxRenderScene* scene = nullptr;
  hxLight light = {};
  hxParticleSystem system;
  hxGfxCamera camera;
  hxParticleEmitter* steady = nullptr;
  hxDualQuat transform = {{0, 0, 0, 1}, {0, 0, 0, 0}};
  // The steady emitter again, with an opacity map of 16 x 16 cells.
  hxParticleEmitterDef shadowedDef;
  hxParticleEmitter shadowed;
  // The same as a local-space emitter (under the rig's identity transform).
  hxParticleEmitterDef shadowedLocalDef;
  hxParticleEmitter shadowedLocal;
  std::vector<hxParticleOpacityCell> grid = std::vector<hxParticleOpacityCell>(16 * 16);
  // A trail of kTrailPoints points along a helix.
  hxParticleEmitterDef trailDef;
  hxParticleEmitter trail;
  std::vector<float> ages = std::vector<float>(kTrailPoints);
  std::vector<float> positions = std::vector<float>(3 * kTrailPoints);
  std::vector<float> axisX = std::vector<float>(3 * kTrailPoints);
  std::vector<float> axisY = std::vector<float>(3 * kTrailPoints);
  bool ok = false;

  explicit QuadDraw(Rig& r) {
    scene = hxRenderScene::create(&r.engine->heapA);
    if (!scene) return;
    light.world = hxMatrix4x4Identity();
    light.world.m[5] = 0.0f, light.world.m[6] = 1.0f, light.world.m[9] = -1.0f, light.world.m[10] = 0.0f;
    light.color[0] = light.color[1] = light.color[2] = 1.0f;
    if (!scene->lightManager.addLight(&light)) return;
    for (int i = 0; i < 12; ++i) scene->lightManager.ambientSh[i] = 0.1f * float(i % 4 + 1);
    system.gfx = r.engine.get();
    system.heap = &r.engine->heapA;
    system.commands.heap = &r.engine->heapA;
    system.scene = scene;
    system.drawResources = &r.manager;
    camera.setLookAt({0, 2, -20}, {0, 0, 0}, {0, 1, 0});
    camera.setPerspectiveProjection(1.2f, 16.0f / 9.0f, 0.5f, 100.0f);

    hxParticleEffect& effect = r.effects[0];
    steady = &effect.emitters[0];
    transform = effect.transform;
    for (int i = 0; i < int(3 * kLife / kStep); ++i) system.updateBillboardEmitter(steady, transform, kStep, 1);
    if (steady->count + kBillboards / 16 < kBillboards) return;
    shadowedDef = *steady->def;
    shadowedDef.billboard.opacityDensity = 0.5f;
    shadowedDef.billboard.opacityGridSize = 16;
    shadowed = *steady;
    shadowed.def = &shadowedDef;
    shadowed.billboard.opacityGrid = grid.data();
    shadowedLocalDef = shadowedDef;
    shadowedLocalDef.billboard.localSpace = 1;
    shadowedLocal = shadowed;
    shadowedLocal.def = &shadowedLocalDef;

    trailDef = *steady->def;
    trailDef.type = EmitterTrail;
    trailDef.trail = {0.1f, 2.0f, 1.0f, 0.5f};
    std::memset(static_cast<void*>(&trail), 0, sizeof(trail));
    trail.def = &trailDef;
    trail.curves = steady->curves;
    trail.curves.trail.pointLife = 2.0f;
    trail.curves.trail.width = {{0.5f}, {1}, {0.25f}, 0.5f, 2, 2};
    for (uint32_t k = 0; k < kTrailPoints; ++k) {
      const float a = 0.01f * float(k);
      ages[k] = 2.0f * float(kTrailPoints - k) / float(kTrailPoints);
      positions[3 * k] = 4.0f * std::cos(a), positions[3 * k + 1] = 0.002f * float(k), positions[3 * k + 2] = 4.0f * std::sin(a);
      axisX[3 * k] = -std::sin(a), axisX[3 * k + 2] = std::cos(a);
      axisY[3 * k + 1] = 1.0f;
    }
    trail.trail = {ages.data(), positions.data(), axisY.data(), axisX.data(), 0, kTrailPoints, 0.0f};
    trail.count = kTrailPoints;
    trail.bounds[3] = 16.0f;
    ok = true;
  }
  ~QuadDraw() {
    system.commands.clear();
    if (scene) {
      scene->lightManager.removeLight(&light);
      hxRenderScene::destroy(scene);
    }
  }
  // Both buffers empty, no command.
  void reset() {
    system.gfx->dynamicVertexBuffer.writeCursor = 0;
    system.gfx->dynamicIndexBuffer.writeCursor = 0;
    system.commands.size = 0;
  }
};

QuadDraw& quadDraw() {
  static QuadDraw draw(rig());
  return draw;
}

// Times one builder call per iteration on emitter; with step, one simulation step before it.
enum QuadEmitter { Steady, Shadowed, ShadowedLocal };
void buildQuads(benchmark::State& state, hxParticleBuilder builder, QuadEmitter which, bool step) {
  Rig& r = rig();
  if (!r.ok) return state.SkipWithError("the engine could not start");
  QuadDraw& d = quadDraw();
  if (!d.ok) return state.SkipWithError("the billboard emitter did not fill");
  hxParticleEmitter* emitter = which == Shadowed ? &d.shadowed : which == ShadowedLocal ? &d.shadowedLocal : d.steady;
  double particles = 0;
  for (auto _ : state) {
    if (step) d.system.updateBillboardEmitter(emitter, d.transform, kStep, 1);
    d.reset();
    builder(&d.system, emitter, &d.transform, &d.camera);
    particles += emitter->count;
    benchmark::DoNotOptimize(d.system.gfx->dynamicVertexBuffer.cpuCopy);
  }
  if (d.system.commands.size != 1 || d.system.commands[0].count != 12 * emitter->count)
    state.SkipWithError("the particles were not all written");
  d.reset();
  hxBenchPerItemTotal(state, particles);
}

void BuildBillboards(benchmark::State& state) { buildQuads(state, hxParticleBillboardBuilders[8], Steady, false); }
BENCHMARK(BuildBillboards);

void UpdateAndBuildBillboards(benchmark::State& state) {
  buildQuads(state, hxParticleBillboardBuilders[8], Steady, true);
}
BENCHMARK(UpdateAndBuildBillboards);

// Level 2, AlignCamera, world space, opacity map, farthest first.
void BuildBillboardsShadowedSorted(benchmark::State& state) {
  buildQuads(state, hxParticleBillboardBuilders[75], Shadowed, false);
}
BENCHMARK(BuildBillboardsShadowedSorted);

// Levels 1 and 2, AlignCamera, world space, storage order; level 2 shadowed, sorted, local.
void BuildBillboardsLevel1(benchmark::State& state) {
  buildQuads(state, hxParticleBillboardBuilders[40], Steady, false);
}
BENCHMARK(BuildBillboardsLevel1);

void BuildBillboardsLevel2(benchmark::State& state) {
  buildQuads(state, hxParticleBillboardBuilders[72], Steady, false);
}
BENCHMARK(BuildBillboardsLevel2);

void BuildBillboardsShadowedSortedLocal(benchmark::State& state) {
  buildQuads(state, hxParticleBillboardBuilders[79], ShadowedLocal, false);
}
BENCHMARK(BuildBillboardsShadowedSortedLocal);

// Level 3, AlignCamera, plain and shadowed; level 2, AlignFixed (world space, storage order).
void BuildBillboardsLevel3(benchmark::State& state) {
  buildQuads(state, hxParticleBillboardBuilders[104], Steady, false);
}
BENCHMARK(BuildBillboardsLevel3);

void BuildBillboardsLevel3Shadowed(benchmark::State& state) {
  buildQuads(state, hxParticleBillboardBuilders[106], Shadowed, false);
}
BENCHMARK(BuildBillboardsLevel3Shadowed);

void BuildBillboardsLevel2Fixed(benchmark::State& state) {
  buildQuads(state, hxParticleBillboardBuilders[88], Steady, false);
}
BENCHMARK(BuildBillboardsLevel2Fixed);

void BuildTrails(benchmark::State& state) {
  Rig& r = rig();
  if (!r.ok) return state.SkipWithError("the engine could not start");
  QuadDraw& d = quadDraw();
  if (!d.ok) return state.SkipWithError("the billboard emitter did not fill");
  for (auto _ : state) {
    d.reset();
    hxParticleTrailBuilders[0](&d.system, &d.trail, &d.transform, &d.camera);
    benchmark::DoNotOptimize(d.system.gfx->dynamicVertexBuffer.cpuCopy);
  }
  if (d.system.commands.size != 1 || d.system.commands[0].count != 12 * (QuadDraw::kTrailPoints - 1))
    state.SkipWithError("the points were not all written");
  d.reset();
  hxBenchPerItem(state, QuadDraw::kTrailPoints);
}
BENCHMARK(BuildTrails);

// The baselines: vertices prepared item by item (five corners of a billboard, three of a trail
// point) copied into the vertex buffer with their twelve indices, no table, atlas or culling.
void writePrepared(benchmark::State& state, uint32_t verticesPerItem) {
  Rig& r = rig();
  if (!r.ok) return state.SkipWithError("the engine could not start");
  constexpr uint32_t kItems = kBillboards;
  std::vector<float> corners(size_t(kItems) * 3 * verticesPerItem);
  for (size_t i = 0; i < corners.size(); ++i) corners[i] = float(i % 97) * 0.25f;
  hxDynamicBuffer& vertices = r.engine->dynamicVertexBuffer;
  hxDynamicBuffer& indices = r.engine->dynamicIndexBuffer;
  const float uvs[10] = {1, 0, 0, 0, 0.5f, 0.5f, 0, 1, 1, 1};
  for (auto _ : state) {
    uint8_t* v = vertices.cpuCopy;
    uint8_t* x = indices.cpuCopy;
    uint16_t pattern[12] = {0, 1, 2, 1, 3, 2, 2, 3, 4, 2, 4, 0};
    for (uint32_t i = 0; i < kItems; ++i) {
      const float* p = &corners[size_t(i) * 3 * verticesPerItem];
      for (uint32_t j = 0; j < verticesPerItem; ++j) {
        const hxParticleVertex vertex = {{p[3 * j], p[3 * j + 1], p[3 * j + 2]}, {uvs[2 * j], uvs[2 * j + 1]}, 0.1f,
                                         0.2f, {0.9f, 0.7f, 0.5f}, 0.5f};
        std::memcpy(v, &vertex, sizeof(vertex));
        v += sizeof(vertex);
      }
      std::memcpy(x, pattern, sizeof(pattern));
      x += sizeof(pattern);
      for (uint16_t& k : pattern) k = uint16_t(k + verticesPerItem);
    }
    benchmark::DoNotOptimize(vertices.cpuCopy);
    benchmark::ClobberMemory();
  }
  hxBenchPerItem(state, kItems);
}

void BuildBillboardsBaseline(benchmark::State& state) { writePrepared(state, 5); }
BENCHMARK(BuildBillboardsBaseline);

void BuildTrailsBaseline(benchmark::State& state) { writePrepared(state, 3); }
BENCHMARK(BuildTrailsBaseline);

}  // namespace
