// The camera blender's combat targets, the two framing steps, the height limit and the boss
// camera: on bare blenders, and with a game world whose physics world answers the boss camera's
// rays.
#include "engine/camera/camera_blender.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/camera/camera_module.h"
#include "engine/core/engine_systems.h"
#include "engine/framework/world.h"
#include "engine/framework/world_systems.h"
#include "engine/physics/physics_module.h"
#include "engine/render/camera.h"
#include "tests/physics/physics_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_heap.h"

// A namespace of the file's own: its helpers share names with the blender tests' helpers.
namespace {
namespace framing {

constexpr float kAspect = 16.0f / 9.0f;
constexpr float kRoot = 0.70710678f;

hxCameraState pose(Vector3 position, hxQuaternion rotation = {0, 0, 0, 1}, float fov = 1.0f) {
  return {rotation, position, fov, 0.1f, 100.0f, 1.0f, 0.1f, 2.0f};
}

hxGfxCamera gfx(const hxCameraState& state) {
  hxGfxCamera camera;
  camera.aspect = kAspect;
  hxCameraState::applyToGfxCamera(&camera, state);
  return camera;
}

bool finite(const Vector3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

bool finite(const hxCameraState& s) {
  const float v[] = {s.rotation.x, s.rotation.y, s.rotation.z, s.rotation.w, s.fov, s.near, s.far};
  for (float f : v)
    if (!std::isfinite(f)) return false;
  return finite(s.position);
}

float distance(const Vector3& a, const Vector3& b) {
  const Vector3 d = a - b;
  return std::sqrt(hxDot(d, d));
}

void expectVectorNear(const Vector3& a, const Vector3& b, float tolerance) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

bool sameState(const hxCameraState& a, const hxCameraState& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }

// The camera's forward direction (its local -z in world space).
Vector3 forwardOf(const hxQuaternion& q) {
  const Matrix4x4 m = hxDualQuat::toMatrix({q, {0, 0, 0, 0}});
  return {-m.m[8], -m.m[9], -m.m[10]};
}

// Where the player's sphere lies on screen for camera a: its centre and half sizes.
struct OnScreen {
  float x, y, hx, hy;
};

OnScreen project(const hxCameraState& a, const Vector3& player, float radius) {
  Matrix4x4 world = hxDualQuat::toMatrix({a.rotation, {0, 0, 0, 0}});
  world.m[12] = a.position.x, world.m[13] = a.position.y, world.m[14] = a.position.z;
  const Vector3 p = hxTransformPoint(player, hxMatrix4x4Inverse(world));
  const float t = std::tan(a.fov / 2.0f);
  const float depth = -p.z;
  return {p.x / (depth * t), p.y * kAspect / (depth * t), radius / (depth * t), radius * kAspect / (depth * t)};
}

class CameraFramingTest : public LogCaptureTest {
 protected:
  void SetUp() override {
    blender = hxGameCameraBlender::create(heap.get(), nullptr);
    ASSERT_NE(blender, nullptr);
  }
  void TearDown() override { hxGameCameraBlender::destroy(heap.get(), blender); }

  // Reports the target and ages the blender by dt, as a combat state and its world would.
  void reportAndUpdate(uint32_t id, Vector3 position, float radius, float maxWeight, float rate, float dt) {
    blender->addCombatTarget(id, position, radius, maxWeight, 7.0f, rate);
    blender->update(dt);
  }

  hxCameraState shown(const hxCameraState& free) {
    hxGfxCamera camera = gfx(free);
    blender->computeCamera(&camera);
    return hxCameraState::fromGfxCamera(camera);
  }

  TestHeap heap{1 << 18};
  hxGameCameraBlender* blender = nullptr;
};

// ---- combat targets ----

TEST_F(CameraFramingTest, TargetsFadeInWhileReportedAndOutAfterTheLastReport) {
  for (int i = 0; i < 4; ++i) reportAndUpdate(3, {0, 0, -5}, 1.0f, 1.0f, 2.0f, 0.125f);
  ASSERT_EQ(blender->combatTargets.size, 1u);
  EXPECT_EQ(blender->combatTargets[0].weight, 1.0f);  // rate 2: full after 0.5 s
  EXPECT_EQ(blender->combatTargets[0].refreshed, 0u);
  reportAndUpdate(3, {0, 0, -5}, 1.0f, 1.0f, 2.0f, 0.125f);
  EXPECT_EQ(blender->combatTargets[0].weight, 1.0f);  // held at maxWeight
  for (int i = 0; i < 3; ++i) blender->update(0.125f);
  ASSERT_EQ(blender->combatTargets.size, 1u);
  EXPECT_EQ(blender->combatTargets[0].weight, 0.25f);
  blender->update(0.125f);
  EXPECT_EQ(blender->combatTargets.size, 0u);  // gone 0.5 s after its last report

  // A new report moves the target and changes its maxWeight; radius, rate and the fifth number
  // stay as first given.
  blender->addCombatTarget(9, {1, 2, 3}, 0.5f, 1.0f, 4.0f, 2.0f);
  blender->addCombatTarget(9, {4, 5, 6}, 3.0f, 0.25f, 8.0f, 9.0f);
  const hxCameraCombatTarget& t = blender->combatTargets[0];
  EXPECT_EQ(t.position.z, 6.0f);
  EXPECT_EQ(t.maxWeight, 0.25f);
  EXPECT_EQ(t.radius, 0.5f);
  EXPECT_EQ(t.rate, 2.0f);
  EXPECT_EQ(t.scriptValue, 4.0f);
  EXPECT_EQ(t.refreshed, 1u);
}

TEST_F(CameraFramingTest, TargetsWithoutAPositiveRateNeverRiseAndGoWhenNotReported) {
  for (float rate : {0.0f, -2.0f}) {
    SCOPED_TRACE(rate);
    blender->reset();
    for (int i = 0; i < 3; ++i) reportAndUpdate(1, {0, 0, -5}, 1.0f, 1.0f, rate, 0.25f);
    ASSERT_EQ(blender->combatTargets.size, 1u);
    EXPECT_EQ(blender->combatTargets[0].weight, 0.0f);
    blender->update(0.25f);
    EXPECT_EQ(blender->combatTargets.size, 0u);
  }
}

TEST_F(CameraFramingTest, OneTargetAtFullWeightPutsTheFocusMidwayAndNoTargetKeepsIt) {
  blender->setZonePosition({2, 0, 0});
  for (int i = 0; i < 2; ++i) reportAndUpdate(1, {6, 4, -8}, 1.0f, 1.0f, 2.0f, 0.25f);
  EXPECT_EQ(blender->combatTargets[0].weight, 1.0f);
  expectVectorNear(blender->focusPoint, {4, 2, -4}, 1e-6f);
  for (int i = 0; i < 3; ++i) blender->update(0.25f);
  EXPECT_EQ(blender->combatTargets.size, 0u);
  blender->setZonePosition({-10, 0, 0});
  blender->update(0.25f);
  EXPECT_GT(blender->focusPoint.x, 2.0f);  // the last value stays
}

TEST_F(CameraFramingTest, TargetsSortByMaxWeightThenIdWithNegativeMaxWeightsLast) {
  // More targets than the inline sixteen, in a scrambled order with many equal maxWeights.
  const float priorities[] = {0.5f, 1.0f, -1.0f, 0.25f, 0.0f, -0.5f};
  std::vector<uint64_t> keys;
  for (uint32_t i = 0; i < 40; ++i) {
    const uint32_t id = (i * 17u) % 41u;
    const float maxWeight = priorities[(i * 7u) % 6u];
    blender->addCombatTarget(id, {0, 0, -5}, 1.0f, maxWeight, 0.0f, 1.0f);
  }
  blender->update(0.0f);  // every target reported: none leaves
  ASSERT_EQ(blender->combatTargets.size, 40u);
  for (uint64_t i = 1; i < blender->combatTargets.size; ++i) {
    const hxCameraCombatTarget& a = blender->combatTargets[i - 1];
    const hxCameraCombatTarget& b = blender->combatTargets[i];
    const bool aNegative = std::signbit(a.maxWeight), bNegative = std::signbit(b.maxWeight);
    SCOPED_TRACE(i);
    if (aNegative != bNegative) {
      EXPECT_TRUE(bNegative);  // sign bit set: the largest bit patterns
    } else if (a.maxWeight != b.maxWeight) {
      // Non-negative ascending; negative ones by bit pattern, so -0.5 before -1.
      EXPECT_TRUE(aNegative ? a.maxWeight > b.maxWeight : a.maxWeight < b.maxWeight);
    } else {
      EXPECT_LT(a.id, b.id);
    }
  }
  EXPECT_EQ(blender->combatTargets[0].maxWeight, 0.0f);
  EXPECT_EQ(blender->combatTargets[39].maxWeight, -1.0f);
}

// ---- keeping the player in frame ----

TEST_F(CameraFramingTest, KeepInFramePutsThePlayersSphereInsideTheWindow) {
  struct Case {
    const char* name;
    Vector3 player;
    float radius;
  };
  const Case cases[] = {
      {"inside", {0.5f, -0.5f, -10}, 0.2f},   {"off the left", {-30, 0, -10}, 0.2f},
      {"off the right", {30, 0, -10}, 0.5f},  {"above", {0, 20, -10}, 0.2f},
      {"below", {1, -20, -10}, 0.2f},         {"off a corner", {-40, 40, -10}, 1.0f},
      {"behind", {3, 1, 10}, 0.2f},           {"beyond far", {5, 5, -500}, 0.2f},
  };
  const hxCameraState a = pose({0, 0, 0}, {0.1f, 0.2f, 0.0f, 0.97467943f});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    blender->playerPosition = c.player;
    blender->playerRadius = c.radius;
    const hxCameraState framed = blender->keepInFrame(a, kAspect);
    EXPECT_EQ(std::memcmp(&framed.rotation, &a.rotation, sizeof(a.rotation)), 0);
    EXPECT_EQ(framed.fov, a.fov);
    // A player behind the camera is brought to the near plane, where the sphere may no longer
    // fit: then it ends on the window's upper side.
    const OnScreen s = project(framed, c.player, c.radius);
    if (s.hx <= 0.5f) {
      EXPECT_GE(s.x - s.hx, -0.5f - 1e-4f);
      EXPECT_LE(s.x + s.hx, 0.5f + 1e-4f);
    } else {
      EXPECT_NEAR(s.x + s.hx, 0.5f, 1e-4f);
    }
    if (s.hy <= 0.7f) {
      EXPECT_GE(s.y - s.hy, -0.85f - 1e-4f);
      EXPECT_LE(s.y + s.hy, 0.55f + 1e-4f);
    } else {
      EXPECT_NEAR(s.y + s.hy, 0.55f, 1e-4f);
    }
  }

  // A sphere wider than the window ends on its upper side.
  blender->playerPosition = {0, 0, -2};
  blender->playerRadius = 1.5f;
  const OnScreen wide = project(blender->keepInFrame(pose({0, 0, 0}), kAspect), {0, 0, -2}, 1.5f);
  EXPECT_GT(wide.hx, 0.5f);
  EXPECT_NEAR(wide.x + wide.hx, 0.5f, 1e-4f);
  EXPECT_NEAR(wide.y + wide.hy, 0.55f, 1e-4f);

  // Without a usable projection nothing moves.
  blender->playerPosition = {30, 0, -10};
  hxCameraState bad[3] = {pose({0, 0, 0}, {0, 0, 0, 1}, 0.0f), pose({0, 0, 0}), pose({0, 0, 0})};
  bad[2].near = bad[2].far;
  const float aspects[3] = {kAspect, 0.0f, kAspect};
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(sameState(blender->keepInFrame(bad[i], aspects[i]), bad[i])) << i;
}

TEST_F(CameraFramingTest, TheFinalCameraKeepsThePlayerInFrameAndNeverLowerThanTheHeightLimit) {
  // Off to the right of a free camera: the final camera moves until the sphere is inside.
  blender->setZonePosition({30, 0, -10});
  blender->playerRadius = 0.5f;
  const hxCameraState framed = shown(pose({0, 0, 0}));
  const OnScreen s = project(framed, {30, 0, -10}, 0.5f);
  EXPECT_NEAR(s.x + s.hx, 0.5f, 1e-4f);

  // Looking straight up from below the player, with the player in frame: only the height limit
  // moves the camera, to half the radius below the player.
  blender->setZonePosition({0, 0, 0});
  blender->playerRadius = 0.2f;
  const hxCameraState below = shown(pose({0, -2, 0}, {kRoot, 0, 0, kRoot}));
  EXPECT_FLOAT_EQ(below.position.y, -0.1f);
  EXPECT_NEAR(below.position.x, 0.0f, 1e-5f);
  EXPECT_NEAR(below.position.z, 0.0f, 1e-5f);
}

// ---- framing the combat targets ----

TEST_F(CameraFramingTest, FramingMovesTowardsTheFocusByThreeQuartersOfTheFit) {
  const hxCameraState a = pose({0, 0, 0});
  blender->playerPosition = {0, 0, -10};
  blender->playerRadius = 0.1f;
  EXPECT_TRUE(sameState(blender->frameCombatTargets(a, kAspect), a));  // no target

  // Player and target straight ahead: the top plane fits first, at 10 - r / sin(beta).
  blender->combatTargets.pushBack({1, {0, 0, -30}, 1.0f, 2.0f, 1.0f, 1.0f, 0, 0.0f});
  blender->focusPoint = {0, 0, -20};
  const float beta = std::atan(0.55f * std::tan(0.5f) / kAspect);
  const float d = 10.0f - 0.1f / std::sin(beta);
  hxCameraState framed = blender->frameCombatTargets(a, kAspect);
  expectVectorNear(framed.position, {0, 0, -0.75f * d}, 1e-4f);
  expectVectorNear(forwardOf(framed.rotation), {0, 0, -1}, 1e-6f);

  // A target too large to fit: it backs away, never more than 3 units, and turns to the focus.
  blender->combatTargets[0] = {1, {4, 0, -4}, 5.0f, 2.0f, 1.0f, 1.0f, 0, 0.0f};
  blender->playerPosition = {0, 0, -2};
  blender->focusPoint = {2, 0, -3};
  framed = blender->frameCombatTargets(a, kAspect);
  EXPECT_NEAR(distance(framed.position, a.position), 3.0f, 1e-5f);
  const Vector3 dir = hxNormalised(blender->focusPoint);
  expectVectorNear(framed.position, dir * -3.0f, 1e-5f);
  expectVectorNear(forwardOf(framed.rotation), dir, 1e-5f);

  // Moving down towards a focus below raises y back to the camera's own.
  blender->combatTargets[0] = {1, {0, -20, -30}, 0.1f, 2.0f, 1.0f, 1.0f, 0, 0.0f};
  blender->playerPosition = {0, -10, -10};
  blender->focusPoint = {0, -15, -20};
  framed = blender->frameCombatTargets(a, kAspect);
  EXPECT_EQ(framed.position.y, 0.0f);
  EXPECT_LT(framed.position.z, 0.0f);

  // No direction to the focus, or a focus straight along the camera's up: a is kept.
  blender->focusPoint = a.position;
  EXPECT_TRUE(sameState(blender->frameCombatTargets(a, kAspect), a));
  blender->focusPoint = {0, 10, 0};
  EXPECT_TRUE(sameState(blender->frameCombatTargets(a, kAspect), a));
}

TEST_F(CameraFramingTest, HalfTheTargetWeightFramesBySmootherstep) {
  const hxCameraState a = pose({0, 0, 0});
  blender->playerPosition = {0, 0, -10};
  blender->combatTargets.pushBack({1, {0, 0, -30}, 1.0f, 2.0f, 1.0f, 0.5f, 0, 0.0f});
  blender->focusPoint = {0, 0, -20};
  const float beta = std::atan(0.55f * std::tan(0.5f) / kAspect);
  const float d = 10.0f - 0.1f / std::sin(beta);
  EXPECT_NEAR(blender->frameCombatTargets(a, kAspect).position.z, -0.75f * 0.5f * d, 1e-4f);
}

// ---- the boss camera on a bare blender ----

TEST_F(CameraFramingTest, BossWeightMovesOneUnitPerSecondAndTheStartFrameChangesNothing) {
  blender->focusPoint = {0, 0, -5};
  blender->playerRadius = 0.5f;
  const hxCameraState free = pose({0, 1, 10});
  shown(free);  // the last final camera
  hxGameCameraBlender* twin = hxGameCameraBlender::create(heap.get(), nullptr);
  twin->focusPoint = blender->focusPoint;
  twin->playerRadius = 0.5f;

  blender->setBossCameraWeight(1.0f);
  EXPECT_EQ(blender->getBossCameraWeight(), 1.0f);
  EXPECT_EQ(blender->bossWeight, 0.0f);
  blender->update(0.25f);
  twin->update(0.25f);
  EXPECT_EQ(blender->bossWeight, 0.25f);
  EXPECT_EQ(blender->bossValid, 0u);
  expectVectorNear(blender->bossPosition, {0, 1, 10}, 0.0f);
  expectVectorNear(blender->bossLookTarget, {0, 0, -5}, 0.0f);
  hxGfxCamera withBoss = gfx(free), without = gfx(free);
  blender->computeCamera(&withBoss);
  twin->computeCamera(&without);
  EXPECT_EQ(std::memcmp(&withBoss.view, &without.view, sizeof(Matrix4x4)), 0);
  hxGameCameraBlender::destroy(heap.get(), twin);

  for (int i = 0; i < 3; ++i) {
    blender->update(0.25f);
    EXPECT_EQ(blender->bossValid, 1u);
  }
  EXPECT_EQ(blender->bossWeight, 1.0f);  // in over exactly one second
  blender->update(0.25f);
  EXPECT_EQ(blender->bossWeight, 1.0f);
  const hxCameraState full = blender->applyBossCamera(free);
  EXPECT_EQ(std::memcmp(&full.position, &blender->bossPosition, sizeof(Vector3)), 0);

  blender->setBossCameraWeight(0.0f);
  blender->update(0.5f);
  EXPECT_EQ(blender->bossWeight, 0.5f);
  blender->update(0.75f);
  EXPECT_EQ(blender->bossWeight, 0.0f);
  const Vector3 kept = blender->bossPosition;
  blender->update(0.25f);
  EXPECT_EQ(std::memcmp(&kept, &blender->bossPosition, sizeof(Vector3)), 0);  // stopped, kept
}

TEST_F(CameraFramingTest, WithTheFocusAheadTheBossCameraSettlesBehindAndAboveThePlayer) {
  struct Case {
    const char* name;
    Vector3 start;
    Vector3 player;
    Vector3 focus;
    Vector3 desired;
  };
  // r = 0.5: 10.5 r = 5.25 behind along the view, 1.5 r = 0.75 above.
  const Case cases[] = {
      {"along -z", {0, 1, 10}, {0, 0, 0}, {0, 0, -5}, {0, 0.75f, 5.25f}},
      {"along +x", {-8, 3, 2}, {1, 2, 2}, {6, 0, 2}, {1 - 5.25f, 2.75f, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    blender->reset();
    blender->playerRadius = 0.5f;
    blender->lastCameraPosition = c.start;
    blender->playerPosition = c.player;
    blender->focusPoint = c.focus;
    blender->setBossCameraWeight(1.0f);
    for (int i = 0; i < 1200; ++i) blender->update(1.0f / 60.0f);
    expectVectorNear(blender->bossPosition, c.desired, 1e-3f);
  }
}

TEST_F(CameraFramingTest, TheBossCameraFlattensItsPitchByDistance) {
  struct Case {
    float length;
    float scale;
  };
  const Case cases[] = {{3.0f, 0.4f}, {5.0f, 0.4f}, {12.0f, 0.2f}, {30.0f, 0.2f}};
  blender->bossWeight = 1.0f;
  blender->bossValid = 1;
  blender->bossLookTarget = {1, 2, 3};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    const Vector3 offset = {0.6f * c.length * kRoot, 0.8f * c.length, 0.6f * c.length * kRoot};
    blender->bossPosition = blender->bossLookTarget + offset;
    const hxCameraState out = blender->applyBossCamera(pose({0, 0, 0}));
    const Vector3 f = forwardOf(out.rotation);
    const float horizontal = std::sqrt(f.x * f.x + f.z * f.z);
    EXPECT_NEAR(f.y / horizontal, c.scale * -0.8f / 0.6f, 1e-5f);  // looking down
    EXPECT_NEAR(f.x / f.z, 1.0f, 1e-5f);
    expectVectorNear(out.position, blender->bossPosition, 0.0f);
  }
  // Half weight: half way, and half the turn.
  blender->bossWeight = 0.5f;
  blender->bossPosition = {1, 2, 13};
  const hxCameraState half = blender->applyBossCamera(pose({1, 2, 3}));
  expectVectorNear(half.position, {1, 2, 8}, 1e-6f);
}

TEST_F(CameraFramingTest, SteeringTurnsTheBossCameraAsideNearATarget) {
  // The camera runs along the z axis to its desired point; a target a little to one side of
  // that line pushes it off the line, and without the target it stays on it.
  for (bool withTarget : {false, true}) {
    SCOPED_TRACE(withTarget);
    blender->reset();
    blender->playerRadius = 0.5f;
    blender->lastCameraPosition = {0, 0.75f, 20};
    blender->setBossCameraWeight(1.0f);
    float widest = 0.0f;
    for (int i = 0; i < 600; ++i) {
      // maxWeight 0: it steers without moving the focus off the player.
      if (withTarget) blender->addCombatTarget(1, {0.3f, 0.0f, 12.0f}, 1.0f, 0.0f, 0.0f, 1.0f);
      blender->update(1.0f / 60.0f);
      widest = std::fmax(widest, std::fabs(blender->bossPosition.x));
    }
    ASSERT_TRUE(finite(blender->bossPosition));
    if (withTarget) {
      EXPECT_GT(widest, 0.1f);
    } else {
      EXPECT_EQ(widest, 0.0f);
    }
  }
}

TEST_F(CameraFramingTest, DegenerateDirectionsAndBadInputStayFinite) {
  blender->playerRadius = 0.5f;
  blender->setBossCameraWeight(1.0f);
  blender->lastCameraForward = {0, -1, 0};  // a start looking straight down keeps -z
  blender->update(0.1f);
  EXPECT_EQ(blender->bossHeading.z, -1.0f);

  // The camera at its look target, and straight above it; a target exactly at the camera.
  blender->bossPosition = blender->bossLookTarget = {0, 0, 0};
  blender->combatTargets.pushBack({4, {0, 0, 0}, 1.0f, 1.0f, 1.0f, 1.0f, 1, 0.0f});
  blender->update(0.1f);
  EXPECT_TRUE(finite(blender->bossPosition));
  EXPECT_TRUE(finite(blender->bossVelocity));
  blender->bossPosition = {0, 5, 0};
  blender->bossLookTarget = {0, 0, 0};
  blender->bossVelocity = {0, 0, 0};
  blender->update(0.1f);
  EXPECT_TRUE(finite(blender->bossPosition));
  EXPECT_EQ(blender->bossHeading.z, -1.0f);

  // The boss blend with no view vector, or one straight down, keeps a's rotation.
  const hxCameraState a = pose({0, 0, 0}, {0.1f, 0.2f, 0.0f, 0.97467943f});
  blender->bossWeight = 1.0f;
  blender->bossValid = 1;
  for (Vector3 at : {Vector3{0, 0, 0}, Vector3{0, 7, 0}}) {
    blender->bossPosition = at;
    blender->bossLookTarget = {0, 0, 0};
    const hxCameraState out = blender->applyBossCamera(a);
    EXPECT_EQ(std::memcmp(&out.rotation, &a.rotation, sizeof(a.rotation)), 0);
    expectVectorNear(out.position, at, 0.0f);
  }

  // Zero fov or aspect, coincident points, zero radii and rates, through whole frames.
  struct Case {
    float fov;
    float aspect;
    float radius;
  };
  const Case cases[] = {{0.0f, kAspect, 0.5f}, {1.0f, 0.0f, 0.5f}, {1.0f, kAspect, 0.0f}, {3.14159265f, 1e-30f, 1e6f}};
  for (const Case& c : cases) {
    blender->reset();
    blender->playerRadius = c.radius;
    blender->setBossCameraWeight(1.0f);
    for (int i = 0; i < 5; ++i) {
      blender->addCombatTarget(1, {0, 0, 0}, 0.0f, 1.0f, 0.0f, 0.0f);
      blender->addCombatTarget(2, {0, 0, 0}, 0.0f, -1.0f, 0.0f, 5.0f);
      blender->update(0.1f);
      hxGfxCamera camera = gfx(pose({0, 0, 0}, {0, 0, 0, 1}, c.fov));
      camera.aspect = c.aspect;
      blender->computeCamera(&camera);
      EXPECT_TRUE(finite(hxCameraState::fromGfxCamera(camera))) << c.fov << " " << c.aspect << " " << i;
      EXPECT_TRUE(hxMatrix4x4IsFinite(camera.view));
    }
  }
}

// ---- the boss camera against a physics world ----

// A game world holding a physics world and a camera blender, whose ray query is the world's.
class CameraBossWorldTest : public PhysicsFixture {
 protected:
  void SetUp() override {
    PhysicsFixture::SetUp();
    hxPhysicsModule.registerWorldSystems(&table);
    hxCameraModule.registerWorldSystems(&table);
    systems.physicsEngine = &engine;
    systems.worldSystems = &table;
    game = hxGameWorld::create(&systems, worldHeap.get());
    ASSERT_NE(game, nullptr);
    ASSERT_NE(game->physicsWorld, nullptr);
    ASSERT_NE(game->cameraBlender, nullptr);
    world = game->physicsWorld;
    blender = game->cameraBlender;
    blender->playerRadius = 0.5f;
  }
  void TearDown() override {
    removeBodies();
    world = nullptr;
    hxGameWorld::destroy(game);
    PhysicsFixture::TearDown();
  }

  // A static wall: a box of the half sizes at centre.
  void addWall(Vector3 centre, Vector3 half) {
    addBody(new btBoxShape(btVector3(half.x, half.y, half.z)), 0, btVector3(centre.x, centre.y, centre.z), 2);
  }

  // Starts the boss camera at start and runs it for the seconds given, returning each position.
  std::vector<Vector3> run(Vector3 start, float seconds) {
    blender->lastCameraPosition = start;
    blender->setBossCameraWeight(1.0f);
    std::vector<Vector3> path;
    for (int i = 0; i < int(seconds * 60.0f); ++i) {
      blender->update(1.0f / 60.0f);
      path.push_back(blender->bossPosition);
    }
    return path;
  }

  TestHeap worldHeap;
  hxWorldSystemTable table;
  hxGameEngineSystems systems{};
  hxGameWorld* game = nullptr;
  hxGameCameraBlender* blender = nullptr;
};

TEST_F(CameraBossWorldTest, AWallBehindThePlayerSendsTheCameraToASideCandidate) {
  // Player and focus at the origin; the desired point (0, 0.75, 5.25) lies behind a wall at z = 3.
  addWall({0, 0, 3}, {2, 5, 0.1f});
  const std::vector<Vector3> path = run({0, 0.75f, 2}, 10.0f);
  for (const Vector3& p : path) {
    ASSERT_TRUE(finite(p));
    EXPECT_FALSE(std::fabs(p.x) < 2.0f && p.z > 2.9f) << p.x << " " << p.z;  // never at or behind the wall
    EXPECT_LE(distance(p, {0, 0.75f, 5.25f}), 50.0f);
  }
  // Settled to one side, clear of the wall, at the desired distance from the player.
  const Vector3 end = path.back();
  EXPECT_GE(std::fabs(end.x), 2.0f);
  EXPECT_NEAR(std::hypot(end.x, end.z), 5.25f, 0.1f);
  EXPECT_NEAR(end.y, 0.75f, 1e-3f);
}

TEST_F(CameraBossWorldTest, TheCollisionPullInStopsTheCameraAtAWallUnlessDisabled) {
  // A wall between the camera's start and its desired point, not between the focus and it.
  addWall({0, 0, 12}, {5, 5, 0.1f});
  for (bool collide : {true, false}) {
    SCOPED_TRACE(collide);
    blender->reset();
    blender->playerRadius = 0.5f;
    blender->setIsEnableBossCameraCollision(collide);
    EXPECT_EQ(blender->bossCollisionEnabled, collide ? 1u : 0u);
    const std::vector<Vector3> path = run({0, 0.75f, 20}, 10.0f);
    const Vector3 end = path.back();
    if (collide) {
      for (const Vector3& p : path) EXPECT_GT(p.z, 12.1f);
      EXPECT_NEAR(end.z, 12.1f + 1.5f, 0.1f);  // held 1.5 units in front of the wall's face
    } else {
      expectVectorNear(end, {0, 0.75f, 5.25f}, 1e-2f);  // passed through
    }
  }
}

TEST_F(CameraBossWorldTest, AWorldWithoutPhysicsAnswersNoHit) {
  hxGameEngineSystems none{};
  none.worldSystems = &table;
  hxGameWorld* bare = hxGameWorld::create(&none, worldHeap.get());
  ASSERT_NE(bare, nullptr);
  hxGameCameraBlender* b = bare->cameraBlender;
  b->playerRadius = 0.5f;
  b->lastCameraPosition = {0, 0.75f, 20};
  b->setBossCameraWeight(1.0f);
  for (int i = 0; i < 600; ++i) b->update(1.0f / 60.0f);
  expectVectorNear(b->bossPosition, {0, 0.75f, 5.25f}, 1e-2f);
  hxGameWorld::destroy(bare);
}

}  // namespace framing
}  // namespace
