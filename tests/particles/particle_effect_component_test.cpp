// The ParticleEffect component and the world's particle wiring, in a world whose per-world
// systems are the particles module's and the world's animation list: templates, properties, the
// attach joint, the transform conversion, queries, enabling and reset, re-adding, the inert
// component, the sequence target and a world cleared with live effects.
#include "tests/particles/particle_world_fixture.h"

using namespace particletest;

// The system shares the manager's heap, the engine, the world's animation list and its render
// scene. A fresh world holds no live effects and no pending draw commands, and the sequence table
// routes particle enabling to hxParticleSequenceEnable.
TEST_F(ParticleWorldTest, TheWorldsParticleSystemIsWiredToItsSceneAndAnimationList) {
  hxParticleSystem* system = world->particleSystem;
  EXPECT_EQ(system->manager, &manager);
  EXPECT_EQ(system->heap, &manager.heap);
  EXPECT_EQ(system->gfx, engine.get());
  EXPECT_EQ(system->animations, world->animInstances);
  EXPECT_EQ(system->scene, world->renderScene);
  EXPECT_EQ(system->seed, 1u);
  EXPECT_EQ(system->effects.size, 0u);
  EXPECT_EQ(system->commands.size, 0u);
  EXPECT_EQ(table.sequenceTargets.enableParticles, &hxParticleSequenceEnable);
}

TEST_F(ParticleWorldTest, AnEntityTemplateWithAParticleEffectStepsItsEffectInARunningWorld) {
  EntFile ent;
  EntFile::Component fx{TypeParticleEffect, tag("fx01"), {EntFile::text(kSpark)}};
  const Matrix4x4 offset = translation(1, 2, 3);
  // Each of the sixteen offset floats is stored as its raw 32-bit pattern in a number property
  // after the file name. The memcpy copies the bits without a type-punning cast.
  for (float v : offset.m) {
    uint32_t word;
    std::memcpy(&word, &v, 4);
    fx.properties.push_back(EntFile::number(1, word));
  }
  // The property after the matrix is the enable flag; 1 lets the effect join the world already
  // emitting.
  fx.properties.push_back(EntFile::number(1, 1));
  ent.components = {fx};
  write("engine/e/torch.ent", ent.bytes());
  hxGameEntity* entity = entities->createEntityFromFile("torch", "engine/e/torch.ent", nullptr, nullptr, nullptr);
  ASSERT_NE(entity, nullptr);
  auto* component = static_cast<hxGameEntityComponentParticleEffect*>(entity->getComponent(tag("fx01")));
  ASSERT_NE(component, nullptr);
  ASSERT_NE(component->effect, nullptr);
  EXPECT_EQ(component->priority, uint32_t(PriorityLow));
  // Adding the entity is what puts the component's effect into the world's particle system. Before
  // this the effect exists but is not stepped.
  ASSERT_TRUE(world->addEntityImmediate(entity, translation(10, 0, 0)));
  EXPECT_TRUE(inWorld(component->effect));
  for (int i = 0; i < 10; ++i) frame();
  const hxParticleEmitter& emitter = component->effect->emitters[0];
  EXPECT_GT(emitter.count, 0u) << "the world stepped the effect";
  const Matrix4x4 placed = hxDualQuat::toMatrix(component->effect->transform);
  // The entity at x = 10 plus the offset (1, 2, 3) gives (11, 2, 3) in the translation column,
  // elements 12 to 14.
  EXPECT_FLOAT_EQ(placed.m[12], 11.0f);
  EXPECT_FLOAT_EQ(placed.m[13], 2.0f);
  EXPECT_FLOAT_EQ(placed.m[14], 3.0f);
  // The first particle's x matches the effect's placement, so spawning uses the offset transform
  // and not the bare entity position.
  EXPECT_FLOAT_EQ(emitter.billboard.particles[0].position[0], 11.0f) << "spawned at the offset from the entity";

  // Moving the entity reaches the effect on the next frame: 20 plus the offset's 1 gives 21.
  entity->setWorldTransform(translation(20, 0, 0));
  frame();
  EXPECT_FLOAT_EQ(hxDualQuat::toMatrix(component->effect->transform).m[12], 21.0f);
  ASSERT_TRUE(world->removeEntityImmediate(entity));
  EXPECT_FALSE(inWorld(component->effect));
}

