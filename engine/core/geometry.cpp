/*
 * Computes ray hits against triangles, spheres and matrix-placed cylinders, cones and boxes,
 * merges bounding spheres, clips segments by planes and moves planes between spaces. Each placed
 * shape goes through toLocal first, which inverts its matrix and stops before any arithmetic when
 * the inverse is not finite. Cylinder and cone then solve a quadratic in that space and pass both
 * roots to pickRoot, which keeps only those within the shape's height. No state is kept between
 * calls.
 */
#include "engine/core/geometry.h"

#include <cmath>

namespace {

// The ray's origin and direction in the space of a shape placed by matrix; false when the
// matrix's inverse is not finite.
bool toLocal(const hxRay& ray, const Matrix4x4& matrix, Vector3* origin, Vector3* direction) {
  const Matrix4x4 inverse = hxMatrix4x4Inverse(matrix);
  if (!hxMatrix4x4IsFinite(inverse)) return false;
  *origin = hxTransformPoint(ray.origin, inverse);
  *direction = hxRotateVector(ray.direction, inverse);
  return true;
}

// Picks between the two roots of a side surface: each counts when the y at it lies in
// [low, high]; both give the smaller.
bool pickRoot(float t1, float t2, float oy, float dy, float low, float high, float* t) {
  const float y1 = oy + t1 * dy;
  const float y2 = oy + t2 * dy;
  const bool in1 = y1 >= low && y1 <= high;
  const bool in2 = y2 >= low && y2 <= high;
  if (in1 && in2) *t = t1 < t2 ? t1 : t2;
  else if (in1) *t = t1;
  else if (in2) *t = t2;
  return in1 || in2;
}

}  // namespace

hxSphere hxMergeSphere(const hxSphere& running, const hxSphere& added) {
  const Vector3 delta = added.center - running.center;
  const float d = std::sqrt(hxDot(delta, delta));
  const float r = running.radius;
  const float q = added.radius;
  if (d == 0.0f) return {running.center, r > q ? r : q};
  // running already holds added when its radius reaches added's far side; the next line is the
  // reverse case.
  if (r >= q + d) return running;
  if (q >= r + d) return added;
  // The merged diameter runs from running's far side to added's far side: radius 1 at the origin
  // and radius 1 at (4, 0, 0) give (1 + 1 + 4) / 2 = 3, with k = 2, so the centre is (2, 0, 0).
  const float merged = (r + q + d) / 2.0f;
  const float k = merged - r;
  return {{running.center.x + delta.x / d * k, running.center.y + delta.y / d * k, running.center.z + delta.z / d * k},
          merged};
}

bool hxRay::intersectTriangle(const hxTriangle& triangle, float* t) const {
  const Vector3& p0 = triangle.corners[0];
  const Vector3& p1 = triangle.corners[1];
  const Vector3& p2 = triangle.corners[2];
  const Vector3 e1 = p1 - p0;
  const Vector3 e2 = p2 - p0;
  const Vector3 cross = hxCross(e1, e2);
  const float length = std::sqrt(hxDot(cross, cross));
  // A triangle without area has no plane: it is missed like a parallel one.
  const Vector3 n = length > 0.0f ? cross * (1.0f / length) : Vector3{0.0f, 0.0f, 0.0f};
  const float h = hxDot(n, direction);
  if (h == 0.0f) {
    *t = -1.0f;
    return false;
  }
  // The signed distance along the ray to the plane, measured from corner 1, which lies on the
  // plane as any corner does.
  const float distance = hxDot(n, p1 - origin) / h;
  *t = distance;
  // Written in negated form so that a NaN distance also counts as a miss.
  if (!(distance >= 0.0f && distance <= maxDistance)) return false;

  const Vector3 w = origin + direction * distance - p0;
  const float d00 = hxDot(e1, e1);
  const float d01 = hxDot(e1, e2);
  const float d11 = hxDot(e2, e2);
  const float d20 = hxDot(w, e1);
  const float d21 = hxDot(w, e2);
  // Barycentric weights by Cramer's rule, u along e1 and v along e2: corners (0,0,0), (1,0,0),
  // (0,1,0) and point (0.25, 0.25, 0) give u = v = 0.25, inside.
  const float r = 1.0f / (d00 * d11 - d01 * d01);
  const float u = (d11 * d20 - d01 * d21) * r;
  const float v = (d00 * d21 - d01 * d20) * r;
  return u >= 0.0f && v >= 0.0f && u + v < 1.0f;
}

