/*
 * Checks the ray queries against triangles, spheres, cylinders, cones and oriented boxes, then
 * clipping a segment against a set of planes and moving a plane into a local space. Each shape
 * test lists RayCase rows and runs them through checkRays, which compares the hit flag and then
 * either the written distance or the untouched sentinel. Shapes placed by a matrix are built with
 * transform, and kZero gives each placed shape a singular matrix for its last case.
 */
#include "engine/core/geometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Puts a uniform scale on the diagonal and the translation in elements 12 to 14, so transform(2,
// {0, 0, 0}) doubles every shape's size about the origin.
Matrix4x4 transform(float scale, Vector3 t) {
  return {{scale, 0, 0, 0, 0, scale, 0, 0, 0, 0, scale, 0, t.x, t.y, t.z, 1}};
}
const Matrix4x4 kIdentityMatrix = transform(1, {0, 0, 0});
const Matrix4x4 kZero = {};

struct RayCase {
  const char* name;
  hxRay ray;
  bool hit;
  float t;  // expected distance when written; NAN when the call must leave it untouched
};

// Runs every case through test(ray, &t); t starts at a sentinel so untouched results show.
template <typename Test>
void checkRays(const RayCase* cases, size_t count, Test test) {
  for (size_t i = 0; i < count; ++i) {
    const RayCase& c = cases[i];
    SCOPED_TRACE(c.name);
    float t = 1234.5f;
    EXPECT_EQ(test(c.ray, &t), c.hit);
    if (std::isnan(c.t)) EXPECT_EQ(t, 1234.5f);
    else EXPECT_NEAR(t, c.t, 1e-5f);
  }
}

}  // namespace

TEST(RayTriangle, HitsInsideAndOnEdgesThroughTheFirstCorner) {
  // Right triangle in z = 0 with P0 at the origin, P1 on x and P2 on y; the rays come down from z
  // = 1, so a hit lies at t = 1 per unit of direction length.
  const hxTriangle triangle{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}};
  // Three collinear corners on the x axis, so this triangle has no area.
  const hxTriangle sliver{{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}};
  // The misses still list a distance because this test writes t on them: -2 for the plane crossing
  // behind the origin at z = -2, and -1 for the parallel ray. The point with x + y = 1 lies on
  // edge P1-P2 yet is rejected.
  const RayCase cases[] = {
      {"inside", {{0.25f, 0.25f, 1}, {0, 0, -1}, 10}, true, 1},
      {"t counts in direction lengths", {{0.25f, 0.25f, 1}, {0, 0, -2}, 10}, true, 0.5f},
      {"edge P0-P1", {{0.5f, 0, 1}, {0, 0, -1}, 10}, true, 1},
      {"edge P0-P2", {{0, 0.5f, 1}, {0, 0, -1}, 10}, true, 1},
      {"edge P1-P2 misses", {{0.5f, 0.5f, 1}, {0, 0, -1}, 10}, false, 1},
      {"outside", {{1, 1, 1}, {0, 0, -1}, 10}, false, 1},
      {"beyond maxDistance", {{0.25f, 0.25f, 1}, {0, 0, -1}, 0.5f}, false, 1},
      {"behind the origin", {{0.25f, 0.25f, -2}, {0, 0, -1}, 10}, false, -2},
      {"parallel", {{0.25f, 0.25f, 1}, {1, 0, 0}, 10}, false, -1},
  };
  checkRays(cases, std::size(cases), [&](const hxRay& r, float* t) { return r.intersectTriangle(triangle, t); });
  // A triangle without area is missed like a parallel one instead of giving a NaN distance.
  float t = 0;
  EXPECT_FALSE((hxRay{{0.5f, 0, 1}, {0, 0, -1}, 10}.intersectTriangle(sliver, &t)));
  // The triangle without area writes the same -1 as the parallel row above.
  EXPECT_EQ(t, -1.0f);
}

