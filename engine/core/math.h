// The engine's value types: plain records every subsystem passes around, and the few operations
// on them that are shared engine-wide. Matrices are 4x4 f32 stored row after row and used with
// row vectors: a point p becomes p x M, the translation sits in elements 12-14, and A x B applies
// A first. Skeleton and joint transforms are dual quaternions {real; dual}. No allocation, any
// thread.
#pragma once
#include <cmath>
#include <cstdint>

struct Vector3 {
  float x, y, z;
};

struct Matrix4x4 {
  float m[16];  // element (row r, column c) is m[4r + c]
};

struct hxQuaternion {
  float x, y, z, w;
};

// The joint transform of every skeleton, pose and clip key: the rotation quaternion `real` (w
// scalar), then `dual`, whose product 2 x dual x conjugate(real) holds the translation in its
// vector part. Eight f32 in that order; pose buffers are 16-byte aligned arrays of them. The
// operations below are the engine's only dual-quaternion product, blends and matrix conversion,
// so every user gets the same bits.
struct hxDualQuat {
  hxQuaternion real;
  hxQuaternion dual;

  // a x b: transforming by the product applies b first, then a.
  static hxDualQuat multiply(const hxDualQuat& a, const hxDualQuat& b);
  // Unit real part, dual part orthogonal to it. A real part whose squared norm is exactly 0
  // gives the identity.
  static hxDualQuat normalise(const hxDualQuat& q);
  // From a toward b by weight (not clamped), b's sign flipped when its real part points away
  // from a's; normalised.
  static hxDualQuat blend(const hxDualQuat& a, const hxDualQuat& b, float weight);
  // a x (the identity blended toward b by weight, normalised): b added onto a.
  static hxDualQuat blendAdditive(const hxDualQuat& a, const hxDualQuat& b, float weight);
  // Row-vector matrix: rotation rows divided by the real part's squared norm (identity rows when
  // it is exactly 0), the translation in row 3.
  static Matrix4x4 toMatrix(const hxDualQuat& q);
  // The inverse without assuming a unit real part: with n = |r|^2, real conj(r) / n and dual
  // (n conj(d) - 2 (r . d) conj(r)) / n^2. A real part of squared norm 0, or a result that is not
  // finite, gives the identity.
  static hxDualQuat inverse(const hxDualQuat& q);
};

// The rotation of the upper 3x3 of a row-vector matrix as a quaternion, by the trace method: the
// trace when it is above 0, else the largest diagonal element (m00 only when strictly larger
// than both others, then m11 when strictly larger than m22, else m22). Not normalised, so a
// scaled matrix gives a scaled quaternion.
hxQuaternion hxQuaternionFromMatrix(const Matrix4x4& m);

// A rigid row-vector matrix as a dual quaternion: the real part is hxQuaternionFromMatrix's, the
// dual part (t, 0) x real / 2 with t the translation row. Not normalised either.
hxDualQuat hxDualQuatFromMatrix(const Matrix4x4& m);

// The Hamilton product a x b (w scalar).
inline hxQuaternion hxQuaternionMultiply(const hxQuaternion& a, const hxQuaternion& b) {
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// Inline: skeletons and poses run it once per joint.
inline hxDualQuat hxDualQuat::multiply(const hxDualQuat& a, const hxDualQuat& b) {
  const hxQuaternion rd = hxQuaternionMultiply(a.real, b.dual);
  const hxQuaternion dr = hxQuaternionMultiply(a.dual, b.real);
  return {hxQuaternionMultiply(a.real, b.real), {rd.x + dr.x, rd.y + dr.y, rd.z + dr.z, rd.w + dr.w}};
}

// Inline: every sampled and blended joint ends with it.
inline hxDualQuat hxDualQuat::normalise(const hxDualQuat& q) {
  const hxQuaternion& r = q.real;
  const hxQuaternion& d = q.dual;
  const float squared = r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w;
  if (squared == 0.0f) return {{0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 0.0f}};
  const float n = std::sqrt(squared);
  const float k = (r.x * d.x + r.y * d.y + r.z * d.z + r.w * d.w) / n;
  const float n2 = n * n;
  return {{r.x / n, r.y / n, r.z / n, r.w / n},
          {(d.x * n - r.x * k) / n2, (d.y * n - r.y * k) / n2, (d.z * n - r.z * k) / n2, (d.w * n - r.w * k) / n2}};
}

inline Vector3 operator+(const Vector3& a, const Vector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vector3 operator-(const Vector3& a, const Vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vector3 operator*(const Vector3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float hxDot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vector3 hxCross(const Vector3& a, const Vector3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// v scaled to unit length; the zero vector when v has no length (coincident points, parallel
// vectors) or its length is not finite.
inline Vector3 hxNormalised(const Vector3& v) {
  const float length = std::sqrt(hxDot(v, v));
  return length > 0.0f && std::isfinite(length) ? v * (1.0f / length) : Vector3{0.0f, 0.0f, 0.0f};
}

Matrix4x4 hxMatrix4x4Identity();
// a x b: transforming by the product equals transforming by a, then by b.
Matrix4x4 hxMatrix4x4Multiply(const Matrix4x4& a, const Matrix4x4& b);
// The engine's one 4x4 inverse. When the upper-left 2x2 determinant lies strictly inside
// (-1e-4, 1e-4) it divides the adjugate by the full determinant without testing it, so a
// singular matrix gives infinite or NaN elements; otherwise it inverts by 2x2 blocks and gives
// the identity when the Schur complement's determinant lies strictly inside (-1e-4, 1e-4).
// Callers that must not see non-finite values check the result with hxMatrix4x4IsFinite.
Matrix4x4 hxMatrix4x4Inverse(const Matrix4x4& m);
bool hxMatrix4x4IsFinite(const Matrix4x4& m);
// p x M with w = 1 (no division by a w term).
Vector3 hxTransformPoint(const Vector3& p, const Matrix4x4& m);
// v x the upper 3x3 of M (directions: no translation).
Vector3 hxRotateVector(const Vector3& v, const Matrix4x4& m);
