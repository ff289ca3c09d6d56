// The engine's value types: plain records every subsystem passes around, and the few operations
// on them that are shared engine-wide. Matrices are 4x4 f32 stored row after row and used with
// row vectors: a point p becomes p x M, the translation sits in elements 12-14, and A x B applies
// A first. Skeleton and joint transforms are dual quaternions {real; dual}. No allocation, any
// thread.
#pragma once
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

struct hxDualQuaternion {
  hxQuaternion real;
  hxQuaternion dual;
};

inline Vector3 operator+(const Vector3& a, const Vector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vector3 operator-(const Vector3& a, const Vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vector3 operator*(const Vector3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float hxDot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vector3 hxCross(const Vector3& a, const Vector3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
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
