/*
 * Checks the camera component built by the fixture's makeCamera: the projection from its three
 * float properties and the window size, the view matrix that follows the owning entity's world
 * transform, ray and frustum tests against a fixed icon shape, fixed query answers, and the level
 * overrides for perspective and tone map. Each test makes its own entity, so tests share state
 * only through the fixture's static window size and its log. The window size is read when the
 * camera is made, again when its entity enters a world, and on a world resize.
 */
#include "engine/camera/camera_component.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/geometry.h"
#include "engine/framework/level.h"
#include "engine/render/camera.h"
#include "tests/camera/camera_fixture.h"
#include "tests/physics/box_frustum.h"

namespace {

using CameraComponentTest = CameraFixture;

TEST_F(CameraComponentTest, ProjectionFollowsTheWindowAndResizes) {
  hxGameEntity* entity;
  hxGameEntityComponentCamera* component = makeCamera(&entity, "cam");
  hxGfxCamera* camera = component->getCamera();
  ASSERT_NE(camera, nullptr);
  // A bare camera component sits at the lowest priority the tests see; the follow controller
  // expects PriorityLow.
  EXPECT_EQ(component->priority, uint32_t(PriorityVeryLow));
  // The entity is not yet in any world, so this aspect comes from the fixture's 1334 by 750 window
  // when the component is made.
  EXPECT_FLOAT_EQ(camera->aspect, 1334.0f / 750.0f);
  EXPECT_FLOAT_EQ(camera->fov, 1.0f);
  EXPECT_FLOAT_EQ(camera->near, 0.1f);
  EXPECT_FLOAT_EQ(camera->far, 100.0f);
  // These are compared with exact equality, so the defaults must match these float literals bit
  // for bit.
  const float toneMap[] = {1.33f, 0.571f, 0.061f, 1.92f, 0.019f, 0.396f, 11.2f, 1.0f, 0.1f, 2.0f};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(camera->toneMap[i], toneMap[i]) << i;

  ASSERT_TRUE(world->addEntityImmediate(entity, hxMatrix4x4Identity()));
  // A resize recomputes only the aspect (800 / 600 ≈ 1.333); fov and far keep their property
  // values.
  world->resize(800, 600);
  EXPECT_FLOAT_EQ(camera->aspect, 800.0f / 600.0f);
  EXPECT_FLOAT_EQ(camera->fov, 1.0f);
  EXPECT_FLOAT_EQ(camera->far, 100.0f);

  // Entering a world takes the window's aspect at that moment; no window height gives 1.
  world->removeEntityImmediate(entity);
  // With a zero height the aspect would be a division by zero.
  windowHeight = 0;
  ASSERT_TRUE(world->addEntityImmediate(entity, hxMatrix4x4Identity()));
  EXPECT_EQ(camera->aspect, 1.0f);
  // The projection built from that fallback aspect must stay finite too.
  EXPECT_TRUE(std::isfinite(camera->proj.m[0]));
}

TEST_F(CameraComponentTest, WithoutAWindowTheAspectIsOne) {
  // The fixture's TearDown also clears this function, so later tests are unaffected.
  hxCameraSetWindowSizeFunction(nullptr);
  hxGameEntity* entity;
  EXPECT_EQ(makeCamera(&entity, "cam")->getCamera()->aspect, 1.0f);
}

TEST_F(CameraComponentTest, MissingOrBadPropertiesReadAsZero) {
  hxGameEntity* entity;
  // Tag 1 with one NaN property: the bad property 0 and the missing properties 1 and 2 all read as
  // zero.
  hxGfxCamera* camera = makeCamera(&entity, "cam", 1, {f32Property(NAN)})->getCamera();
  EXPECT_EQ(camera->fov, 0.0f);
  EXPECT_EQ(camera->far, 0.0f);
  // A zero fov and a zero far plane must still give a finite projection.
  EXPECT_TRUE(hxMatrix4x4IsFinite(camera->proj));
  EXPECT_TRUE(log.contains("property 2 is missing"));
  EXPECT_TRUE(log.contains("property 0 is not a finite number"));
}

TEST_F(CameraComponentTest, ViewIsTheInverseOfTheEntityMatrix) {
  struct Case {
    const char* name;
    Matrix4x4 world;
    Matrix4x4 view;
  };
  Matrix4x4 turned = hxMatrix4x4Identity();  // a quarter turn about y, then moved
  turned.m[0] = 0;
  turned.m[2] = -1;
  turned.m[8] = 1;
  turned.m[10] = 0;
  turned.m[12] = 3;
  // The inverse of a rotation and a move is the transposed rotation with translation -Rᵀt: the x
  // move of 3 is carried onto z as -3, in m[14].
  Matrix4x4 turnedInverse = hxMatrix4x4Identity();
  turnedInverse.m[0] = 0;
  turnedInverse.m[2] = 1;
  turnedInverse.m[8] = -1;
  turnedInverse.m[10] = 0;
  turnedInverse.m[14] = -3;
  // The z column is all zero, so the matrix has no inverse.
  const Matrix4x4 flatten = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1}};
  // Both the upper-left 2x2 and the whole determinant are 0.
  const Matrix4x4 singular = {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1}};
  // When the inverse does not exist, the two cases expect the view to fall back to identity.
  const Case cases[] = {
      {"translation", translationMatrix(1, 2, 3), translationMatrix(-1, -2, -3)},
      {"turned", turned, turnedInverse},
      {"flattened", flatten, hxMatrix4x4Identity()},
      {"singular", singular, hxMatrix4x4Identity()},
  };
  hxGameEntity* entity;
  hxGfxCamera* camera = makeCamera(&entity, "cam")->getCamera();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(entity->setWorldTransform(c.world));
    expectMatrixNear(camera->view, c.view);
    // This catches NaN or infinity that a division by a zero determinant would leave in the view.
    EXPECT_TRUE(hxMatrix4x4IsFinite(camera->view));
  }
  // A translation moves the eye by it and keeps the orientation.
  ASSERT_TRUE(entity->setWorldTransform(translationMatrix(1, 2, 3)));
  // The eye is the entity's world position (1, 2, 3), not the view's translation (-1, -2, -3).
  EXPECT_NEAR(camera->eye.x, 1, 1e-6f);
  EXPECT_NEAR(camera->eye.y, 2, 1e-6f);
  EXPECT_NEAR(camera->eye.z, 3, 1e-6f);
}

