/*
 * Tests the camera follow controller, which keeps its owner at an offset from a named target
 * entity. The controller blends from offset A toward offset B as the target's speed rises from
 * speedMin to speedMax, and blends fov between fovA and fovB in the same way. A damped spring of
 * the given stiffness and mass carries the position, which is held in the target's frame. Most
 * tests build a target and a camera entity with setUpPair, then call step directly with a target
 * matrix and a time step and check the public fields it updates. Others run world frames to check
 * the target look-up, the interpolation between fixed steps and the owner's placement.
 */
#include "engine/camera/camera_follow_controller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/render/camera.h"
#include "tests/camera/camera_fixture.h"

namespace {

// makeCamera gives the Camera component this same tag by default, and the controller's second
// property names it, so the controller finds that component.
constexpr uint32_t kCameraTag = 0x63616d31;
// One step at 60 Hz.
constexpr float kDt = 1.0f / 60.0f;

class FollowControllerTest : public CameraFixture {
 protected:
  // Look at (0, 1, 0); offset A (0, 2, 5), B (0, 3, 8); stiffness 50, critical damping, mass 1;
  // fov 60 to 90 degrees between 1 and 10 units per second, blend rate 5.
  std::vector<CameraProperty> properties(const char* name, float mass = 1.0f, float speedMin = 1.0f,
                                         float speedMax = 10.0f) {
    // The three 1s after the stiffnesses are the damping values the comment calls critical; 60 and
    // 90 are degrees, which the controller holds as radians (fovA ≈ 1.0471975 below).
    return {stringProperty(name), u32Property(kCameraTag), f32Property(0), f32Property(1), f32Property(0),
            f32Property(0), f32Property(2), f32Property(5), f32Property(0), f32Property(3), f32Property(8),
            f32Property(50), f32Property(50), f32Property(50), f32Property(1), f32Property(1), f32Property(1),
            f32Property(mass), f32Property(60), f32Property(90), f32Property(speedMin), f32Property(speedMax),
            f32Property(5)};
  }

  // The target "hero" at targetAt and a camera entity with its Camera component and controller,
  // both in the world.
  hxGameEntityComponentCameraFollowController* setUpPair(std::vector<CameraProperty> props,
                                                         Matrix4x4 targetAt = translationMatrix(10, 0, 0),
                                                         uint32_t cameraTag = kCameraTag) {
    // The hero is added to the world before the camera entity, so the controller can find it by
    // name as soon as it enters.
    hero = make("hero");
    hero->addTransform();
    EXPECT_TRUE(world->addEntityImmediate(hero, targetAt));
    // A cameraTag other than kCameraTag leaves the controller no camera to bind to.
    cameraComponent = makeCamera(&cameraEntity, "cam", cameraTag);
    auto* controller = addComponent<hxGameEntityComponentCameraFollowController>(
        cameraEntity, TypeCameraFollowController, 0x666f6c6c, props);
    // Both components are added before endAddingComponents, so the controller can look up the
    // Camera component on its own entity.
    cameraEntity->endAddingComponents();
    // Entering the world is when the controller looks up its target and camera and places its
    // owner.
    EXPECT_TRUE(world->addEntityImmediate(cameraEntity, hxMatrix4x4Identity()));
    return controller;
  }

  // The owner's position is the translation part of its world matrix, in elements 12 to 14.
  Vector3 cameraOrigin() const {
    const Matrix4x4& m = *cameraEntity->getWorldTransform();
    return {m.m[12], m.m[13], m.m[14]};
  }