bool hxRay::intersectSphere(const hxSphere& sphere, float* t) const {
  const Vector3 oc = origin - sphere.center;
  const float a = hxDot(direction, direction);
  const float b = 2.0f * hxDot(direction, oc);
  const float c = hxDot(oc, oc) - sphere.radius * sphere.radius;
  const float disc = b * b - 4.0f * a * c;
  if (disc < 0.0f || a == 0.0f) return false;
  // Origin (0, 0, -5) along (0, 0, 1) toward a unit sphere at the origin: a = 1, b = -10, c = 24,
  // disc = 4, root = (10 - 2) / 2 = 4.
  const float root = (-b - std::sqrt(disc)) / (2.0f * a);
  if (!(maxDistance > root)) return false;
  *t = root;
  return true;
}

bool hxRay::intersectCylinder(const hxCylinder& cylinder, float* t) const {
  Vector3 o, d;
  if (!toLocal(*this, cylinder.matrix, &o, &d)) return false;
  // Only x and z enter, since the side is x^2 + z^2 = radius^2 at any local y; pickRoot then
  // bounds y.
  const float a = d.x * d.x + d.z * d.z;
  if (a == 0.0f) return false;  // along the axis: no side crossing, and no caps
  const float b = 2.0f * (o.x * d.x + o.z * d.z);
  const float c = o.x * o.x + o.z * o.z - cylinder.radius * cylinder.radius;
  const float disc = b * b - 4.0f * a * c;
  if (disc < 0.0f) return false;
  const float root = std::sqrt(disc);
  float hit;
  if (!pickRoot((-b + root) / (2.0f * a), (-b - root) / (2.0f * a), o.y, d.y, -cylinder.halfHeight,
                cylinder.halfHeight, &hit))
    return false;
  if (!(maxDistance >= hit)) return false;
  *t = hit;
  return true;
}

bool hxRay::intersectCone(const hxCone& cone, float* t) const {
  Vector3 o, d;
  if (!toLocal(*this, cone.matrix, &o, &d)) return false;
  // k is the squared radius-to-height slope, so the side satisfies x^2 + z^2 = k (height - y)^2, a
  // double cone that pickRoot trims to 0 <= y <= height.
  const float k = cone.radius * cone.radius / (cone.height * cone.height);
  const float a = d.x * d.x + d.z * d.z - k * d.y * d.y;
  const float b = 2.0f * (o.x * d.x + o.z * d.z + k * (cone.height - o.y) * d.y);
  const float c = o.x * o.x + o.z * o.z - k * (cone.height - o.y) * (cone.height - o.y);
  const float disc = b * b - 4.0f * a * c;
  if (disc < 0.0f) return false;
  const float root = std::sqrt(disc);
  float hit;
  if (!pickRoot((root - b) / (2.0f * a), (-b - root) / (2.0f * a), o.y, d.y, 0.0f, cone.height, &hit))
    return false;
  // The base plane counts only where the ray crosses it inside the base circle: elsewhere the
  // crossing is not on the cone and would report too short a distance.
  const float tb = -o.y / d.y;
  if (tb > 0.0f && tb < hit) {
    const float x = o.x + tb * d.x;
    const float z = o.z + tb * d.z;
    if (x * x + z * z <= cone.radius * cone.radius) hit = tb;
  }
  if (!(maxDistance >= hit)) return false;
  *t = hit;
  return true;
}

