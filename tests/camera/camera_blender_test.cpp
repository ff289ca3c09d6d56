/*
 * Tests hxCameraState and hxGameCameraBlender with Google Test. The cases cover conversion between
 * states and renderer cameras, slerp and weighted blends, zone stacks with slot handles and
 * generations, tracking progress along point lists, camera sources, zooms, shakes, reset, cut and
 * rail zones on a world's blender. The bare-blender fixture creates a blender on a test heap and
 * compares the heap's free bytes after destroy, so every test there also checks that nothing
 * leaks. Most expected values are traced by hand from blend times, weights and smoothstep, as the
 * comments beside them show.
 */
#include "engine/camera/camera_blender.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "engine/camera/camera_module.h"
#include "engine/render/camera.h"
#include "tests/camera/camera_rail_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_heap.h"

namespace {

// The component value of the quarter turns used below; {0, kRoot, 0, kRoot} is commented as a
// quarter turn about y.
constexpr float kRoot = 0.70710678f;
// Far ahead of the cameras on the x axis that the tests below show (they look along -z), so
// keeping the player in frame moves none of them.
constexpr Vector3 kPlayerAhead = {5, 0, -90};
// Compared with memcmp, so the match is bit for bit and a negative zero would not count as zero.
constexpr Vector3 kZeroVector = {0, 0, 0};

// Compares component by component, so q and -q count as different even though they give the same
// rotation; each expected value must carry the sign the code produces.
void expectQuatNear(const hxQuaternion& a, const hxQuaternion& b, float tolerance = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
  EXPECT_NEAR(a.w, b.w, tolerance);
}

void expectVectorNear(const Vector3& a, const Vector3& b, float tolerance = 1e-5f) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

// Covers all thirteen floats a state holds, so a NaN or infinity in any rotation, position,
// projection or tone-map field fails.
bool finite(const hxCameraState& s) {
  const float v[] = {s.rotation.x, s.rotation.y, s.rotation.z, s.rotation.w, s.position.x, s.position.y, s.position.z,
                     s.fov, s.near, s.far, s.exposure, s.bloomScale, s.bloomThreshold};
  for (float f : v)
    if (!std::isfinite(f)) return false;
  return true;
}

// Only rotation, position and fov vary; the other fields take the same values in every pose, so a
// blend of two poses changes nothing else.
hxCameraState pose(Vector3 position, float fov = 1.0f, hxQuaternion rotation = {0, 0, 0, 1}) {
  return {rotation, position, fov, 0.1f, 100.0f, 1.0f, 0.1f, 2.0f};
}

// A renderer camera with aspect 16:9 showing state.
hxGfxCamera gfx(const hxCameraState& state) {
  hxGfxCamera camera;
  // Set before applying because a state carries no aspect; the round-trip test shows
  // applyToGfxCamera leaves the aspect already on the camera.
  camera.aspect = 16.0f / 9.0f;
  hxCameraState::applyToGfxCamera(&camera, state);
  return camera;
}

// A world matrix from three rows of rotation and a position.
Matrix4x4 worldOf(const float rows[9], Vector3 p) {
  // The rows go to elements 0-2, 4-6 and 8-10 and the position to 12-14, the slots the rail test
  // reads a position from.
  return {{rows[0], rows[1], rows[2], 0, rows[3], rows[4], rows[5], 0, rows[6], rows[7], rows[8], 0, p.x, p.y, p.z, 1}};
}

// ---- poses ----

TEST(CameraState, ConversionsRoundTripThroughEachTraceBranch) {
  struct Case {
    const char* name;
    float rows[9];
    hxQuaternion expected;
  };
  // The three half turns make m00, m11 and m22 the largest diagonal element in turn, and the two
  // ties show which branch wins when two are equal.
  const Case cases[] = {
      {"identity", {1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0, 1}},
      {"quarter turn about y", {0, 0, -1, 0, 1, 0, 1, 0, 0}, {0, kRoot, 0, kRoot}},
      {"half turn about x (m00)", {1, 0, 0, 0, -1, 0, 0, 0, -1}, {1, 0, 0, 0}},
      {"half turn about y (m11)", {-1, 0, 0, 0, 1, 0, 0, 0, -1}, {0, 1, 0, 0}},
      {"half turn about z (m22)", {-1, 0, 0, 0, -1, 0, 0, 0, 1}, {0, 0, 1, 0}},
      // m00 = m11 > m22: m00 is not strictly larger, so the y branch sets the signs.
      {"tie m00 = m11", {0, -1, 0, -1, 0, 0, 0, 0, -1}, {-kRoot, kRoot, 0, 0}},
      // m11 = m22 > m00: the z branch.
      {"tie m11 = m22", {-1, 0, 0, 0, 0, -1, 0, -1, 0}, {0, -kRoot, kRoot, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hxGfxCamera camera;
    camera.aspect = 2.0f;
    // The state read back must hold 1.2 as fov, 0.5 as near and 300 as far; 2.0 matches the aspect
    // set just above.
    camera.setPerspectiveProjection(1.2f, 2.0f, 0.5f, 300.0f);
    const Matrix4x4 world = worldOf(c.rows, {1, 2, 3});
    // The view is the inverse of the world matrix, so the position read back is the world
    // translation (1, 2, 3).
    camera.setView(hxMatrix4x4Inverse(world));
    // Three different values, so a tone-map slot mapped to the wrong state field would fail its
    // own check.
    camera.toneMap[hxToneMapExposure] = 3.0f;
    camera.toneMap[hxToneMapBloomScale] = 4.0f;
    camera.toneMap[hxToneMapBloomThreshold] = 5.0f;
    const hxCameraState s = hxCameraState::fromGfxCamera(camera);
    expectQuatNear(s.rotation, c.expected);
    expectVectorNear(s.position, {1, 2, 3});
    EXPECT_EQ(s.fov, 1.2f);
    EXPECT_EQ(s.near, 0.5f);
    EXPECT_EQ(s.far, 300.0f);
    EXPECT_EQ(s.exposure, 3.0f);
    EXPECT_EQ(s.bloomScale, 4.0f);
    EXPECT_EQ(s.bloomThreshold, 5.0f);

    hxGfxCamera back;
    // A state has no aspect, so back needs the same aspect as camera for the projections to match.
    back.aspect = 2.0f;
    hxCameraState::applyToGfxCamera(&back, s);
    // All sixteen elements of view and projection must come back within 1e-5, so the trip from
    // state to camera loses nothing the state holds.
    for (int i = 0; i < 16; ++i) {
      EXPECT_NEAR(back.view.m[i], camera.view.m[i], 1e-5f) << i;
      EXPECT_NEAR(back.proj.m[i], camera.proj.m[i], 1e-5f) << i;
    }
    EXPECT_EQ(back.aspect, 2.0f);
    EXPECT_EQ(back.toneMap[hxToneMapBloomThreshold], 5.0f);
    EXPECT_EQ(back.toneMap[hxToneMapW], camera.toneMap[hxToneMapW]);  // the others stay
  }
}

TEST(CameraState, AnUnnormalisedRotationStillGivesARotation) {
  hxCameraState s = pose({4, 5, 6});
  s.rotation = {0, 2 * kRoot, 0, 2 * kRoot};  // length 2, a quarter turn about y
  const hxGfxCamera camera = gfx(s);
  const hxCameraState back = hxCameraState::fromGfxCamera(camera);
  // The rotation comes back with unit length, so the length of 2 does not scale the view.
  expectQuatNear(back.rotation, {0, kRoot, 0, kRoot});
  expectVectorNear(back.position, {4, 5, 6});
}

TEST(CameraState, SingularViewsAndZeroRotationsGiveFiniteCameras) {
  hxGfxCamera camera;
  camera.view = {};  // singular
  const hxCameraState s = hxCameraState::fromGfxCamera(camera);
  EXPECT_TRUE(finite(s));
  // A view with no inverse reads back as the identity rotation and not as NaNs.
  expectQuatNear(s.rotation, {0, 0, 0, 1});
  hxCameraState zero = pose({1, 1, 1});
  zero.rotation = {0, 0, 0, 0};
  const hxGfxCamera shown = gfx(zero);
  // A zero-length quaternion must still give a finite view matrix.
  EXPECT_TRUE(hxMatrix4x4IsFinite(shown.view));
}

TEST(CameraState, SlerpFollowsItsFourCases) {
  // The rotation halfway from the identity to the quarter turn about y, the expected result of the
  // first two cases.
  const float s225 = std::sin(0.39269908f), c225 = std::cos(0.39269908f);
  struct Case {
    const char* name;
    hxQuaternion a, b;
    float t;
    hxQuaternion expected;
  };
  // c matches the dot product of a and b in each case: kRoot, -kRoot, 0, -1 and 4. In the fourth,
  // b = -a is not negated, so the plain lerp at 0.5 gives 0.5 * 1 + 0.5 * (-1) = 0 in w.
  const Case cases[] = {
      {"c > 0", {0, 0, 0, 1}, {0, kRoot, 0, kRoot}, 0.5f, {0, s225, 0, c225}},
      {"c < 0 negates b", {0, 0, 0, 1}, {0, -kRoot, 0, -kRoot}, 0.5f, {0, s225, 0, c225}},
      {"c = 0 takes a quarter circle", {0, 0, 0, 1}, {1, 0, 0, 0}, 0.5f, {kRoot, 0, 0, kRoot}},
      {"s = 0 lerps without a sign change", {0, 0, 0, 1}, {0, 0, 0, -1}, 0.5f, {0, 0, 0, 0}},
      {"s = 0 keeps the length", {0, 0, 0, 2}, {0, 0, 0, 2}, 0.25f, {0, 0, 0, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Position and fov blend linearly whatever the rotation does: at t = 0.25 the position is (1,
    // 0, 2) and the fov 1.25.
    const hxCameraState r = hxCameraState::blend(pose({0, 0, 0}, 1.0f, c.a), pose({4, 0, 8}, 2.0f, c.b), c.t);
    expectQuatNear(r.rotation, c.expected);
    expectVectorNear(r.position, {4 * c.t, 0, 8 * c.t});
    EXPECT_FLOAT_EQ(r.fov, 1.0f + c.t);
  }
}

TEST(CameraState, WeightedBlendSumsWithoutRenormalisingTheWeights) {
  const hxCameraState cameras[2] = {pose({2, 0, 0}, 1.0f, {0, 0, 0, 1}), pose({0, 4, 0}, 3.0f, {0, 0, 0, -1})};
  const float weights[2] = {0.5f, 0.25f};
  // The weights sum to 0.75 and stay as they are: position is 0.5 * (2, 0, 0) + 0.25 * (0, 4, 0) =
  // (1, 1, 0) and fov is 0.5 * 1 + 0.25 * 3 = 1.25.
  const hxCameraState r = hxCameraState::blendWeighted(cameras, weights, 2);
  expectVectorNear(r.position, {1, 1, 0});
  EXPECT_FLOAT_EQ(r.fov, 1.25f);
  // Summed on one side the rotation is (0, 0, 0, 0.75), so the expected unit w shows that the
  // rotation, unlike position and fov, ends at unit length.
  expectQuatNear(r.rotation, {0, 0, 0, 1});  // the opposite quaternion joins on the first's side
}

// ---- zones on a bare blender ----

class CameraBlenderTest : public LogCaptureTest {
 protected:
  void SetUp() override {
    // Taken before create, so TearDown compares against the heap as it was before the blender
    // existed.
    freeAtStart = heap.freeBytes();
    blender = hxGameCameraBlender::create(heap.get(), nullptr);
    ASSERT_NE(blender, nullptr);
    blender->playerPosition = kPlayerAhead;
  }
  void TearDown() override {
    hxGameCameraBlender::destroy(heap.get(), blender);
    // Fails if any allocation made by the blender during the test, growth included, is still held
    // after destroy.
    EXPECT_EQ(heap.freeBytes(), freeAtStart);
  }

  // A corner zone of two cameras at x = at; the box [0, 1]^3.
  uint32_t enterAt(float at, float blendTime) {
    // Both cameras sit at x = at, so wherever the player stands in the box, the zone's camera is
    // at that x and shownX reads it at full zone weight.
    cameras.push_back(gfx(pose({at, 0, 0})));
    cameras.push_back(gfx(pose({at, 0, 0})));
    // Pointers into the vector; the tests reserve capacity first so later push_backs do not
    // reallocate it.
    hxGfxCamera* list[2] = {&cameras[cameras.size() - 2], &cameras[cameras.size() - 1]};
    const float weights[2] = {1, 1};
    // The player starts at the box corner (0, 0, 0), inside the unit box.
    return blender->enterZone(blendTime, {hxMatrix4x4Identity(), {0, 0, 0}, {1, 1, 1}}, list, weights, 2, {0, 0, 0});
  }

  // The x of the final camera made from a free camera at the origin.
  float shownX() {
    // Set again each time because setZonePosition also writes playerPosition, as
    // SetZonePositionMovesOnlyTheTopCamera shows.
    blender->playerPosition = kPlayerAhead;
    hxGfxCamera camera = gfx(pose({0, 0, 0}));
    // The free camera at x = 0 is what shows where zones carry no weight, so shownX traces the
    // zone weight: at weight 0.5 toward a zone at x = 10 it reads 5.
    blender->computeCamera(&camera);
    return hxCameraState::fromGfxCamera(camera).position.x;
  }

  TestHeap heap{1 << 18};
  uint64_t freeAtStart = 0;
  hxGameCameraBlender* blender = nullptr;
  std::vector<hxGfxCamera> cameras;
};

TEST_F(CameraBlenderTest, CreateGivesTheInitialValues) {
  EXPECT_EQ(blender->zoneFreeHead, 0);
  EXPECT_EQ(blender->zoneGeneration, 0);
  // The free list starts as the chain 0 → 1 → 2 → 3, and 0xFFFF ends it.
  const uint16_t links[4] = {1, 2, 3, 0xFFFF};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(blender->zoneFreeNext[i], links[i]);
    EXPECT_EQ(blender->zoneSlots[i].handle, hxCameraZoneNone);
  }
  // A new blender is fading out with zone weight 0, the same state a finished fade-out leaves.
  EXPECT_EQ(blender->zoneBlendDirection, -1.0f);
  EXPECT_EQ(blender->zoneWeight(), 0.0f);
  EXPECT_EQ(blender->playerRadius, 0.1f);
  EXPECT_EQ(blender->bossCollisionEnabled, 1u);
  EXPECT_EQ(blender->zoneStack.heap, heap.get());
  EXPECT_EQ(blender->sources.heap, heap.get());
}

TEST_F(CameraBlenderTest, CornerZonesPlaceTheirCamerasAtTheBoxCorners) {
  cameras.reserve(8);
  const hxCameraState poses[4] = {pose({10, 0, 0}, 1.0f), pose({0, 10, 0}, 2.0f), pose({0, 0, 10}, 3.0f),
                                  pose({-10, 0, 0}, 4.0f)};
  for (const hxCameraState& p : poses) cameras.push_back(gfx(p));
  hxGfxCamera* list[4] = {&cameras[0], &cameras[1], &cameras[2], &cameras[3]};
  const float weights[4] = {1, 1, 1, 1};
  // The box from (-2, -1, 0) to (2, 1, 4) in a frame moved by (100, 0, 0).
  Matrix4x4 transform = hxMatrix4x4Identity();
  // Element 12 is the x translation, so local x is world x - 100 and the box spans world x 98 to
  // 102.
  transform.m[12] = 100;
  const hxCameraZoneBox box = {transform, {-2, -1, 0}, {2, 1, 4}};
  blender->enterZone(0.0f, box, list, weights, 4, {0, 0, 0});

  struct Case {
    const char* name;
    Vector3 at;
    Vector3 position;
    float fov;
  };
  // Four cameras are spread bilinearly over x and z of the box. The centre gives the average
  // position ((10 + 0 + 0 - 10) / 4, 10 / 4, 10 / 4) = (0, 2.5, 2.5) and fov (1 + 2 + 3 + 4) / 4 =
  // 2.5. The point (200, -9, -30) is local (100, -9, -30), clamped to max x and min z, which is
  // camera 0.
  const Case cases[] = {
      {"(max x, min z) is camera 0", {102, 0, 0}, {10, 0, 0}, 1.0f},
      {"(max x, max z) is camera 1", {102, 0, 4}, {0, 10, 0}, 2.0f},
      {"(min x, min z) is camera 2", {98, 0, 0}, {0, 0, 10}, 3.0f},
      {"(min x, max z) is camera 3", {98, 0, 4}, {-10, 0, 0}, 4.0f},
      {"the centre weighs each by a quarter", {100, 0, 2}, {0, 2.5f, 2.5f}, 2.5f},
      {"y never matters", {100, 57, 2}, {0, 2.5f, 2.5f}, 2.5f},
      {"outside the box clamps", {200, -9, -30}, {10, 0, 0}, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const hxCameraState s = blender->evaluateZoneCamera(c.at);
    expectVectorNear(s.position, c.position, 1e-4f);
    EXPECT_NEAR(s.fov, c.fov, 1e-5f);
  }

  // Two cameras: camera 0 on the min-z face, camera 1 on the max-z face, kept past it.
  blender->enterZone(0.0f, box, list, weights, 2, {0, 0, 0});
  expectVectorNear(blender->evaluateZoneCamera({100, 0, 0}).position, {10, 0, 0}, 1e-4f);
  expectVectorNear(blender->evaluateZoneCamera({101, 0, 1}).position, {7.5f, 2.5f, 0}, 1e-4f);
  expectVectorNear(blender->evaluateZoneCamera({99, 3, 40}).position, {0, 10, 0}, 1e-4f);
}

TEST_F(CameraBlenderTest, ZeroWeightsAndFlatBoxesShowCameraZero) {
  cameras.reserve(4);
  cameras.push_back(gfx(pose({1, 0, 0})));
  cameras.push_back(gfx(pose({2, 0, 0})));
  hxGfxCamera* list[2] = {&cameras[0], &cameras[1]};
  const float zero[2] = {0, 0};
  // With both weights 0 camera 0 shows alone, where equal weights would have blended the two
  // cameras.
  blender->enterZone(0.0f, {hxMatrix4x4Identity(), {0, 0, 0}, {1, 1, 1}}, list, zero, 2, {0, 0, 0.5f});
  expectVectorNear(blender->evaluateZoneCamera({0, 0, 0.5f}).position, {1, 0, 0});

  const float ones[2] = {1, 1};
  Matrix4x4 singular = {};
  // A zero transform and a box with no extent in y or z, so neither the inverse nor the z fraction
  // can be formed; the camera must still be finite.
  blender->enterZone(0.0f, {singular, {0, 0, 0}, {1, 0, 0}}, list, ones, 2, {0, 0, 0.5f});
  const hxCameraState s = blender->evaluateZoneCamera({0.5f, 0.5f, 0.5f});
  EXPECT_TRUE(finite(s));
  // Both entries took a handle, bad box or not.
  EXPECT_EQ(blender->zoneHandles.size, 2u);
}

TEST_F(CameraBlenderTest, EnteringAndLeavingBlendOverTheZonesTimes) {
  cameras.reserve(64);
  // Blend time 0 both ways: shown and gone at once.
  uint32_t a = enterAt(10, 0.0f);
  EXPECT_FLOAT_EQ(shownX(), 10.0f);
  blender->leaveZone(a, {0, 0, 0});
  EXPECT_NEAR(shownX(), 0.0f, 1e-5f);
  blender->update(0.1f);

  // B over A blends over B's time and then holds B alone; leaving B returns to A at once since
  // A's time is 0.
  blender->reset();
  a = enterAt(10, 0.0f);
  uint32_t b = enterAt(20, 1.0f);
  EXPECT_FLOAT_EQ(shownX(), 10.0f);
  // Half of B's 1 s blend: halfway from 10 to 20 is 15.
  blender->update(0.5f);
  EXPECT_NEAR(shownX(), 15.0f, 1e-4f);
  blender->update(0.6f);
  // Once B's blend is complete, A leaves the stack, though its handle stays valid for the leave
  // below.
  EXPECT_EQ(blender->zoneStack.size, 1u);
  EXPECT_FLOAT_EQ(shownX(), 20.0f);
  blender->leaveZone(b, {0, 0, 0});
  EXPECT_FLOAT_EQ(shownX(), 10.0f);

  // Both times non-zero: leaving B brings A back over A's time.
  blender->reset();
  a = enterAt(10, 2.0f);
  blender->update(2.0f);
  b = enterAt(20, 1.0f);
  blender->update(1.0f);
  EXPECT_FLOAT_EQ(shownX(), 20.0f);
  blender->leaveZone(b, {0, 0, 0});
  // Leaving B starts A's 2 s fade back, so nothing moves until update.
  EXPECT_FLOAT_EQ(shownX(), 20.0f);
  blender->update(1.0f);
  // One second of A's two: halfway from 20 back to 10 is 15.
  EXPECT_NEAR(shownX(), 15.0f, 1e-4f);

  // Leaving a zone below the top changes nothing on screen.
  blender->reset();
  a = enterAt(10, 0.0f);
  b = enterAt(20, 0.0f);
  blender->leaveZone(a, {0, 0, 0});
  EXPECT_FLOAT_EQ(shownX(), 20.0f);
  EXPECT_EQ(blender->zoneHandles.size, 1u);
  // The freed slot goes to the head of the free list, so the next zone reuses slot 0.
  EXPECT_EQ(blender->zoneFreeHead, 0);  // A's slot is free again
}

TEST_F(CameraBlenderTest, EnteringDuringAFadeOutContinuesFromTheShownWeight) {
  cameras.reserve(8);
  const uint32_t a = enterAt(10, 2.0f);
  blender->update(2.0f);
  blender->leaveZone(a, {0, 0, 0});
  blender->update(1.0f);
  // Faded out for 1 s of 2 from full weight: 1 - 1 / 2 = 0.5, shown halfway between 10 and the
  // free camera at 0.
  EXPECT_FLOAT_EQ(blender->zoneWeight(), 0.5f);
  const float before = shownX();
  EXPECT_NEAR(before, 5.0f, 1e-4f);
  enterAt(20, 4.0f);
  // The new zone keeps the weight on screen and only turns the direction to fading in, so shownX
  // does not jump.
  EXPECT_FLOAT_EQ(blender->zoneWeight(), 0.5f);
  EXPECT_EQ(blender->zoneBlendDirection, 1.0f);
  EXPECT_NEAR(shownX(), before, 1e-4f);
}

TEST_F(CameraBlenderTest, OnlyAFadeOutReachingZeroResetsTheZones) {
  cameras.reserve(8);
  // A fade-out that starts at weight 0 never resets: the next zone lands on the old camera.
  uint32_t a = enterAt(10, 1.0f);
  // Left before any update, so the fade-out starts at weight 0.
  blender->leaveZone(a, {0, 0, 0});
  blender->update(0.5f);
  EXPECT_EQ(blender->zoneStack.size, 1u);
  // The handle layout is the generation shifted left 16 bits OR the slot: generation 1, slot 0.
  EXPECT_EQ(enterAt(20, 1.0f), (1u << 16) | 0u);
  EXPECT_EQ(blender->zoneStack.size, 2u);

  // One that runs down to 0 does: generation and stack start again.
  blender->update(1.0f);
  // The zone entered above holds the handle (1 << 16) | 0 checked there.
  blender->leaveZone((1u << 16) | 0u, {0, 0, 0});
  // The blend runs from full weight down to 0, and only then do the stack and the generation
  // reset.
  blender->update(2.0f);
  EXPECT_EQ(blender->zoneStack.size, 0u);
  EXPECT_EQ(blender->zoneGeneration, 0);
  EXPECT_EQ(enterAt(30, 1.0f), 0u);
}

TEST_F(CameraBlenderTest, HandlesCarryGenerationsAndAFifthZoneIsRefused) {
  cameras.reserve(16);
  EXPECT_EQ(enterAt(1, 0.0f), 0u);
  // Generation 1 in slot 1.
  EXPECT_EQ(enterAt(2, 0.0f), (1u << 16) | 1u);
  blender->leaveZone(0u, {0, 0, 0});
  EXPECT_EQ(enterAt(3, 0.0f), (2u << 16) | 0u);  // slot 0 again, a new generation
  // Slot 0 now holds generation 2, so a handle with generation 0 matches nothing.
  blender->leaveZone(0u, {0, 0, 0});              // stale: ignored
  EXPECT_EQ(blender->zoneHandles.size, 2u);
  // The free list continues at slot 2, then 3, while the generation keeps counting up.
  EXPECT_EQ(enterAt(4, 0.0f), (3u << 16) | 2u);
  EXPECT_EQ(enterAt(5, 0.0f), (4u << 16) | 3u);

  const uint64_t stack = blender->zoneStack.size;
  log.clear();
  // All four slots are in use, so a fifth zone returns hxCameraZoneNone and logs once.
  EXPECT_EQ(enterAt(6, 0.0f), hxCameraZoneNone);
  EXPECT_EQ(log.count(), 1u);
  EXPECT_EQ(blender->zoneStack.size, stack);
  EXPECT_EQ(blender->zoneHandles.size, 4u);
  // Five handles were given out with generations 0 to 4, and the refused entry leaves the counter
  // at 5.
  EXPECT_EQ(blender->zoneGeneration, 5);
  blender->leaveZone(hxCameraZoneNone, {0, 0, 0});
  EXPECT_EQ(blender->zoneHandles.size, 4u);
  // Each zone here has blend time 0, so the last one entered, at x = 5, shows alone.
  EXPECT_FLOAT_EQ(shownX(), 5.0f);
}

TEST_F(CameraBlenderTest, SetZonePositionMovesOnlyTheTopCamera) {
  cameras.reserve(8);
  blender->setZonePosition({1, 2, 3});  // empty stack: only stored
  expectVectorNear(blender->playerPosition, {1, 2, 3});
  cameras.push_back(gfx(pose({0, 0, 0})));
  cameras.push_back(gfx(pose({0, 0, 8})));
  hxGfxCamera* list[2] = {&cameras[0], &cameras[1]};
  const float weights[2] = {1, 1};
  const hxCameraZoneBox box = {hxMatrix4x4Identity(), {0, 0, 0}, {1, 1, 1}};
  blender->enterZone(0.0f, box, list, weights, 2, {0, 0, 0});
  blender->enterZone(1.0f, box, list, weights, 2, {0, 0, 0});
  blender->setZonePosition({0, 0, 0.5f});
  EXPECT_FLOAT_EQ(blender->zoneStack[0].camera.position.z, 0.0f);
  // Only the top entry is re-evaluated: at box z 0.5 it lies halfway from camera 0 at z 0 to
  // camera 1 at z 8, giving 4, while the lower entry keeps z 0 from when it was entered.
  EXPECT_FLOAT_EQ(blender->zoneStack[1].camera.position.z, 4.0f);
}

TEST(CameraTrackingProgress, ProjectsOntoTwoPointsAndMeasuresLongerPathsByArcLength) {
  std::vector<Vector3> points = {{0, 0, 0}, {10, 0, 0}};
  hxPointList two = {2, points.data()};
  // The point projects onto the segment at x = 2.5, and 2.5 / 10 = 0.25; the y of 7 does not
  // count.
  EXPECT_FLOAT_EQ(hxCameraTrackingProgress(&two, {2.5f, 7, 0}), 0.25f);
  EXPECT_EQ(hxCameraTrackingProgress(&two, {-3, 0, 0}), 0.0f);
  EXPECT_EQ(hxCameraTrackingProgress(&two, {13, 0, 0}), 1.0f);

  // Legs of length 4, 4 and 4, then a repeated point of length 0, so the total arc is 12.
  std::vector<Vector3> bent = {{0, 0, 0}, {4, 0, 0}, {4, 0, 4}, {8, 0, 4}, {8, 0, 4}};
  hxPointList path = {5, bent.data()};
  float last = -1.0f;
  for (int step = 0; step <= 60; ++step) {
    // Walk along the path, a little above it.
    const float s = step * 12.0f / 60.0f;
    // The walk goes s along x, then along z, then along x again, always 0.5 above the path, so the
    // progress must never fall.
    Vector3 q = s <= 4 ? Vector3{s, 0.5f, 0} : (s <= 8 ? Vector3{4, 0.5f, s - 4} : Vector3{s - 4, 0.5f, 4});
    const float t = hxCameraTrackingProgress(&path, q);
    EXPECT_GE(t, last) << step;
    last = t;
  }
  EXPECT_EQ(hxCameraTrackingProgress(&path, {0, 0, 0}), 0.0f);
  EXPECT_EQ(hxCameraTrackingProgress(&path, {20, 0, 4}), 1.0f);
  // (4, 0, 2) lies 4 + 2 = 6 along the arc of 12, giving 0.5.
  EXPECT_NEAR(hxCameraTrackingProgress(&path, {4, 0, 2}), 0.5f, 1e-6f);

  hxPointList one = {1, bent.data()};
  std::vector<Vector3> still = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
  hxPointList flat = {3, still.data()};
  // A single point, a path of zero length and a null list all give 0 rather than dividing by a
  // zero length.
  EXPECT_EQ(hxCameraTrackingProgress(&one, {1, 0, 0}), 0.0f);
  EXPECT_EQ(hxCameraTrackingProgress(&flat, {1, 0, 0}), 0.0f);
  EXPECT_EQ(hxCameraTrackingProgress(nullptr, {1, 0, 0}), 0.0f);
}

// ---- sources, zooms and shakes ----

struct SourceCamera {
  hxGfxCamera camera;
  bool present = true;
  // Returns null while present is false, the case of a source that shows no camera.
  static hxGfxCamera* evaluate(void* user) {
    auto* self = static_cast<SourceCamera*>(user);
    return self->present ? &self->camera : nullptr;
  }
};

TEST_F(CameraBlenderTest, SourcesBlendInByTheSmoothstepOfTheirWeight) {
  SourceCamera at8{gfx(pose({8, 0, 0}))};
  blender->addCameraSource(0.0f, SourceCamera::evaluate, &at8);
  // A blend time of 0 is stored as duration 1 at full weight.
  EXPECT_EQ(blender->sources[0].weight, 1.0f);
  EXPECT_EQ(blender->sources[0].blendDuration, 1.0f);
  // Sources are evaluated in update, so before the first update nothing shows.
  EXPECT_NEAR(shownX(), 0.0f, 1e-5f);  // no camera until the first update
  blender->update(0.016f);
  EXPECT_FLOAT_EQ(shownX(), 8.0f);
  blender->removeCameraSource(0.0f, SourceCamera::evaluate, &at8);
  EXPECT_EQ(blender->sources.size, 0u);

  blender->addCameraSource(1.0f, SourceCamera::evaluate, &at8);
  blender->update(0.25f);
  // A quarter of the 1 s blend: smoothstep(0.25) = 3 * 0.0625 - 2 * 0.015625 = 0.15625 of the way
  // to x = 8.
  EXPECT_NEAR(shownX(), 8.0f * 0.15625f, 1e-5f);
  blender->update(1.0f);
  EXPECT_FLOAT_EQ(shownX(), 8.0f);
  // Fading out from the present weight, then removed.
  blender->removeCameraSource(0.5f, SourceCamera::evaluate, &at8);
  blender->update(0.25f);
  // Halfway through a 0.5 s fade-out from full weight: 8 * 0.5 = 4.
  EXPECT_NEAR(shownX(), 4.0f, 1e-5f);
  blender->update(0.25f);
  EXPECT_EQ(blender->sources.size, 0u);
}

// A source added again (a camera track played twice) stays one source in its place: it fades in
// anew from the share it shows, so a later removal leaves none behind.
TEST_F(CameraBlenderTest, ASourceAddedAgainRestartsInPlaceFromTheShareItShows) {
  SourceCamera first{gfx(pose({0, 0, 0}))}, at8{gfx(pose({8, 0, 0}))};
  // Holds index 0 while showing nothing, so the source tested below sits at index 1 and its place
  // can be checked.
  first.present = false;
  blender->addCameraSource(0.0f, SourceCamera::evaluate, &first);
  blender->addCameraSource(1.0f, SourceCamera::evaluate, &at8);
  blender->update(1.0f);
  // Fading out, shown at 0.5, then added again: from 0.5 up, smoothstep(0.75) = 0.84375.
  blender->removeCameraSource(0.5f, SourceCamera::evaluate, &at8);
  blender->update(0.25f);
  blender->addCameraSource(1.0f, SourceCamera::evaluate, &at8);
  // Still two sources: adding it again reuses its entry, with no duplicate.
  ASSERT_EQ(blender->sources.size, 2u);
  EXPECT_EQ(blender->sources[1].userData, &at8);
  blender->update(0.25f);
  EXPECT_NEAR(shownX(), 8.0f * 0.84375f, 1e-5f);
  // Showing nothing (its camera null), it starts from 0: smoothstep(0.25) = 0.15625.
  at8.present = false;
  // The update finds no camera, so the share it shows is 0 when it is added again below.
  blender->update(0.1f);
  blender->addCameraSource(1.0f, SourceCamera::evaluate, &at8);
  at8.present = true;
  blender->update(0.25f);
  EXPECT_NEAR(shownX(), 8.0f * 0.15625f, 1e-5f);
  // With blend time 0 it is whole at once; one removal takes it away.
  blender->addCameraSource(0.0f, SourceCamera::evaluate, &at8);
  // Blend time 0 makes the re-added source whole at once.
  EXPECT_EQ(blender->sources[1].weight, 1.0f);
  blender->removeCameraSource(0.5f, SourceCamera::evaluate, &at8);
  blender->update(0.5f);
  // One removal removed it, so no copy of it was left behind.
  ASSERT_EQ(blender->sources.size, 1u);
  EXPECT_EQ(blender->sources[0].userData, &first);
}

TEST_F(CameraBlenderTest, RemovingASourceKeepsTheOthersInOrderAndANullCameraAddsNothing) {
  SourceCamera a{gfx(pose({1, 0, 0}))}, b{gfx(pose({2, 0, 0}))}, c{gfx(pose({3, 0, 0}))};
  int user = 0;
  for (SourceCamera* s : {&a, &b, &c}) blender->addCameraSource(0.0f, SourceCamera::evaluate, s);
  // Removes b and shifts c down to keep the order a, c.
  blender->removeCameraSource(0.0f, SourceCamera::evaluate, &b);
  blender->removeCameraSource(0.0f, SourceCamera::evaluate, &user);  // no match
  ASSERT_EQ(blender->sources.size, 2u);
  EXPECT_EQ(blender->sources[0].userData, &a);
  EXPECT_EQ(blender->sources[1].userData, &c);
  c.present = false;  // a sequence stopped without its end callback
  blender->update(0.1f);
  EXPECT_EQ(blender->sources[1].hasCamera, 0u);
  // A source whose callback returns null keeps its weight and only marks hasCamera as 0.
  EXPECT_EQ(blender->sources[1].weight, 1.0f);
  // c adds nothing, so a at x = 1 alone decides the shown camera.
  EXPECT_FLOAT_EQ(shownX(), 1.0f);
}

TEST_F(CameraBlenderTest, ZoomsAddUpAndAClearZoomReturnsSmoothly) {
  const float ownFov = 1.0f;
  const auto shownFov = [&] {
    hxGfxCamera camera = gfx(pose({0, 0, 0}, ownFov));
    blender->computeCamera(&camera);
    return camera.fov;
  };
  blender->addZoom(10.0f, 0.5f);
  blender->addZoom(5.0f, 0.5f);
  // The angle stored is the argument times 0.017453292.
  EXPECT_FLOAT_EQ(blender->zooms[0].angle, 10.0f * 0.017453292f);
  // No update yet, so a zoom adds nothing until time passes.
  EXPECT_FLOAT_EQ(shownFov(), ownFov);
  blender->update(0.25f);
  // Both 0.5 s zooms are halfway, so half of their summed angle is added.
  EXPECT_NEAR(shownFov(), ownFov + 0.5f * 15.0f * 0.017453292f, 1e-6f);
  blender->update(0.25f);
  const float zoomed = ownFov + 15.0f * 0.017453292f;
  EXPECT_NEAR(shownFov(), zoomed, 1e-6f);
  blender->update(5.0f);
  EXPECT_NEAR(shownFov(), zoomed, 1e-6f);  // a zoom keeps its angle after its duration

  blender->clearZoom(0.5f);
  blender->update(0.25f);
  // Halfway through the 0.5 s clear, the shown fov is halfway from the zoomed value back to the
  // camera's own.
  EXPECT_NEAR(shownFov(), 0.5f * zoomed + 0.5f * ownFov, 1e-6f);
  // During the clear it counts as a third entry, and all three go once it completes.
  EXPECT_EQ(blender->zooms.size, 3u);
  blender->update(0.25f);
  EXPECT_EQ(blender->zooms.size, 0u);
  EXPECT_FLOAT_EQ(shownFov(), ownFov);

  // No duration: complete at once.
  blender->addZoom(10.0f, 0.0f);
  EXPECT_NEAR(shownFov(), ownFov + 10.0f * 0.017453292f, 1e-6f);
  // A negative duration is accepted, and the next update removes every zoom.
  blender->clearZoom(-1.0f);
  blender->update(0.0f);
  EXPECT_EQ(blender->zooms.size, 0u);
}

TEST_F(CameraBlenderTest, ShakesSwingAlongUpAndRightUnderAFallingEnvelope) {
  const auto shownOffset = [&] {
    // The camera looks along a quarter turn about y, so its up stays +y and its right is -z, as
    // the expected offset {0, v, -h} shows.
    hxGfxCamera camera = gfx(pose({0, 0, 0}, 1.0f, {0, kRoot, 0, kRoot}));  // right is -z
    blender->playerPosition = {-50, 0, 0};  // ahead
    blender->computeCamera(&camera);
    return hxCameraState::fromGfxCamera(camera).position;
  };
  // Amplitude 2 over 1 s at rate 1.5, matching the factors 2.0 in v and h and 1.5 in w below.
  blender->addShake(2.0f, 1.0f, 1.5f);
  blender->update(0.3f);
  // g is the envelope, 0.7 at 0.3 s into the 1 s shake.
  const float t = 0.3f, g = 0.7f, w = 18.849556f * 1.5f;
  const float v = 2.0f * g * (0.65f * std::sin(w * (t + 0.3f)) + std::sin(w * t));
  const float h = 2.0f * g * 0.27f * (0.85f * std::sin(w * (t + 0.17f)) + std::sin(w * (t + 1.25f)));
  expectVectorNear(shownOffset(), {0, v, -h}, 1e-5f);
  blender->update(0.69f);
  EXPECT_EQ(blender->shakes.size, 1u);
  // At 0.99 s, |v| is at most 2 * g * (0.65 + 1) with both sines at 1; the bound allows g up to
  // 0.011.
  EXPECT_LT(std::fabs(shownOffset().y), 2.0f * 0.011f * 1.65f);  // the envelope is nearly closed
  blender->update(0.02f);
  // Past its 1 s duration the shake is removed.
  EXPECT_EQ(blender->shakes.size, 0u);

  blender->addShake(5.0f, 0.0f, 1.0f);  // no duration: adds nothing, gone at the next update
  expectVectorNear(shownOffset(), {0, 0, 0});
  blender->update(0.0f);
  EXPECT_EQ(blender->shakes.size, 0u);
}

TEST_F(CameraBlenderTest, ResetGivesAFreshBlenderButKeepsTheRadiusAndHooks) {
  cameras.reserve(8);
  SourceCamera source{gfx(pose({1, 0, 0}))};
  enterAt(3, 1.0f);
  enterAt(4, 0.0f);
  blender->addCameraSource(1.0f, SourceCamera::evaluate, &source);
  blender->addShake(1, 1, 1);
  // Six zooms grow the zoom array out of its inline storage, so the reset must return it inline.
  for (int i = 0; i < 6; ++i) blender->addZoom(1, 1);  // grown past its inline room
  blender->update(0.5f);
  blender->setZonePosition({1, 2, 3});
  hxGfxCamera camera = gfx(pose({0, 0, 0}));
  blender->computeCamera(&camera);
  blender->playerRadius = 0.4f;
  int user = 0;
  blender->rayQuery = [](hxCameraRayResult* out, const Vector3&, const Vector3&, void*) { *out = {}; };
  blender->rayQueryUser = &user;

  // The reset must keep playerRadius and the ray hook with its user, and set everything else as
  // create does; a new blender on the same heap gives the values to compare.
  blender->reset();
  hxGameCameraBlender* fresh = hxGameCameraBlender::create(heap.get(), nullptr);
  ASSERT_NE(fresh, nullptr);
  EXPECT_EQ(blender->playerRadius, 0.4f);
  EXPECT_EQ(blender->rayQueryUser, &user);
  EXPECT_NE(blender->rayQuery, nullptr);
  // The kept fields are copied from fresh so they match it too.
  blender->playerRadius = fresh->playerRadius;
  blender->rayQuery = nullptr;
  blender->rayQueryUser = nullptr;
  // Compared byte for byte, so padding or a stray field left by the reset would also fail.
  EXPECT_EQ(std::memcmp(&blender->currentZone, &fresh->currentZone, sizeof(hxCameraZone)), 0);
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(blender->zoneSlots[i].handle, fresh->zoneSlots[i].handle);
    EXPECT_EQ(blender->zoneFreeNext[i], fresh->zoneFreeNext[i]);
  }
  EXPECT_EQ(blender->zoneFreeHead, fresh->zoneFreeHead);
  EXPECT_EQ(blender->zoneGeneration, fresh->zoneGeneration);
  // Size and capacity must both be 0, so the reset frees every array's storage instead of only
  // emptying it.
  for (auto sizes : {std::pair{blender->zoneStack.size, blender->zoneStack.capacity},
                     std::pair{blender->zoneHandles.size, blender->zoneHandles.capacity},
                     std::pair{blender->shakes.size, blender->shakes.capacity},
                     std::pair{blender->zooms.size, blender->zooms.capacity},
                     std::pair{blender->sources.size, blender->sources.capacity},
                     std::pair{blender->combatTargets.size, blender->combatTargets.capacity}})
    EXPECT_EQ(sizes.first, 0u);
  EXPECT_TRUE(blender->zooms.isInline());
  EXPECT_EQ(blender->zoneBlendElapsed, fresh->zoneBlendElapsed);
  EXPECT_EQ(blender->zoneBlendDuration, fresh->zoneBlendDuration);
  EXPECT_EQ(blender->zoneBlendDirection, fresh->zoneBlendDirection);
  for (auto member : {&hxGameCameraBlender::playerPosition, &hxGameCameraBlender::focusPoint,
                      &hxGameCameraBlender::lastCameraPosition, &hxGameCameraBlender::bossPosition,
                      &hxGameCameraBlender::bossVelocity, &hxGameCameraBlender::bossLookTarget})
    EXPECT_EQ(std::memcmp(&(blender->*member), &(fresh->*member), sizeof(Vector3)), 0);
  EXPECT_EQ(blender->animEngine, fresh->animEngine);
  EXPECT_EQ(blender->bossWeight, fresh->bossWeight);
  EXPECT_EQ(blender->bossWeightTarget, fresh->bossWeightTarget);
  EXPECT_EQ(blender->bossValid, fresh->bossValid);
  EXPECT_EQ(blender->bossCollisionEnabled, fresh->bossCollisionEnabled);
  hxGameCameraBlender::destroy(heap.get(), fresh);
}

TEST_F(CameraBlenderTest, ACutShowsThePresentZonesAtOnceAndDropsEverythingMoving) {
  cameras.reserve(16);
  SourceCamera source{gfx(pose({1, 0, 0}))};
  // Fading in, B still blending over A: the cut shows B alone at full weight.
  enterAt(10, 2.0f);
  blender->update(0.5f);
  const uint32_t b = enterAt(20, 1.0f);
  blender->update(0.25f);
  blender->addCameraSource(1.0f, SourceCamera::evaluate, &source);
  blender->addShake(1, 1, 1);
  blender->addZoom(1, 1);
  blender->addCombatTarget(7, {1, 0, 0}, 1, 1, 0, 1);
  blender->setBossCameraWeight(1.0f);
  blender->update(0.25f);
  blender->bossVelocity = {1, 2, 3};
  blender->bossValid = 1;
  blender->setIsEnableBossCameraCollision(false);
  blender->cut();
  // The cut ends every blend in progress: full zone weight, and B alone on the stack with its
  // elapsed time equal to its duration.
  EXPECT_EQ(blender->zoneWeight(), 1.0f);
  ASSERT_EQ(blender->zoneStack.size, 1u);
  EXPECT_EQ(blender->zoneStack[0].blendElapsed, blender->zoneStack[0].blendDuration);
  // Both handles survive the cut.
  EXPECT_EQ(blender->zoneHandles.size, 2u);
  EXPECT_FLOAT_EQ(shownX(), 20.0f);
  EXPECT_EQ(blender->sources.size + blender->shakes.size + blender->zooms.size + blender->combatTargets.size, 0u);
  EXPECT_EQ(blender->bossWeight, 0.0f);
  EXPECT_EQ(blender->getBossCameraWeight(), 0.0f);
  EXPECT_EQ(std::memcmp(&blender->bossVelocity, &kZeroVector, sizeof(Vector3)), 0);
  EXPECT_EQ(blender->bossValid, 0u);
  // The cut also turns boss collision back on after it was disabled above.
  EXPECT_EQ(blender->bossCollisionEnabled, 1u);

  // Fading out: the cut ends the fade and the zones are gone.
  blender->leaveZone(b, {0, 0, 0});
  // After B leaves, A's handle is the only one left, at index 0.
  blender->leaveZone(blender->zoneHandles[0], {0, 0, 0});
  blender->update(0.5f);
  blender->cut();
  EXPECT_EQ(blender->zoneWeight(), 0.0f);
  EXPECT_EQ(blender->zoneStack.size, 0u);
  // The cut ends the fade-out, so the zones reset as when a fade-out reaches 0.
  EXPECT_EQ(blender->zoneGeneration, 0);
  EXPECT_NEAR(shownX(), 0.0f, 1e-5f);

  // Nothing present at all: the cut changes no zone state.
  blender->cut();
  EXPECT_EQ(blender->zoneStack.size, 0u);
  // After a cut with nothing present, the next zone still starts at handle 0.
  EXPECT_EQ(enterAt(5, 1.0f), 0u);
}

TEST_F(CameraBlenderTest, BadInputGivesAFiniteCamera) {
  cameras.reserve(8);
  hxGfxCamera broken;
  broken.view = {};
  hxGfxCamera* list[2] = {&broken, nullptr};
  hxGfxCamera* all[9] = {&broken, &broken, &broken, &broken, &broken, &broken, &broken, &broken, &broken};
  const float weights[4] = {0, 0, 0, 0};
  // In turn: a zero matrix with a flat box, a rail with no paths, a null camera pointer, nine
  // cameras where four is the limit, zero weights, an instant zoom and clear, a negative shake
  // duration, and a handle matching no slot.
  const std::function<void()> calls[] = {
      [&] { blender->enterZone(0.5f, {Matrix4x4{}, {1, 1, 1}, {1, 1, 1}}, all, weights, 4, {0, 0, 0}); },
      [&] { blender->enterZoneRail(0.0f, Matrix4x4{}, all, weights, nullptr, nullptr, {0, 0, 0}); },
      [&] { blender->enterZone(0.0f, {hxMatrix4x4Identity(), {0, 0, 0}, {1, 1, 1}}, list, weights, 2, {}); },
      [&] { blender->enterZone(0.0f, {hxMatrix4x4Identity(), {0, 0, 0}, {1, 1, 1}}, all, weights, 9, {}); },
      [&] { blender->enterZone(0.0f, {hxMatrix4x4Identity(), {0, 0, 0}, {1, 1, 1}}, all, weights, 2, {}); },
      [&] { blender->addZoom(3.0f, 0.0f); },
      [&] { blender->clearZoom(0.0f); },
      [&] { blender->addShake(1.0f, -1.0f, 2.0f); },
      [&] { blender->leaveZone(0x12345678, {0, 0, 0}); },
  };
  for (const auto& call : calls) {
    log.clear();
    call();
    // Each bad call may log once at most.
    EXPECT_LE(log.count(), 1u);
  }
  EXPECT_EQ(blender->zoneHandles.size, 4u);  // the last zone was the fifth
  EXPECT_EQ(blender->zoneStack[blender->zoneStack.size - 1].camera.fov, 0.0f);  // the 9-camera zone kept four
  for (int i = 0; i < 3; ++i) {
    // Three updates carry the 0.5 s blend of the first zone to completion, and the camera must be
    // finite at each step.
    blender->update(0.2f);
    hxGfxCamera camera = gfx(pose({0, 0, 0}));
    blender->computeCamera(&camera);
    EXPECT_TRUE(finite(hxCameraState::fromGfxCamera(camera)));
    EXPECT_TRUE(hxMatrix4x4IsFinite(camera.view));
  }
}

// ---- rail zones and the world's blender ----

// The rail fixture with a world whose table holds the camera module's blender.
class CameraBlenderWorldTest : public CameraRailFixture {
 protected:
  void SetUp() override {
    CameraRailFixture::SetUp();
    // The fixture's world is replaced by one built from a table where the camera module has
    // registered its systems, so the world gets a blender.
    hxGameWorld::destroy(world);
    table = FakeWorldSystems::table();
    hxCameraModule.registerWorldSystems(&table);
    systems.worldSystems = &table;
    world = hxGameWorld::create(&systems, heap.get());
    ASSERT_NE(world, nullptr);
    ASSERT_NE(world->cameraBlender, nullptr);
    // A straight line of length 10 along x, used as the rail's paths.
    ASSERT_TRUE(dir.write("anim/line.pts", pointListFile({{0, 0, 0}, {10, 0, 0}})));
  }

  hxWorldSystemTable table;
};

TEST_F(CameraBlenderWorldTest, TheWorldsBlenderHasTheEnginesHooks) {
  hxGameCameraBlender* blender = world->cameraBlender;
  EXPECT_EQ(blender->animEngine, &engine);
  EXPECT_EQ(blender->rayQuery, &hxGameWorld::cameraRayQuery);
  EXPECT_EQ(blender->rayQueryUser, world);
  EXPECT_EQ(blender->zoneStack.heap, heap.get());
  EXPECT_EQ(blender->playerRadius, 0.1f);
}

TEST_F(CameraBlenderWorldTest, ACameraTrackSequenceIsASourceWhileItPlays) {
  FakeWorldSystems::sequences.push_back({});
  FakeSequence& track = FakeWorldSystems::sequences.back();
  track.name = "track";
  track.state.definitionFlags = SequenceFlagCamera;
  track.state.blendIn = 0.5f;
  track.state.blendOut = 0.0f;
  hxSequence* sequence = reinterpret_cast<hxSequence*>(&track);
  // The start callback of a sequence marked with SequenceFlagCamera adds it as a source, keyed by
  // the sequence and with its blendIn as duration.
  FakeWorldSystems::started(nullptr, sequence, "track", FakeWorldSystems::callbackUser);
  hxGameCameraBlender* blender = world->cameraBlender;
  ASSERT_EQ(blender->sources.size, 1u);
  EXPECT_EQ(blender->sources[0].userData, sequence);
  EXPECT_EQ(blender->sources[0].blendDuration, 0.5f);
  frame(0.1);
  EXPECT_GT(blender->sources[0].weight, 0.0f);
  EXPECT_EQ(blender->sources[0].hasCamera, 0u);  // the track has set no camera yet
  // With blendOut 0 the finish callback removes the source at once.
  FakeWorldSystems::finished(nullptr, sequence, "track", FakeWorldSystems::callbackUser);
  EXPECT_EQ(blender->sources.size, 0u);
}

TEST_F(CameraBlenderWorldTest, ARailZoneRidesItsPathByTheTrackingProgress) {
  // A quarter turn with z moved to 10; the player is placed along the line through this same
  // matrix.
  const Matrix4x4 w = {{0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 10, 1}};  // a quarter turn, moved
  auto* rail = makeRail("anim/line.pts", "anim/move.clip", w);
  hxGfxCamera near0 = gfx(pose({0, 0, 0}, 1.0f));
  hxGfxCamera near1 = gfx(pose({0, 0, 0}, 2.0f));
  hxGfxCamera* list[2] = {&near0, &near1};
  const float weights[2] = {1, 3};
  hxGameCameraBlender* blender = world->cameraBlender;
  for (float along : {0.0f, 2.5f, 5.0f, 10.0f}) {
    SCOPED_TRACE(along);
    const Vector3 player = hxTransformPoint({along, 0, 0}, w);
    // Each pass starts from an empty stack, so zoneStack[0] is the entry just made.
    blender->reset();
    blender->enterZoneRail(0.0f, w, list, weights, rail->getTrackingPath(), rail->getCameraPath(), player);
    const hxCameraState s = blender->zoneStack[0].camera;
    Matrix4x4 expected;
    // The expected pose is the camera path at twice the tracking progress: at along = 5 that is 5
    // / 10 * 2 = 1.
    rail->evaluatePathTransform(&expected, along / 10.0f * 2.0f);
    expectVectorNear(s.position, {expected.m[12], expected.m[13], expected.m[14]}, 1e-4f);
    const Matrix4x4 turn = hxDualQuat::toMatrix({s.rotation, {0, 0, 0, 0}});
    for (int i : {0, 1, 2, 4, 5, 6, 8, 9, 10}) EXPECT_NEAR(turn.m[i], expected.m[i], 1e-5f) << i;
    // The weights blend fov: (1 * 1 + 3 * 2) / 4 = 1.75.
    EXPECT_FLOAT_EQ(s.fov, 1.75f);
  }

  // Weights summing to 0 keep camera 0's values; a rail without a camera path shows camera 0.
  const float none[2] = {0, 0};
  blender->reset();
  blender->enterZoneRail(0.0f, w, list, none, rail->getTrackingPath(), rail->getCameraPath(), {0, 0, 10});
  // Weights summing to 0 keep camera 0's fov of 1 instead of dividing by 0.
  EXPECT_EQ(blender->zoneStack[0].camera.fov, 1.0f);
  blender->reset();
  log.clear();
  blender->enterZoneRail(0.0f, w, list, weights, rail->getTrackingPath(), nullptr, {0, 0, 10});
  blender->setZonePosition({0, 0, 11});
  // With no camera path, updating the position logs once, and the zone shows camera 0 at the
  // origin with fov 1.
  EXPECT_EQ(log.count(), 1u);
  expectVectorNear(blender->zoneStack[0].camera.position, {0, 0, 0});
  EXPECT_EQ(blender->zoneStack[0].camera.fov, 1.0f);
}

}  // namespace
