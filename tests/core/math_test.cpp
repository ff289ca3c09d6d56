/*
 * Checks the engine's 4x4 matrix and dual-quaternion maths against hand-computed results. Matrices
 * are flat 16-float arrays with the translation in elements 12 to 14, and points are multiplied on
 * the left. The tests build inputs directly, then invert, multiply and transform points. Inverses
 * must give the identity from both sides. Singular inputs give either the identity or non-finite
 * values, depending on which 2x2 block is singular. Dual-quaternion products, blends, inverses and
 * conversions to and from matrices must reproduce exact or near-exact values.
 */
#include "engine/core/math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Puts a, b, c and d at indices 0, 5, 10 and 15, which is the diagonal whatever the storage order.
Matrix4x4 diag(float a, float b, float c, float d) { return {{a, 0, 0, 0, 0, b, 0, 0, 0, 0, c, 0, 0, 0, 0, d}}; }

void expectNear(const Matrix4x4& actual, const Matrix4x4& expected, float tolerance) {
  // A tolerance of 0 demands exact equality. Each failure names its flat index so the offending
  // element can be found.
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(actual.m[i], expected.m[i], tolerance) << "element " << i;
}

}  // namespace

TEST(Matrix4x4Inverse, FollowsTheBlockAndAdjugatePaths) {
  // Only elements 6 and 9 leave the identity: y maps to z, and z maps to -y.
  const Matrix4x4 rotateX90 = {{1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1}};
  // Upper-left 2x2 determinant 1e-5 (adjugate path), yet well conditioned as a whole.
  const Matrix4x4 smallUpperLeft = {{1e-5f, 0, 2, 0, 0, 1, 0, 0, 3, 0, 1, 0, 5, 6, 7, 1}};
  // Upper-left block regular: the block formula.
  const Matrix4x4 general = {{2, 1, 0, 0, 1, 3, 1, 0, 0, 1, 4, 0, 7, -2, 3, 1}};
  // Each case is checked from both sides, because an inverse must undo the matrix on the left and
  // on the right.
  const Matrix4x4 cases[] = {diag(2, 4, 8, 1), rotateX90, smallUpperLeft, general};
  for (const Matrix4x4& m : cases) {
    const Matrix4x4 inverse = hxMatrix4x4Inverse(m);
    expectNear(hxMatrix4x4Multiply(m, inverse), hxMatrix4x4Identity(), 1e-5f);
    expectNear(hxMatrix4x4Multiply(inverse, m), hxMatrix4x4Identity(), 1e-5f);
  }
  // 0.5, 0.25 and 0.125 are powers of two, so they are exact in float and a zero tolerance holds.
  expectNear(hxMatrix4x4Inverse(diag(2, 4, 8, 1)), diag(0.5f, 0.25f, 0.125f, 1), 0);
  // A rotation's inverse is its transpose.
  const Matrix4x4 rotateXMinus90 = {{1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1}};
  // The expected matrix is rotateX90 with elements 6 and 9 swapped, which is its transpose.
  expectNear(hxMatrix4x4Inverse(rotateX90), rotateXMinus90, 0);
}

TEST(Matrix4x4Inverse, SingularMatricesGiveIdentityOrNonFiniteAsDocumented) {
  // Regular upper-left block, singular Schur complement: the identity.
  const Matrix4x4 schurSingular = hxMatrix4x4Inverse(diag(1, 1, 0, 0));
  // For diag(1,1,0,0) the lower-right 2x2 left after eliminating the regular upper-left block is
  // diag(0,0), with determinant 0.
  expectNear(schurSingular, hxMatrix4x4Identity(), 0);
  EXPECT_TRUE(hxMatrix4x4IsFinite(schurSingular));
  // Schur determinant just inside the threshold still gives the identity; just outside inverts.
  expectNear(hxMatrix4x4Inverse(diag(1, 1, 0.99e-4f, 1)), hxMatrix4x4Identity(), 0);
  // 1 / 2e-4 = 5000. EXPECT_FLOAT_EQ allows a few units of rounding.
  EXPECT_FLOAT_EQ(hxMatrix4x4Inverse(diag(1, 1, 2e-4f, 1)).m[10], 5000.0f);
  // Singular upper-left block: the adjugate path divides by a zero determinant.
  const Matrix4x4 zero = {};
  EXPECT_FALSE(hxMatrix4x4IsFinite(hxMatrix4x4Inverse(zero)));
  // The upper-left 2x2 of diag(0,1,1,1) is diag(0,1), so its determinant is 0.
  EXPECT_FALSE(hxMatrix4x4IsFinite(hxMatrix4x4Inverse(diag(0, 1, 1, 1))));
}

