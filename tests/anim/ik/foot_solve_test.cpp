// The foot solve on the character's leg over a real static floor: where the foot lands, how the
// knee and the foot turn, what counts as ground, the fade rate and remembered result, and the
// degenerate poses that must stay finite.
#include <gtest/gtest.h>

#include "engine/anim/ik/ik_math.h"
#include "tests/anim/ik/ik_fixture.h"

namespace {

class FootSolve : public IKFixture {
 protected:
  // The animated pose (the bind pose) of skeleton joint j.
  Vector3 animated(uint32_t j) const { return positions(CharacterShape{})[j]; }
  static Vector3 up(const hxDualQuat& j) { return hxIK::rotate(j.real, hxIK::kUp); }
};

TEST_F(FootSolve, GroundCases) {
  struct Case {
    const char* what;
    float height, slope, depth;
    bool ground;
    float footY;  // the foot's model y after a solve at full weight
  };
  const Case cases[] = {
      {"flat ground at the origin keeps the animated pose", 0.0f, 0.0f, 1.0f, true, 0.1253f},
      {"ground 0.05 up lifts the foot as much", 0.05f, 0.0f, 1.0f, true, 0.1753f},
      {"a slope a little under 45 degrees is ground", 0.0f, 44.9f, 1.0f, true, -1.0f},
      {"a slope a little over 45 degrees is not", 0.0f, 45.1f, 1.0f, false, 0.1253f},
      {"ground below whose plane the leg cannot reach (D < 0)", -2.0f, 30.0f, 5.0f, false, 0.1253f},
      {"flat ground beyond thigh plus shin", -0.5f, 0.0f, 1.0f, false, 0.1253f},
      {"no ground under the ray", -3.0f, 0.0f, 1.0f, false, 0.1253f},
  };
  for (const Case& k : cases) {
    hxGameEntity* ground = floor(k.height, k.slope);
    const Character c = character("legs", footProperties(0.5f, k.depth), {}, hxMatrix4x4Identity());
    pose(c);
    c.foot->solve();
    EXPECT_EQ(c.foot->fadeRate, k.ground ? 1.0f : -1.0f) << k.what;
    EXPECT_EQ(c.foot->hasResult, k.ground ? 1u : 0u) << k.what;
    const hxSkeleton* s = skeletonOf(c);
    for (uint32_t j = 0; j < JointCount; ++j) EXPECT_TRUE(finite(s->modelPose[j])) << k.what << " joint " << j;
    if (k.footY >= 0.0f) {
      EXPECT_NEAR(modelPosition(c, Foot).y, k.footY, 1e-4f) << k.what;
      EXPECT_NEAR(modelPosition(c, Foot).x, 0.1f, 1e-4f) << k.what;
    }
    if (!k.ground || k.footY == 0.1253f) {
      // The ray's hit is as exact as the physics library's convex cast: a few 1e-4.
      const float tolerance = k.ground ? 5e-4f : 1e-5f;
      for (uint32_t j : {Thigh, Shin, Foot, Toe1, Toe2, ToeTip}) {
        expectNear(modelPosition(c, j), animated(j), k.what, tolerance);
        expectNear(up(s->modelPose[j]), hxIK::kUp, k.what, tolerance);
      }
    }
    world->removeEntityImmediate(ground);
  }
}

TEST_F(FootSolve, RaisedGroundBendsTheKneeInItsPlaneAndKeepsTheFootsTilt) {
  floor(0.05f);
  const Character c = character("legs", footProperties(), {}, hxMatrix4x4Identity());
  pose(c);
  c.foot->solve();
  const Vector3 knee = modelPosition(c, Shin);
  EXPECT_NEAR(knee.x, 0.1f, 1e-5f);  // in the bend plane x = 0.1
  EXPECT_GT(knee.z, 0.02f);          // bent further forward
  EXPECT_NEAR(hxIK::length(knee - animated(Thigh)), 0.4005f, 1e-4f);  // bones keep their lengths
  expectNear(up(skeletonOf(c)->modelPose[Foot]), hxIK::kUp, "foot up");
  // The toes follow in the skeleton and in the entity's joints (the entity sits at the origin).
  for (uint32_t j : {Toe1, Toe2, ToeTip}) {
    expectNear(modelPosition(c, j), animated(j) + Vector3{0, 0.05f, 0}, "toe");
    expectNear(worldPosition(c, j), modelPosition(c, j), "toe joint");
  }
  expectNear(worldPosition(c, Foot), {0.1f, 0.1753f, 0}, "foot joint");
}

TEST_F(FootSolve, ATurnedEntityLandsOnWorldUpAndTurnsTheFootToTheModelSpaceGround) {
  floor(0.05f);
  const Character c = character("legs", footProperties(), {}, turnedAboutZ(20.0f));
  pose(c);
  const Vector3 before = worldPosition(c, Foot);
  c.foot->solve();
  EXPECT_EQ(c.foot->fadeRate, 1.0f);
  expectNear(worldPosition(c, Foot), {before.x, 0.05f + 0.1253f, before.z}, "foot joint", 2e-4f);
  const float a = 20.0f * 3.14159265f / 180.0f;
  expectNear(up(skeletonOf(c)->modelPose[Foot]), {std::sin(a), std::cos(a), 0}, "foot up");
}

TEST_F(FootSolve, TheRememberedResultBlendsByWeightAndIsDroppedAtZero) {
  hxGameEntity* ground = floor(0.05f);
  // Disabled before entering the world: the one solve remembers and asks to fade out.
  const Character c = character("legs", footProperties(), {}, hxMatrix4x4Identity(), false, false);
  c.foot->setEnable(false);
  enter(c, hxMatrix4x4Identity());
  EXPECT_EQ(c.foot->hasResult, 1u);
  EXPECT_EQ(c.foot->fadeRate, -1.0f);
  EXPECT_NEAR(position(c.foot->solvedEnd[0]).y, 0.1753f, 1e-4f);

  // Weight 0 with a successful solve: the animated pose, the result kept.
  c.foot->setEnable(true);
  c.foot->weight = 0.0f;
  pose(c);
  c.foot->solve();
  EXPECT_EQ(c.foot->hasResult, 1u);
  EXPECT_NEAR(modelPosition(c, Foot).y, 0.1253f, 1e-5f);

  // Without ground the remembered chain keeps blending while the weight is above 0.
  world->removeEntityImmediate(ground);
  c.foot->weight = 0.5f;
  pose(c);
  c.foot->solve();
  EXPECT_EQ(c.foot->fadeRate, -1.0f);
  EXPECT_EQ(c.foot->hasResult, 1u);
  EXPECT_GT(modelPosition(c, Foot).y, 0.14f);
  EXPECT_LT(modelPosition(c, Foot).y, 0.16f);
  c.foot->weight = 0.0f;
  pose(c);
  c.foot->solve();
  EXPECT_EQ(c.foot->hasResult, 0u);
  EXPECT_NEAR(modelPosition(c, Foot).y, 0.1253f, 1e-5f);

  // setFading(false) lasts until the next solve that finds ground.
  floor(0.05f);
  c.foot->setFading(false);
  pose(c);
  c.foot->solve();
  EXPECT_EQ(c.foot->fadeRate, 1.0f);
}

TEST_F(FootSolve, DegeneratePosesStayFinite) {
  // A straight leg along the up axis: the swing axis and the heading have no length.
  CharacterShape straight;
  straight.kneeZ = 0.0f;
  writeCharacter("straight", straight);
  floor(0.05f);
  const Character c = character("straight", footProperties(), {}, hxMatrix4x4Identity());
  // A joint below the chain whose name the entity's column lacks keeps its pair, unwritten.
  char** names = const_cast<char**>(c.entity->getJointNames(0));
  char* tipName = names[c.mesh->jointIndices[0][ToeTip]];
  char renamed[] = "elsewhere";
  names[c.mesh->jointIndices[0][ToeTip]] = renamed;
  c.foot->endAddingComponent(heap.get());
  names[c.mesh->jointIndices[0][ToeTip]] = tipName;
  ASSERT_EQ(c.foot->dependentEntityJoints[0].size, 3u);
  EXPECT_EQ(c.foot->dependentEntityJoints[0][2], hxIKNoJoint);

  pose(c);
  const Vector3 tipJoint = worldPosition(c, ToeTip);
  c.foot->solve();
  EXPECT_EQ(c.foot->hasResult, 1u);
  const hxSkeleton* s = skeletonOf(c);
  for (uint32_t j = 0; j < JointCount; ++j) EXPECT_TRUE(finite(s->modelPose[j])) << j;
  for (uint32_t j = 0; j < JointCount; ++j) EXPECT_TRUE(finite(c.entity->getJointTransforms(0)[j])) << j;
  EXPECT_NEAR(modelPosition(c, Foot).y, 0.1753f, 1e-4f);
  // Rebuilt in the skeleton from the turned foot; without a heading the foot keeps the chain's turn.
  SkeletalMeshFixture::expectNear(s->modelPose[ToeTip], hxDualQuat::multiply(s->modelPose[Toe1], s->localPose[ToeTip]),
                                  "toe tip");
  EXPECT_GT(hxIK::length(modelPosition(c, ToeTip) - animated(ToeTip)), 1e-3f);
  expectNear(worldPosition(c, ToeTip), tipJoint, "unpaired joint", 0.0f);  // not written
}

}  // namespace
