// The audio emitter components in a world whose only per-world system is the audio module's
// emitter set, and the world's set itself: properties, world membership, queries, the inert
// component, the sequence target and the world's release.
#include "tests/audio/audio_component_fixture.h"

namespace {

using namespace audiotest;

// Each case lists properties in table order. For the info component that order is file, distance
// scale, cone switch, inner and outer angle, loop, group, flags and priority. The emitter has
// file, scale, cone switch, the two angles, group, priority and play on add, so it has no loop or
// flags property.
TEST_F(AudioComponentTest, PropertiesBecomeTheSoundParametersGroupFlagsAndPriority) {
  struct Case {
    const char* what;
    uint32_t type;
    std::vector<Property> properties;
    hxAudioSoundParams params;
    uint32_t group, flags;
    uint16_t priority;
  };
  // A zero cone switch replaces both given angles with this value, as in the second case with its
  // 0.5 and 1.5.
  const float cone = hxAudioNoConeAngle;
  const Case cases[] = {
      {"info with a cone and end notification", TypeAudioEmitterInfo,
       {text(kSound), f32(2.0f), u32(1), f32(0.5f), f32(1.5f), u32(0), u32(2), u32(1), u32(0x8001)},
       {2.0f, 0.5f, 1.5f, 0}, 2, hxAudioEmitterFlagEndCallback, 0x8001},
      {"info without a cone, looping", TypeAudioEmitterInfo,
       {text(kSound), f32(1.0f), u32(0), f32(0.5f), f32(1.5f), u32(7), u32(1), u32(0), u32(3)},
       {1.0f, cone, cone, hxAudioSoundLoop}, 1, 0, 3},
      {"emitter: always looping, flags 0", TypeAudioEmitter,
       {text(kSound), f32(3.0f), u32(1), f32(0.25f), f32(0.75f), u32(0), u32(9), u32(1)},
       {3.0f, 0.25f, 0.75f, hxAudioSoundLoop}, 0, 0, 9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hxGameEntity* entity = manager->createEntity("e", 1);
    hxGameEntityComponent* component = makeComponent(entity, c.type, c.properties);
    // Both component types report the same low update priority, whatever their sound priority
    // property holds.
    EXPECT_EQ(component->priority, uint32_t(PriorityLow));
    hxAudioSound* sound;
    uint32_t group, flags;
    uint16_t priority;
    if (c.type == TypeAudioEmitter) {
      auto* e = static_cast<hxGameEntityComponentAudioEmitter*>(component);
      sound = e->sound;
      group = e->group;
      flags = e->flags;
      priority = e->soundPriority;
      // Only the emitter component spawns an emitter at init, disabled and carrying the sound
      // priority (9 in its case).
      ASSERT_NE(e->emitter, nullptr);
      EXPECT_EQ(e->emitter->enabled, 0u) << "spawned disabled";
      EXPECT_EQ(e->emitter->priority, c.priority);
    } else {
      auto* e = static_cast<hxGameEntityComponentAudioEmitterInfo*>(component);
      sound = e->sound;
      group = e->group;
      flags = e->flags;
      priority = e->soundPriority;
    }
    ASSERT_NE(sound, nullptr);
    // Any nonzero loop value becomes the loop flag, such as the 7 of the second case. The emitter
    // case gets the flag with no loop property at all.
    EXPECT_EQ(std::memcmp(&sound->params, &c.params, sizeof(c.params)), 0);
    EXPECT_EQ(group, c.group);
    EXPECT_EQ(flags, c.flags);
    EXPECT_EQ(priority, c.priority);
    manager->destroyEntity(entity->handle);
    // Destroying the entity drops the component's sound reference, so the cache is empty before
    // the next case loads the same file.
    EXPECT_EQ(audio->soundCache.count, 0u);
  }
}

// The first info component does not loop and the second does. The emitter always loops, and with
// scale 1 and no cone its parameters equal the looped info's. So three components need two cache
// entries, although their group, flags and priority differ.
TEST_F(AudioComponentTest, InfoAndEmitterShareASoundOnlyWhenTheParametersMatchBytewise) {
  hxGameEntity* entity = manager->createEntity("e", 1);
  auto* once = static_cast<hxGameEntityComponentAudioEmitterInfo*>(makeComponent(
      entity, TypeAudioEmitterInfo, {text(kSound), f32(1.0f), u32(0), f32(0), f32(0), u32(0), u32(1), u32(0), u32(1)}));
  auto* looped = static_cast<hxGameEntityComponentAudioEmitterInfo*>(makeComponent(
      entity, TypeAudioEmitterInfo, {text(kSound), f32(1.0f), u32(0), f32(0), f32(0), u32(1), u32(1), u32(0), u32(1)}));
  auto* emitter = static_cast<hxGameEntityComponentAudioEmitter*>(makeComponent(
      entity, TypeAudioEmitter, {text(kSound), f32(1.0f), u32(0), f32(0), f32(0), u32(1), u32(1), u32(1)}));
  EXPECT_NE(once->sound, emitter->sound);
  EXPECT_EQ(looped->sound, emitter->sound);
  EXPECT_EQ(audio->soundCache.count, 2u);
  manager->destroyEntity(entity->handle);
}

// Each case leaves the component with no loadable sound: a path with no file, a number where the
// path string belongs, or no properties. Every call is still made on it and must do nothing and
// report no hits.
TEST_F(AudioComponentTest, MissingContentLeavesTheComponentInert) {
  struct Case {
    const char* what;
    std::vector<Property> properties;
  };
  const Case cases[] = {
      {"missing file", {text("engine/sfx/none.ado"), f32(1), u32(0), f32(0), f32(0), u32(1), u32(1), u32(1)}},
      {"a number for the file", {u32(5), f32(1), u32(0), f32(0), f32(0), u32(1), u32(1), u32(1)}},
      {"no properties", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log.clear();
    hxGameEntity* entity = manager->createEntity("e", 1);
    auto* component = static_cast<hxGameEntityComponentAudioEmitter*>(
        makeComponent(entity, TypeAudioEmitter, c.properties));
    entity->endAddingComponents();
    EXPECT_GT(log.count(), 0u);
    EXPECT_EQ(component->emitter, nullptr);
    EXPECT_EQ(entity->getWorldTransform(), nullptr) << "an inert component takes no transform";
    // The world accepts the entity although its component has no emitter and no transform.
    ASSERT_TRUE(world->addEntityImmediate(entity, at(1, 2, 3)));
    component->play();
    frame();
    float sphere[4] = {};
    EXPECT_EQ(component->getBoundingSphere(sphere), 0u);
    hxRay ray{{0, 0, -5}, {0, 0, 1}, 100};
    float distance = -1;
    EXPECT_EQ(component->rayTest(nullptr, &ray, &distance), 0u);
    EXPECT_TRUE(world->removeEntityImmediate(entity));
    EXPECT_EQ(world->audioEmitters->emitters.size, 0u);
    manager->destroyEntity(entity->handle);
  }
  EXPECT_EQ(audio->soundCache.count, 0u);
}

// Six of the eight emitter properties are given. The file loads and the group of 2 is read, while
// the absent priority and play on add count as zero and are logged.
TEST_F(AudioComponentTest, FewerPropertiesThanTheTableCountAsZero) {
  hxGameEntity* entity = manager->createEntity("e", 1);
  log.clear();
  auto* component = static_cast<hxGameEntityComponentAudioEmitter*>(
      makeComponent(entity, TypeAudioEmitter, {text(kSound), f32(2.0f), u32(0), f32(0), f32(0), u32(2)}));
  EXPECT_TRUE(log.contains("missing"));
  ASSERT_NE(component->emitter, nullptr);
  EXPECT_EQ(component->soundPriority, 0u);
  EXPECT_EQ(component->playOnAdd, 0u);
  EXPECT_EQ(component->group, 2u);
  manager->destroyEntity(entity->handle);
}

// With play on add set, the first frame starts the voice and the later play starts nothing. With
// it clear the two counts swap, so each count is the flag or its complement.
TEST_F(AudioComponentTest, WorldMembershipStartsStopsAndResumesTheEmitter) {
  struct Case {
    uint32_t playOnAdd;
  };
  for (const Case c : {Case{1}, Case{0}}) {
    SCOPED_TRACE(c.playOnAdd);
    hxGameEntity* entity;
    hxGameEntityComponentAudioEmitter* component = makeEmitter(&entity, c.playOnAdd);
    hxAudioEmitter* emitter = component->emitter;
    ASSERT_TRUE(world->addEntityImmediate(entity, at(1, 0, 0)));
    EXPECT_TRUE(inSet(emitter));
    EXPECT_EQ(emitter->transform[3][0], 1.0f);
    EXPECT_EQ(count(frame(), hxAudioBackend::start), c.playOnAdd);
    component->play();
    EXPECT_EQ(count(frame(), hxAudioBackend::start), 1u - c.playOnAdd);
    EXPECT_EQ(emitter->playing, 1u);
    const uint64_t before = audio->batch.size;
    // Removal queues the stop at once, with no frame in between, and takes the emitter out of the
    // set.
    EXPECT_TRUE(world->removeEntityImmediate(entity));
    ASSERT_EQ(audio->batch.size, before + 1);
    EXPECT_EQ(audio->batch[before].handler, hxAudioBackend::stop);
    EXPECT_EQ(emitter->playing, 0u);
    EXPECT_FALSE(inSet(emitter));
    EXPECT_EQ(component->emitter, emitter) << "the emitter and its voice remain";
    // On re-adding only play on add decides; the play call made before the removal does not carry
    // over.
    ASSERT_TRUE(world->addEntityImmediate(entity, at(1, 0, 0)));
    EXPECT_EQ(count(frame(), hxAudioBackend::start), c.playOnAdd) << "play on add decides again";
    component->pause();
    // Pausing queues a stop only for a playing voice, so one appears exactly when play on add
    // restarted it.
    EXPECT_EQ(count(frame(), hxAudioBackend::stop), c.playOnAdd);
    component->reset();
    // Reset returns the enabled state to the play on add value.
    EXPECT_EQ(emitter->enabled, c.playOnAdd);
    EXPECT_TRUE(world->removeEntityImmediate(entity));
    manager->destroyEntity(entity->handle);
    audio->flush();
  }
}

TEST_F(AudioComponentTest, TheSequenceTargetPlaysAndPausesThroughTheRegisteredEntry) {
  ASSERT_NE(table.sequenceTargets.playAudio, nullptr);
  hxGameEntity* entity;
  hxGameEntityComponentAudioEmitter* component = makeEmitter(&entity, 0);
  // The table's entry works on the component alone: true enables its emitter and false disables
  // it, with the entity in no world.
  table.sequenceTargets.playAudio(component, true);
  EXPECT_EQ(component->emitter->enabled, 1u);
  table.sequenceTargets.playAudio(component, false);
  EXPECT_EQ(component->emitter->enabled, 0u);
  manager->destroyEntity(entity->handle);
}

TEST_F(AudioComponentTest, TheOffsetPlacesTheEmitterAndItsQueries) {
  hxGameEntity* entity;
  hxGameEntityComponentAudioEmitter* component = makeEmitter(&entity, 1);
  component->offset = at(1, 0, 0);
  ASSERT_TRUE(world->addEntityImmediate(entity, at(10, 0, 0)));
  // On add the emitter gets the offset times the entity transform: 1 plus 10 gives x 11.
  EXPECT_EQ(component->emitter->transform[3][0], 11.0f) << "offset x entity at add";
  entity->setWorldTransform(at(20, 0, 0));
  EXPECT_EQ(component->emitter->transform[3][0], 20.0f) << "copied without the offset";
  // The post update applies the offset again to the entity's 20, giving 21.
  component->postUpdate(nullptr, nullptr);
  EXPECT_EQ(component->emitter->transform[3][0], 21.0f) << "the entity moved to 20; the offset applied";

  float sphere[4] = {};
  EXPECT_EQ(component->getBoundingSphere(sphere), 1u);
  // The sphere is reported relative to the entity: its centre is the offset's translation and its
  // radius 0.1.
  EXPECT_EQ(std::vector<float>(sphere, sphere + 4), (std::vector<float>{1, 0, 0, 0.1f}));

  struct RayCase {
    float x;
    bool hit;
  };
  // The emitter is at x 21 with radius 0.1, so +z rays at 21 and 21.09 hit while 20 and 21.2 miss.
  // The ray at 21 starts at z -5 and meets the surface at z -0.1, a distance of 4.9.
  for (const RayCase& r : {RayCase{21.0f, true}, RayCase{21.09f, true}, RayCase{20.0f, false}, RayCase{21.2f, false}}) {
    hxRay ray{{r.x, 0, -5}, {0, 0, 1}, 100};
    float distance = -1;
    EXPECT_EQ(component->rayTest(nullptr, &ray, &distance), r.hit ? 1u : 0u) << r.x;
    if (r.x == 21.0f) {
      EXPECT_NEAR(distance, 4.9f, 1e-4f);
    }
  }
  struct FrustumCase {
    float planeX;  // a plane x = planeX whose outside is +x; the other five far away
    uint32_t inside;
  };
  // At 22 the sphere is wholly inside. At 20.95 its centre is 0.05 past the plane but within the
  // radius, so it still counts. At 20.85 it is 0.15 past and is culled.
  for (const FrustumCase& f : {FrustumCase{22.0f, 1}, FrustumCase{20.95f, 1}, FrustumCase{20.85f, 0}}) {
    hxFrustum frustum;
    // These five planes face +z at 1000, far from the sphere, so only plane 0 decides.
    for (hxPlane& plane : frustum.planes) plane = {{0, 0, 1}, -1000};
    frustum.planes[0] = {{1, 0, 0}, -f.planeX};
    EXPECT_EQ(component->frustumTest(&frustum), f.inside) << f.planeX;
  }
  EXPECT_TRUE(world->removeEntityImmediate(entity));
  manager->destroyEntity(entity->handle);
}

TEST_F(AudioComponentTest, AComponentInAWorldPlaysItsLoopThroughTheDevice) {
  hxGameEntity* entity;
  makeEmitter(&entity, 1);
  ASSERT_TRUE(world->addEntityImmediate(entity, at(0.5f, 0, 0)));
  frame();
  audio->flush();
  EXPECT_GT(peak(render(4096)), 0.0f) << "64 bytes of samples, looped well past their length";
  EXPECT_GT(peak(render(4096)), 0.0f);
  EXPECT_TRUE(world->removeEntityImmediate(entity));
  audio->flush();
  render(256);  // the stop takes effect
  EXPECT_EQ(peak(render(1024)), 0.0f);
  manager->destroyEntity(entity->handle);
}

TEST_F(AudioComponentTest, WorldReleaseDestroysEveryEmitterLeftInItsSet) {
  // As a script spawns one without automatic release: not transient, left in the set.
  hxAudioSoundParams params{1.0f, hxAudioNoConeAngle, hxAudioNoConeAngle, hxAudioSoundLoop};
  hxAudioSound* sound = audio->loadSound(kSound, params);
  ASSERT_NE(sound, nullptr);
  // The third argument carries the flags: none for the loop, the transient mask for the one-shot.
  hxAudioEmitter* looping = audio->spawnEmitter(sound, 1, 0, 1);
  hxAudioEmitter* oneShot = audio->spawnEmitter(sound, 1, hxAudioEmitterTransientMask, 1);
  for (hxAudioEmitter* e : {looping, oneShot}) {
    // Only the translation is set, x 0.5 inside the audible range; the rest of the matrix stays
    // zero.
    std::memset(e->transform, 0, sizeof(e->transform));
    e->transform[3][0] = 0.5f;
    e->enabled = 1;
    world->audioEmitters->add(e);
  }
  frame();
  audio->flush();
  // The count is read after the flush, so the later drop of exactly two is these emitters' voices.
  const uint32_t live = hxSndLiveVoiceCount();
  EXPECT_GT(peak(render(1024)), 0.0f);
  log.clear();
  hxGameWorld::destroy(world);
  world = nullptr;
  EXPECT_TRUE(log.contains("emitters left in a released set are destroyed"));
  EXPECT_EQ(sound->emitterCount, 0u);
  audio->flush();
  EXPECT_EQ(hxSndLiveVoiceCount(), live - 2);
  render(256);
  EXPECT_EQ(peak(render(1024)), 0.0f) << "nothing plays after its world is gone";
  // The reference loadSound took is released last, once no emitter uses the sound.
  audio->releaseSound(sound);
}

}  // namespace