TEST(RaySphere, ReportsTheSmallerRootEvenBehindTheOrigin) {
  // Unit sphere centred at z = 5; a ray along +z from the origin meets it at t = 4 and 6, and the
  // expected value is the smaller root.
  const hxSphere sphere{{0, 0, 5}, 1};
  // From the centre the roots are -1 and 1, and from z = 10 they are -6 and -4; direction length 2
  // halves them to 2 and 3. A maxDistance equal to the root is rejected, one past it is accepted,
  // and every miss leaves t alone.
  const RayCase cases[] = {
      {"front", {{0, 0, 0}, {0, 0, 1}, 100}, true, 4},
      {"long direction", {{0, 0, 0}, {0, 0, 2}, 100}, true, 2},
      {"origin inside: negative t", {{0, 0, 5}, {0, 0, 1}, 100}, true, -1},
      {"sphere behind: negative t", {{0, 0, 10}, {0, 0, 1}, 100}, true, -6},
      {"maxDistance equal to t misses", {{0, 0, 0}, {0, 0, 1}, 4}, false, NAN},
      {"maxDistance past t", {{0, 0, 0}, {0, 0, 1}, 4.5f}, true, 4},
      {"passes beside", {{2, 0, 0}, {0, 0, 1}, 100}, false, NAN},
      {"zero direction", {{0, 0, 0}, {0, 0, 0}, 100}, false, NAN},
  };
  checkRays(cases, std::size(cases), [&](const hxRay& r, float* t) { return r.intersectSphere(sphere, t); });
}

TEST(RayCylinder, TestsTheSideInTheCylindersSpace) {
  // Radius 1 about the local y axis; from x = -5 the ray meets the unit side at x = -1, t = 4, and
  // the doubled one at x = -2, t = 3.
  const hxCylinder unit{kIdentityMatrix, 1, 2};
  const hxCylinder moved{transform(1, {10, 0, 0}), 1, 2};
  const hxCylinder doubled{transform(2, {0, 0, 0}), 1, 2};
  const hxCylinder singular{kZero, 1, 2};
  struct Case {
    const hxCylinder* cylinder;
    RayCase ray;
  };
  // Unlike the sphere, a maxDistance equal to t still hits. In the cap row x = 0.25t, so the side
  // roots are t = -4 at y = 8, outside the height, and t = 4 at y = 0, the one reported; from x =
  // 5 both roots are negative and the smaller, -6, is expected.
  const Case cases[] = {
      {&unit, {"side", {{-5, 0, 0}, {1, 0, 0}, 100}, true, 4}},
      {&moved, {"translated", {{5, 0, 0}, {1, 0, 0}, 100}, true, 4}},
      {&doubled, {"scaled: t in world direction lengths", {{-5, 0, 0}, {1, 0, 0}, 100}, true, 3}},
      {&unit, {"maxDistance equal to t hits", {{-5, 0, 0}, {1, 0, 0}, 4}, true, 4}},
      {&unit, {"maxDistance short", {{-5, 0, 0}, {1, 0, 0}, 3.9f}, false, NAN}},
      {&unit, {"along the axis misses", {{0, -5, 0}, {0, 1, 0}, 100}, false, NAN}},
      {&unit, {"above the side misses: no caps", {{-5, 3, 0}, {1, 0, 0}, 100}, false, NAN}},
      {&unit, {"through the cap: the side exit", {{0, 4, 0}, {0.25f, -1, 0}, 100}, true, 4}},
      {&unit, {"behind: negative t", {{5, 0, 0}, {1, 0, 0}, 100}, true, -6}},
      {&singular, {"singular matrix misses", {{-5, 0, 0}, {1, 0, 0}, 100}, false, NAN}},
  };
  // Each row gets its own checkRays call because the shape changes from row to row.
  for (const Case& c : cases)
    checkRays(&c.ray, 1, [&](const hxRay& r, float* t) { return r.intersectCylinder(*c.cylinder, t); });
}