TEST_F(CameraComponentTest, RayTestHitsTheIconWithoutWritingADistance) {
  hxGameEntity* entity;
  hxGameEntityComponentCamera* component = makeCamera(&entity, "cam");
  ASSERT_TRUE(entity->setWorldTransform(hxMatrix4x4Identity()));
  struct Case {
    hxRay ray;
    uint32_t hit;
  };
  // Rays start 5 units out and run along x or z, with length 100; each case expects 1 for a hit on
  // some piece of the icon and 0 for a miss.
  const Case cases[] = {
      {{{-5, 0, 0.75f}, {1, 0, 0}, 100}, 1},     // the body
      {{{-5, 1.0f, 0.75f}, {1, 0, 0}, 100}, 0},  // above every piece
      {{{0, 0, -5}, {0, 0, 1}, 100}, 1},         // through the lens apex
      {{{0, 0.35f, -5}, {0, 0, 1}, 100}, 1},     // the reels reach above the body
      {{{0, 5, 1.0f}, {0, -1, 0}, 100}, 1},
  };
  for (const Case& c : cases) {
    // This sentinel shows that rayTest leaves the distance untouched, whether it hits or misses.
    float distance = -123.0f;
    // Null is passed for the systems argument; the message prints the ray's y and z so a failing
    // case can be told apart.
    EXPECT_EQ(component->rayTest(nullptr, &c.ray, &distance), c.hit) << c.ray.origin.y << " " << c.ray.origin.z;
    EXPECT_EQ(distance, -123.0f);
  }
  // Moving the entity moves the icon.
  ASSERT_TRUE(entity->setWorldTransform(translationMatrix(0, 10, 0)));
  const hxRay moved = {{-5, 10, 0.75f}, {1, 0, 0}, 100};
  // A null distance pointer is accepted as well.
  EXPECT_EQ(component->rayTest(nullptr, &moved, nullptr), 1u);
}