TEST_F(ParticleWorldTest, TheJointIsReadOnlyFromNineteenPropertiesAndAnUnknownOneFollowsTheEntity) {
  // With an identity rotation the translation is twice the dual part's vector, so a dual y of 2.5
  // puts the joint at y = 5.
  const hxDualQuat tip = {{0, 0, 0, 1}, {0, 2.5f, 0, 0}};  // five units up
  struct Case {
    const char* what;
    const char* joint;
    int count;
    const char* name;  // the component's joint name
    int32_t index;
    float y;  // of the effect after the entity joins at the origin
  } cases[] = {
      {"18 properties ignore what follows", "tip", 18, nullptr, -1, 0.0f},
      {"a known joint", "tip", 19, "tip", 1, 5.0f},
      {"an empty name is none", "", 19, nullptr, -1, 0.0f},
      {"an unknown joint follows the entity", "elbow", 19, "elbow", -1, 0.0f},
  };
  // Every case appends the joint name as the nineteenth property. The count passed to make decides
  // whether it is read, so 18 drops it.
  for (const Case& c : cases) {
    std::vector<Property> props = properties(kSpark, hxMatrix4x4Identity(), 1);
    props.push_back(text(c.joint));
    hxGameEntity* entity = nullptr;
    hxGameEntityComponentParticleEffect* component =
        make(props, &entity, c.count, {"root", "tip"}, {{{0, 0, 0, 1}, {0, 0, 0, 0}}, tip});
    ASSERT_NE(component->effect, nullptr) << c.what;
    if (c.name) {
      ASSERT_NE(component->jointName, nullptr) << c.what;
      EXPECT_STREQ(component->jointName, c.name) << c.what;
    } else {
      EXPECT_EQ(component->jointName, nullptr) << c.what;
    }
    // "tip" is the second of the joints {"root", "tip"}, so it resolves to index 1. An unknown
    // name is kept but has index -1.
    EXPECT_EQ(component->jointIndex, c.index) << c.what;
    ASSERT_TRUE(world->addEntityImmediate(entity, hxMatrix4x4Identity()));
    // Only a resolved joint lifts the effect to y = 5. Every other case follows the entity, which
    // sits at the origin.
    EXPECT_FLOAT_EQ(hxDualQuat::toMatrix(component->effect->transform).m[13], c.y) << c.what;
    ASSERT_TRUE(world->removeEntityImmediate(entity));
    // Each case destroys its entity so that the next case starts from an empty world.
    entities->destroyEntity(entity->handle);
  }
}

TEST_F(ParticleWorldTest, AJointIndexPastTheEntitysRebuiltJointsFallsBackToTheEntity) {
  std::vector<Property> props = properties(kSpark, hxMatrix4x4Identity(), 1);
  props.push_back(text("tip"));
  hxGameEntity* entity = nullptr;
  auto* component =
      make(props, &entity, -1, {"root", "tip"}, {{{0, 0, 0, 1}, {0, 0, 0, 0}}, {{0, 0, 0, 1}, {0, 2.5f, 0, 0}}});
  ASSERT_EQ(component->jointIndex, 1);
  ASSERT_TRUE(world->addEntityImmediate(entity, translation(3, 0, 0)));
  // The hierarchy rebuilds the joints with one joint only.
  entity->releaseJoints();
  const char* root[] = {"root"};
  uint16_t index = 0;
  ASSERT_TRUE(entity->addJoints(LODHigh, 1, root, nullptr, &index));
  // The rebuilt joint set has one joint, so the stored index 1 now lies past its end.
  ASSERT_EQ(entity->getJointCount(LODCommon), 1u);
  for (int i = 0; i < 3; ++i) frame();
  const Matrix4x4 placed = hxDualQuat::toMatrix(component->effect->transform);
  // The effect follows the entity at x = 3 and not the joint's y = 5, which shows the out-of-range
  // index is not used.
  EXPECT_FLOAT_EQ(placed.m[12], 3.0f);
  EXPECT_FLOAT_EQ(placed.m[13], 0.0f);
  // A direct setWorldTransform places the effect at the given matrix, here with the identity
  // offset, so x = 7.
  component->setWorldTransform(translation(7, 0, 0));
  EXPECT_FLOAT_EQ(hxDualQuat::toMatrix(component->effect->transform).m[12], 7.0f);
}

