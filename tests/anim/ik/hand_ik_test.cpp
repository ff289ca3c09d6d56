// The HandIK component on the character's arm: reaching a target, the pull-in at full reach, the
// cached solution and its blend, the bend plane kept through a straight arm, the fade-out timed
// in a stepped world, the fingers following, and the chains it must leave alone.
#include <gtest/gtest.h>

#include "engine/anim/ik/ik_math.h"
#include "tests/anim/ik/ik_fixture.h"

namespace {

class HandIK : public IKFixture {
 protected:
  Character arm(const CharacterShape& shape = {}, float maxWeight = 1.0f, const Matrix4x4& at = hxMatrix4x4Identity()) {
    const std::string name = "arm" + std::to_string(made);
    writeCharacter(name, shape);
    const Character c = character(name, {}, handProperties(maxWeight), at);
    c.hand->setEnable(true);
    return c;
  }
  // The limb's normal (C - A) x (B - A) is the bend normal laid perpendicular to A -> C.
  static void expectInBendPlane(const Vector3& A, const Vector3& B, const Vector3& C, const Vector3& normal) {
    const Vector3 d = hxNormalised(C - A);
    const Vector3 best = hxNormalised(normal - d * hxDot(normal, d));
    EXPECT_GT(hxDot(hxNormalised(hxCross(C - A, B - A)), best), 0.99999f);
  }
  static float upperLength() { return hxIK::length(Vector3{0.25f, 0, -0.02f}); }
  static float lowerLength() { return hxIK::length(Vector3{0.25f, 0, 0.02f}); }
};

TEST_F(HandIK, ReachesTheTargetKeepingTheBendPlaneAndTheHandsRotation) {
  const Character c = arm({}, 1.0f, turnedAboutZ(20.0f));
  const Matrix4x4 m = turnedAboutZ(20.0f);
  const Vector3 target = hxTransformPoint({0.55f, 1.2f, 0.1f}, m);  // model (0.55, 1.2, 0.1)
  c.hand->setTargetPos(target);
  pose(c);
  c.hand->postUpdate(&world->timer, &camera);
  EXPECT_EQ(c.hand->hasResult, 1u);
  expectNear(worldPosition(c, Hand), target, "hand joint");
  expectNear(modelPosition(c, Hand), {0.55f, 1.2f, 0.1f}, "hand");
  const Vector3 A = modelPosition(c, UpperArm), B = modelPosition(c, ForeArm), C = modelPosition(c, Hand);
  EXPECT_NEAR(hxIK::length(B - A), upperLength(), 1e-5f);
  EXPECT_NEAR(hxIK::length(C - B), lowerLength(), 1e-5f);
  // The solved arm bends in the plane through the target closest to the animated bend plane.
  expectInBendPlane(A, B, C, c.hand->bendNormal[0]);
  // The hand keeps its animated rotation; the fingers follow it.
  expectNear(hxIK::rotate(skeletonOf(c)->modelPose[Hand].real, hxIK::kX), hxIK::kX, "hand x");
  expectNear(modelPosition(c, Finger1), C + Vector3{0.07f, 0, 0.01f}, "finger");
  expectNear(worldPosition(c, Finger2), hxTransformPoint(C + Vector3{0.07f, 0, -0.01f}, m), "finger joint");
}

TEST_F(HandIK, ATargetAtFullReachIsPulledIn) {
  const Character c = arm();
  const Vector3 A = positions(CharacterShape{})[UpperArm];
  const float reach = upperLength() + lowerLength();
  for (float beyond : {1.0f, 1.5f}) {
    c.hand->setTargetPos(A + Vector3{0, -reach * beyond, 0});
    pose(c);
    c.hand->postUpdate(&world->timer, &camera);
    EXPECT_EQ(c.hand->hasResult, 1u);
    expectNear(modelPosition(c, Hand), A + Vector3{0, -reach * 0.999f, 0}, "hand", 2e-4f);
  }
}

TEST_F(HandIK, HalfWeightBlendsHalfwayWhateverTheSolvedSign) {
  const Character c = arm({}, 2.0f);
  c.hand->setTargetPos({0.55f, 1.2f, 0.1f});
  pose(c);
  c.hand->solve();  // weight 2 of 2: the solution itself
  const hxDualQuat solved = c.hand->solvedMiddle[0];
  const hxDualQuat animated = {{0, 0, 0, 1}, {0.25f, 0.7f, -0.01f, 0}};  // the forearm at (0.5, 1.4, -0.02)
  auto halfway = [](const hxDualQuat& a, const hxDualQuat& b) {
    const float* x = &a.real.x;
    const float* y = &b.real.x;
    hxDualQuat out;
    float* o = &out.real.x;
    for (int i = 0; i < 8; ++i) o[i] = 0.5f * (x[i] + y[i]);
    return hxDualQuat::normalise(out);
  };
  const hxDualQuat expected = halfway(animated, solved);
  c.hand->weight = 1.0f;
  for (float sign : {1.0f, -1.0f}) {
    // A target on the root has no solution: the cached one (as stored, or negated) is blended.
    float* cached = &c.hand->solvedMiddle[0].real.x;
    const float* from = &solved.real.x;
    for (int i = 0; i < 8; ++i) cached[i] = sign * from[i];
    c.hand->setTargetPos(positions(CharacterShape{})[UpperArm]);
    pose(c);
    c.hand->solve();
    EXPECT_EQ(c.hand->hasResult, 1u);
    SkeletalMeshFixture::expectNear(skeletonOf(c)->modelPose[ForeArm], expected, "halfway " + std::to_string(sign));
  }
}

TEST_F(HandIK, AStraightArmKeepsTheLastBendPlane) {
  const Character c = arm();
  const Vector3 before = c.hand->bendNormal[0];
  c.hand->setTargetPos({0.55f, 1.2f, 0.1f});
  pose(c);
  // Straighten the animated arm: the elbow on the line from the shoulder to the hand.
  hxSkeleton* s = skeletonOf(c);
  s->modelPose[ForeArm] = jointAt(0.5f, 1.4f, 0.0f);
  s->localPose[ForeArm] = jointAt(0.25f, 0.0f, 0.0f);
  s->localPose[Hand] = jointAt(0.25f, 0.0f, 0.0f);
  c.hand->solve();
  expectNear(c.hand->bendNormal[0], before, "bend normal", 0.0f);
  expectInBendPlane(modelPosition(c, UpperArm), modelPosition(c, ForeArm), modelPosition(c, Hand), before);
}

TEST_F(HandIK, FadingOutInASteppedWorldTakesTheMaximumWeightInSeconds) {
  const Character c = arm({}, 0.5f);
  c.hand->setTargetPos({0.55f, 1.2f, 0.1f});
  startWorld();
  c.hand->setFading(false);
  uint32_t steps = 0;
  while (c.hand->enabled && steps < 100) {
    steps += frame(0.02);  // a fixed step or two, then the interpolated pass
    if (c.hand->enabled) {
      EXPECT_NEAR(c.hand->weight, 0.5f - steps * hxGameWorldFixedStep, 1e-5f) << steps;
    }
  }
  EXPECT_TRUE(steps == 30u || steps == 31u) << steps;  // 0.5 s of 1/60 s steps, up to rounding
  EXPECT_EQ(c.hand->weight, 0.0f);
  // The animated pose is what the last pass published.
  expectNear(worldPosition(c, Hand), positions(CharacterShape{})[Hand], "hand joint", 1e-5f);
  frame(0.02);
  expectNear(worldPosition(c, Hand), positions(CharacterShape{})[Hand], "hand joint", 1e-5f);
}

TEST_F(HandIK, ChainsItCannotUseAreLeftAlone) {
  // The entity's joints resolve, but the tag names no mesh: no skeleton is read or written.
  writeCharacter("plain", {});
  const Character c = character("plain", {}, handProperties(1.0f, 0x4E6F6E65), hxMatrix4x4Identity());
  c.hand->setEnable(true);
  EXPECT_NE(c.hand->upperEntityJoint[0], hxIKNoJoint);
  EXPECT_EQ(c.hand->skeletonIndex[0], hxIKNoSkeleton);
  c.hand->setTargetPos({0.55f, 1.2f, 0.1f});
  pose(c);
  const hxDualQuat before = c.entity->getJointTransforms(0)[c.hand->endEntityJoint[0]];
  c.hand->postUpdate(&world->timer, &camera);
  EXPECT_EQ(c.hand->hasResult, 0u);
  SkeletalMeshFixture::expectNear(c.entity->getJointTransforms(0)[c.hand->endEntityJoint[0]], before, "hand", 0.0f);

  // A target straight above the root, and an arm hanging along the up axis, stay finite.
  CharacterShape hanging;
  hanging.verticalArm = true;
  hanging.elbowZ = 0.0f;
  for (const CharacterShape& shape : {CharacterShape{}, hanging}) {
    const Character d = arm(shape);
    const Vector3 A = modelPosition(d, UpperArm);
    for (float height : {0.3f, 0.4f}) {
      d.hand->setTargetPos(A + Vector3{0, height, 0});
      pose(d);
      d.hand->postUpdate(&world->timer, &camera);
      for (uint32_t j = 0; j < JointCount; ++j) EXPECT_TRUE(finite(skeletonOf(d)->modelPose[j])) << j;
      for (uint32_t j = 0; j < JointCount; ++j) EXPECT_TRUE(finite(d.entity->getJointTransforms(0)[j])) << j;
    }
  }
}

}  // namespace