bool hxRay::intersectBox(const hxOrientedBox& box, float* distance) const {
  Vector3 o, d;
  if (!toLocal(*this, box.matrix, &o, &d)) return false;
  const float length = std::sqrt(hxDot(d, d));
  if (!(length > 0.0f)) return false;
  d = d * (1.0f / length);
  const float origins[3] = {o.x, o.y, o.z};
  const float directions[3] = {d.x, d.y, d.z};
  const float mins[3] = {box.min.x, box.min.y, box.min.z};
  const float maxs[3] = {box.max.x, box.max.y, box.max.z};
  float nearest = -INFINITY;
  float farthest = INFINITY;
  for (int axis = 0; axis < 3; ++axis) {
    // Parallel to a slab: inside it (faces included) it sets no bound, outside it misses.
    if (directions[axis] == 0.0f) {
      if (origins[axis] < mins[axis] || origins[axis] > maxs[axis]) return false;
      continue;
    }
    // Entry and exit through one slab: local x = -2 moving along +x, against min -1 and max 1,
    // gives t1 = 1 and t2 = 3.
    const float t1 = (mins[axis] - origins[axis]) / directions[axis];
    const float t2 = (maxs[axis] - origins[axis]) / directions[axis];
    const float low = t1 < t2 ? t1 : t2;
    const float high = t1 < t2 ? t2 : t1;
    if (low > nearest) nearest = low;
    if (high < farthest) farthest = high;
  }
  // farthest < 0 puts the box wholly behind the origin; farthest < nearest means the slab
  // intervals do not overlap.
  if (farthest < 0.0f || farthest < nearest) return false;
  *distance = nearest;
  return true;
}

bool hxSegmentClipByPlanes(const hxRay& ray, const hxPlane planes[6]) {
  Vector3 s = ray.origin;
  Vector3 e = ray.origin + ray.direction * ray.maxDistance;
  for (int i = 0; i < 6; ++i) {
    const hxPlane& plane = planes[i];
    const float ds = hxDot(plane.normal, s) + plane.d;
    const float de = hxDot(plane.normal, e) + plane.d;
    const float v = hxDot(plane.normal, ray.direction);
    // With both ends on the outside of one plane, the whole remaining segment is outside it.
    if (ds > 0.0f && de > 0.0f) return false;
    // v is the change in signed distance per unit of direction, so stepping back de / v puts the
    // end on the plane: normal (1, 0, 0), d = -1, ends at x = 0 and x = 3 give de = 2, v = 1, new
    // end x = 1.
    if (ds <= 0.0f && de > 0.0f) e = e - ray.direction * (de / v);
    else if (ds > 0.0f && de <= 0.0f) s = s - ray.direction * (ds / v);
  }
  return true;
}

void hxPlaneToLocalSpace(const hxPlane& plane, hxPlane* out, const Matrix4x4& matrix) {
  hxPlaneToLocalSpace(plane, out, matrix, hxMatrix4x4Inverse(matrix));
}

void hxPlaneToLocalSpace(const hxPlane& plane, hxPlane* out, const Matrix4x4& matrix, const Matrix4x4& inverse) {
  if (!hxMatrix4x4IsFinite(inverse)) {
    *out = hxPlane{{0.0f, 0.0f, 0.0f}, -1.0f};
    return;
  }
  const float* inv = inverse.m;
  const Vector3& n = plane.normal;
  auto row = [&](int j) { return inv[4 * j] * n.x + inv[4 * j + 1] * n.y + inv[4 * j + 2] * n.z + inv[4 * j + 3]; };
  const Vector3 local{row(0), row(1), row(2)};
  // -d times the normal is a point of the plane when the normal has unit length; it is carried by
  // matrix, and the new d makes the local plane pass through it.
  const Vector3 point = hxTransformPoint(n * -plane.d, matrix);
  out->normal = local;
  out->d = -hxDot(local, point);
}