TEST_F(ParticleWorldTest, TheTransformConversionGivesTheHandComputedDualQuaternions) {
  // h is the float nearest the square root of one half: the cosine and sine of 45 degrees, half of
  // a quarter turn.
  const float h = 0.70710677f;
  // Identity offset: the source alone.
  auto* component = make(properties(kSpark, hxMatrix4x4Identity(), 1));
  component->setWorldTransform(hxMatrix4x4Identity());
  expectDualQuat(component->effect->transform, {0, 0, 0, 1, 0, 0, 0, 0}, "identity");
  // Trace 1: q = (0, h, 0, h); dual = (1, 2, 3, 0) x q / 2.
  component->setWorldTransform(quarterTurnY(1, 2, 3));
  expectDualQuat(component->effect->transform, {0, h, 0, h, -h, h, 2 * h, -h}, "quarter turn about y");
  // The offset applies first.
  component->offset = translation(0, 0, 1);
  component->setWorldTransform(quarterTurnY(1, 2, 3));
  // (0, 0, 1) turned by the source lands on (1, 0, 0); t = (2, 2, 3).
  expectDualQuat(component->effect->transform, {0, h, 0, h, -0.5f * h, h, 2.5f * h, -h}, "offset then source");
  // The bitwise match shows setWorldTransform stores exactly what effectTransform returns for the
  // same source.
  const hxDualQuat converted = component->effectTransform(quarterTurnY(1, 2, 3));
  EXPECT_EQ(std::memcmp(&component->effect->transform, &converted, sizeof(hxDualQuat)), 0);

  // A joint source: a quarter turn about z at (0, 5, 0), q = (0, 0, h, h), dual = (0, 5, 0, 0) x q / 2.
  const hxDualQuat joint = {{0, 0, h, h}, {2.5f * h, 2.5f * h, 0, 0}};
  std::vector<Property> props = properties(kSpark, hxMatrix4x4Identity(), 1);
  props.push_back(text("hand"));
  hxGameEntity* entity = nullptr;
  auto* attached = make(props, &entity, -1, {"hand"}, {joint});
  ASSERT_EQ(attached->jointIndex, 0);
  // postUpdate is called here without a world and places the effect from joint 0. With the
  // identity offset the effect's transform equals the joint pose itself.
  attached->postUpdate(nullptr, nullptr);
  expectDualQuat(attached->effect->transform, {0, 0, h, h, 2.5f * h, 2.5f * h, 0, 0}, "joint");
}

TEST_F(ParticleWorldTest, QueriesUseASmallSphereAtTheEffectAndTheBoundsFollowTheOffset) {
  Matrix4x4 offset = hxMatrix4x4Identity();
  offset.m[0] = offset.m[5] = offset.m[10] = 2;  // scaled by 2
  offset.m[12] = 1, offset.m[13] = 2, offset.m[14] = 3;
  hxGameEntity* entity = nullptr;
  auto* component = make(properties(kSpark, offset, 1), &entity);
  float sphere[4] = {};
  EXPECT_EQ(component->getBoundingSphere(sphere), 1u);
  EXPECT_FLOAT_EQ(sphere[0], 1.0f);
  EXPECT_FLOAT_EQ(sphere[1], 2.0f);
  EXPECT_FLOAT_EQ(sphere[2], 3.0f);
  // The centre is the offset's translation (1, 2, 3). The radius stays 0.2 although the offset
  // scales by 2.
  EXPECT_FLOAT_EQ(sphere[3], 0.2f);
  EXPECT_EQ(component->getQueryCategory(), 1u);
  EXPECT_EQ(component->queryFlag(), 0u);

  component->offset = hxMatrix4x4Identity();
  component->setWorldTransform(translation(0, 0, 5));
  hxRay ray;
  ray.origin = {0, 0, 0};
  ray.direction = {0, 0, 1};
  ray.maxDistance = 100;
  float distance = 0;
  EXPECT_EQ(component->rayTest(nullptr, &ray, &distance), 1u);
  // The effect sits at z = 5, and the hit at 4.9 means the ray meets a sphere of radius 0.1 there.
  EXPECT_NEAR(distance, 4.9f, 1e-5f);
  ray.origin = {0.2f, 0, 0};
  // Shifted 0.2 sideways, the ray passes outside that radius and reports no hit.
  EXPECT_EQ(component->rayTest(nullptr, &ray, &distance), 0u);

  hxFrustum frustum{};
  for (hxPlane& p : frustum.planes) p = {{0, 0, 0}, -1};  // everything inside
  EXPECT_EQ(component->frustumTest(&frustum), 1u);
  frustum.planes[0] = {{0, 0, 1}, -5.05f};  // the centre 0.05 beyond: still touching
  EXPECT_EQ(component->frustumTest(&frustum), 1u);
  frustum.planes[0] = {{0, 0, 1}, -4.85f};  // 0.15 beyond
  EXPECT_EQ(component->frustumTest(&frustum), 0u);
}

