#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine_systems.h"
#include "engine/particles/particle_effect.h"
#include "engine/particles/particle_effect_info.h"
#include "engine/render/shader_cache.h"
#include "tests/particles/effect_fixture.h"

namespace {

// Two joints: "root" at the origin and "tip" two units along x.
std::vector<ModelFile::Joint> rig() {
  ModelFile::Joint root;
  root.name = "root";
  ModelFile::Joint tip;
  tip.local = jointAt(2, 0, 0);
  tip.name = "tip";
  return {root, tip};
}

// The translation a unit dual quaternion carries: 2 x dual x conjugate(real).
void translationOf(const hxDualQuat& q, float out[3]) {
  const hxQuaternion& r = q.real;
  const hxQuaternion& d = q.dual;
  out[0] = 2 * (-d.w * r.x + d.x * r.w - d.y * r.z + d.z * r.y);
  out[1] = 2 * (-d.w * r.y + d.x * r.z + d.y * r.w - d.z * r.x);
  out[2] = 2 * (-d.w * r.z - d.x * r.y + d.y * r.x + d.z * r.w);
}

class EffectManagerTest : public EffectTest {
 protected:
  hxGameEntityComponentParticleEffectInfo* info(const char* name) {
    infos_.emplace_back(new hxGameEntityComponentParticleEffectInfo);
    hxGameEngineSystems systems = {};
    systems.particleEffectManager = &manager;
    const uint64_t values[1] = {reinterpret_cast<uint64_t>(name)};
    const uint32_t kinds[1] = {PropertyString};
    infos_.back()->init(&systems, nullptr, values, kinds, 1);
    return infos_.back().get();
  }
  uint64_t references(const hxParticleEffectResource* r) {
    auto* entry = manager.resources.find(r->nameHash);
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
  EXPECT_EQ(emissive.attributeMask[0], (1u << hxVertexAttributePosition) | (1u << hxVertexAttributeBinormal));
  EXPECT_EQ(emissive.attributeMask[1], 1u << hxVertexAttributeBinormal);
  EXPECT_EQ(emissive.instanceMask[1], 0u);
  const hxVertexFormat& lit = manager.layouts[4]->format;
  const uint8_t perInstance = (1u << hxVertexAttributeBinormal) | (1u << hxVertexAttributeTangentFrame) |
                              (1u << hxVertexAttributeJointWeight);
  for (uint32_t i = 1; i < 4; ++i) {
    EXPECT_EQ(lit.attributeMask[i], perInstance) << i;
    EXPECT_EQ(lit.instanceMask[i], perInstance) << i;
    EXPECT_EQ(lit.inputSlots[i], (1u << 4) | (1u << 6) | (1u << 14)) << i;
  }
  EXPECT_EQ(lit.instanceMask[0], 0u);
}

TEST_F(EffectManagerTest, InfoComponentsShareOneResourceFreedAfterBothRelease) {
  write("engine/fx/s.fx", EffectFile{}.bytes());
  hxGameEntityComponentParticleEffectInfo* a = info("engine/fx/s.fx");
  hxGameEntityComponentParticleEffectInfo* b = info("engine/fx/s.fx");
  ASSERT_NE(a->resource, nullptr);
  EXPECT_EQ(a->resource, b->resource);
  EXPECT_EQ(a->priority, uint32_t(PriorityLow));
  EXPECT_EQ(references(a->resource), 2u);
  a->release(nullptr, nullptr);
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
  EXPECT_EQ(references(r), 2u);
  holder->release(nullptr, nullptr);
  ASSERT_EQ(manager.resources.map.count, 1u);
  EXPECT_EQ(effect.emitters[0].def, &r->emitters[0]);
  manager.destroyEffect(&effect);
  EXPECT_EQ(manager.resources.map.count, 0u);
  // A resource that is not cached is refused.
  hxParticleEffectResource stranger = {};
  stranger.nameHash = 12345;
  manager.releaseEffect(&stranger);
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
  EXPECT_GE(hxAllocSize(plain.billboard.particles), 16 * sizeof(hxParticleBillboard));
  EXPECT_FLOAT_EQ(plain.billboard.delay, 0.25f);
  EXPECT_EQ(plain.count, 0u);
  EXPECT_EQ(std::memcmp(&plain.curves, &r->emitters[0].curves, sizeof(plain.curves)), 0);
  EXPECT_GE(hxAllocSize(effect.emitters[1].billboard.opacityGrid), 64 * sizeof(hxParticleOpacityCell));
  EXPECT_GE(hxAllocSize(effect.emitters[2].trail.positions), 16 * 3 * sizeof(float));
  const hxParticleMeshState& m = effect.emitters[3].mesh;
  ASSERT_NE(m.skeletonSets, nullptr);  // every slot's copies exist from creation
  for (uint32_t slot = 0; slot < 3; ++slot) {
    ASSERT_NE(m.skeletonSets[slot], nullptr);
    EXPECT_NE(m.skeletonSets[slot][1].modelPose, r->emitters[3].mesh.model.skeletons[1].modelPose);
    EXPECT_EQ(m.skeletonSets[slot][1].localPose, m.skeletonSets[slot][1].modelPose + 2);
  }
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

}  // namespace
