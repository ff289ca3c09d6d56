/*
 * Checks hxFrustum's culling queries against one fixed six-plane box, kBox, using small helpers
 * that build placement matrices. Each plane is a normal and an offset, and the point cases fix the
 * convention: a point is kept when normal·p + offset is at most zero, so a point on a plane counts
 * as inside. Spheres, oriented boxes, capsules and cones each get a case table with an expected
 * hit of 1 or 0. Two further tests cover the free functions hxSphereIntersectsCone and
 * hxTransformSphere.
 */
#include "engine/render/frustum.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// x and y in [-1, 1], z in [-10, 0]: the frustum of an orthographic camera at the origin.
const hxFrustum kBox = {{{{-1, 0, 0}, -1}, {{1, 0, 0}, -1}, {{0, -1, 0}, -1}, {{0, 1, 0}, -1}, {{0, 0, 1}, 0}, {{0, 0, -1}, -10}}};

// Multiplies each of the nine rotation entries by the uniform scale s and leaves zeros in the
// fourth column. The translation fills the fourth row, which is where the transform-sphere cases
// expect to find t as the new centre.
Matrix4x4 placed(const float (&rotationRows)[9], Vector3 t, float s = 1.0f) {
  const float* r = rotationRows;
  return {{s * r[0], s * r[1], s * r[2], 0, s * r[3], s * r[4], s * r[5], 0, s * r[6], s * r[7], s * r[8], 0, t.x, t.y, t.z, 1}};
}

constexpr float kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
const float kH = std::sqrt(0.5f);
const float kQuarterZ[9] = {kH, kH, 0, -kH, kH, 0, 0, 0, 1};  // 45 degrees about z
constexpr float kYAlongX[9] = {0, -1, 0, 1, 0, 0, 0, 0, 1};    // local y points along world x

Matrix4x4 at(Vector3 t) { return placed(kIdentity, t); }

}  // namespace

TEST(Frustum, SphereAndPointTestsKeepWhatTouchesAPlane) {
  // A sphere is kept while its centre is no more than its radius outside any plane. For (-3, 0,
  // -5), the left plane gives -1·-3 - 1 = 2, so radius 2 is kept and 1.99 is not.
  EXPECT_EQ(kBox.intersectsSphere({{0, 0, -5}, 0.5f}), 1u);
  EXPECT_EQ(kBox.intersectsSphere({{-3, 0, -5}, 2.0f}), 1u);  // exactly its radius outside
  EXPECT_EQ(kBox.intersectsSphere({{-3, 0, -5}, 1.99f}), 0u);
  // The far plane gives 12 - 10 = 2, which is more than the radius 1.5.
  EXPECT_EQ(kBox.intersectsSphere({{0, 0, -12}, 1.5f}), 0u);

  EXPECT_EQ(kBox.containsPoint(1, 0, -5), 1u);  // on the right plane
  EXPECT_EQ(kBox.containsPoint(0, 0, 0), 1u);   // on the near plane
  EXPECT_EQ(kBox.containsPoint(1.001f, 0, -5), 0u);
  EXPECT_EQ(kBox.containsPoint(0, 0, 0.001f), 0u);
}

