// The FootIK component: its properties and start values, the chain it resolves once (entity
// joints, skeleton, bend normal, the joints below), what it does when it cannot resolve, and
// how its weight moves: by the fade rate per step, once per frame's fixed step though the
// transform pass runs again after the interpolated phases, paused by setEnable and the global flag.
#include <gtest/gtest.h>

#include "tests/anim/ik/ik_fixture.h"

namespace {

class FootIK : public IKFixture {};

TEST_F(FootIK, ResolvesTheChainTheJointsBelowItAndTheBendNormalOnce) {
  struct Case {
    CharacterShape shape;
    Vector3 normal;
  };
  const Case cases[] = {
      {{0.02f, -0.02f, false}, {-1, 0, 0}},  // the knee forward: the leg bends about -x
      {{0.0f, -0.02f, false}, {0, 0, 1}},    // a straight leg
  };
  for (const Case& k : cases) {
    const std::string name = "leg" + std::to_string(made);
    writeCharacter(name, k.shape);
    const Character c = character(name, footProperties(0.5f, 1.0f, 0.8f), {}, hxMatrix4x4Identity(), false, false);
    ASSERT_NE(c.foot, nullptr);
    EXPECT_EQ(c.foot->priority, uint32_t(PriorityVeryLow));
    EXPECT_EQ(c.foot->enabled, 1u);
    EXPECT_EQ(c.foot->hasResult, 0u);
    EXPECT_FLOAT_EQ(c.foot->weight, 0.8f);
    EXPECT_FLOAT_EQ(c.foot->rayStartHeight, 0.5f);
    EXPECT_EQ(c.foot->fadeRate, 0.0f);
    EXPECT_EQ(c.foot->meshComponent, c.mesh);
    EXPECT_EQ(c.foot->skeletonIndex[0], 0u);
    EXPECT_EQ(c.foot->upperSkeletonJoint[0], Thigh);
    EXPECT_EQ(c.foot->middleSkeletonJoint[0], Shin);
    EXPECT_EQ(c.foot->endSkeletonJoint[0], Foot);
    char* const* names = c.entity->getJointNames(0);
    EXPECT_STREQ(names[c.foot->upperEntityJoint[0]], "thigh");
    EXPECT_STREQ(names[c.foot->endEntityJoint[0]], "foot");
    expectNear(c.foot->bendNormal[0], k.normal, "bend normal");
    // Both toes and the tip under one of them, in skeleton order, each with its entity joint.
    ASSERT_EQ(c.foot->dependentSkeletonJoints[0].size, 3u);
    ASSERT_EQ(c.foot->dependentEntityJoints[0].size, 3u);
    const char* below[] = {"toe1", "toe2", "toetip"};
    for (uint32_t i = 0; i < 3; ++i) {
      EXPECT_EQ(c.foot->dependentSkeletonJoints[0][i], Toe1 + i);
      EXPECT_STREQ(names[c.foot->dependentEntityJoints[0][i]], below[i]);
    }
    // Slot 1 has its own column; slots 2 and 3 hold nothing.
    EXPECT_EQ(c.foot->skeletonIndex[1], 0u);
    EXPECT_EQ(c.foot->skeletonIndex[2], hxIKNoSkeleton);
    EXPECT_EQ(c.foot->upperEntityJoint[3], hxIKNoJoint);
  }
  const Character hand = character("legs", {}, handProperties(0.5f), hxMatrix4x4Identity(), false, false);
  EXPECT_EQ(hand.hand->enabled, 0u);
  EXPECT_FLOAT_EQ(hand.hand->weight, 0.5f);
  EXPECT_EQ(hand.hand->priority, uint32_t(PriorityVeryLow));
  EXPECT_EQ(hand.hand->dependentSkeletonJoints[0].size, 2u);
  EXPECT_EQ(hand.hand->dependentSkeletonJoints[0][0], uint32_t(Finger1));
}

TEST_F(FootIK, TakesTheFirstSkeletonHoldingAllThreeNames) {
  std::vector<ModelFile::Joint> first = skeletonOf(CharacterShape{});
  for (uint32_t j = Shin; j < JointCount; ++j) first[j].name += "_other";
  writeModel("two", {first, skeletonOf(CharacterShape{})});
  const Character c = character("two", footProperties(), {}, hxMatrix4x4Identity(), false, false);
  EXPECT_EQ(c.foot->skeletonIndex[0], 1u);
  EXPECT_EQ(c.foot->upperSkeletonJoint[0], Thigh);
  EXPECT_EQ(c.foot->endSkeletonJoint[0], Foot);
  EXPECT_EQ(c.foot->dependentSkeletonJoints[0].size, 3u);
}

TEST_F(FootIK, WithoutAChainOnlyTheWeightMoves) {
  floor(0.05f);
  struct Case {
    const char* what;
    std::vector<Property> properties;
    const char* logged;
  };
  const Case cases[] = {
      {"no component of the tag", footProperties(0.5f, 1.0f, 1.0f, 0x4E6F6E65), nullptr},
      {"a tag naming the IK component itself", footProperties(0.5f, 1.0f, 1.0f, 0x466F6F74),
       "not a skeletal mesh"},
      {"a joint name given as a number",
       {uint64_t(kMeshTag), f32(0.5f), f32(1.0f), f32(1.0f), "thigh", uint64_t(7), "foot"},
       "not a string"},
      {"a short list", {uint64_t(kMeshTag), f32(0.5f)}, "missing"},
  };
  for (const Case& k : cases) {
    log.clear();
    const Character c = character("legs", k.properties, {}, hxMatrix4x4Identity());
    if (k.logged) {
      EXPECT_TRUE(log.contains(k.logged)) << k.what;
    }
    for (uint32_t column = 0; column < hxIKColumns; ++column)
      EXPECT_EQ(c.foot->skeletonIndex[column], hxIKNoSkeleton) << k.what;
    EXPECT_EQ(c.foot->dependentSkeletonJoints[0].size, 0u) << k.what;
    c.foot->maxWeight = 1.0f;
    c.foot->weight = 0.5f;
    c.foot->fadeRate = -1.0f;
    pose(c);
    const Vector3 before = worldPosition(c, Foot);
    world->timer.scaledDtF32 = 0.25f;
    c.foot->postUpdate(&world->timer, &camera);
    EXPECT_FLOAT_EQ(c.foot->weight, 0.25f) << k.what;
    EXPECT_EQ(c.foot->fadeRate, -1.0f) << k.what;
    EXPECT_EQ(c.foot->hasResult, 0u) << k.what;
    expectNear(worldPosition(c, Foot), before, k.what, 0.0f);
  }
}

TEST_F(FootIK, WeightMovesByTheRateAndStaysWithinZeroAndTheMaximum) {
  const Character c = character("legs", footProperties(), {}, hxMatrix4x4Identity());
  struct Case {
    float weight, rate, dt, expected;
  };
  const Case cases[] = {
      {0.3f, -1.0f, 1.0f / 60.0f, 0.28333333f},
      {0.01f, -1.0f, 1.0f / 60.0f, 0.0f},
      {0.995f, 1.0f, 1.0f / 60.0f, 1.0f},
      {1.0f, 1.0f, 0.5f, 1.0f},
  };
  for (const Case& k : cases) {
    c.foot->weight = k.weight;
    c.foot->fadeRate = k.rate;
    world->timer.scaledDtF32 = k.dt;
    c.foot->postUpdate(&world->timer, &camera);
    EXPECT_NEAR(c.foot->weight, k.expected, 1e-6f) << k.weight << " " << k.rate;
  }

  // setEnable(false) pauses the weight, setEnable(true) resumes it rising from where it was.
  c.foot->weight = 0.4f;
  c.foot->setEnable(false);
  EXPECT_EQ(c.foot->fadeRate, -1.0f);
  world->timer.scaledDtF32 = 0.1f;
  c.foot->postUpdate(&world->timer, &camera);
  EXPECT_FLOAT_EQ(c.foot->weight, 0.4f);
  c.foot->setEnable(true);
  c.foot->postUpdate(&world->timer, &camera);
  EXPECT_FLOAT_EQ(c.foot->weight, 0.5f);
  c.foot->setFading(false);
  EXPECT_EQ(c.foot->enabled, 1u);
  EXPECT_EQ(c.foot->fadeRate, -1.0f);

  // The global flag stops post-updates; entering the world still solves once.
  floor(0.05f);
  hxFootIKDisabled = 1;
  c.foot->weight = 0.4f;
  c.foot->postUpdate(&world->timer, &camera);
  EXPECT_FLOAT_EQ(c.foot->weight, 0.4f);
  EXPECT_EQ(c.foot->hasResult, 0u);
  const Character other = character("legs", footProperties(), {}, hxMatrix4x4Identity());
  hxFootIKDisabled = 0;
  EXPECT_EQ(other.foot->hasResult, 1u);
  EXPECT_EQ(other.foot->fadeRate, 1.0f);
}

TEST_F(FootIK, AFrameMovesTheWeightOnceAndBothTransformPassesSolve) {
  floor(0.05f);
  const Character c = character("legs", footProperties(), {}, hxMatrix4x4Identity());
  startWorld();
  c.foot->weight = 0.5f;
  c.foot->fadeRate = 1.0f;
  // A frame of one fixed step and a remainder: the step's pass and the interpolated pass.
  world->accumulator = 0.0;
  ASSERT_EQ(frame(1.5 / 60.0), 1u);
  EXPECT_NEAR(c.foot->weight, 0.5f + 1.0f / 60.0f, 1e-6f);
  EXPECT_EQ(world->interpolatedPass, 0u);
  // The last pass (interpolated) planted the foot as well: the published joint is raised.
  EXPECT_GT(worldPosition(c, Foot).y, 0.14f);

  // In variable-step mode the one pass advances.
  world->maxSteps = 0;
  frame(0.02);
  EXPECT_NEAR(c.foot->weight, 0.5f + 1.0f / 60.0f + 0.02f, 1e-5f);
}

}  // namespace
