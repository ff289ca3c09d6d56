/*
 * Runs Matrix4x4 and Matrix4x4Perm calls as Lua chunks and compares what run() gives, either the
 * results joined by commas or "error", with expected text. near() and elements() turn a vector or
 * a matrix into that text, and near() rounds to four decimals so single-precision noise cannot
 * change the string. The later tests read each pool's count through beginScope, which is 0 again
 * after host.update or endScope(0).
 */
#include <cstdint>

#include "engine/script/value_pools.h"
#include "tests/support/script_host.h"

namespace {

class Matrices : public BindingHostTest {
 protected:
  // The vector an expression gives, rounded to 4 decimals so single-precision noise drops out.
  std::string near(const std::string& expression) {
    // r rounds the magnitude half up, restores the sign, and uses `% 1` to strip the fraction.
    // Example: 0.99999 gives 9999.9 + 0.5 = 10000.4, less 0.4 is 10000, and divided by 10000 that
    // is 1.
    return run("local v = " + expression +
               " local function r(x) local s = x < 0 and -1 or 1 return s * ((x * s * 10000 + 0.5) - (x * s * 10000 + 0.5) % 1) / 10000 end"
               " return r(v:x()), r(v:y()), r(v:z())");
  }
  // The 16 elements of a matrix expression.
  std::string elements(const std::string& expression) {
    std::string chunk = "local m = " + expression + " return ";
    // Indices go in getElement's flat order with no leading comma, so the text compares directly
    // with kIdentity.
    for (int i = 0; i < 16; ++i) chunk += (i ? ", " : "") + std::string("Matrix4x4.getElement(m, ") + std::to_string(i) + ")";
    return run(chunk);
  }
};

constexpr const char* kIdentity = "1,0,0,0,0,1,0,0,0,0,1,0,0,0,0,1";

TEST_F(Matrices, RotationsFollowRowVectors) {
  run("p = Vector3.create(1, 0, 0) q = Vector3.create(0, 1, 0)"
      " T = Matrix4x4.createTranslation(1, 0, 0) R = Matrix4x4.createRotationZ(90)");
  EXPECT_EQ(near("Matrix4x4.transform(R, p)"), "0,1,0");
  EXPECT_EQ(near("Matrix4x4.transform(Matrix4x4.createRotationX(90), q)"), "0,0,1");
  EXPECT_EQ(near("Matrix4x4.transform(Matrix4x4.createRotationY(90), p)"), "0,0,-1");
  // Worked: p = (1, 0, 0) turns to (0, 1, 0) and then moves to (1, 1, 0). The reversed product
  // below moves p to (2, 0, 0) first and then turns it to (0, 2, 0).
  EXPECT_EQ(near("Matrix4x4.transform(Matrix4x4.multiply(T, R), p)"), "1,1,0");  // R first, then T
  EXPECT_EQ(near("Matrix4x4.transform(Matrix4x4.multiply(R, T), p)"), "0,2,0");
  // rotate applies only the rotation part, so the translation inside R times T is dropped.
  EXPECT_EQ(near("Matrix4x4.rotate(Matrix4x4.multiply(R, T), p)"), "0,1,0");
  EXPECT_EQ(near("Matrix4x4.transform(Matrix4x4.createRotationXYZ(90, 90, 0), q)"), "1,0,0");  // about x first
  EXPECT_EQ(near("Matrix4x4.transform(Matrix4x4.createRotationAxis(Vector3.create(0, 0, 1), 90), p)"), "0,1,0");
  // A non-unit axis of length 2 turns by 2 atan2(2 sin 45, cos 45), about 126.87 degrees.
  EXPECT_EQ(near("Matrix4x4.transform(Matrix4x4.createRotationAxis(Vector3.create(0, 0, 2), 90), p)"), "-0.6,0.8,0");
}

TEST_F(Matrices, SettersReplaceWhatTheySay) {
  run("m = Matrix4x4.createRotationZ(90) Matrix4x4.setTranslation(m, 1, 2, 3)");
  EXPECT_EQ(near("Matrix4x4.getRight(m)"), "0,1,0");
  EXPECT_EQ(near("Matrix4x4.getTranslation(m)"), "1,2,3");
  // setScale replaces the rotation and the translation as well, which leaves a pure diagonal.
  // Working on a clone keeps m unchanged for the later lines.
  EXPECT_EQ(elements("(function() local s = Matrix4x4.clone(m) Matrix4x4.setScale(s, 2, 3, 4) return s end)()"),
            "2,0,0,0,0,3,0,0,0,0,4,0,0,0,0,1");
  EXPECT_EQ(elements("(function() local s = Matrix4x4.clone(m) Matrix4x4.setIdentity(s) return s end)()"), kIdentity);
  EXPECT_EQ(near("(function() local s = Matrix4x4.clone(m) Matrix4x4.setRotationX(s, 90) return Matrix4x4.getTranslation(s) end)()"),
            "0,0,0");
  // transpose works in place and returns nothing, so r is nil and elements 1 and 4 have swapped.
  EXPECT_EQ(run("local t = Matrix4x4.create(0,1,2,3, 4,5,6,7, 8,9,10,11, 12,13,14,15)"
                " local r = Matrix4x4.transpose(t) return r, Matrix4x4.getElement(t, 1), Matrix4x4.getElement(t, 4)"),
            "nil,4,1");
  EXPECT_EQ(run("local t = Matrix4x4.createIdentity() Matrix4x4.setElement(t, 15, 7) return Matrix4x4.getElement(t, 15)"), "7");
}

TEST_F(Matrices, ElementIndicesOutsideTheMatrixAreRefused) {
  // Only flat indices 0 to 15 are accepted. 16, -1 and 99 each end the chunk with an error and a
  // logged message.
  for (const char* chunk : {"Matrix4x4.getElement(Matrix4x4.createIdentity(), 16)",
                            "Matrix4x4.getElement(Matrix4x4.createIdentity(), -1)",
                            "Matrix4x4.setElement(Matrix4x4.createIdentity(), 99, 1)"}) {
    EXPECT_EQ(run(chunk), "error") << chunk;
  }
  EXPECT_TRUE(log.contains("element index"));
}

TEST_F(Matrices, InverseTakesTheBlockPathOrItsFallbacks) {
  EXPECT_EQ(elements("Matrix4x4.inverse(Matrix4x4.createScale(2, 4, 8))"), "0.5,0,0,0,0,0.25,0,0,0,0,0.125,0,0,0,0,1");
  // A matrix whose only nonzero part is the upper-left 2 by 2 identity still comes back as the
  // identity.
  EXPECT_EQ(elements("Matrix4x4.inverse(Matrix4x4.create(1,0,0,0, 0,1,0,0, 0,0,0,0, 0,0,0,0))"), kIdentity);
  // An all-zero matrix gives a non-finite element, either NaN or an infinity, and either one
  // passes.
  EXPECT_EQ(run("local m = Matrix4x4.inverse(Matrix4x4.create(0,0,0,0, 0,0,0,0, 0,0,0,0, 0,0,0,0))"
                " local e = Matrix4x4.getElement(m, 0) return e ~= e or e == 1/0 or e == -1/0"),
            "true");
  EXPECT_EQ(near("Matrix4x4.transform(Matrix4x4.inverse(Matrix4x4.multiply(Matrix4x4.createTranslation(1, 2, 3),"
                 " Matrix4x4.createRotationY(30))), Matrix4x4.transform(Matrix4x4.multiply(Matrix4x4.createTranslation(1, 2, 3),"
                 " Matrix4x4.createRotationY(30)), Vector3.create(4, 5, 6)))"),
            "4,5,6");
}

TEST_F(Matrices, TrsRoundTripsThroughDecompose) {
  run("m = Matrix4x4.createTRS(Vector3.create(1, 2, 3), Vector3.create(0, 45, 0), Vector3.create(2, 2, 2))"
      " t, r, s = Matrix4x4.decomposeTRS(m)"
      " m2 = Matrix4x4.createTRS(Vector3.create(-1, 0, 5), Vector3.create(10, -20, 30), Vector3.create(1, 2, 3))"
      " t2, r2, s2 = Matrix4x4.decomposeTRS(m2)");
  EXPECT_EQ(near("t"), "1,2,3");
  EXPECT_EQ(near("r"), "0,45,0");
  EXPECT_EQ(near("s"), "2,2,2");
  EXPECT_EQ(near("r2"), "10,-20,30");
  EXPECT_EQ(near("s2"), "1,2,3");
  EXPECT_EQ(near("Matrix4x4.getScale(m2)"), "1,2,3");
  // Worked: (1, 0, 0) is scaled to (2, 0, 0), turned 45 degrees about y to (1.4142, 0, -1.4142),
  // then moved by (1, 2, 3), which gives (2.4142, 2, 1.5858).
  EXPECT_EQ(near("Matrix4x4.transform(m, Vector3.create(1, 0, 0))"), "2.4142,2,1.5858");  // scaled, turned, moved
}

TEST_F(Matrices, LerpInterpolatesScaleRotationAndTranslation) {
  run("a = Matrix4x4.createTRS(Vector3.create(0, 0, 0), Vector3.create(0, 0, 10), Vector3.create(1, 1, 1))"
      " b = Matrix4x4.createTRS(Vector3.create(4, 0, 0), Vector3.create(0, 0, 90), Vector3.create(3, 3, 3))"
      " p = Vector3.create(1, 0, 0)");
  EXPECT_EQ(near("Matrix4x4.transform(Matrix4x4.lerp(a, b, 0), p)"), near("Matrix4x4.transform(a, p)"));
  EXPECT_EQ(near("Matrix4x4.transform(Matrix4x4.lerp(a, b, 1), p)"), near("Matrix4x4.transform(b, p)"));
  // Halfway: 50 degrees, scale 2, translation 2.
  EXPECT_EQ(near("Matrix4x4.transform(Matrix4x4.lerp(a, b, 0.5), p)"), near("Matrix4x4.transform("
            "Matrix4x4.createTRS(Vector3.create(2, 0, 0), Vector3.create(0, 0, 50), Vector3.create(2, 2, 2)), p)"));
  // 170 and -170 degrees are 20 apart the short way, through 180.
  EXPECT_EQ(near("Matrix4x4.getRight(Matrix4x4.lerp(Matrix4x4.createRotationZ(170), Matrix4x4.createRotationZ(-170), 0.5))"),
            "-1,0,0");
}

TEST_F(Matrices, PoolEntriesAreAlignedAndPermValuesWork) {
  EXPECT_EQ(reinterpret_cast<uintptr_t>(&host.matrix4x4->entries[0]) % 16, 0u);
  run("perm = Matrix4x4Perm.create() Matrix4x4Perm.store(perm, Matrix4x4.createTranslation(1, 2, 3))");
  // After the update the matrix pool is empty again, yet the Perm still restores the translation
  // it stored.
  host.update(0.016f);
  EXPECT_EQ(run("return Matrix4x4.beginScope()"), "0");
  EXPECT_EQ(near("Matrix4x4.getTranslation(Matrix4x4Perm.restore(perm))"), "1,2,3");
  EXPECT_EQ(near("Matrix4x4.transform(perm, Vector3.create(1, 1, 1))"), "2,3,4");  // a Perm is a matrix argument
  // A new Perm holds all zeros, not the identity.
  EXPECT_EQ(elements("Matrix4x4Perm.create()"), "0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0");
  EXPECT_EQ(run("Matrix4x4Perm.store(Vector3Perm.create(), Matrix4x4.createIdentity())"), "error");
}

TEST_F(Matrices, TheMatrixPoolHasItsOwnCountAndLimit) {
  // One vector and two matrices leave the counts at 1 and 2, because each pool counts only its own
  // entries.
  EXPECT_EQ(run("Vector3.create() Matrix4x4.createIdentity() Matrix4x4.createIdentity()"
                " return Vector3.beginScope(), Matrix4x4.beginScope()"),
            "1,2");
  EXPECT_EQ(run("for i = 1, 5000 do Matrix4x4.createIdentity() end"), "error");
  EXPECT_TRUE(log.contains("Matrix4x4 pool is full"));
  // Once the pool is full, the native take call also gives null and logs.
  EXPECT_EQ(hxScriptTakeMatrix4x4(&host), nullptr);
  EXPECT_TRUE(log.contains("pool is full"));
  EXPECT_EQ(run("Matrix4x4.endScope(0) return Matrix4x4.beginScope()"), "0");
}

}  // namespace