TEST(RayCone, TestsSideRootsInHeightAndTheBaseDisc) {
  // Base of radius 1 in y = 0, narrowing to the apex at the height: y = 2 for tall, y = 1 for
  // squat.
  const hxCone tall{kIdentityMatrix, 1, 2};
  const hxCone squat{kIdentityMatrix, 1, 1};
  const hxCone moved{transform(1, {0, 0, 10}), 1, 2};
  const hxCone singular{kZero, 1, 2};
  struct Case {
    const hxCone* cone;
    RayCase ray;
  };
  // At y = 1 the tall cone's radius is 0.5, so the ray from x = -5 hits at x = -0.5, t = 4.5. The
  // upward ray from y = -1 meets the base disc at t = 1, and at y = 3 the ray crosses only the
  // mirrored cone beyond the apex.
  const Case cases[] = {
      {&tall, {"side at half height", {{-5, 1, 0}, {1, 0, 0}, 100}, true, 4.5f}},
      {&moved, {"translated", {{-5, 1, 10}, {1, 0, 0}, 100}, true, 4.5f}},
      {&tall, {"up through the base disc", {{0, -1, 0}, {0, 1, 0}, 100}, true, 1}},
      {&tall, {"maxDistance short", {{-5, 1, 0}, {1, 0, 0}, 4.4f}, false, NAN}},
      {&tall, {"mirror cone above the apex misses", {{-5, 3, 0}, {1, 0, 0}, 100}, false, NAN}},
      // Crosses y = 0 at x = 2, outside the base circle, then meets the side at t = 19/9.
      {&squat, {"base plane outside the disc ignored", {{3, -0.1f, 0}, {-1, 0.1f, 0}, 100}, true, 19.0f / 9}},
      {&singular, {"singular matrix misses", {{-5, 1, 0}, {1, 0, 0}, 100}, false, NAN}},
  };
  for (const Case& c : cases)
    checkRays(&c.ray, 1, [&](const hxRay& r, float* t) { return r.intersectCone(*c.cone, t); });
}

TEST(RayBox, SlabTestAlongTheNormalisedLocalDirection) {
  const Vector3 lo{-1, -1, -1}, hi{1, 1, 1};
  // The box [-1, 1]^3, placed by the identity and then by a uniform scale of 2.
  const hxOrientedBox unit{kIdentityMatrix, lo, hi};
  const hxOrientedBox doubled{transform(2, {0, 0, 0}), lo, hi};
  // Zero in the third row and in the last element; its case expects the same result as the
  // identity.
  const Matrix4x4 schurSingular = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}};
  const hxOrientedBox asIdentity{schurSingular, lo, hi};
  const hxOrientedBox singular{kZero, lo, hi};
  struct Case {
    const hxOrientedBox* box;
    RayCase ray;
  };
  // Distances come from the direction after it is normalised in box space, so direction length and
  // maxDistance play no part. The doubled box maps x = -5 to -2.5, which is 1.5 from its face at
  // -1. A ray along the face y = 1 counts as inside that slab, and an origin inside the box
  // reports the negative near distance, -1.
  const Case cases[] = {
      {&unit, {"front", {{-5, 0, 0}, {1, 0, 0}, 100}, true, 4}},
      {&unit, {"direction length ignored", {{-5, 0, 0}, {2, 0, 0}, 100}, true, 4}},
      {&unit, {"maxDistance ignored", {{-5, 0, 0}, {1, 0, 0}, 1}, true, 4}},
      {&unit, {"origin inside: negative near", {{0, 0, 0}, {1, 0, 0}, 100}, true, -1}},
      {&unit, {"box behind", {{5, 0, 0}, {1, 0, 0}, 100}, false, NAN}},
      {&unit, {"parallel outside a slab", {{-5, 3, 0}, {1, 0, 0}, 100}, false, NAN}},
      {&unit, {"parallel along a face", {{-5, 1, 0}, {1, 0, 0}, 100}, true, 4}},
      {&doubled, {"scaled: distance in box units", {{-5, 0, 0}, {1, 0, 0}, 100}, true, 1.5f}},
      {&asIdentity, {"singular Schur block: identity", {{-5, 0, 0}, {1, 0, 0}, 100}, true, 4}},
      {&singular, {"singular matrix misses", {{-5, 0, 0}, {1, 0, 0}, 100}, false, NAN}},
      {&unit, {"zero direction misses", {{0, 0, 0}, {0, 0, 0}, 100}, false, NAN}},
  };
  for (const Case& c : cases)
    checkRays(&c.ray, 1, [&](const hxRay& r, float* t) { return r.intersectBox(*c.box, t); });
}

