// A world whose per-world systems are the particles module's and the world's animation list, over
// the effect fixture: the "spark" (a steady billboard) and "quiet" (prewarmed, one ageing
// particle) effect files, entities with ParticleEffect components made from property lists, and
// a world frame.
#pragma once
#include <gtest/gtest.h>
#include <cfloat>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include "engine/core/engine_systems.h"
#include "engine/core/geometry.h"
#include "engine/framework/entity.h"
#include "engine/framework/entity_manager.h"
#include "engine/framework/world.h"
#include "engine/framework/world_anim_instances.h"
#include "engine/particles/particle_effect_component.h"
#include "engine/particles/particle_system.h"
#include "engine/particles/particles_module.h"
#include "engine/render/camera.h"
#include "engine/render/frustum.h"
#include "tools/content/framework_files.h"
#include "tests/particles/effect_fixture.h"
#include "tests/support/test_heap.h"

// In a namespace of their own: other fixtures name their property records alike.
namespace particletest {

inline constexpr char kSpark[] = "engine/fx/spark.fx";
inline constexpr char kQuiet[] = "engine/fx/quiet.fx";  // prewarms 0.5 s, one particle that only ages

struct Property {
  uint64_t value;
  uint32_t kind;
};
inline Property f32(float v) {
  uint32_t word;
  std::memcpy(&word, &v, 4);
  return {word, 0};
}
inline Property u32(uint32_t v) { return {v, 0}; }
inline Property text(const char* s) { return {uint64_t(reinterpret_cast<uintptr_t>(s)), PropertyString}; }

// Properties 0-17: the file, the offset row by row, enabled.
inline std::vector<Property> properties(const char* file, const Matrix4x4& offset, uint32_t enabled) {
  std::vector<Property> p = {text(file)};
  for (float v : offset.m) p.push_back(f32(v));
  p.push_back(u32(enabled));
  return p;
}

// Row-vector rotation of 90 degrees about y, then a translation.
inline Matrix4x4 quarterTurnY(float x, float y, float z) { return {{0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, x, y, z, 1}}; }

inline void expectDualQuat(const hxDualQuat& got, const float (&want)[8], const char* what) {
  const float* g = &got.real.x;
  for (int i = 0; i < 8; ++i) EXPECT_NEAR(g[i], want[i], 1e-6f) << what << " component " << i;
}

// A steady billboard that spawns at once.
inline EffectFile::Emitter steady() {
  EffectFile::Emitter e;
  e.startDelay = 0;
  hxParticleBillboardCurves& c = e.curves.billboard;
  c.head.duration = FLT_MAX;
  c.rate = 30;
  c.lifeMin = c.lifeMax = 1;
  c.boxExtent[0] = c.boxExtent[1] = c.boxExtent[2] = 0;
  return e;
}

// One particle from a burst that then only ages.
inline EffectFile::Emitter quiet() {
  EffectFile::Emitter e = steady();
  e.maxParticles = 1;
  e.curves.billboard.rate = 0;
  e.curves.billboard.lifeMin = e.curves.billboard.lifeMax = 1e30f;
  return e;
}

class ParticleWorldTest : public EffectTest {
 protected:
  ParticleWorldTest() {
    EffectFile spark;
    spark.prewarmTime = 0;
    spark.emitters = {steady()};
    write(kSpark, spark.bytes());
    EffectFile still;
    still.prewarmTime = 0.5f;
    still.emitters = {quiet()};
    write(kQuiet, still.bytes());
    systems.entityManager = entities.get();
    systems.animEngine = &anim;
    systems.gfxEngine = engine.get();
    systems.particleEffectManager = &manager;
    systems.fileSystem = &files;
    entities->init(&systems, heap.get());
    hxParticlesModule.registerComponents(entities.get());
    table.animInstances = &hxWorldAnimInstances;
    hxParticlesModule.registerWorldSystems(&table);
    systems.worldSystems = &table;
    world = hxGameWorld::create(&systems, heap.get());
    EXPECT_NE(world, nullptr);
    EXPECT_NE(world->particleSystem, nullptr);
    callerTimer.init();
  }
  ~ParticleWorldTest() override {
    if (world) hxGameWorld::destroy(world);
    destroyEntities();
  }
  void destroyEntities() {
    for (hxGameEntity& entity : entities->pool)
      if (entity.handle != hxEntityHandleNone) entities->destroyEntity(entity.handle);
  }
  static uint64_t freeBytes(const hxHeap* h) {
    hxHeapStats stats{};
    EXPECT_TRUE(hxHeapVerify(h, &stats));
    return stats.freeBytes;
  }

  // An entity (with a transform) holding a ParticleEffect initialised from props; count, when
  // given, is the property count passed to init (the list may hold more).
  hxGameEntityComponentParticleEffect* make(const std::vector<Property>& props, hxGameEntity** out = nullptr,
                                            int count = -1, const std::vector<const char*>& joints = {},
                                            const std::vector<hxDualQuat>& jointPoses = {}) {
    hxGameEntity* entity = entities->createEntity("fx", 1);
    EXPECT_NE(entity, nullptr);
    if (!joints.empty()) {
      entity->addTransform();
      std::vector<uint16_t> indices(joints.size());
      EXPECT_TRUE(entity->addJoints(LODHigh, uint32_t(joints.size()), joints.data(),
                                    jointPoses.empty() ? nullptr : jointPoses.data(), indices.data()));
    }
    auto* component =
        static_cast<hxGameEntityComponentParticleEffect*>(entities->createComponent(TypeParticleEffect, 0x66783031));
    EXPECT_NE(component, nullptr);
    std::vector<uint64_t> values;
    std::vector<uint32_t> kinds;
    for (const Property& p : props) {
      values.push_back(p.value);
      kinds.push_back(p.kind);
    }
    component->init(&systems, heap.get(), values.data(), kinds.data(), count < 0 ? uint32_t(values.size()) : uint32_t(count));
    entity->addComponent(component);
    entity->endAddingComponents();
    if (out) *out = entity;
    return component;
  }
  uint32_t frame(double seconds = 1.0 / 60.0) {
    callerTimer.update(seconds);
    return world->update(&callerTimer, &camera);
  }
  bool inWorld(const hxParticleEffect* effect) const {
    for (hxParticleEffect* e : world->particleSystem->effects)
      if (e == effect) return true;
    return false;
  }

  TestHeap heap{8 << 20};
  hxGameEngineSystems systems{};
  std::unique_ptr<hxGameEntityManager> entities = std::make_unique<hxGameEntityManager>();
  hxWorldSystemTable table;
  hxGameWorld* world = nullptr;
  hxTimer callerTimer;
  hxGfxCamera camera;
};

}  // namespace particletest
