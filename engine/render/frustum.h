// Culling tests: shapes against the six planes of a camera's frustum, a sphere against a spot
// light's cone, and the transform of a bounding sphere into world space. The sphere, point, box
// and capsule tests are conservative (a shape that meets the frustum is never missed; some near a
// corner are kept); the cone test only walks the cone's side segments and is not. Pure functions
// of their inputs: any thread.
#pragma once
#include <cstdint>

#include "engine/core/geometry.h"

// A capsule around its transform's local Y axis (second row, not normalised) through the
// translation, from -halfHeight to +halfHeight along it.
struct hxCapsule {
  Matrix4x4 transform;
  float radius;
  float halfHeight;
};

// Six planes in the order left, right, bottom, top, near, far. Normals point out of the frustum:
// a point p lies outside a plane when n.p + d > 0. Every test answers 1 for a hit, 0 for a miss.
struct hxFrustum {
  enum { Left, Right, Bottom, Top, Near, Far, PlaneCount };
  hxPlane planes[PlaneCount];

  // Outside only when the centre lies more than the radius beyond some plane.
  uint32_t intersectsSphere(const hxSphere& sphere) const;
  // A point on a plane is inside.
  uint32_t containsPoint(float x, float y, float z) const;
  // Tests the box's most inward corner against each plane moved into the box's space.
  uint32_t intersectsOrientedBox(const hxOrientedBox& box) const;
  // Clips the axis segment by the planes pushed out by the radius; a capsule without length is
  // tested as its sphere.
  uint32_t intersectsCapsule(const hxCapsule& capsule) const;
  // Clips the 20 segments from the apex to the base circle: a frustum meeting the cone only
  // inside its base disc, or lying wholly inside the cone, is reported as outside.
  uint32_t intersectsCone(const hxCone& cone) const;
};

// The unbounded cone of a spot light: apex at translation + Y x height, opening along -Y through
// the base circle and on beyond it (the base is not tested); Y is used as stored. A cone without
// opening (radius 0) is the half-line from the apex along its axis.
uint32_t hxSphereIntersectsCone(const hxSphere& sphere, const hxCone& cone);

// The centre moved as a point, the radius scaled by the longest of the matrix's first three rows
// (so a non-uniform scale still gives an enclosing sphere). Writes out and returns it.
hxSphere* hxTransformSphere(hxSphere* out, const hxSphere& local, const Matrix4x4& matrix);