TEST(SegmentClip, RejectsOnlyWhatLiesWhollyOutsideOnePlane) {
  // The cube [-1, 1]^3, x planes first.
  const hxPlane cube[6] = {{{1, 0, 0}, -1}, {{-1, 0, 0}, -1}, {{0, 1, 0}, -1},
                           {{0, -1, 0}, -1}, {{0, 0, 1}, -1}, {{0, 0, -1}, -1}};
  struct Case {
    const char* name;
    hxRay segment;
    bool kept;
  };
  // A point p is inside when normal·p + d <= 0, so d = -1 puts each face at 1. A segment runs from
  // the origin along the direction for maxDistance lengths, so {2,0,0} to {3,0,0} lies wholly
  // beyond x = 1. The corner row passes exactly through (1, 1, 0) and is kept.
  const Case cases[] = {
      {"inside", {{0, 0, 0}, {1, 0, 0}, 0.5f}, true},
      {"through", {{-5, 0, 0}, {1, 0, 0}, 10}, true},
      {"both ends beyond one plane", {{2, 0, 0}, {1, 0, 0}, 1}, false},
      {"ends exactly on a plane", {{1, 0, 0}, {1, 0, 0}, 1}, true},
      // Each end is inside some plane, but once clipped by x <= 1 both lie above y = 1.
      {"clipped end then outside", {{0, 3, 0}, {1, -1, 0}, 3}, false},
      {"clipped start then outside", {{3, 0, 0}, {-1, 1, 0}, 3}, false},
      {"corner crossing", {{0, 2, 0}, {1, -1, 0}, 2}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(hxSegmentClipByPlanes(c.segment, cube), c.kept);
  }
}

TEST(PlaneToLocalSpace, KeepsSignedDistancesUnderRigidMoves) {
  // The normal (0.6, 0.8, 0) has unit length, so normal·p + d is a true signed distance.
  const hxPlane plane{{0.6f, 0.8f, 0}, -3};
  hxPlane out;
  hxPlaneToLocalSpace(plane, &out, kIdentityMatrix);
  EXPECT_FLOAT_EQ(out.normal.x, 0.6f);
  EXPECT_FLOAT_EQ(out.normal.y, 0.8f);
  EXPECT_FLOAT_EQ(out.normal.z, 0);
  EXPECT_FLOAT_EQ(out.d, -3);

  // World to a space rotated 90 degrees about z and moved by (-10, 2, 5).
  const Matrix4x4 worldToLocal = {{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, -10, 2, 5, 1}};
  // Maps x to y and y to -x, then adds (-10, 2, 5). The result is checked by signed distances at
  // matching points, not by its coefficients.
  hxPlaneToLocalSpace(plane, &out, worldToLocal);
  const Vector3 points[] = {{0, 0, 0}, {3, 4, 1}, {-7, 2, 9}, {1.8f, 2.4f, -3}};
  for (const Vector3& p : points) {
    const Vector3 q = hxTransformPoint(p, worldToLocal);
    EXPECT_NEAR(hxDot(out.normal, q) + out.d, hxDot(plane.normal, p) + plane.d, 1e-4f);
  }

  // A singular matrix gives a plane everything lies inside.
  hxPlaneToLocalSpace(plane, &out, kZero);
  // A zero normal with d = -1 makes normal·q + d equal -1 for every q, which is inside under the
  // <= 0 rule.
  EXPECT_EQ(out.normal.x, 0);
  EXPECT_EQ(out.normal.y, 0);
  EXPECT_EQ(out.normal.z, 0);
  EXPECT_EQ(out.d, -1);
}
