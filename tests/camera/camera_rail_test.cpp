/*
 * Checks the camera rail component that the fixture's makeRail builds. It covers the tracking and
 * camera paths the rail loads, the transforms it answers from its clip and from its owner's world
 * transform, the level overrides that swap its paths, and what the camera module registers.
 * Matrices combine as local times world, with points as row vectors.
 */
#include "engine/camera/camera_rail.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/camera/camera_rail_fixture.h"

namespace {

using CameraRailTest = CameraRailFixture;

// Builds a matrix whose first three rows send the x axis to -z, keep y, and send z to +x, with the
// translation (x, y, z) in the last row.
Matrix4x4 quarterTurnAboutY(float x, float y, float z) {
  Matrix4x4 m = {{0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, x, y, z, 1}};
  return m;
}

// A rail built from a point list and a clip loads a tracking path of two points, reports a clip
// length of 2, and answers fixed values for its query category and flag.
TEST_F(CameraRailTest, HoldsItsPathsAndAnswersItsQueries) {
  auto* rail = makeRail("anim/track.pts", "anim/move.clip");
  EXPECT_EQ(rail->priority, uint32_t(PriorityLow));
  ASSERT_NE(rail->getTrackingPath(), nullptr);
  ASSERT_EQ(rail->getTrackingPath()->count, 2u);
  EXPECT_EQ(rail->getTrackingPath()->points[1].y, 5.0f);
  EXPECT_NE(rail->getCameraPath(), nullptr);
  EXPECT_EQ(rail->cameraPathLength(), 2.0f);
  EXPECT_EQ(rail->getQueryCategory(), 1u);
  EXPECT_EQ(rail->queryFlag(), 0u);
}

// With an empty point list name no tracking path is loaded. A clip that holds still then gives
// exactly the owner's world transform at every sampled time, from 0 up to 9.
TEST_F(CameraRailTest, ARestClipGivesTheOwnerTransformAtEveryTime) {
  const Matrix4x4 w = quarterTurnAboutY(1, 2, 3);
  auto* rail = makeRail("", "anim/rest.clip", w);
  EXPECT_EQ(rail->getTrackingPath(), nullptr);
  for (float t : {0.0f, 0.5f, 2.0f, 9.0f}) {
    Matrix4x4 out;
    EXPECT_EQ(rail->evaluatePathTransform(&out, t), &out);
    expectMatrixNear(out, w);
  }
}

// The start and end poses are asked for in both orders and again after sampling at t = 1, so
// neither may depend on an earlier call.
TEST_F(CameraRailTest, StartAndEndPosesDependOnTimeAloneAndTurnWithTheOwner) {
  auto* rail = makeRail("", "anim/move.clip");
  const Matrix4x4 end = quarterTurnAboutY(4, 0, 0);
  const Matrix4x4 start = hxMatrix4x4Identity();
  expectMatrixNear(rail->evaluateCameraPathTransformAtEnd(), end);
  expectMatrixNear(rail->evaluateCameraPathTransformAtStart(), start);
  expectMatrixNear(rail->evaluateCameraPathTransformAtEnd(), end);
  Matrix4x4 again;
  rail->evaluatePathTransform(&again, 1.0f);
  expectMatrixNear(rail->evaluateCameraPathTransformAtStart(), start);

  // Turning and moving the owner carries the path with it: out = L x W.
  const Matrix4x4 w = quarterTurnAboutY(0, 0, 10);
  ASSERT_TRUE(railEntity->setWorldTransform(w));
  expectMatrixNear(rail->evaluateCameraPathTransformAtStart(), w);
  expectMatrixNear(rail->evaluateCameraPathTransformAtEnd(), hxMatrix4x4Multiply(end, w));
  // Worked case: the end pose puts the origin at (4, 0, 0). The owner's quarter turn sends that
  // point to (0, 0, -4), and its move adds 10 on z, giving (0, 0, 6).
  const Vector3 endPoint = hxTransformPoint({0, 0, 0}, rail->evaluateCameraPathTransformAtEnd());
  EXPECT_NEAR(endPoint.x, 0, 1e-5f);
  EXPECT_NEAR(endPoint.z, 6, 1e-5f);
}

// The expected start pose is an exact quarter turn with no scale or translation, so it must come
// out as a pure rotation whatever the clip stores.
TEST_F(CameraRailTest, AnUnnormalisedRealPartStillGivesARotation) {
  auto* rail = makeRail("", "anim/long.clip");
  expectMatrixNear(rail->evaluateCameraPathTransformAtStart(), quarterTurnAboutY(0, 0, 0));
}

// Both an empty clip name and a clip that does not load leave the camera path null. Start and end
// then fall back to the owner transform, and each rail logs its missing path once.
TEST_F(CameraRailTest, WithoutACameraPathTheRailAnswersItsOwnerTransform) {
  const Matrix4x4 w = quarterTurnAboutY(5, 0, 0);
  for (const char* clip : {"", "anim/missing.clip"}) {
    auto* rail = makeRail("anim/track.pts", clip, w);
    EXPECT_EQ(rail->getCameraPath(), nullptr);
    expectMatrixNear(rail->evaluateCameraPathTransformAtStart(), w);
    expectMatrixNear(rail->evaluateCameraPathTransformAtEnd(), w);
    // Each rail's entity is destroyed before the next rail is made.
    manager->destroyEntity(railEntity->handle);
  }
  size_t said = 0;
  for (const std::string& message : log.messages()) said += message.find("no camera path") != std::string::npos;
  EXPECT_EQ(said, 2u);  // once per rail
}

// Overrides go through the handler registered for TypeCameraRail. Each swap must release the path
// it replaces, which the cache counts and the anim heap's free bytes check.
TEST_F(CameraRailTest, LevelOverridesSwapThePathsAndGiveTheOldOnesBack) {
  auto* rail = makeRail("anim/track.pts", "anim/move.clip");
  const auto apply = [&](uint32_t kind, const char* name) {
    hxComponentOverride override{};
    override.kind = kind;
    // strncpy copies at most size - 1 bytes, and the value-initialised override keeps the last
    // byte as the terminator.
    std::strncpy(override.value.string, name, sizeof(override.value.string) - 1);
    worldManager.findComponentOverride(kind, TypeCameraRail)(&systems, rail, &override);
  };
  apply(OverridePointList, "anim/other.pts");
  ASSERT_NE(rail->getTrackingPath(), nullptr);
  EXPECT_EQ(rail->getTrackingPath()->points[0].x, 7.0f);
  // The cache still holds only one point list, because the old track was released when the new one
  // replaced it.
  EXPECT_EQ(pointLists.lists.map.count, 1u);
  apply(OverrideCameraClip, "anim/rest.clip");
  ASSERT_NE(rail->getCameraPath(), nullptr);
  expectMatrixNear(rail->evaluateCameraPathTransformAtEnd(), hxMatrix4x4Identity());
  EXPECT_EQ(engine.clipCache.assets.map.count, 1u);
  // Empty names clear both paths. After that the point-list cache is empty and the anim heap is
  // back to its starting free bytes.
  apply(OverridePointList, "");
  apply(OverrideCameraClip, "");
  EXPECT_EQ(rail->getTrackingPath(), nullptr);
  EXPECT_EQ(rail->getCameraPath(), nullptr);
  EXPECT_EQ(pointLists.lists.map.count, 0u);
  EXPECT_EQ(animFreeBytes(), animFreeAtStart);
}

// Each of the three types has a constructor. Each override kind is found for its type in the
// module's world manager, but not in a default-constructed one.
TEST_F(CameraRailTest, TheModuleRegistersTheThreeTypesAndFourOverrides) {
  for (uint32_t type : {TypeCamera, TypeCameraFollowController, TypeCameraRail})
    EXPECT_NE(manager->constructors[type], nullptr) << type;
  const std::pair<uint32_t, uint32_t> pairs[] = {{OverrideCameraPerspective, TypeCamera},
                                                 {OverrideCameraToneMap, TypeCamera},
                                                 {OverridePointList, TypeCameraRail},
                                                 {OverrideCameraClip, TypeCameraRail}};
  hxGameWorldManager bare;
  for (auto [kind, type] : pairs) {
    EXPECT_NE(worldManager.findComponentOverride(kind, type), nullptr) << kind;
    EXPECT_EQ(bare.findComponentOverride(kind, type), nullptr) << kind;
  }
  // Without the module the manager makes no camera component.
  hxGameEntityManager* other = new hxGameEntityManager();
  other->init(&systems, heap.get());
  EXPECT_EQ(other->createComponent(TypeCamera, 1), nullptr);
  delete other;
}

}  // namespace