  hxGameEntity* hero = nullptr;
  hxGameEntity* cameraEntity = nullptr;
  hxGameEntityComponentCamera* cameraComponent = nullptr;
};

void expectNear(const Vector3& a, const Vector3& b, float tolerance) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

TEST_F(FollowControllerTest, EnteringTheWorldFindsTargetAndCameraAndPlacesTheCamera) {
  auto* controller = setUpPair(properties("hero"));
  EXPECT_EQ(controller->priority, uint32_t(PriorityLow));
  EXPECT_EQ(controller->target, hero);
  EXPECT_EQ(controller->camera, cameraComponent->getCamera());
  EXPECT_FLOAT_EQ(controller->fov, 1.0f);  // the camera's own
  EXPECT_NEAR(controller->fovA, 1.0471975f, 1e-6f);
  // Target at (10, 0, 0) plus offset A (0, 2, 5) gives (10, 2, 5).
  expectNear(cameraOrigin(), {10, 2, 5}, 1e-5f);
  // The camera looks from the eye toward the look-at point (10, 1, 0): its z row points away.
  const Matrix4x4& m = *cameraEntity->getWorldTransform();
  // Eye (10, 2, 5) minus look-at (10, 1, 0) is (0, 1, 5), whose length is √26.
  const float n = std::sqrt(26.0f);
  expectNear({m.m[8], m.m[9], m.m[10]}, {0, 1 / n, 5 / n}, 1e-5f);
  // The view direction has no x part, so the x row stays the world x axis.
  expectNear({m.m[0], m.m[1], m.m[2]}, {1, 0, 0}, 1e-5f);
  // The Camera component takes the placement matrix as it enters; the first update's apply
  // gives it the controller's pose.
  frame(kDt);
  expectNear(cameraComponent->getCamera()->eye, {10, 2, 5}, 1e-4f);
}

TEST_F(FollowControllerTest, StillTargetConvergesToSetA) {
  auto* controller = setUpPair(properties("hero"));
  // Starting the blend at B and the position at offset B gives the decay toward A room to show.
  controller->blend = 1.0f;
  controller->position = {0, 3, 8};
  const Matrix4x4 t = *hero->getWorldTransform();
  controller->step(t, kDt);
  // While the target stands still, blend decays toward 0 at rate 5, so one step gives exp(-5/60) ≈
  // 0.920.
  EXPECT_NEAR(controller->blend, std::exp(-kDt * 5.0f), 1e-6f);
  // 1200 steps make 20 seconds, long enough for the spring and the blend to settle.
  for (int i = 0; i < 1200; ++i) controller->step(t, kDt);
  EXPECT_NEAR(controller->blend, 0.0f, 1e-5f);
  EXPECT_NEAR(controller->fov, controller->fovA, 1e-5f);
  // Because position is held in the target's frame, settling lands exactly on offset A.
  expectNear(controller->position, {0, 2, 5}, 1e-3f);
}

TEST_F(FollowControllerTest, TargetAtFullSpeedConvergesToSetB) {
  auto* controller = setUpPair(properties("hero"));
  Matrix4x4 t = *hero->getWorldTransform();
  for (int i = 0; i < 1200; ++i) {
    // 10 units a second is speedMax, so the blend heads to 1.
    t.m[12] += 10.0f * kDt;
    controller->step(t, kDt);
  }
  EXPECT_NEAR(controller->blend, 1.0f, 1e-4f);
  EXPECT_NEAR(controller->fov, controller->fovB, 1e-4f);
  // Offset B, behind by the lag the damping holds against the target's motion.
  const float lag = 2.0f * std::sqrt(50.0f) * 10.0f / 50.0f;
  expectNear(controller->position, {-lag + 10.0f * kDt, 3, 8}, 2e-2f);
}

TEST_F(FollowControllerTest, AJumpLeavesTheCameraInPlaceForOneStep) {
  auto* controller = setUpPair(properties("hero"));
  const Matrix4x4 t = *hero->getWorldTransform();
  const Vector3 before = hxTransformPoint(controller->position, t);
  Matrix4x4 jumped = t;
  jumped.m[12] += 5.0f;
  // A step first carries the position into the new target frame, so the owner does not move in the
  // world at once.
  controller->step(jumped, kDt);
  expectNear(hxTransformPoint(controller->position, jumped), before, 1e-5f);
  // Local x goes from 0 to -5 when the target jumps +5.
  expectNear(controller->position, {-5, 2, 5}, 1e-5f);
  // The spring has already picked up velocity from the displacement.
  EXPECT_NE(controller->velocity.x, 0.0f);
  controller->step(jumped, kDt);
  // The following step moves the position back toward the offset.
  EXPECT_GT(controller->position.x, -5.0f);
}

TEST_F(FollowControllerTest, ResetPutsTheCameraAtOffsetAAtRest) {
  auto* controller = setUpPair(properties("hero"));
  Matrix4x4 t = *hero->getWorldTransform();
  // 0.5 units per 1/60 s is 30 units a second, beyond speedMax, so the blend, velocity and
  // position all leave their rest values.
  for (int i = 0; i < 30; ++i) {
    t.m[12] += 0.5f;
    controller->step(t, kDt);
  }
  // The hero is moved to t so that reset reads this matrix as the target's current one.
  ASSERT_TRUE(hero->setWorldTransform(t));
  const float fovBefore = controller->fov;
  // reset zeroes the velocity and blend, puts the position and the saved position on offset A, and
  // places the owner.
  controller->reset();
  expectNear(controller->position, {0, 2, 5}, 0);
  expectNear(controller->velocity, {0, 0, 0}, 0);
  expectNear(controller->savedPosition, {0, 2, 5}, 0);
  EXPECT_EQ(controller->blend, 0.0f);
  // fov is kept even though the blend is reset.
  EXPECT_EQ(controller->fov, fovBefore);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(controller->savedTargetMatrix.m[i], t.m[i]);
  // Owner at the target's x plus offset A.
  expectNear(cameraOrigin(), {t.m[12], 2, 5}, 1e-4f);
}

TEST_F(FollowControllerTest, NoStepOrANegativeOneKeepsBlendFovAndVelocity) {
  auto* controller = setUpPair(properties("hero"));
  controller->blend = 0.5f;
  controller->fov = 1.2f;
  controller->velocity = {1, 2, 3};
  Matrix4x4 moved = *hero->getWorldTransform();
  moved.m[12] += 1.0f;
  // A zero step and a negative step must both leave the dynamics untouched.
  for (float dt : {0.0f, -kDt}) {
    controller->position = {0, 2, 5};
    // targetMatrix is the matrix the controller last saw; resetting it to the unmoved hero makes
    // the +1 move shift local x by -1.
    controller->targetMatrix = *hero->getWorldTransform();
    controller->step(moved, dt);
    EXPECT_EQ(controller->blend, 0.5f);
    EXPECT_EQ(controller->fov, 1.2f);
    expectNear(controller->velocity, {1, 2, 3}, 0);
    expectNear(controller->position, {-1, 2, 5}, 1e-5f);  // re-expressed, not advanced
  }
}

TEST_F(FollowControllerTest, DegenerateSettingsStayFinite) {
  struct Case {
    const char* name;
    float mass, speedMin, speedMax;
    float speed;
    float blendTarget;  // 1 or 0: where the blend heads
  };
  // Equal speed limits leave a zero-width range: at the limit the blend heads to 1, below it stays
  // 0. A mass of 0 or less is logged as not positive and the spring is skipped.
  const Case cases[] = {
      {"equal speeds, at the limit", 1, 4, 4, 4, 1},
      {"equal speeds, below", 1, 4, 4, 3, 0},
      {"mass 0", 0, 1, 10, 20, 1},
      {"negative mass", -1, 1, 10, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // This entity never enters a world, so the controller has no target or camera, and step works
    // only on the matrices it is given.
    hxGameEntity* entity = make("cam2");
    auto* controller = addComponent<hxGameEntityComponentCameraFollowController>(
        entity, TypeCameraFollowController, 1, properties("hero", c.mass, c.speedMin, c.speedMax));
    Matrix4x4 t = hxMatrix4x4Identity();
    // The first step at identity sets the previous matrix, so the target speed comes from the
    // change between the two steps.
    controller->step(t, kDt);
    t.m[12] += c.speed * kDt;
    controller->step(t, kDt);
    EXPECT_TRUE(c.blendTarget > 0 ? controller->blend > 0 : controller->blend == 0) << controller->blend;
    for (float v : {controller->position.x, controller->position.y, controller->velocity.x, controller->fov})
      EXPECT_TRUE(std::isfinite(v));
    // With no usable mass, the position must sit exactly on the blended offset and the velocity
    // must stay zero.
    if (c.mass <= 0) {
      const Vector3 o = controller->offsetA + (controller->offsetB - controller->offsetA) * controller->blend;
      expectNear(controller->position, o, 1e-6f);
      expectNear(controller->velocity, {0, 0, 0}, 0);
    }
    // The entity is destroyed so that the next case's entity and controller start fresh.
    manager->destroyEntity(entity->handle);
  }
  EXPECT_TRUE(log.contains("is not positive"));
}

TEST_F(FollowControllerTest, TargetNamesAreCutTo63Characters) {
  const std::string fits(63, 'a');
  const std::string tooLong(70, 'b');
  hxGameEntity* a = make("a");
  auto* first = addComponent<hxGameEntityComponentCameraFollowController>(a, TypeCameraFollowController, 1,
                                                                         properties(fits.c_str()));
  // A name of exactly 63 characters is kept whole and logs nothing.
  EXPECT_EQ(std::string(first->targetName), fits);
  EXPECT_FALSE(log.contains("cut"));
  // An entity of the long name keeps the same 63 characters, so the look-up still finds it.
  auto* controller = setUpPair(properties(tooLong.c_str()), translationMatrix(1, 0, 0));
  // The 70-character name keeps only its first 63 characters.
  EXPECT_EQ(std::string(controller->targetName), tooLong.substr(0, 63));
  EXPECT_TRUE(log.contains("cut to 63"));
  hxGameEntity* target = make(tooLong.c_str());
  target->addTransform();
  ASSERT_TRUE(world->addEntityImmediate(target, translationMatrix(0, 0, 7)));
  frame(kDt);  // a world's first step only prepares the next
  frame(kDt);
  EXPECT_EQ(controller->target, target);
}

// A target that is not yet in the world is not an error; the look-up is retried.
TEST_F(FollowControllerTest, MissingTargetIsLookedUpByTheFixedStep) {
  hxGameEntity* entity;
  makeCamera(&entity, "cam", kCameraTag);
  auto* controller = addComponent<hxGameEntityComponentCameraFollowController>(entity, TypeCameraFollowController, 2,
                                                                              properties("late"));
  entity->endAddingComponents();
  ASSERT_TRUE(world->addEntityImmediate(entity, hxMatrix4x4Identity()));
  EXPECT_EQ(controller->target, nullptr);
  frame(kDt);
  // This first frame only prepares the next one, and no entity named "late" exists yet.
  EXPECT_EQ(controller->target, nullptr);
  hxGameEntity* late = make("late");
  late->addTransform();
  ASSERT_TRUE(world->addEntityImmediate(late, translationMatrix(3, 0, 0)));
  // This is the world's second frame, the first that runs a fixed step, and the target now exists.
  frame(kDt);
  EXPECT_EQ(controller->target, late);
}

TEST_F(FollowControllerTest, WithoutACameraComponentTheOwnerStillMoves) {
  // The tag names no component of the owner's; a wrong type is refused the same way.
  auto* controller = setUpPair(properties("hero"), translationMatrix(10, 0, 0), 0x12345678);
  // The owner has no component with tag 0x12345678, so the controller is left without a camera.
  EXPECT_EQ(controller->camera, nullptr);
  EXPECT_TRUE(log.contains("no camera component"));
  // The owner is still placed at the target plus offset A.
  expectNear(cameraOrigin(), {10, 2, 5}, 1e-5f);
  const float fovBefore = controller->fov;
  // A fov that differs from the current one shows that applyCamera runs without a camera to take
  // it.
  controller->fov = 0.5f;
  hero->setWorldTransform(translationMatrix(20, 0, 0));
  controller->applyCamera();
  // applyCamera reads the hero's current transform, so the owner follows it to x 20.
  expectNear(cameraOrigin(), {20, 2, 5}, 1e-5f);
  EXPECT_NE(fovBefore, 0.5f);
}

TEST_F(FollowControllerTest, InterpolatedPhaseExtrapolatesFromTheSavedState) {
  auto* controller = setUpPair(properties("hero"));
  // After this frame, later frames run fixed steps.
  frame(hxGameWorldFixedStep);  // a world's first step only prepares the next
  // reset starts the controller from a known state at rest.
  controller->reset();
  Matrix4x4 t = *hero->getWorldTransform();
  t.m[12] += 0.3f;
  ASSERT_TRUE(hero->setWorldTransform(t));
  // The copy is stepped by hand to give the expected fixed-step result.
  hxGameEntityComponentCameraFollowController expected = *controller;
  frame(0.025);  // one fixed step and a remainder
  expected.step(t, hxGameWorldFixedStep);
  // The saved state holds the result of the whole fixed step.
  expectNear(controller->savedPosition, expected.position, 1e-6f);
  expectNear(controller->savedVelocity, expected.velocity, 1e-6f);
  hxGameEntityComponentCameraFollowController shown = expected;
  // The state shown is the saved state advanced by the leftover time beyond the fixed step.
  shown.step(t, float(0.025 - double(hxGameWorldFixedStep)));
  expectNear(controller->position, shown.position, 1e-4f);
  expectNear(cameraOrigin(), hxTransformPoint(shown.position, t), 1e-4f);
  // The next fixed step starts from the saved state, not from the shown one.
  frame(0.0085);
  // The expected state advances from the last fixed-step state, not from the extrapolated one.
  expected.step(t, hxGameWorldFixedStep);
  expectNear(controller->savedPosition, expected.position, 1e-5f);
}

}  // namespace