TEST_F(ParticleWorldTest, EmissionFollowsPropertySeventeenScriptsAndTheSequenceUntilAReset) {
  hxGameEntity* entity = nullptr;
  // The enable property 0 leaves the stored flag at 0, so the effect joins the world with emission
  // disabled.
  auto* component = make(properties(kSpark, hxMatrix4x4Identity(), 0), &entity);
  ASSERT_NE(component->effect, nullptr);
  EXPECT_EQ(component->enabled, 0u);
  ASSERT_TRUE(world->addEntityImmediate(entity, hxMatrix4x4Identity()));
  for (int i = 0; i < 10; ++i) frame();
  EXPECT_EQ(component->effect->emitters[0].count, 0u) << "joins with emission off and stays empty";

  component->setEnableParticle(true);
  // setEnableParticle changes only the effect's emission flag. The stored enabled value, read from
  // the file, is left as it was.
  EXPECT_EQ(component->enabled, 0u) << "a script does not change the file's setting";
  for (int i = 0; i < 10; ++i) frame();
  EXPECT_GT(component->effect->emitters[0].count, 0u);

  // The reset restores emission from the stored flag and clears the live particles, undoing the
  // script.
  component->reset();
  EXPECT_NE(component->effect->flags & ParticleEffectEmissionDisabled, 0u) << "the reset undoes the script";
  EXPECT_EQ(component->effect->emitters[0].count, 0u);

  // The sequence target sets and clears the effect's emission flag directly, in both directions.
  table.sequenceTargets.enableParticles(component, true);
  EXPECT_EQ(component->effect->flags & ParticleEffectEmissionDisabled, 0u);
  table.sequenceTargets.enableParticles(component, false);
  EXPECT_NE(component->effect->flags & ParticleEffectEmissionDisabled, 0u);
}

TEST_F(ParticleWorldTest, ReAddingTheEntityPrewarmsOnlyAfterAReset) {
  hxGameEntity* entity = nullptr;
  auto* component = make(properties(kQuiet, hxMatrix4x4Identity(), 1), &entity);
  hxParticleEffect* effect = component->effect;
  ASSERT_NE(effect, nullptr);
  ASSERT_TRUE(world->addEntityImmediate(entity, hxMatrix4x4Identity()));
  // 0.5 s: a step that spawns, then a remainder step of 0.16666666 s.
  ASSERT_EQ(effect->emitters[0].count, 1u);
  // A particle's age counts only the steps after the one that spawned it, so here it equals the
  // remainder step alone.
  EXPECT_EQ(effect->emitters[0].billboard.life[0].age, 0.16666666f);
  // The prewarm time is zeroed once it has run, which is why later adds do not prewarm again.
  EXPECT_EQ(effect->prewarmTime, 0.0f);

  ASSERT_TRUE(world->removeEntityImmediate(entity));
  ASSERT_TRUE(world->addEntityImmediate(entity, hxMatrix4x4Identity()));
  // An unchanged age after a remove and re-add shows that nothing was stepped at the second add.
  EXPECT_EQ(effect->emitters[0].billboard.life[0].age, 0.16666666f) << "no second prewarm";

  ASSERT_TRUE(world->removeEntityImmediate(entity));
  component->reset();
  // The reset restores the effect's prewarm time of 0.5 s and empties its emitter so that the next
  // add prewarms again.
  EXPECT_EQ(effect->prewarmTime, 0.5f);
  EXPECT_EQ(effect->emitters[0].count, 0u);
  EXPECT_EQ(effect->emitters[0].curves.head.duration, FLT_MAX) << "the spent burst is re-armed";
  ASSERT_TRUE(world->addEntityImmediate(entity, hxMatrix4x4Identity()));
  ASSERT_EQ(effect->emitters[0].count, 1u);
  // The age matches the first add, so the whole 0.5 s prewarm ran again from a re-armed, empty
  // emitter.
  EXPECT_EQ(effect->emitters[0].billboard.life[0].age, 0.16666666f);
  EXPECT_EQ(effect->prewarmTime, 0.0f);
}

