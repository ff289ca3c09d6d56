/*
 * Computes 4x4 matrix and dual-quaternion results for the types declared in math.h, on row-major
 * data used with row vectors. The inverse first eliminates through the upper-left 2x2 block and
 * its Schur complement, and falls back to a closed-form adjugate when that block is near singular.
 * The dual-quaternion blends interpolate component-wise and then go through the header's inline
 * normalise and multiply. The matrix conversions share hxQuaternionFromMatrix, and inverse guards
 * its own divisions. Every function depends only on its arguments; no state is shared.
 */
#include "engine/core/math.h"

#include <cmath>

namespace {

// A 2x2 block [[a, b], [c, d]].
struct Block {
  // Row-major like Matrix4x4: (a, b) is the top row and (c, d) the bottom row.
  float a, b, c, d;
};

Block mul(const Block& x, const Block& y) {
  return {x.a * y.a + x.b * y.c, x.a * y.b + x.b * y.d, x.c * y.a + x.d * y.c, x.c * y.b + x.d * y.d};
}
Block sub(const Block& x, const Block& y) { return {x.a - y.a, x.b - y.b, x.c - y.c, x.d - y.d}; }
Block add(const Block& x, const Block& y) { return {x.a + y.a, x.b + y.b, x.c + y.c, x.d + y.d}; }
Block neg(const Block& x) { return {-x.a, -x.b, -x.c, -x.d}; }
float det(const Block& x) { return x.a * x.d - x.b * x.c; }
// Divides the adjugate by a determinant the caller has already tested with nearZero, so r is at
// most 1e4 in magnitude here.
Block invert(const Block& x, float determinant) {
  const float r = 1.0f / determinant;
  return {x.d * r, -x.b * r, -x.c * r, x.a * r};
}
// The threshold is absolute. A uniformly scaled matrix with scale 0.005 has an upper-left
// determinant of 2.5e-5, so it leaves the block path even though it is invertible.
bool nearZero(float v) { return v > -1e-4f && v < 1e-4f; }

// Adjugate over the full determinant, through the 2x2 minors of the top and bottom row pairs.
Matrix4x4 adjugateInverse(const float* m) {
  const float s0 = m[0] * m[5] - m[4] * m[1];
  const float s1 = m[0] * m[6] - m[4] * m[2];
  const float s2 = m[0] * m[7] - m[4] * m[3];
  const float s3 = m[1] * m[6] - m[5] * m[2];
  const float s4 = m[1] * m[7] - m[5] * m[3];
  const float s5 = m[2] * m[7] - m[6] * m[3];
  const float c5 = m[10] * m[15] - m[14] * m[11];
  const float c4 = m[9] * m[15] - m[13] * m[11];
  const float c3 = m[9] * m[14] - m[13] * m[10];
  const float c2 = m[8] * m[15] - m[12] * m[11];
  const float c1 = m[8] * m[14] - m[12] * m[10];
  const float c0 = m[8] * m[13] - m[12] * m[9];
  // s0..s5 are the 2x2 minors of rows 0-1 and c0..c5 those of rows 2-3; their signed pairwise
  // products sum to the full determinant.
  const float r = 1.0f / (s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0);
  Matrix4x4 out;
  float* o = out.m;
  o[0] = (m[5] * c5 - m[6] * c4 + m[7] * c3) * r;
  o[1] = (-m[1] * c5 + m[2] * c4 - m[3] * c3) * r;
  o[2] = (m[13] * s5 - m[14] * s4 + m[15] * s3) * r;
  o[3] = (-m[9] * s5 + m[10] * s4 - m[11] * s3) * r;
  o[4] = (-m[4] * c5 + m[6] * c2 - m[7] * c1) * r;
  o[5] = (m[0] * c5 - m[2] * c2 + m[3] * c1) * r;
  o[6] = (-m[12] * s5 + m[14] * s2 - m[15] * s1) * r;
  o[7] = (m[8] * s5 - m[10] * s2 + m[11] * s1) * r;
  o[8] = (m[4] * c4 - m[5] * c2 + m[7] * c0) * r;
  o[9] = (-m[0] * c4 + m[1] * c2 - m[3] * c0) * r;
  o[10] = (m[12] * s4 - m[13] * s2 + m[15] * s0) * r;
  o[11] = (-m[8] * s4 + m[9] * s2 - m[11] * s0) * r;
  o[12] = (-m[4] * c3 + m[5] * c1 - m[6] * c0) * r;
  o[13] = (m[0] * c3 - m[1] * c1 + m[2] * c0) * r;
  o[14] = (-m[12] * s3 + m[13] * s1 - m[14] * s0) * r;
  o[15] = (m[8] * s3 - m[9] * s1 + m[10] * s0) * r;
  return out;
}

}  // namespace

Matrix4x4 hxMatrix4x4Identity() { return {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}; }

