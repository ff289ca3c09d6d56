// The audio emitter components' world: an audio manager started over the audio fixture, an
// entity manager with the audio module's component types, and a world whose only per-world system
// is the audio module's emitter set; helpers make components from property lists and run a world
// frame followed by the audio update.
#pragma once
#include "engine/audio/audio_emitter_components.h"
#include "engine/audio/audio_emitter_set.h"
#include "engine/audio/audio_module.h"
#include "engine/core/engine_systems.h"
#include "engine/framework/entity.h"
#include "engine/framework/entity_manager.h"
#include "engine/framework/world.h"
#include "engine/framework/world_systems.h"
#include "engine/render/camera.h"
#include "engine/render/frustum.h"
#include "tools/content/audio_files.h"
#include "tests/audio/audio_fixture.h"
#include "tests/support/test_heap.h"
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

// In a namespace of their own: other fixtures name their property records alike.
namespace audiotest {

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

inline Matrix4x4 at(float x, float y, float z) {
  Matrix4x4 m = hxMatrix4x4Identity();
  m.m[12] = x;
  m.m[13] = y;
  m.m[14] = z;
  return m;
}

inline constexpr char kSound[] = "engine/sfx/hum.ado";

class AudioComponentTest : public AudioTest {
 protected:
  void SetUp() override {
    AudioTest::SetUp();
    start();
    ASSERT_TRUE(dir.write("engine/sfx/hum.ado", AdoFile{}.bytes()));
    systems.audioManager = audio.get();
    systems.entityManager = manager.get();
    manager->init(&systems, heap.get());
    hxAudioModule.registerComponents(manager.get());
    hxAudioModule.registerWorldSystems(&table);
    systems.worldSystems = &table;
    world = hxGameWorld::create(&systems, heap.get());
    ASSERT_NE(world, nullptr);
    ASSERT_NE(world->audioEmitters, nullptr);
    callerTimer.init();
  }
  void TearDown() override {
    if (world) hxGameWorld::destroy(world);
    for (hxGameEntity& entity : manager->pool)
      if (entity.handle != hxEntityHandleNone) manager->destroyEntity(entity.handle);
    audio->flush();
    EXPECT_EQ(audio->soundCache.count, 0u) << "every sound reference was released";
    EXPECT_EQ(audio->deferredEmitters.size + audio->deferredSounds.size, 0u);
    AudioTest::TearDown();
  }

  hxGameEntityComponent* makeComponent(hxGameEntity* entity, uint32_t type, const std::vector<Property>& properties) {
    hxGameEntityComponent* component = manager->createComponent(type, 0x61756431);
    EXPECT_NE(component, nullptr);
    std::vector<uint64_t> values;
    std::vector<uint32_t> kinds;
    for (const Property& p : properties) {
      values.push_back(p.value);
      kinds.push_back(p.kind);
    }
    component->init(&systems, heap.get(), values.data(), kinds.data(), uint32_t(values.size()));
    entity->addComponent(component);
    return component;
  }
  // An entity with an AudioEmitter of the given play on add (distance scale 1, no cone).
  hxGameEntityComponentAudioEmitter* makeEmitter(hxGameEntity** out, uint32_t playOnAdd, const char* file = kSound) {
    hxGameEntity* entity = manager->createEntity("speaker", 1);
    auto* component = static_cast<hxGameEntityComponentAudioEmitter*>(makeComponent(
        entity, TypeAudioEmitter,
        {text(file), f32(1.0f), u32(0), f32(0.0f), f32(0.0f), u32(1), u32(50), u32(playOnAdd)}));
    entity->endAddingComponents();
    *out = entity;
    return component;
  }
  // One world frame, then the audio update with the listener at the origin; the commands the
  // update queued.
  std::vector<hxAudioHandler> frame() {
    callerTimer.update(1.0 / 60.0);
    world->update(&callerTimer, &camera);
    const uint64_t before = audio->batch.size;
    audio->update(world->audioEmitters, &listener);
    std::vector<hxAudioHandler> handlers;
    for (uint64_t i = before; i < audio->batch.size; ++i) handlers.push_back(audio->batch[i].handler);
    return handlers;
  }
  static uint64_t count(const std::vector<hxAudioHandler>& handlers, hxAudioHandler handler) {
    return uint64_t(std::count(handlers.begin(), handlers.end(), handler));
  }
  bool inSet(hxAudioEmitter* emitter) const {
    const auto& emitters = world->audioEmitters->emitters;
    return std::find(emitters.begin(), emitters.end(), emitter) != emitters.end();
  }

  TestHeap heap{8 << 20};
  hxGameEngineSystems systems{};
  std::unique_ptr<hxGameEntityManager> manager = std::make_unique<hxGameEntityManager>();
  hxWorldSystemTable table;
  hxGameWorld* world = nullptr;
  hxTimer callerTimer;
  hxGfxCamera camera;
  hxAudioListener listener{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}, {0, 0, 0}};
};

}  // namespace audiotest
