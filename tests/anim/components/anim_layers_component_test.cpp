// The AnimLayers component in a real world: its joints on its detail level, its instance on the
// world's list while enabled, its pose copied after each animation pass, and the inert
// component that bad properties or a missing layer file leave.
#include <gtest/gtest.h>

#include "engine/anim/anim_states.h"
#include "engine/anim/components/anim_layers_component.h"
#include "engine/framework/entity.h"
#include "tests/anim/components/anim_components_fixture.h"

namespace {

class AnimLayersComponent : public AnimComponents {
 protected:
  hxGameEntityComponentAnimLayers* layers(uint64_t lod = LODMid) {
    return component<hxGameEntityComponentAnimLayers>(TypeAnimLayers, {"anim/body.layers", lod});
  }
  static float rootX(const hxDualQuat& q) { return 2.0f * q.dual.x; }  // the root never turns
  static void expectSame(const hxDualQuat& a, const hxDualQuat& b) {
    EXPECT_FLOAT_EQ(a.real.z, b.real.z);
    EXPECT_FLOAT_EQ(a.real.w, b.real.w);
    EXPECT_FLOAT_EQ(a.dual.x, b.dual.x);
  }
};

TEST_F(AnimLayersComponent, RegistersItsJointsOnItsLevelAndCopiesThePoseAfterEveryPass) {
  hxGameEntityComponentAnimLayers* animation = layers(LODMid);
  EXPECT_EQ(animation->priority, uint32_t(PriorityHigh));
  hxGameEntity* hero = place(animation);
  ASSERT_EQ(hero->getJointCount(LODMid), 2u);
  EXPECT_EQ(hero->getJointCount(LODHigh), 0u);
  EXPECT_NE(hero->getWorldTransform(), nullptr);
  EXPECT_EQ(listed(), 1u);
  const hxAnimLayersInstance* instance = animation->getLayers();
  ASSERT_NE(instance, nullptr);
  hxDualQuat* joints = hero->getJointTransforms(LODMid);
  // Each animation joint has an entity joint of its own.
  EXPECT_LT(animation->jointMap[0], 2u);
  EXPECT_LT(animation->jointMap[1], 2u);
  EXPECT_NE(animation->jointMap[0], animation->jointMap[1]);

  startWorld();
  EXPECT_EQ(frame(2.5 * world->fixedStep), 2u);
  // The interpolated pass shows the remainder after the last fixed step.
  const float shown = world->timer.scaledTotalF32 + float(world->accumulator);
  EXPECT_NEAR(rootX(joints[animation->jointMap[0]]), 2.0f * shown, 1e-4f);
  expectSame(joints[animation->jointMap[1]], instance->outputPose[1]);
  EXPECT_GT(joints[animation->jointMap[1]].real.z, 0.0f);

  // The fixed-step pass copies too.
  joints[animation->jointMap[0]] = {};
  animation->postAnimUpdate(&callerTimer, &camera);
  expectSame(joints[animation->jointMap[0]], instance->outputPose[0]);
}

TEST_F(AnimLayersComponent, EnablingAndDisablingActOnlyOnAChange) {
  hxGameEntityComponentAnimLayers* animation = layers();
  hxGameEntity* hero = place(animation);
  startWorld();
  struct Case {
    bool enable;
    uint32_t listed;
  };
  const Case cases[] = {{false, 0}, {false, 0}, {true, 1}, {true, 1}, {false, 0}};
  for (const Case& c : cases) {
    animation->setIsEnable(c.enable);
    EXPECT_EQ(animation->enabled, c.enable ? 1u : 0u);
    EXPECT_EQ(listed(), c.listed) << "after setIsEnable(" << c.enable << ")";
  }
  // Disabled, the entity keeps the last copied pose while the world steps on.
  const hxDualQuat kept = hero->getJointTransforms(LODMid)[animation->jointMap[0]];
  EXPECT_EQ(frame(2.5 * world->fixedStep), 2u);
  EXPECT_FLOAT_EQ(hero->getJointTransforms(LODMid)[animation->jointMap[0]].dual.x, kept.dual.x);

  // Off an entity outside a world only the flag changes; joining the world lists it once.
  ASSERT_TRUE(world->removeEntityImmediate(hero));
  animation->setIsEnable(true);
  EXPECT_EQ(listed(), 0u);
  ASSERT_TRUE(world->addEntityImmediate(hero, hxMatrix4x4Identity()));
  EXPECT_EQ(listed(), 1u);
}

TEST_F(AnimLayersComponent, AnswersForItsJointsOnItsOwnLevelOnly) {
  hxGameEntityComponentAnimLayers* animation = layers(LODLow);
  place(animation);
  EXPECT_EQ(animation->getSubObjectCount(), 2u);
  EXPECT_EQ(animation->getJointCount(LODLow), 2u);
  EXPECT_EQ(animation->getJointCount(LODHigh), 0u);
  for (uint32_t j = 0; j < 2; ++j) {
    EXPECT_STREQ(static_cast<const char*>(animation->getSubObject(j)), j ? "arm" : "root");
    EXPECT_STREQ(animation->getJointName(LODLow, j), j ? "arm" : "root");
    EXPECT_EQ(animation->getJointName(LODExtreme, j), nullptr);
  }
  EXPECT_EQ(animation->getSubObject(2), nullptr);
  EXPECT_EQ(animation->getJointName(LODLow, 2), nullptr);
}

TEST_F(AnimLayersComponent, SetsThePlaySpeedOfEveryLayer) {
  hxGameEntityComponentAnimLayers* animation = layers();
  hxGameEntity* hero = place(animation);
  startWorld();
  animation->setPlaySpeed(2.0f);
  EXPECT_FLOAT_EQ(hxAnimLayersInstance::getLayer(animation->getLayers(), 0)->playSpeed, 2.0f);
  // The interpolated pass shows the time after the last fixed step plus the remainder.
  auto shown = [&] { return world->timer.scaledTotalF32 + float(world->accumulator); };
  auto rootX = [&] { return 2.0f * hero->getJointTransforms(LODMid)[animation->jointMap[0]].dual.x; };
  EXPECT_EQ(frame(1.5 * world->fixedStep), 1u);
  const float before = rootX(), from = shown();
  EXPECT_EQ(frame(2.0 * world->fixedStep), 2u);
  const float after = rootX(), to = shown();
  EXPECT_NEAR(after - before, 4.0f * (to - from), 1e-3f);
}

TEST_F(AnimLayersComponent, BadPropertiesOrAMissingFileLeaveAnInertComponent) {
  struct Case {
    const char* what;
    std::vector<Property> properties;
    const char* logged;
  };
  const Case cases[] = {
      {"a joint LOD past 3", {"anim/body.layers", uint64_t(4)}, "joint LOD"},
      {"a joint LOD given as text", {"anim/body.layers", "1"}, "joint LOD"},
      {"no joint LOD", {"anim/body.layers"}, "joint LOD"},
      {"a number for the file", {uint64_t(0x1234), uint64_t(1)}, "not a string"},
      {"a missing layer file", {"anim/gone.layers", uint64_t(1)}, "no layer set"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log.clear();
    auto* animation = component<hxGameEntityComponentAnimLayers>(TypeAnimLayers, c.properties);
    hxGameEntity* hero = place(animation, c.what);
    EXPECT_TRUE(log.contains(c.logged));
    EXPECT_EQ(animation->getLayers(), nullptr);
    EXPECT_EQ(listed(), 0u);
    for (uint32_t lod = 0; lod < 4; ++lod) EXPECT_EQ(hero->getJointCount(lod), 0u);
    EXPECT_EQ(animation->getSubObjectCount(), 0u);
    EXPECT_EQ(animation->getSubObject(0), nullptr);
    EXPECT_EQ(animation->getJointName(animation->jointLod, 0), nullptr);
    animation->setIsEnable(false);
    animation->setIsEnable(true);
    animation->setPlaySpeed(2.0f);
    EXPECT_EQ(frame(2.0 * world->fixedStep), 2u);
    EXPECT_TRUE(world->removeEntityAndDestroy(hero));
    world->flushPending();
  }
}

}  // namespace
