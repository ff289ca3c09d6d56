#include "engine/render/frustum.h"

#include <cmath>

namespace {

constexpr uint32_t kConeSegments = 20;

float signedDistance(const hxPlane& plane, const Vector3& p) { return hxDot(plane.normal, p) + plane.d; }

Vector3 rowVector(const Matrix4x4& m, int r) { return {m.m[4 * r], m.m[4 * r + 1], m.m[4 * r + 2]}; }

// Whether some part of the segment from s to e lies inside all six planes. A segment without
// length has no direction to clip along: its one point is tested.
bool segmentSurvives(const hxPlane planes[6], const Vector3& s, const Vector3& e) {
  const Vector3 along = e - s;
  const float length = std::sqrt(hxDot(along, along));
  if (!(length > 0.0f)) {
    for (int i = 0; i < 6; ++i)
      if (signedDistance(planes[i], s) > 0.0f) return false;
    return true;
  }
  const hxRay ray{s, along * (1.0f / length), length};
  return hxSegmentClipByPlanes(ray, planes);
}

}  // namespace

uint32_t hxFrustum::intersectsSphere(const hxSphere& sphere) const {
  for (const hxPlane& plane : planes)
    if (signedDistance(plane, sphere.center) > sphere.radius) return 0;
  return 1;
}

uint32_t hxFrustum::containsPoint(float x, float y, float z) const {
  const Vector3 p{x, y, z};
  for (const hxPlane& plane : planes)
    if (signedDistance(plane, p) > 0.0f) return 0;
  return 1;
}

uint32_t hxFrustum::intersectsOrientedBox(const hxOrientedBox& box) const {
  const Matrix4x4 worldToBox = hxMatrix4x4Inverse(box.matrix);
  const Matrix4x4 boxToWorld = hxMatrix4x4Inverse(worldToBox);  // once for all six planes
  for (const hxPlane& plane : planes) {
    hxPlane local;
    hxPlaneToLocalSpace(plane, &local, worldToBox, boxToWorld);
    const Vector3 corner{local.normal.x >= 0.0f ? box.min.x : box.max.x,
                         local.normal.y >= 0.0f ? box.min.y : box.max.y,
                         local.normal.z >= 0.0f ? box.min.z : box.max.z};
    if (signedDistance(local, corner) > 0.0f) return 0;
  }
  return 1;
}

uint32_t hxFrustum::intersectsCapsule(const hxCapsule& capsule) const {
  hxPlane pushed[6];
  for (int i = 0; i < 6; ++i) pushed[i] = {planes[i].normal, planes[i].d - capsule.radius};
  const Vector3 axis = rowVector(capsule.transform, 1) * capsule.halfHeight;
  const Vector3 centre = rowVector(capsule.transform, 3);
  return segmentSurvives(pushed, centre - axis, centre + axis) ? 1 : 0;
}

uint32_t hxFrustum::intersectsCone(const hxCone& cone) const {
  // The rim directions are the same for every cone: their cosines and sines are taken once.
  struct Rim {
    float cosine[kConeSegments], sine[kConeSegments];
    Rim() {
      for (uint32_t i = 0; i < kConeSegments; ++i) {
        const float angle = 6.2831855f * float(i) / float(kConeSegments);
        cosine[i] = std::cos(angle);
        sine[i] = std::sin(angle);
      }
    }
  };
  static const Rim rim;
  const Vector3 apex = hxTransformPoint({0.0f, cone.height, 0.0f}, cone.matrix);
  for (uint32_t i = 0; i < kConeSegments; ++i) {
    const Vector3 local{cone.radius * rim.cosine[i], 0.0f, -cone.radius * rim.sine[i]};
    if (segmentSurvives(planes, apex, hxTransformPoint(local, cone.matrix))) return 1;
  }
  return 0;
}

uint32_t hxSphereIntersectsCone(const hxSphere& sphere, const hxCone& cone) {
  const Vector3 y = rowVector(cone.matrix, 1);
  const Vector3 apex = rowVector(cone.matrix, 3) + y * cone.height;
  const Vector3 axis = y * -1.0f;
  const float r = sphere.radius;
  const Vector3 fromApex = sphere.center - apex;
  const float behind = -hxDot(axis, fromApex);  // how far the centre lies behind the apex
  const float apexDistance2 = hxDot(fromApex, fromApex);

  if (cone.radius == 0.0f) {
    // No opening: the cone is the half-line from the apex along its axis.
    if (behind > 0.0f) return apexDistance2 <= r * r ? 1 : 0;
    return apexDistance2 - behind * behind <= r * r ? 1 : 0;
  }

  const float slant2 = cone.height * cone.height + cone.radius * cone.radius;
  const float sin2 = cone.radius * cone.radius / slant2;
  const float cos2 = cone.height * cone.height / slant2;
  const float sine = std::sqrt(sin2);
  // The apex moved back by r / sin(alpha): the cone widened by the sphere's radius.
  const Vector3 moved = apex - axis * (r / sine);
  const Vector3 d = sphere.center - moved;
  const float along = hxDot(axis, d);
  if (along <= 0.0f || along * along < hxDot(d, d) * cos2) return 0;
  if (behind > 0.0f && behind * behind >= sin2 * apexDistance2) return apexDistance2 <= r * r ? 1 : 0;
  return 1;
}

hxSphere* hxTransformSphere(hxSphere* out, const hxSphere& local, const Matrix4x4& matrix) {
  float longest = 0.0f;
  for (int r = 0; r < 3; ++r) {
    const Vector3 axis = rowVector(matrix, r);
    longest = std::fmax(longest, std::sqrt(hxDot(axis, axis)));
  }
  *out = {hxTransformPoint(local.center, matrix), local.radius * longest};
  return out;
}