TEST_F(ParticleWorldTest, AComponentWithNothingToShowIsInert) {
  struct Case {
    const char* what;
    std::vector<Property> props;
  } cases[] = {
      {"a missing file", properties("engine/fx/none.fx", hxMatrix4x4Identity(), 1)},
      {"a number for the file", {u32(7)}},
  };
  for (const Case& c : cases) {
    log.clear();
    hxGameEntity* entity = nullptr;
    auto* component = make(c.props, &entity);
    EXPECT_EQ(component->effect, nullptr) << c.what;
    // Each failure writes at least one log message rather than failing silently.
    EXPECT_GT(log.count(), 0u) << c.what;
    // An inert component never asks its entity for a world transform.
    EXPECT_EQ(entity->getWorldTransform(), nullptr) << c.what << ": it took no transform";
    ASSERT_TRUE(world->addEntityImmediate(entity, hxMatrix4x4Identity()));
    // No effect means nothing joins the world's particle system.
    EXPECT_EQ(world->particleSystem->effects.size, 0u) << c.what;
    frame();
    float sphere[4];
    // Every call from here on must tolerate the null effect. The bounding sphere reports 0,
    // meaning there are no bounds.
    EXPECT_EQ(component->getBoundingSphere(sphere), 0u);
    component->setEnableParticle(true);
    component->reset();
    component->setWorldTransform(hxMatrix4x4Identity());
    ASSERT_TRUE(world->removeEntityImmediate(entity));
  }
}

TEST_F(ParticleWorldTest, InitFromAResourceBuildsAnEnabledEffectAtTheEntity) {
  hxParticleEffectResource* resource = manager.acquireEffect(kSpark);
  ASSERT_NE(resource, nullptr);
  hxGameEntityComponentParticleEffect component;
  ASSERT_TRUE(component.initFromResource(&manager, resource));
  ASSERT_NE(component.effect, nullptr);
  EXPECT_EQ(component.enabled, 1u);
  EXPECT_EQ(component.jointIndex, -1);
  EXPECT_EQ(component.effect->flags & ParticleEffectEmissionDisabled, 0u);
  const Matrix4x4 identity = hxMatrix4x4Identity();
  EXPECT_EQ(std::memcmp(&component.offset, &identity, sizeof(Matrix4x4)), 0);
  // The count of 2 is the reference taken by acquireEffect plus the one the created effect holds.
  EXPECT_EQ(manager.resources.find(resource->nameHash)->referenceCount, 2u) << "the taken one and the effect's";
  // Release returns both references, including the one passed in, so the resource leaves the
  // manager's map with no separate release by the test.
  component.release(&systems, heap.get());
  EXPECT_EQ(manager.resources.map.count, 0u);
}

TEST_F(ParticleWorldTest, AWorldClearedWithLiveEffectsLeavesTheEffectHeapAsItWas) {
  // The fixture's world is destroyed first so that the baseline counts no world and no effects on
  // the manager's heap.
  hxGameWorld::destroy(world);
  world = nullptr;
  const uint64_t freeAtStart = freeBytes(&manager.heap);
  world = hxGameWorld::create(&systems, heap.get());
  ASSERT_NE(world, nullptr);
  hxGameEntity* entity = nullptr;
  make(properties(kSpark, hxMatrix4x4Identity(), 1), &entity);
  ASSERT_TRUE(world->addEntityImmediate(entity, hxMatrix4x4Identity()));
  // Effects the scripts spawned: one that lives until removed, one that goes when it ends.
  hxParticleEffectResource* resource = manager.acquireEffect(kSpark);
  ASSERT_NE(resource, nullptr);
  // One spawned effect stays until it is removed; the other, with auto-release, is freed by the
  // system once it has ended.
  for (uint8_t autoRelease : {0, 1}) {
    auto* effect = static_cast<hxParticleEffect*>(hxAlloc(&manager.heap, sizeof(hxParticleEffect)));
    ASSERT_TRUE(manager.createEffect(resource, effect));
    EXPECT_TRUE(world->particleSystem->addEffect(effect, {{0, 0, 0, 1}, {0, 0, 0, 0}}, autoRelease));
  }
  // Each created effect holds its own reference, so dropping the test's reference leaves the
  // resource alive.
  manager.releaseEffect(resource);
  for (int i = 0; i < 5; ++i) frame();
  // The three effects are the component's and the two spawned ones, all still running after five
  // frames.
  EXPECT_EQ(world->particleSystem->effects.size, 3u);
  hxGameWorld::destroy(world);
  world = nullptr;
  // Destroying the world frees every listed effect, including the one without auto-release. The
  // heap then returns exactly to its baseline, and every resource reference is given back.
  EXPECT_EQ(freeBytes(&manager.heap), freeAtStart);
  EXPECT_EQ(manager.resources.map.count, 0u);
}
