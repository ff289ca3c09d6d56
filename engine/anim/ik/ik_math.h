// The small rotation helpers the foot and hand solves share: quaternion rotation of vectors,
// axis-angle and shortest-arc quaternions, and the translation of a joint. All f32, no
// allocation, any thread. Private to the IK library.
#pragma once
#include <cmath>

#include "engine/core/math.h"

namespace hxIK {

constexpr float kPi = 3.1415927f;
constexpr hxQuaternion kIdentityRotation = {0.0f, 0.0f, 0.0f, 1.0f};
constexpr Vector3 kUp = {0.0f, 1.0f, 0.0f};
constexpr Vector3 kX = {1.0f, 0.0f, 0.0f};

inline hxQuaternion conjugate(const hxQuaternion& q) { return {-q.x, -q.y, -q.z, q.w}; }

// q (v, 0) conj(q) for a unit q, written out: v + w t + q x t with t = 2 (q x v).
inline Vector3 rotate(const hxQuaternion& q, const Vector3& v) {
  const Vector3 u = {q.x, q.y, q.z};
  const Vector3 t = hxCross(u, v) * 2.0f;
  return v + t * q.w + hxCross(u, t);
}

// The vector part of 2 dual conj(real).
inline Vector3 translation(const hxDualQuat& j) {
  const hxQuaternion t = hxQuaternionMultiply(j.dual, conjugate(j.real));
  return {2.0f * t.x, 2.0f * t.y, 2.0f * t.z};
}

// The joint of rotation q at position p: (q, (p, 0) q / 2).
inline hxDualQuat joint(const hxQuaternion& q, const Vector3& p) {
  const hxQuaternion d = hxQuaternionMultiply({p.x, p.y, p.z, 0.0f}, q);
  return {q, {0.5f * d.x, 0.5f * d.y, 0.5f * d.z, 0.5f * d.w}};
}

// conj(r) applied to p - t: a world point into the space of the transform (r, d).
inline Vector3 inversePoint(const hxDualQuat& transform, const Vector3& p) {
  return rotate(conjugate(transform.real), p - translation(transform));
}

inline hxQuaternion axisAngle(const Vector3& axis, float angle) {
  const float s = std::sin(angle * 0.5f);
  return {axis.x * s, axis.y * s, axis.z * s, std::cos(angle * 0.5f)};
}

// The turn about a unit axis by the angle whose cosine is c (within [-1, 1]): its half-angle
// sine and cosine come from c directly, as acos would give them back.
inline hxQuaternion axisAngleOfCosine(const Vector3& axis, float c) {
  const float s = std::sqrt((1.0f - c) * 0.5f);
  return {axis.x * s, axis.y * s, axis.z * s, std::sqrt((1.0f + c) * 0.5f)};
}

inline float length(const Vector3& v) { return std::sqrt(hxDot(v, v)); }

// normalise(v x (0, 1, 0)), or normalise(v x (1, 0, 0)) when the first has no length: an axis
// perpendicular to v that exists for every non-zero v.
inline Vector3 perpendicular(const Vector3& v) {
  const Vector3 a = hxNormalised(hxCross(v, kUp));
  if (a.x != 0.0f || a.y != 0.0f || a.z != 0.0f) return a;
  return hxNormalised(hxCross(v, kX));
}

// The shortest rotation taking unit a onto unit b; opposite vectors give a half turn about an
// axis perpendicular to a.
inline hxQuaternion arc(const Vector3& a, const Vector3& b) {
  const float k = 2.0f * (1.0f + hxDot(a, b));
  if (k <= 0.0f) return axisAngle(perpendicular(a), kPi);  // below 0 only by rounding
  const float s = std::sqrt(k);
  const Vector3 c = hxCross(a, b);
  return {c.x / s, c.y / s, c.z / s, s * 0.5f};
}

}  // namespace hxIK