Matrix4x4 hxMatrix4x4Multiply(const Matrix4x4& a, const Matrix4x4& b) {
  Matrix4x4 out;
  // Row r of a times column c of b; out is a local, so the caller may assign the result back to a
  // or b.
  for (int r = 0; r < 4; ++r)
    for (int c = 0; c < 4; ++c)
      out.m[4 * r + c] = a.m[4 * r] * b.m[c] + a.m[4 * r + 1] * b.m[4 + c] + a.m[4 * r + 2] * b.m[8 + c] +
                         a.m[4 * r + 3] * b.m[12 + c];
  return out;
}

Matrix4x4 hxMatrix4x4Inverse(const Matrix4x4& matrix) {
  const float* m = matrix.m;
  // The matrix is split into blocks [[p, q], [r, s]]: p is rows 0-1 by columns 0-1, and s is rows
  // 2-3 by columns 2-3.
  const Block p{m[0], m[1], m[4], m[5]};
  const float d2 = det(p);
  if (nearZero(d2)) return adjugateInverse(m);

  const Block q{m[2], m[3], m[6], m[7]};
  const Block r{m[8], m[9], m[12], m[13]};
  const Block s{m[10], m[11], m[14], m[15]};
  const Block pInv = invert(p, d2);
  const Block pInvQ = mul(pInv, q);
  // Schur complement s - r p^-1 q; its determinant times d2 is the full determinant, so the block
  // path needs both to be away from zero.
  const Block schur = sub(s, mul(r, pInvQ));
  const float dS = det(schur);
  if (nearZero(dS)) return hxMatrix4x4Identity();

  const Block sInv = invert(schur, dS);
  const Block rPInv = mul(r, pInv);
  // Example: diag(2,2,2,1) gives pInv = 0.5I, schur = diag(2,1), dS = 2 and sInv = diag(0.5,1),
  // while both off-diagonal blocks stay zero.
  const Block lowerRight = sInv;
  const Block lowerLeft = neg(mul(sInv, rPInv));
  const Block upperRight = neg(mul(pInvQ, sInv));
  const Block upperLeft = add(pInv, mul(mul(pInvQ, sInv), rPInv));
  return {{upperLeft.a, upperLeft.b, upperRight.a, upperRight.b,    //
           upperLeft.c, upperLeft.d, upperRight.c, upperRight.d,    //
           lowerLeft.a, lowerLeft.b, lowerRight.a, lowerRight.b,    //
           lowerLeft.c, lowerLeft.d, lowerRight.c, lowerRight.d}};
}

bool hxMatrix4x4IsFinite(const Matrix4x4& m) {
  // Returns false at the first NaN or infinity.
  for (float v : m.m)
    if (!std::isfinite(v)) return false;
  return true;
}

Vector3 hxTransformPoint(const Vector3& p, const Matrix4x4& m) {
  // Column 3 and element 15 are never read.
  return hxRotateVector(p, m) + Vector3{m.m[12], m.m[13], m.m[14]};
}

Vector3 hxRotateVector(const Vector3& v, const Matrix4x4& m) {
  return {v.x * m.m[0] + v.y * m.m[4] + v.z * m.m[8], v.x * m.m[1] + v.y * m.m[5] + v.z * m.m[9],
          v.x * m.m[2] + v.y * m.m[6] + v.z * m.m[10]};
}

hxDualQuat hxDualQuat::blend(const hxDualQuat& a, const hxDualQuat& b, float weight) {
  const hxQuaternion& ar = a.real;
  const hxQuaternion& br = b.real;
  // A negative dot means b's real part points away from a's. Multiplying all of b by s then keeps
  // the same transform on the shorter path. Example: real parts (0,0,0,1) and (0,0,0,-1) are one
  // rotation; s = -1, so the lerp stays at (0,0,0,1) for every weight instead of reaching zero at
  // 0.5.
  const float s = ar.x * br.x + ar.y * br.y + ar.z * br.z + ar.w * br.w >= 0.0f ? 1.0f : -1.0f;
  auto lerp = [s, weight](const hxQuaternion& p, const hxQuaternion& q) {
    return hxQuaternion{p.x + (s * q.x - p.x) * weight, p.y + (s * q.y - p.y) * weight,
                        p.z + (s * q.z - p.z) * weight, p.w + (s * q.w - p.w) * weight};
  };
  return normalise({lerp(a.real, b.real), lerp(a.dual, b.dual)});
}

