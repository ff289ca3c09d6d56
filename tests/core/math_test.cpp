#include "engine/core/math.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

Matrix4x4 diag(float a, float b, float c, float d) { return {{a, 0, 0, 0, 0, b, 0, 0, 0, 0, c, 0, 0, 0, 0, d}}; }

void expectNear(const Matrix4x4& actual, const Matrix4x4& expected, float tolerance) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(actual.m[i], expected.m[i], tolerance) << "element " << i;
}

}  // namespace

TEST(Matrix4x4Inverse, FollowsTheBlockAndAdjugatePaths) {
  const Matrix4x4 rotateX90 = {{1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1}};
  // Upper-left 2x2 determinant 1e-5 (adjugate path), yet well conditioned as a whole.
  const Matrix4x4 smallUpperLeft = {{1e-5f, 0, 2, 0, 0, 1, 0, 0, 3, 0, 1, 0, 5, 6, 7, 1}};
  // Upper-left block regular: the block formula.
  const Matrix4x4 general = {{2, 1, 0, 0, 1, 3, 1, 0, 0, 1, 4, 0, 7, -2, 3, 1}};
  const Matrix4x4 cases[] = {diag(2, 4, 8, 1), rotateX90, smallUpperLeft, general};
  for (const Matrix4x4& m : cases) {
    const Matrix4x4 inverse = hxMatrix4x4Inverse(m);
    expectNear(hxMatrix4x4Multiply(m, inverse), hxMatrix4x4Identity(), 1e-5f);
    expectNear(hxMatrix4x4Multiply(inverse, m), hxMatrix4x4Identity(), 1e-5f);
  }
  expectNear(hxMatrix4x4Inverse(diag(2, 4, 8, 1)), diag(0.5f, 0.25f, 0.125f, 1), 0);
  // A rotation's inverse is its transpose.
  const Matrix4x4 rotateXMinus90 = {{1, 0, 0, 0, 0, 0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1}};
  expectNear(hxMatrix4x4Inverse(rotateX90), rotateXMinus90, 0);
}

TEST(Matrix4x4Inverse, SingularMatricesGiveIdentityOrNonFiniteAsDocumented) {
  // Regular upper-left block, singular Schur complement: the identity.
  const Matrix4x4 schurSingular = hxMatrix4x4Inverse(diag(1, 1, 0, 0));
  expectNear(schurSingular, hxMatrix4x4Identity(), 0);
  EXPECT_TRUE(hxMatrix4x4IsFinite(schurSingular));
  // Schur determinant just inside the threshold still gives the identity; just outside inverts.
  expectNear(hxMatrix4x4Inverse(diag(1, 1, 0.99e-4f, 1)), hxMatrix4x4Identity(), 0);
  EXPECT_FLOAT_EQ(hxMatrix4x4Inverse(diag(1, 1, 2e-4f, 1)).m[10], 5000.0f);
  // Singular upper-left block: the adjugate path divides by a zero determinant.
  const Matrix4x4 zero = {};
  EXPECT_FALSE(hxMatrix4x4IsFinite(hxMatrix4x4Inverse(zero)));
  EXPECT_FALSE(hxMatrix4x4IsFinite(hxMatrix4x4Inverse(diag(0, 1, 1, 1))));
}

TEST(Matrix4x4, ProductAppliesTheLeftFactorFirst) {
  const Matrix4x4 translate = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1}};
  const Matrix4x4 rotateZ90 = {{0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
  const Vector3 p{1, 0, 0};
  const Vector3 rotatedThenMoved = hxTransformPoint(p, hxMatrix4x4Multiply(rotateZ90, translate));
  const Vector3 movedThenRotated = hxTransformPoint(p, hxMatrix4x4Multiply(translate, rotateZ90));
  EXPECT_FLOAT_EQ(rotatedThenMoved.x, 1);
  EXPECT_FLOAT_EQ(rotatedThenMoved.y, 1);
  EXPECT_FLOAT_EQ(movedThenRotated.x, 0);
  EXPECT_FLOAT_EQ(movedThenRotated.y, 2);
  const Vector3 direction = hxRotateVector(p, hxMatrix4x4Multiply(rotateZ90, translate));
  EXPECT_FLOAT_EQ(direction.x, 0);  // directions ignore the translation
  EXPECT_FLOAT_EQ(direction.y, 1);
}
