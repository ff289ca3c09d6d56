/*
 * Tests the particle effect manager: the vertex layouts and programs it builds at init, and
 * resources shared by reference count between info components and spawned effects. It also covers
 * the per-effect arrays, skeleton copies and layer instances that createEffect makes, where
 * emitters are placed, and cleanup when creation or loading runs out of memory. Fixture helpers
 * build info components from one string property, read a heap's free bytes through a verify, and
 * read a resource's reference count from the cache. The out-of-memory tests refuse system
 * allocations so that failures land inside the fixed heap regions.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/anim/anim_layers.h"
#include "engine/core/engine_systems.h"
#include "engine/particles/particle_effect.h"
#include "engine/particles/particle_effect_info.h"
#include "engine/render/shader_cache.h"
#include "platform/os/fault.h"
#include "tests/particles/effect_fixture.h"

namespace {

// The translation a unit dual quaternion carries: 2 x dual x conjugate(real).
void translationOf(const hxDualQuat& q, float out[3]) {
  const hxQuaternion& r = q.real;
  const hxQuaternion& d = q.dual;
  // The dual part's vector times the conjugated real part, doubled. Example: with an identity real
  // part (w 1) and dual (w 0, x 2.5), out[0] = 2 x 2.5 x 1 = 5, a translation of 5 along x.
  out[0] = 2 * (-d.w * r.x + d.x * r.w - d.y * r.z + d.z * r.y);
  out[1] = 2 * (-d.w * r.y + d.x * r.z + d.y * r.w - d.z * r.x);
  out[2] = 2 * (-d.w * r.z - d.x * r.y + d.y * r.x + d.z * r.w);
}

class EffectManagerTest : public EffectTest {
 protected:
  hxGameEntityComponentParticleEffectInfo* info(const char* name) {
    // Components are kept in unique_ptrs, so their addresses stay fixed while infos_ grows, and
    // they are deleted with the fixture.
    infos_.emplace_back(new hxGameEntityComponentParticleEffectInfo);
    hxGameEngineSystems systems = {};
    systems.particleEffectManager = &manager;
    // The string property's value is the pointer to the name itself, cast to 64 bits. The systems
    // block carries only the effect manager.
    const uint64_t values[1] = {reinterpret_cast<uint64_t>(name)};
    const uint32_t kinds[1] = {PropertyString};
    infos_.back()->init(&systems, nullptr, values, kinds, 1);
    return infos_.back().get();
  }
  static uint64_t freeBytes(const hxHeap* heap) {
    hxHeapStats stats{};
    // Verifying first makes any corrupted heap fail the test before its free count is trusted.
    EXPECT_TRUE(hxHeapVerify(heap, &stats));
    return stats.freeBytes;
  }
  uint64_t references(const hxParticleEffectResource* r) {
    auto* entry = manager.resources.find(r->nameHash);
    // A resource missing from the cache reads as zero references.
    return entry ? entry->referenceCount : 0;
  }

 private:
  std::vector<std::unique_ptr<hxGameEntityComponentParticleEffectInfo>> infos_;
};

TEST_F(EffectManagerTest, BuildsItsLayoutsAndProgramsInOrderWithoutShaders) {
  for (uint32_t i = 0; i < hxParticleShaderCount; ++i) {
    ASSERT_NE(manager.layouts[i], nullptr) << i;
    ASSERT_NE(manager.programs[i], nullptr) << i;
    EXPECT_EQ(manager.programs[i]->vertex, nullptr);  // no content ships
    EXPECT_EQ(manager.programs[i]->hull, nullptr);
  }
  const hxVertexFormat& emissive = manager.layouts[0]->format;
  // The emissive layout uses semantic index 0 for position and binormal and index 1 for a second
  // binormal, with no per-instance elements at index 1.
  EXPECT_EQ(emissive.attributeMask[0], (1u << hxVertexAttributePosition) | (1u << hxVertexAttributeBinormal));
  EXPECT_EQ(emissive.attributeMask[1], 1u << hxVertexAttributeBinormal);
  EXPECT_EQ(emissive.instanceMask[1], 0u);
  const hxVertexFormat& lit = manager.layouts[4]->format;
  // The lit layouts carry binormal, tangent frame and joint weight per instance at each of
  // semantic indices 1 to 3.
  const uint8_t perInstance = (1u << hxVertexAttributeBinormal) | (1u << hxVertexAttributeTangentFrame) |
                              (1u << hxVertexAttributeJointWeight);
  for (uint32_t i = 1; i < 4; ++i) {
    EXPECT_EQ(lit.attributeMask[i], perInstance) << i;
    EXPECT_EQ(lit.instanceMask[i], perInstance) << i;
    EXPECT_EQ(lit.inputSlots[i], (1u << 4) | (1u << 6) | (1u << 14)) << i;
  }
  EXPECT_EQ(lit.instanceMask[0], 0u);
}

// Every element of the five layouts where the particle programs read it: slot 0 the mesh
// node's vertex (the billboard vertex for emissive), slot 1 the instance record, in record order.
TEST_F(EffectManagerTest, LayoutsPlaceEveryElementAtItsOffset) {
  struct Element {
    const char* semantic;
    uint32_t index, slot, offset;
    bool operator==(const Element& o) const {
      // Semantics are compared by content, since the built elements need not share the expected
      // strings' pointers.
      return std::string(semantic) == o.semantic && index == o.index && slot == o.slot && offset == o.offset;
    }
  };
  // Rigid vertex offsets: position 12 bytes, normal 12 bytes, binormal 16 bytes (24 to 40), then
  // uv. The skinned vertex adds color after an 8-byte uv, joint indices 12 bytes later and weights
  // 4 bytes after those.
  const std::vector<Element> rigid = {{"HX_POSITION", 0, 0, 0}, {"HX_NORMAL", 0, 0, 12}, {"HX_BINORMAL", 0, 0, 24},
                                      {"HX_UV", 0, 0, 40}};
  std::vector<Element> skinned = rigid;
  skinned.insert(skinned.end(), {{"HX_COLOR", 0, 0, 48}, {"HX_JOINT_IDX", 0, 0, 60}, {"HX_JOINT_WEIGHT", 0, 0, 64}});
  // Instance rows are 16 bytes each, so indices 2 and 3 take offsets 0 to 47. The lit rows add a
  // tangent frame per index, six rows in 96 bytes, which is why the lit variants' index-1 elements
  // start at 96 rather than 48.
  const std::vector<Element> rows = {{"HX_BINORMAL", 2, 1, 0}, {"HX_JOINT_WEIGHT", 2, 1, 16}, {"HX_BINORMAL", 3, 1, 32}};
  const std::vector<Element> litRows = {{"HX_BINORMAL", 2, 1, 0},       {"HX_TANGENT_FRAME", 2, 1, 16},
                                        {"HX_JOINT_WEIGHT", 2, 1, 32},  {"HX_BINORMAL", 3, 1, 48},
                                        {"HX_TANGENT_FRAME", 3, 1, 64}, {"HX_JOINT_WEIGHT", 3, 1, 80}};
  auto join = [](std::vector<Element> a, const std::vector<Element>& b, const std::vector<Element>& c) {
    a.insert(a.end(), b.begin(), b.end());
    a.insert(a.end(), c.begin(), c.end());
    return a;
  };
  // In the walking order of formats: semantic index 2, 3, 0, 1.
  const std::vector<Element> expected[hxParticleShaderCount] = {
      {{"HX_POSITION", 0, 0, 0}, {"HX_BINORMAL", 0, 0, 12}, {"HX_BINORMAL", 1, 0, 28}},
      join(rows, rigid, {{"HX_BINORMAL", 1, 1, 48}, {"HX_UV", 1, 1, 64}, {"HX_JOINT_WEIGHT", 1, 1, 72}}),
      join(rows, skinned, {{"HX_BINORMAL", 1, 1, 48}, {"HX_COLOR", 1, 1, 64}, {"HX_JOINT_WEIGHT", 1, 1, 76}}),
      join(litRows, rigid, {{"HX_BINORMAL", 1, 1, 96}, {"HX_COLOR", 1, 1, 112}, {"HX_JOINT_WEIGHT", 1, 1, 124}}),
      join(litRows, skinned, {{"HX_BINORMAL", 1, 1, 96}, {"HX_TANGENT_FRAME", 1, 1, 112}, {"HX_JOINT_WEIGHT", 1, 1, 128}}),
  };
  for (uint32_t v = 0; v < hxParticleShaderCount; ++v) {
    ASSERT_NE(manager.layouts[v], nullptr) << v;
    hxGpuInputElementDesc elements[hxGpuInputElementLimit];
    // Fills the array and returns how many elements the format produced.
    const uint32_t count = manager.layouts[v]->format.buildInputElements(elements);
    std::vector<Element> got;
    for (uint32_t e = 0; e < count; ++e) {
      got.push_back({elements[e].semanticName, elements[e].semanticIndex, elements[e].inputSlot,
                     elements[e].alignedByteOffset});
      // Elements are per-instance exactly when they sit in slot 1.
      EXPECT_EQ(elements[e].inputSlotClass == hxGpuInputPerInstance, elements[e].inputSlot == 1) << v << ", " << e;
    }
    EXPECT_TRUE(got == expected[v]) << "variant " << v;
  }
}

TEST_F(EffectManagerTest, InfoComponentsShareOneResourceFreedAfterBothRelease) {
  write("engine/fx/s.fx", EffectFile{}.bytes());
  hxGameEntityComponentParticleEffectInfo* a = info("engine/fx/s.fx");
  hxGameEntityComponentParticleEffectInfo* b = info("engine/fx/s.fx");
  ASSERT_NE(a->resource, nullptr);
  // Both components acquired the same cached resource, so the count is 2 and not two entries.
  EXPECT_EQ(a->resource, b->resource);
  // Low is the priority a component gets from a name-only property list.
  EXPECT_EQ(a->priority, uint32_t(PriorityLow));
  EXPECT_EQ(references(a->resource), 2u);
  a->release(nullptr, nullptr);
  // The first release only drops a reference: the resource stays cached until the second one.
  EXPECT_EQ(manager.resources.map.count, 1u);
  b->release(nullptr, nullptr);
  EXPECT_EQ(manager.resources.map.count, 0u);
  // A missing file leaves the component inert.
  hxGameEntityComponentParticleEffectInfo* missing = info("engine/fx/none.fx");
  EXPECT_EQ(missing->resource, nullptr);
  missing->release(nullptr, nullptr);
}

TEST_F(EffectManagerTest, ASpawnedEffectKeepsItsResourcePastTheInfoComponent) {
  write("engine/fx/s.fx", EffectFile{}.bytes());
  hxGameEntityComponentParticleEffectInfo* holder = info("engine/fx/s.fx");
  hxParticleEffectResource* r = holder->resource;
  hxParticleEffect effect;
  ASSERT_TRUE(manager.createEffect(r, &effect));
  // createEffect takes its own reference alongside the holder's.
  EXPECT_EQ(references(r), 2u);
  holder->release(nullptr, nullptr);
  // The effect's reference keeps the resource cached after the component lets go.
  ASSERT_EQ(manager.resources.map.count, 1u);
  // Emitters point into the resource's definitions rather than copying them, which is why the
  // reference must outlive the component.
  EXPECT_EQ(effect.emitters[0].def, &r->emitters[0]);
  manager.destroyEffect(&effect);
  EXPECT_EQ(manager.resources.map.count, 0u);
  // A resource that is not cached is refused.
  hxParticleEffectResource stranger = {};
  stranger.nameHash = 12345;
  manager.releaseEffect(&stranger);
  // The refusal is seen only in the log: the stranger's hash matches no cache entry.
  EXPECT_TRUE(log.contains("not cached"));
}

TEST_F(EffectManagerTest, SizesEachEmittersArraysAndGivesAGridOnlyWithDensity) {
  ModelFile mesh;
  mesh.skeletons = {rig(), rig()};
  write("engine/m/mesh.mdl", mesh.bytes());
  EffectFile file;
  file.emitters[0].opacityGridSize = 8;  // density 0: no grid
  file.emitters.push_back(EffectFile::Emitter{});
  file.emitters[1].opacityGridSize = 8;
  file.emitters[1].opacityDensity = 0.5f;
  file.emitters.push_back(EffectFile::Emitter::trail());
  file.emitters.push_back(EffectFile::Emitter::mesh());
  file.emitters[3].maxParticles = 3;
  hxParticleEffectResource* r = acquire("arrays.fx", file);
  ASSERT_NE(r, nullptr);
  hxParticleEffect effect;
  ASSERT_TRUE(manager.createEffect(r, &effect));
  ASSERT_EQ(effect.emitterCount, 4u);
  EXPECT_FLOAT_EQ(effect.prewarmTime, 0.5f);
  EXPECT_EQ(effect.flags, 0u);
  EXPECT_EQ(effect.skeletons, nullptr);
  EXPECT_EQ(effect.animation, nullptr);
  const hxParticleEmitter& plain = effect.emitters[0];
  EXPECT_EQ(plain.billboard.opacityGrid, nullptr);
  // 16 is the default emitter's maxParticles, so the billboard array holds at least that many
  // records.
  EXPECT_GE(hxAllocSize(plain.billboard.particles), 16 * sizeof(hxParticleBillboard));
  EXPECT_FLOAT_EQ(plain.billboard.delay, 0.25f);
  EXPECT_EQ(plain.count, 0u);
  EXPECT_EQ(std::memcmp(&plain.curves, &r->emitters[0].curves, sizeof(plain.curves)), 0);
  // A grid size of 8 with non-zero density gives 8 x 8 = 64 cells.
  EXPECT_GE(hxAllocSize(effect.emitters[1].billboard.opacityGrid), 64 * sizeof(hxParticleOpacityCell));
  // A trail keeps three floats per point for its 16 points.
  EXPECT_GE(hxAllocSize(effect.emitters[2].trail.positions), 16 * 3 * sizeof(float));
  const hxParticleMeshState& m = effect.emitters[3].mesh;
  ASSERT_NE(m.skeletonSets, nullptr);  // every slot's copies exist from creation
  for (uint32_t slot = 0; slot < 3; ++slot) {
    ASSERT_NE(m.skeletonSets[slot], nullptr);
    // Each slot holds its own pose arrays, separate from the resource's model skeletons.
    EXPECT_NE(m.skeletonSets[slot][1].modelPose, r->emitters[3].mesh.model.skeletons[1].modelPose);
    // Local poses follow the model poses in one block, two joints on, for the rig's two joints.
    EXPECT_EQ(m.skeletonSets[slot][1].localPose, m.skeletonSets[slot][1].modelPose + 2);
  }
  // Without a mesh animation, no layer instances are made.
  EXPECT_EQ(m.animations, nullptr);
  manager.destroyEffect(&effect);
  manager.releaseEffect(r);
}

TEST_F(EffectManagerTest, InstancesRideTheirOwnSkeletonCopiesAndArePlacedWithoutTheLocalTransform) {
  ModelFile model;
  model.skeletons = {rig()};
  write("engine/m/rig.mdl", model.bytes());
  EffectFile file;
  file.model = "engine/m/rig.mdl";
  file.emitters[0].attachJoint = "tip";
  // An offset of 5 along z, which placement must not apply yet.
  file.emitters[0].localTransform = jointAt(0, 0, 5);
  file.emitters.push_back(EffectFile::Emitter{});
  file.emitters[1].localSpace = 1;
  file.emitters.push_back(EffectFile::Emitter::trail());
  hxParticleEffectResource* r = acquire("rig.fx", file);
  ASSERT_NE(r, nullptr);
  hxParticleEffect one, two;
  ASSERT_TRUE(manager.createEffect(r, &one));
  ASSERT_TRUE(manager.createEffect(r, &two));
  EXPECT_EQ(references(r), 3u);
  ASSERT_NE(one.emitters[0].joint, nullptr);
  // The attach joint points at "tip", joint 1 of this effect's own copy of the skeleton, not at
  // the resource's.
  EXPECT_EQ(one.emitters[0].joint, &one.skeletons[0].modelPose[1]);
  EXPECT_EQ(two.emitters[0].joint, &two.skeletons[0].modelPose[1]);
  // Moving one copy's joint moves only that effect's emitter.
  one.skeletons[0].modelPose[1] = jointAt(0, 3, 0);
  hxParticlePlaceEmitters(&one, jointAt(10, 0, 0));
  hxParticlePlaceEmitters(&two, jointAt(10, 0, 0));
  float at[3];
  translationOf(one.emitters[0].spawnTransform, at);
  EXPECT_FLOAT_EQ(at[0], 10);
  EXPECT_FLOAT_EQ(at[1], 3);
  EXPECT_FLOAT_EQ(at[2], 0);  // the local transform waits for the spawning step
  translationOf(two.emitters[0].spawnTransform, at);
  EXPECT_FLOAT_EQ(at[0], 12);
  EXPECT_FLOAT_EQ(at[1], 0);
  const hxDualQuat& local = one.emitters[1].spawnTransform;  // local space: the identity
  EXPECT_EQ(local.real.w, 1);
  EXPECT_EQ(local.dual.x, 0);
  translationOf(one.emitters[2].spawnTransform, at);  // a trail is always placed
  EXPECT_FLOAT_EQ(at[0], 10);
  translationOf(one.transform, at);
  EXPECT_FLOAT_EQ(at[0], 10);
  manager.destroyEffect(&one);
  manager.destroyEffect(&two);
  manager.releaseEffect(r);
}

TEST_F(EffectManagerTest, MeshSlotsHoldTheirOwnInstancesOfARealLayerSetFromCreation) {
  writeAnimatedRig();
  EffectFile file;
  file.model = "engine/m/mesh.mdl";
  file.animation = "engine/anim/rig.layers";
  file.emitters = {EffectFile::Emitter::mesh()};
  file.emitters[0].meshAnimation = "engine/anim/rig.layers";
  file.emitters[0].maxParticles = 3;
  // Baseline before the load, to check that releasing returns the anim heap exactly.
  const uint64_t animFreeAtStart = freeBytes(&anim.heap);
  hxParticleEffectResource* r = acquire("animated.fx", file);
  ASSERT_NE(r, nullptr);
  const hxParticleMeshDef& mesh = r->emitters[0].mesh;
  ASSERT_NE(r->animation, nullptr);
  EXPECT_EQ(mesh.animation, r->animation);  // one cached set, two references
  ASSERT_NE(mesh.jointRemap, nullptr);
  // Two entries, one per rig joint, mapping the layer set's joints to the skeleton's.
  EXPECT_EQ(mesh.jointRemapCount, 2u);
  ASSERT_NE(r->jointRemap, nullptr);
  EXPECT_EQ(r->jointRemapCount, 2u);
  // Taken after the load, so only instance memory is compared below.
  const uint64_t animFreeLoaded = freeBytes(&anim.heap);
  hxParticleEffect one, two;
  ASSERT_TRUE(manager.createEffect(r, &one));
  ASSERT_TRUE(manager.createEffect(r, &two));
  ASSERT_NE(one.animation, nullptr);
  // Each effect gets its own effect-level instance of the shared layer set.
  EXPECT_NE(one.animation, two.animation);
  EXPECT_EQ(one.animation->definition, r->animation);
  // No particle lives yet, and every slot of both effects has an instance of its own.
  std::vector<const hxAnimLayersInstance*> seen = {one.animation, two.animation};
  for (const hxParticleEffect* effect : {&one, &two}) {
    const hxParticleMeshState& m = effect->emitters[0].mesh;
    EXPECT_EQ(effect->emitters[0].count, 0u);
    ASSERT_NE(m.animations, nullptr);
    for (uint32_t slot = 0; slot < 3; ++slot) {
      const hxAnimLayersInstance* instance = m.animations[slot];
      ASSERT_NE(instance, nullptr) << slot;
      EXPECT_EQ(instance->definition, mesh.animation);
      EXPECT_EQ(hxAnimLayersInstance::getNumOfTransform(instance), 2u);
      for (const hxAnimLayersInstance* other : seen) EXPECT_NE(instance, other) << slot;
      seen.push_back(instance);
      ASSERT_NE(m.skeletonSets[slot], nullptr);
      EXPECT_EQ(m.skeletonSets[slot][0].jointCount, 2u);
    }
  }
  // The instances come out of the anim heap, so it must shrink while the effects live.
  EXPECT_LT(freeBytes(&anim.heap), animFreeLoaded);
  manager.destroyEffect(&one);
  manager.destroyEffect(&two);
  EXPECT_EQ(freeBytes(&anim.heap), animFreeLoaded) << "an instance outlived its effect";
  manager.releaseEffect(r);
  // Releasing the last reference also drops the cached layer set.
  EXPECT_EQ(anim.layersCache.assets.map.count, 0u);
  EXPECT_EQ(freeBytes(&anim.heap), animFreeAtStart);
}

// Emitters that outgrow the heaps' regions while system memory is refused: createEffect fails,
// logged, and leaves both heaps and the resource's references as they were.
TEST_F(EffectManagerTest, AFailedCreateFreesWhatItMadeAndKeepsNoReference) {
  writeAnimatedRig();
  struct Row {
    const char* what;
    void (*change)(EffectFile&);
  };
  const Row rows[] = {
      {"an opacity grid the file check allows, past a long trail",
       [](EffectFile& f) {
         f.emitters[0].maxParticles = 10000;
         f.emitters[1].opacityGridSize = 323;  // 323 x 323 x 20 bytes: just under 2 MiB
         f.emitters[1].opacityDensity = 1;
       }},
      {"65,535 billboard particles", [](EffectFile& f) { f.emitters[1].maxParticles = 65535; }},
      {"65,535 animated mesh slots",
       [](EffectFile& f) {
         f.emitters[1] = EffectFile::Emitter::mesh();
         f.emitters[1].meshAnimation = "engine/anim/rig.layers";
         f.emitters[1].maxParticles = 65535;
       }},
  };
  for (const Row& row : rows) {
    EffectFile file;
    file.model = "engine/m/mesh.mdl";
    file.animation = "engine/anim/rig.layers";
    // Each row changes this base of trail, billboard and mesh so that some allocation outgrows its
    // heap.
    file.emitters = {EffectFile::Emitter::trail(), EffectFile::Emitter{}, EffectFile::Emitter::mesh()};
    row.change(file);
    hxParticleEffectResource* r = acquire("huge.fx", file);
    ASSERT_NE(r, nullptr) << row.what;
    // Baselines taken after the load, so that only what createEffect itself allocates is compared.
    const uint64_t effectsFree = freeBytes(&manager.heap), animFree = freeBytes(&anim.heap);
    log.clear();
    hxParticleEffect effect;
    // System allocations are refused while creating, so the heaps cannot grow past their fixed
    // regions.
    hxOsInjectFault(hxOsFaultVirtualAlloc, 1);
    EXPECT_FALSE(manager.createEffect(r, &effect)) << row.what;
    hxOsClearFaults();
    EXPECT_TRUE(log.contains("out of memory")) << row.what;
    EXPECT_EQ(freeBytes(&manager.heap), effectsFree) << row.what;
    EXPECT_EQ(freeBytes(&anim.heap), animFree) << row.what;
    // Only the acquire's reference remains: the failed create kept none.
    EXPECT_EQ(references(r), 1u) << row.what;
    manager.releaseEffect(r);
  }
}

// The effects heap's region filled with small blocks, k of them given back, and system memory
// refused: the load fails at whichever allocation the k blocks' room cannot hold, or succeeds,
// and either way leaves no resource cached, no heap block and no texture, model or layer-set
// reference behind. A resource that loads is whole.
TEST_F(EffectManagerTest, ALoadThatRunsOutOfMemoryLeavesNothingBehind) {
  writeAnimatedRig();
  EffectFile file;
  file.model = "engine/m/mesh.mdl";
  file.animation = "engine/anim/rig.layers";
  file.emitters[0].attachJoint = "tip";
  file.emitters.push_back(EffectFile::Emitter::mesh());
  file.emitters.back().attachJoint = "root";
  file.emitters.back().meshAnimation = "engine/anim/rig.layers";
  write("engine/fx/oom.fx", file.bytes());
  // Baseline for the texture cache, which the graphics engine may already fill before the test.
  const uint64_t texturesAtStart = engine->textureCache.textures.map.count;
  std::vector<void*> filler;
  // Fills the effects heap with 16-byte blocks, refusing system memory each time, until an
  // allocation fails.
  for (;;) {
    hxOsInjectFault(hxOsFaultVirtualAlloc, 1);
    void* p = hxAlloc(&manager.heap, 16);
    if (!p) break;
    filler.push_back(p);
  }
  hxOsClearFaults();
  uint32_t refused = 0, loaded = 0;
  // Each pass frees the last k blocks (at most 400), so the load gets a little more room each
  // time.
  for (size_t k = 0; k <= 400 && k < filler.size(); ++k) {
    for (size_t i = filler.size() - k; i < filler.size(); ++i) hxFree(&manager.heap, filler[i]);
    const uint64_t freeBefore = freeBytes(&manager.heap);
    log.clear();
    hxOsInjectFault(hxOsFaultVirtualAlloc, 1);
    // System memory is refused, so the load can only use the room the k freed blocks leave.
    hxParticleEffectResource* r = manager.acquireEffect("engine/fx/oom.fx");
    hxOsClearFaults();
    if (r) {
      ++loaded;
      // A resource that loads must hold every joint remap and name, never a partly built one.
      EXPECT_NE(r->jointRemap, nullptr) << k;
      EXPECT_NE(r->emitters[1].mesh.jointRemap, nullptr) << k;
      EXPECT_NE(r->emitters[0].attachJointName, nullptr) << k;
      manager.releaseEffect(r);
    } else {
      ++refused;
      EXPECT_TRUE(log.contains("no resource")) << k;
    }
    // Whether the load failed or succeeded and was released, every cache and the heap must be back
    // where they started.
    EXPECT_EQ(manager.resources.map.count, 0u) << k;
    EXPECT_EQ(freeBytes(&manager.heap), freeBefore) << k;
    EXPECT_EQ(engine->textureCache.textures.map.count, texturesAtStart) << k;
    EXPECT_EQ(engine->models.models.map.count, 0u) << k;
    EXPECT_EQ(anim.layersCache.assets.map.count, 0u) << k;
    // Reallocates the same blocks so that the next pass starts from a full heap again.
    for (size_t i = filler.size() - k; i < filler.size(); ++i) {
      hxOsInjectFault(hxOsFaultVirtualAlloc, 1);
      filler[i] = hxAlloc(&manager.heap, 16);
      ASSERT_NE(filler[i], nullptr);
    }
    hxOsClearFaults();
  }
  for (void* p : filler) hxFree(&manager.heap, p);
  // Both paths must run: many early passes are refused, and at least one later pass loads.
  EXPECT_GT(refused, 10u);
  EXPECT_GT(loaded, 0u);
}

}  // namespace