TEST(Matrix4x4, ProductAppliesTheLeftFactorFirst) {
  const Matrix4x4 translate = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1}};
  const Matrix4x4 rotateZ90 = {{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
  const Vector3 p{1, 0, 0};
  // p * rotateZ90 = (0,1,0), then the translation by (1,0,0) gives (1,1,0). The other order gives
  // (2,0,0), which rotates to (0,2,0).
  const Vector3 rotatedThenMoved = hxTransformPoint(p, hxMatrix4x4Multiply(rotateZ90, translate));
  const Vector3 movedThenRotated = hxTransformPoint(p, hxMatrix4x4Multiply(translate, rotateZ90));
  EXPECT_FLOAT_EQ(rotatedThenMoved.x, 1);
  EXPECT_FLOAT_EQ(rotatedThenMoved.y, 1);
  EXPECT_FLOAT_EQ(movedThenRotated.x, 0);
  EXPECT_FLOAT_EQ(movedThenRotated.y, 2);
  // (1,0,0) rotates to (0,1,0) and stays there.
  const Vector3 direction = hxRotateVector(p, hxMatrix4x4Multiply(rotateZ90, translate));
  EXPECT_FLOAT_EQ(direction.x, 0);  // directions ignore the translation
  EXPECT_FLOAT_EQ(direction.y, 1);
}

namespace {

// Equal values in all eight components (a zero's sign aside).
bool sameValues(const hxDualQuat& a, const hxDualQuat& b) {
  // Compares with ==, so any NaN component makes the values differ.
  return a.real.x == b.real.x && a.real.y == b.real.y && a.real.z == b.real.z && a.real.w == b.real.w &&
         a.dual.x == b.dual.x && a.dual.y == b.dual.y && a.dual.z == b.dual.z && a.dual.w == b.dual.w;
}

std::string show(const hxDualQuat& q) {
  char text[160];
  // %g keeps the failure text short, and snprintf truncates at the buffer size rather than
  // overrunning it.
  std::snprintf(text, sizeof text, "{{%g, %g, %g, %g}, {%g, %g, %g, %g}}", q.real.x, q.real.y, q.real.z, q.real.w,
                q.dual.x, q.dual.y, q.dual.z, q.dual.w);
  return text;
}

// W is the last component. A real part of (0,0,0,1) with a zero dual part is no rotation and no
// translation.
constexpr hxDualQuat kIdentityDual = {{0, 0, 0, 1}, {0, 0, 0, 0}};

}  // namespace

// Inputs chosen so every expected value is exact in f32: the operations must give these values.
TEST(DualQuat, PoseOperationsGiveTheHandComputedValues) {
  // For the product's real part, w = 4*1 - (1*-1 + 2*2 + 3*0) = 1. The vector part is 4(-1,2,0) +
  // 1(1,2,3) + (1,2,3)x(-1,2,0) = (-9,7,7).
  const hxDualQuat ints = {{1, 2, 3, 4}, {5, 6, 7, 8}};
  const hxDualQuat other = {{-1, 2, 0, 1}, {3, -2, 1, 0}};
  // Dividing by 2 gives the real part (0,0,0,1) and the dual part (0.5,1,1.5,2). Removing the
  // dual's component along the real part (their dot product is 2) gives w = 0.
  const hxDualQuat scaled = {{0, 0, 0, 2}, {1, 2, 3, 4}};  // |real| = 2, not orthogonal
  // Its real part dotted with the identity's is -1, and this negative sign leads the blend to B
  // with its sign flipped.
  const hxDualQuat away = {{0, 0, 0, -1}, {0.5f, 0, 0, 0}};
  // Its dot product with the identity's real part is 0, so no sign flip applies.
  const hxDualQuat quarterZ = {{0, 0, 1, 0}, {0, 0, 0, 0}};
  const struct {
    const char* what;
    hxDualQuat actual;
    hxDualQuat expected;
  } cases[] = {
      {"product", hxDualQuat::multiply(ints, other), {{-9, 7, 7, 1}, {3, 15, 19, -1}}},
      {"product with the identity", hxDualQuat::multiply(ints, kIdentityDual), ints},
      {"normalise: unit real part, dual part made orthogonal", hxDualQuat::normalise(scaled),
       {{0, 0, 0, 1}, {0.5f, 1, 1.5f, 0}}},
      {"normalise of a zero real part: the identity", hxDualQuat::normalise({{0, 0, 0, 0}, {1, 2, 3, 4}}),
       kIdentityDual},
      {"blend at 0: a normalised copy of A", hxDualQuat::blend(scaled, other, 0.0f),
       {{0, 0, 0, 1}, {0.5f, 1, 1.5f, 0}}},
      {"blend at 1 toward a B pointing away: B with its sign flipped", hxDualQuat::blend(kIdentityDual, away, 1.0f),
       {{0, 0, 0, 1}, {-0.5f, 0, 0, 0}}},
      {"blend at 1 toward a B at right angles: B itself", hxDualQuat::blend(kIdentityDual, quarterZ, 1.0f), quarterZ},
      {"weights are not clamped: 2 goes past B", hxDualQuat::blend({{0, 0, 0, 1}, {0, 0, 0, 0}},
                                                                   {{0, 0, 0, 1}, {1, 0, 0, 0}}, 2.0f),
       {{0, 0, 0, 1}, {2, 0, 0, 0}}},
      {"additive at 0: A", hxDualQuat::blendAdditive(ints, other, 0.0f), ints},
      {"additive at 1 of a B with negative w: A x (-B)", hxDualQuat::blendAdditive(quarterZ, away, 1.0f),
       hxDualQuat::multiply(quarterZ, {{0, 0, 0, 1}, {-0.5f, 0, 0, 0}})},
  };
  // The label and the printed actual value identify which operation failed.
  for (const auto& c : cases) EXPECT_TRUE(sameValues(c.actual, c.expected)) << c.what << ": " << show(c.actual);
}

// (1,0,0) turned 90 degrees about z is (0,1,0). Moving it by (1,2,3) gives (1,3,3).
TEST(DualQuat, ToMatrixRotatesThenTranslatesAPoint) {
  // 90 degrees about z, then a move by t = (1, 2, 3): dual = 1/2 (t, 0) x real.
  const float h = std::sqrt(0.5f);
  // W = cos 45 degrees and z = sin 45 degrees, which together make a quarter turn about z.
  const hxQuaternion real = {0, 0, h, h};
  const hxQuaternion dual = hxQuaternionMultiply({0.5f, 1.0f, 1.5f, 0.0f}, real);
  const Matrix4x4 m = hxDualQuat::toMatrix({real, dual});
  const Vector3 p = hxTransformPoint({1, 0, 0}, m);
  EXPECT_NEAR(p.x, 1.0f, 1e-6f);
  EXPECT_NEAR(p.y, 3.0f, 1e-6f);
  EXPECT_NEAR(p.z, 3.0f, 1e-6f);
  // A real part of length 2 still gives a pure rotation: the rows are divided by its square.
  const Matrix4x4 doubled = hxDualQuat::toMatrix({{0, 0, 2 * h, 2 * h}, {0, 0, 0, 0}});
  EXPECT_NEAR(hxTransformPoint({1, 0, 0}, doubled).y, 1.0f, 1e-6f);
  // A zero real part gives identity rows, not NaN.
  const Matrix4x4 zero = hxDualQuat::toMatrix({{0, 0, 0, 0}, {1, 2, 3, 4}});
  const Matrix4x4 identity = hxMatrix4x4Identity();
  // Memcmp compares bits, so every element must be the exact identity value.
  EXPECT_EQ(std::memcmp(&zero, &identity, sizeof zero), 0);
}

TEST(DualQuat, InverseUndoesTheTransformWithoutAUnitRealPart) {
  const float h = std::sqrt(0.5f);
  // Scales 2 and 0.5 give a real part that is not of unit length.
  for (float scale : {1.0f, 2.0f, 0.5f}) {
    const hxQuaternion real = {0, scale * h, 0, scale * h};  // a quarter turn about y
    const hxQuaternion dual = hxQuaternionMultiply({0.5f, 1.0f, 1.5f, 0.0f}, real);
    const hxDualQuat q = {real, dual};
    // Inverse times q must give the identity dual quaternion: real w 1, and every other component
    // 0.
    const hxDualQuat product = hxDualQuat::multiply(hxDualQuat::inverse(q), q);
    EXPECT_NEAR(product.real.w, 1.0f, 1e-6f) << scale;
    for (float v : {product.real.x, product.real.y, product.real.z, product.dual.x, product.dual.y, product.dual.z,
                    product.dual.w})
      EXPECT_NEAR(v, 0.0f, 1e-6f) << scale;
  }
  // A zero real part has no inverse, and the identity is what comes back instead.
  const hxDualQuat identity = hxDualQuat::inverse({{0, 0, 0, 0}, {1, 2, 3, 4}});
  EXPECT_EQ(identity.real.w, 1.0f);
  EXPECT_EQ(identity.dual.x, 0.0f);
}

TEST(Quaternion, FromMatrixTakesTheTraceOrTheStrictlyLargestDiagonal) {
  const float h = std::sqrt(0.5f);
  struct Case {
    const char* what;
    Matrix4x4 m;
    hxQuaternion expected;
  };
  const Case cases[] = {
      {"trace", hxDualQuat::toMatrix({{0, 0, h, h}, {0, 0, 0, 0}}), {0, 0, h, h}},
      {"m00", diag(1, -1, -1, 1), {1, 0, 0, 0}},
      {"m11", diag(-1, 1, -1, 1), {0, 1, 0, 0}},
      {"m22", diag(-1, -1, 1, 1), {0, 0, 1, 0}},
      {"m00 = m11 takes y", {{0, -1, 0, 0, -1, 0, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1}}, {-h, h, 0, 0}},
      {"m11 = m22 takes z", {{-1, 0, 0, 0, 0, 0, -1, 0, 0, -1, 0, 0, 0, 0, 0, 1}}, {0, -h, h, 0}},
      {"not normalised", diag(2, 2, 2, 1), {0, 0, 0, std::sqrt(7.0f) / 2}},
  };
  for (const Case& c : cases) {
    const hxQuaternion q = hxQuaternionFromMatrix(c.m);
    EXPECT_NEAR(q.x, c.expected.x, 1e-6f) << c.what;
    EXPECT_NEAR(q.y, c.expected.y, 1e-6f) << c.what;
    EXPECT_NEAR(q.z, c.expected.z, 1e-6f) << c.what;
    EXPECT_NEAR(q.w, c.expected.w, 1e-6f) << c.what;
  }
}

TEST(DualQuat, FromMatrixRoundTripsARigidMatrix) {
  const float h = std::sqrt(0.5f);
  // A pure translation whose dual part (1.5,-2,0.5) is half of (3,-4,1), multiplied by a quarter
  // turn about x.
  const hxDualQuat rigid = hxDualQuat::multiply({{0, 0, 0, 1}, {1.5f, -2.0f, 0.5f, 0}}, {{h, 0, 0, h}, {0, 0, 0, 0}});
  const Matrix4x4 m = hxDualQuat::toMatrix(rigid);
  const Matrix4x4 back = hxDualQuat::toMatrix(hxDualQuatFromMatrix(m));
  // Compares the matrices rather than the dual quaternions, because q and -q describe the same
  // pose.
  for (int e = 0; e < 16; ++e) EXPECT_NEAR(back.m[e], m.m[e], 1e-6f) << e;
  // 3 is twice the dual part's x of 1.5.
  EXPECT_FLOAT_EQ(m.m[12], 3.0f);  // the dual part carries half the translation
}