TEST(Frustum, OrientedBoxesAreTestedByTheirMostInwardCorner) {
  struct Case {
    const char* name;
    hxOrientedBox box;
    uint32_t hit;
  };
  // Unturned, the box at x = 1.8 with half size 0.6 starts at 1.2, past the right plane x = 1.
  // Turned 45 degrees, a corner reaches 0.6·√2 ≈ 0.85 further, to about 0.95. Scaled by 0.1,
  // centre 1.05 reaches 0.95 but centre 1.2 only reaches 1.1.
  const Case cases[] = {
      {"straddling the near plane", {at({0, 0, 0}), {-0.5f, -0.5f, -1}, {0.5f, 0.5f, 1}}, 1},
      {"wholly right of the frustum", {at({0, 0, 0}), {2, -0.5f, -6}, {3, 0.5f, -4}}, 0},
      {"wholly behind the camera", {at({0, 0, 3}), {-1, -1, -1}, {1, 1, 1}}, 0},
      {"outside until turned", {at({1.8f, 0, -5}), {-0.6f, -0.6f, -0.6f}, {0.6f, 0.6f, 0.6f}}, 0},
      {"turned 45 degrees, a corner reaches in", {placed(kQuarterZ, {1.8f, 0, -5}), {-0.6f, -0.6f, -0.6f}, {0.6f, 0.6f, 0.6f}}, 1},
      {"scaled down, reaching in", {placed(kIdentity, {1.05f, 0, -5}, 0.1f), {-1, -1, -1}, {1, 1, 1}}, 1},
      {"scaled down, just outside", {placed(kIdentity, {1.2f, 0, -5}, 0.1f), {-1, -1, -1}, {1, 1, 1}}, 0},
      // No inverse: every plane becomes one that keeps everything.
      {"singular transform is kept", {Matrix4x4{}, {-1, -1, -1}, {1, 1, 1}}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // hit is a uint32_t, so the query must return exactly 1, not just any non-zero value.
    EXPECT_EQ(kBox.intersectsOrientedBox(c.box), c.hit);
  }
}

TEST(Frustum, CapsulesClipTheirAxisByPlanesPushedOutByTheRadius) {
  struct Case {
    const char* name;
    hxCapsule capsule;
    uint32_t hit;
  };
  // The axis runs along local y, half height each side of the centre. With kYAlongX at x = 3 and
  // half height 2.5, it spans x from 0.5 to 5.5 and crosses x = 1. Unturned at x = 1.5, the axis
  // is 0.5 past the right plane, so radius 0.6 reaches in and 0.4 does not.
  const Case cases[] = {
      {"axis outside, within its radius of the right plane", {at({1.5f, 0, -5}), 0.6f, 1.0f}, 1},
      {"axis outside, beyond its radius", {at({1.5f, 0, -5}), 0.4f, 1.0f}, 0},
      {"lying across the frustum", {placed(kYAlongX, {3, 0, -5}), 0.1f, 2.5f}, 1},
      {"lying above the frustum", {placed(kYAlongX, {3, 3, -5}), 0.1f, 2.5f}, 0},
      {"behind the camera", {at({0, 0, 2}), 0.5f, 1.0f}, 0},
      // Without length the axis has no direction: the capsule is its sphere.
      {"zero half height, reaching in", {at({1.5f, 0, -5}), 0.6f, 0.0f}, 1},
      {"zero half height, outside", {at({1.5f, 0, -5}), 0.4f, 0.0f}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kBox.intersectsCapsule(c.capsule), c.hit);
  }
}

TEST(Frustum, ConesAreTestedByTheirSideSegmentsOnly) {
  struct Case {
    const char* name;
    hxCone cone;
    uint32_t hit;
  };
  const Case cases[] = {
      {"small cone inside", {at({0, 0, -5}), 0.5f, 1.0f}, 1},
      {"base crossing the right plane", {at({1.5f, 0, -5}), 1.0f, 1.0f}, 1},
      {"far to the right", {at({10, 0, -5}), 1.0f, 1.0f}, 0},
      // The frustum lies inside this cone, but no side segment meets it.
      {"frustum inside a huge cone", {at({0, -50, -5}), 100.0f, 100.0f}, 0},
      {"a point inside", {at({0, 0, -5}), 0.0f, 0.0f}, 1},
      {"a point outside", {at({5, 0, -5}), 0.0f, 0.0f}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kBox.intersectsCone(c.cone), c.hit);
  }
}

TEST(Frustum, SphereAgainstAnUnboundedSpotCone) {
  const hxCone spot{at({0, 0, 0}), 1.0f, 2.0f};  // apex (0, 2, 0), opening down -y
  const hxCone ray{at({0, 0, 0}), 0.0f, 2.0f};   // no opening: the half-line down from the apex
  struct Case {
    const char* name;
    const hxCone& cone;
    hxSphere sphere;
    uint32_t hit;
  };
  // The spot's side runs from (0, 2, 0) to (1, 0, 0), and the centre (1.2, 0, 0) lies 0.4/√5 ≈
  // 0.18 from it, so radius 0.3 touches and 0.1 does not. A centre at y = -5 still hits because
  // the cone has no far end.
  const Case cases[] = {
      {"centred on the apex", spot, {{0, 2, 0}, 0.1f}, 1},
      {"behind the apex, not reaching it", spot, {{0, 3, 0}, 0.5f}, 0},
      {"behind the apex, containing it", spot, {{0, 3, 0}, 1.5f}, 1},
      {"beyond the base circle", spot, {{0, -5, 0}, 0.1f}, 1},
      {"far to the side", spot, {{10, 0, 0}, 1.0f}, 0},
      {"touching the side", spot, {{1.2f, 0, 0}, 0.3f}, 1},
      {"just clear of the side", spot, {{1.2f, 0, 0}, 0.1f}, 0},
      {"on the half-line", ray, {{0.05f, -3, 0}, 0.1f}, 1},
      {"beside the half-line", ray, {{0.5f, -3, 0}, 0.1f}, 0},
      {"around the half-line's apex", ray, {{0, 2.05f, 0}, 0.1f}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hxSphereIntersectsCone(c.sphere, c.cone), c.hit);
  }
}

TEST(Frustum, TransformSphereScalesByTheLongestAxis) {
  struct Case {
    const char* name;
    Matrix4x4 matrix;
    hxSphere expected;
  };
  // The radius is scaled by the longest axis: x scaled by 3 gives 3, and a pure turn keeps 1.
  const Case cases[] = {
      {"x scaled by 3", {{3, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}, {{0, 0, 0}, 3}},
      {"turned and moved", placed(kQuarterZ, {1, 2, 3}), {{1, 2, 3}, 1}},
      {"scaled by 2 and moved", placed(kIdentity, {-1, 0, 4}, 2.0f), {{-1, 0, 4}, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hxSphere out{};
    EXPECT_EQ(hxTransformSphere(&out, {{0, 0, 0}, 1}, c.matrix), &out);
    EXPECT_NEAR(out.center.x, c.expected.center.x, 1e-6f);
    EXPECT_NEAR(out.center.y, c.expected.center.y, 1e-6f);
    EXPECT_NEAR(out.center.z, c.expected.center.z, 1e-6f);
    EXPECT_NEAR(out.radius, c.expected.radius, 1e-6f);
  }
  hxSphere moved{};
  // (1, 0, 0) scaled by 2 and moved by (0, 1, 0) becomes (2, 1, 0), and radius 0.5 doubles to 1.
  hxTransformSphere(&moved, {{1, 0, 0}, 0.5f}, placed(kIdentity, {0, 1, 0}, 2.0f));
  EXPECT_FLOAT_EQ(moved.center.x, 2.0f);
  EXPECT_FLOAT_EQ(moved.center.y, 1.0f);
  EXPECT_FLOAT_EQ(moved.radius, 1.0f);
}
