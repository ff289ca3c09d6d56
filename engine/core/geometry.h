// Stateless intersection tests shared by the components' ray tests, the frustum culling tests
// and the physics layer. Single precision; hits are reported through a bool and an out
// distance. A shape placed by a matrix (row-vector convention) is tested in its own space: the
// ray is brought there with hxMatrix4x4Inverse, and a matrix whose inverse is not finite
// (singular, on the adjugate path) gives a miss rather than a NaN distance. Any thread.
#pragma once
#include "engine/core/math.h"

struct hxTriangle {
  Vector3 corners[3];
};

struct hxSphere {
  Vector3 center;
  float radius;
};

// Apex at (0, height, 0) in its own space; the base circle lies in the plane y = 0.
struct hxCone {
  Matrix4x4 matrix;
  float radius;
  float height;
};

// Axis along its own y from -halfHeight to +halfHeight; the end caps are not part of it.
struct hxCylinder {
  Matrix4x4 matrix;
  float radius;
  float halfHeight;
};

struct hxOrientedBox {
  Matrix4x4 matrix;
  Vector3 min;  // in the box's own space
  Vector3 max;
};

// Signed distance of a point = normal . point + d; positive is outside.
struct hxPlane {
  Vector3 normal;
  float d;
};

// The smallest of the simple enclosing spheres: running when it holds added, added when it holds
// running, else the sphere through both far sides, its centre moved toward added's by the growth.
// Coincident centres keep the larger radius.
hxSphere hxMergeSphere(const hxSphere& running, const hxSphere& added);

// Distances are multiples of the direction, which need not be unit length.
struct hxRay {
  Vector3 origin;
  Vector3 direction;
  float maxDistance;

  // Hit when 0 <= t <= maxDistance and the point lies inside; the edge from corner 1 to
  // corner 2 is outside. t is written even on a miss past the range; -1 when the ray is
  // parallel to the plane or the triangle has no area.
  bool intersectTriangle(const hxTriangle& triangle, float* t) const;
  // The smaller root, hit when maxDistance > t; it may be negative (a sphere around or behind
  // the origin hits).
  bool intersectSphere(const hxSphere& sphere, float* t) const;
  // Side surface (either root with its y inside [0, height]) or the base disc; maxDistance >= t.
  bool intersectCone(const hxCone& cone, float* t) const;
  // Side surface only; a ray parallel to the axis misses. maxDistance >= t.
  bool intersectCylinder(const hxCylinder& cylinder, float* t) const;
  // Slab test in the box's space; the distance is measured along the normalised local
  // direction in the box's units, maxDistance is not tested, and from inside the box the
  // written distance is negative.
  bool intersectBox(const hxOrientedBox& box, float* distance) const;
};

// Clips the segment origin .. origin + direction x maxDistance by the six planes in order;
// false as soon as the remaining segment lies wholly outside one of them.
bool hxSegmentClipByPlanes(const hxRay& ray, const hxPlane planes[6]);

// Moves a plane with matrix (which maps points into the target space). The normal is not
// renormalised. A matrix whose inverse is not finite gives the plane {0, 0, 0, -1}: every point
// lies inside it, so culling against it stays conservative.
void hxPlaneToLocalSpace(const hxPlane& plane, hxPlane* out, const Matrix4x4& matrix);
// The same with inverse = hxMatrix4x4Inverse(matrix) already at hand (several planes, one matrix).
void hxPlaneToLocalSpace(const hxPlane& plane, hxPlane* out, const Matrix4x4& matrix, const Matrix4x4& inverse);