TEST_F(CameraComponentTest, FrustumTestSeesEachPiece) {
  hxGameEntity* entity;
  hxGameEntityComponentCamera* component = makeCamera(&entity, "cam");
  ASSERT_TRUE(entity->setWorldTransform(hxMatrix4x4Identity()));
  struct Case {
    const char* name;
    Vector3 lo, hi;
    uint32_t inside;
  };
  // Each box is placed so it overlaps a single piece: the body near z 1, a corner of the lens near
  // the origin, or a reel above the body at y 0.3 to 0.45.
  const Case cases[] = {
      {"only the body box", {-1, -0.25f, 0.9f}, {1, 0, 1.25f}, 1},
      {"only a lens corner", {-0.21f, -0.21f, -0.01f}, {-0.19f, -0.19f, 0.01f}, 1},
      {"only a reel", {-0.1f, 0.3f, 0.6f}, {0.1f, 0.45f, 0.8f}, 1},
      {"nothing", {5, 5, 5}, {6, 6, 6}, 0},
  };
  for (const Case& c : cases) {
    const hxFrustum frustum = boxFrustum(c.lo, c.hi);
    EXPECT_EQ(component->frustumTest(&frustum), c.inside) << c.name;
  }
}

TEST_F(CameraComponentTest, QueriesAnswerFixedValues) {
  hxGameEntity* entity;
  hxGameEntityComponentCamera* component = makeCamera(&entity, "cam");
  // The sphere starts zeroed, so every element checked below must have been written.
  float sphere[4] = {};
  EXPECT_EQ(component->getBoundingSphere(sphere), 1u);
  // Centre (0, 0, 1.65) and radius 1.65 are expected even though the entity has not entered a
  // world.
  const float expected[4] = {0, 0, 1.65f, 1.65f};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(sphere[i], expected[i]);
  EXPECT_EQ(component->getQueryCategory(), 1u);
  EXPECT_EQ(component->queryFlag(), 0u);
}

TEST_F(CameraComponentTest, LevelOverridesSetPerspectiveAndToneMap) {
  hxGameEntity* entity;
  hxGameEntityComponentCamera* component = makeCamera(&entity, "cam");
  hxGfxCamera* camera = component->getCamera();
  hxComponentOverride perspective{};
  perspective.kind = OverrideCameraPerspective;
  // The payload gives fov in degrees; the camera holds radians, so 60 × π / 180 ≈ 1.0471975.
  perspective.value.floats[0] = 60.0f;
  perspective.value.floats[1] = 0.5f;
  perspective.value.floats[2] = 500.0f;
  // findComponentOverride returns the handler registered for this override kind and component
  // type, which is then called with the systems, the component and the payload.
  worldManager.findComponentOverride(OverrideCameraPerspective, TypeCamera)(&systems, component, &perspective);
  EXPECT_NEAR(camera->fov, 1.0471975f, 1e-6f);
  // The perspective override leaves the aspect taken from the window.
  EXPECT_FLOAT_EQ(camera->aspect, 1334.0f / 750.0f);
  EXPECT_EQ(camera->near, 0.5f);
  EXPECT_EQ(camera->far, 500.0f);

  hxComponentOverride toneMap{};
  // Values 1 to 10 are distinct, so a misplaced index would show up.
  for (int i = 0; i < 10; ++i) toneMap.value.floats[i] = float(i + 1);
  worldManager.findComponentOverride(OverrideCameraToneMap, TypeCamera)(&systems, component, &toneMap);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(camera->toneMap[i], float(i + 1));

  // A payload that is not finite leaves the camera as it was.
  perspective.value.floats[0] = INFINITY;
  worldManager.findComponentOverride(OverrideCameraPerspective, TypeCamera)(&systems, component, &perspective);
  EXPECT_NEAR(camera->fov, 1.0471975f, 1e-6f);
  // Only the last value is bad, yet element 0 must keep its earlier 1, so a bad payload is refused
  // as a whole.
  toneMap.value.floats[9] = NAN;
  worldManager.findComponentOverride(OverrideCameraToneMap, TypeCamera)(&systems, component, &toneMap);
  EXPECT_EQ(camera->toneMap[0], 1.0f);
  EXPECT_TRUE(log.contains("not a finite number"));
}

}  // namespace