hxDualQuat hxDualQuat::blendAdditive(const hxDualQuat& a, const hxDualQuat& b, float weight) {
  const hxQuaternion& br = b.real;
  const hxQuaternion& bd = b.dual;
  // The step starts from the identity, whose real part is (0,0,0,1), so br.w is exactly b's dot
  // with the identity.
  const float s = br.w >= 0.0f ? 1.0f : -1.0f;
  const float sw = s * weight;
  // The identity is lerped toward s*b. Weight 0 gives the identity step, so a comes back unchanged
  // and not normalised; weight 1 gives normalise(s*b).
  const hxDualQuat step = {{0.0f + (s * br.x - 0.0f) * weight, 0.0f + (s * br.y - 0.0f) * weight,
                            0.0f + (s * br.z - 0.0f) * weight, 1.0f + (s * br.w - 1.0f) * weight},
                           {sw * bd.x, sw * bd.y, sw * bd.z, sw * bd.w}};
  return multiply(a, normalise(step));
}

Matrix4x4 hxDualQuat::toMatrix(const hxDualQuat& q) {
  const float x = q.real.x, y = q.real.y, z = q.real.z, w = q.real.w;
  const float dx = q.dual.x, dy = q.dual.y, dz = q.dual.z, dw = q.dual.w;
  const float squared = x * x + y * y + z * z + w * w;
  // The factor 2/|r|^2 makes the rotation rows right for a real part of any length; the
  // translation row uses the two parts as given.
  const float s = squared == 0.0f ? 0.0f : 2.0f / squared;
  return {{1.0f - s * (y * y + z * z), s * (x * y + w * z), s * (x * z - w * y), 0.0f,
           s * (x * y - w * z), 1.0f - s * (x * x + z * z), s * (y * z + w * x), 0.0f,
           s * (x * z + w * y), s * (y * z - w * x), 1.0f - s * (x * x + y * y), 0.0f,
           2.0f * (dx * w - dy * z + dz * y - dw * x), 2.0f * (dy * w - dz * x + dx * z - dw * y),
           2.0f * (dz * w - dx * y + dy * x - dw * z), 1.0f}};
}

hxDualQuat hxDualQuat::inverse(const hxDualQuat& q) {
  const hxDualQuat identity = {{0.0f, 0.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 0.0f, 0.0f}};
  const hxQuaternion& r = q.real;
  const hxQuaternion& d = q.dual;
  const float n = r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w;
  if (n == 0.0f) return identity;
  const float rd2 = 2.0f * (r.x * d.x + r.y * d.y + r.z * d.z + r.w * d.w);
  const float n2 = n * n;
  const hxDualQuat out = {{-r.x / n, -r.y / n, -r.z / n, r.w / n},
                          {(n * -d.x - rd2 * -r.x) / n2, (n * -d.y - rd2 * -r.y) / n2, (n * -d.z - rd2 * -r.z) / n2,
                           (n * d.w - rd2 * r.w) / n2}};
  const float values[8] = {out.real.x, out.real.y, out.real.z, out.real.w,
                           out.dual.x, out.dual.y, out.dual.z, out.dual.w};
  // Catches a tiny nonzero n. For n = 1e-30, n2 underflows to 0 in f32, so the dual divisions give
  // infinity or NaN.
  for (float v : values)
    if (!std::isfinite(v)) return identity;
  return out;
}

hxQuaternion hxQuaternionFromMatrix(const Matrix4x4& matrix) {
  const float* m = matrix.m;
  const float m00 = m[0], m11 = m[5], m22 = m[10];
  const float trace = m00 + m11 + m22;
  // Example: the identity has trace 3, so s = 4 and the result is (0,0,0,1).
  if (trace > 0.0f) {
    const float s = std::sqrt(trace + 1.0f) * 2.0f;  // 4w
    return {(m[6] - m[9]) / s, (m[8] - m[2]) / s, (m[1] - m[4]) / s, 0.25f * s};
  }
  // A 180-degree turn about x, diagonal (1,-1,-1), lands here with s = 4 and gives (1,0,0,0). A
  // diagonal (-1,-1,1) fails both strict tests and takes the z branch.
  if (m00 > m11 && m00 > m22) {
    const float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;  // 4x
    return {0.25f * s, (m[1] + m[4]) / s, (m[2] + m[8]) / s, (m[6] - m[9]) / s};
  }
  if (m11 > m22) {
    const float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;  // 4y
    return {(m[1] + m[4]) / s, 0.25f * s, (m[6] + m[9]) / s, (m[8] - m[2]) / s};
  }
  const float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;  // 4z
  return {(m[2] + m[8]) / s, (m[6] + m[9]) / s, 0.25f * s, (m[1] - m[4]) / s};
}

hxDualQuat hxDualQuatFromMatrix(const Matrix4x4& m) {
  const hxQuaternion real = hxQuaternionFromMatrix(m);
  const hxQuaternion move = {m.m[12], m.m[13], m.m[14], 0.0f};
  // Example: translation (1,0,0) with an identity rotation gives tr = (1,0,0,0) and dual
  // (0.5,0,0,0), which toMatrix turns back into (1,0,0).
  const hxQuaternion tr = hxQuaternionMultiply(move, real);
  return {real, {0.5f * tr.x, 0.5f * tr.y, 0.5f * tr.z, 0.5f * tr.w}};
}
