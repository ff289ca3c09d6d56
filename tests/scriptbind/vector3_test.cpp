/*
 * Exercises the Vector3 and Vector3Perm script classes on a binding host: arithmetic and
 * operators, in-place writes and normalize, perpendicular vectors, exact equality, the scoped
 * value pool and its marks, the per-frame reset, Perm values that outlive it, and refused
 * arguments. Each chunk's results come back joined by commas, so float values appear at the
 * printed precision. Scope marks count the pool entries taken, from 0 up to 4096, and host.update
 * sets the mark back to 0.
 */
#include "engine/script/value_pools.h"
#include "tests/support/script_host.h"

namespace {

using Vectors = BindingHostTest;

// "x,y,z" of a vector expression.
std::string xyz(const std::string& expression) {
  // The expression is bound to a local so it is evaluated once and all three components come from
  // the same vector.
  return "local v = " + expression + " return v:x(), v:y(), v:z()";
}

// The string '2' is read as 2 and a table as 0; == compares identity, so a clone is not equal;
// distance is sqrt(3*3*3) = 5.19615221, dot 4+10+18 = 32.
TEST_F(Vectors, ArithmeticAndOperators) {
  run("a = Vector3.create(1, 2, 3) b = Vector3.create(4, 5, 6)");
  expectAll({
      {xyz("Vector3.create(7, 1, 2, 3)").c_str(), "1,2,3"},
      {xyz("Vector3.create(1, '2', {})").c_str(), "1,2,0"},
      {xyz("a + b").c_str(), "5,7,9"},
      {xyz("b - a").c_str(), "3,3,3"},
      {xyz("a * 2").c_str(), "2,4,6"},
      {xyz("Vector3.scale(a, 2)").c_str(), "2,4,6"},
      {xyz("Vector3.create(2, 4, 6) / 2").c_str(), "1,2,3"},
      {xyz("Vector3.create(2, 4, 6) / 0").c_str(), "inf,inf,inf"},
      {xyz("a ^ 2").c_str(), "1,4,9"},
      {xyz("-a").c_str(), "-1,-2,-3"},
      {"return 1 / (-Vector3.create(0, 0, 0)):x()", "-inf"},  // negation flips the sign bit
      {xyz("Vector3.multiply(a, b)").c_str(), "4,10,18"},
      {xyz("Vector3.cross(Vector3.create(1, 0, 0), Vector3.create(0, 1, 0))").c_str(), "0,0,1"},
      {xyz("Vector3.lerp(a, b, 0.5)").c_str(), "2.5,3.5,4.5"},
      {"return Vector3.dot(a, b), Vector3.length2(a), Vector3.distance(a, b)", "32,14,5.19615221"},
      {"return Vector3.create(3, 0, 4):length(), a == a, a == Vector3.clone(a)", "5,true,false"},
  });
}

// normalize returns the old length, 5 for (3, 0, 4), leaving 0.6 and 0.8; a zero vector returns 0
// and its x becomes NaN, which x ~= x detects.
TEST_F(Vectors, InPlaceWritesAndNormalize) {
  expectAll({
      {"local v = Vector3.create() Vector3.set(v, 1, 'x', 3) Vector3.setY(v, 9) return v:x(), v:y(), v:z()", "1,9,3"},
      {"local v = Vector3.create(3, 0, 4) local l = v:normalize() return l, v:x(), v:y(), v:z()", "5,0.600000024,0,0.800000012"},
      {"local v = Vector3.create(0, 0, 0) local l = v:normalize() return l, v:x() ~= v:x()", "0,true"},
  });
}

// (0, 2, 5) gives (2, 5, -2) / sqrt(33), since 4+25+4 = 33 and sqrt(33) = 5.7445626465; a zero
// input gives NaN, and isEqual is a float compare, so NaN differs from itself while 0 equals -0.
TEST_F(Vectors, PerpendicularVectorsAndExactEquality) {
  expectAll({
      {xyz("Vector3.createPerpendicularVector(Vector3.create(0, 0, 1))").c_str(), "-1,0,0"},
      {xyz("Vector3.createPerpendicularVector(Vector3.create(1, 0, 0))").c_str(), "0,-1,0"},
      {xyz("Vector3.createPerpendicularVector(Vector3.create(0, 2, 5)) * 5.744562646538029").c_str(), "2,5,-2"},
      {xyz("Vector3.createPerpendicularVector(Vector3.create(3, 3, 3))").c_str(), "0.707106829,-0.707106829,0"},
      {"local v = Vector3.createPerpendicularVector(Vector3.create(0, 0, 0)) return v:x() ~= v:x()", "true"},
      {"local n = Vector3.create(0/0, 0, 0) return Vector3.isEqual(n, n)", "false"},
      {"return Vector3.isEqual(Vector3.create(0, 0, 0), Vector3.create(-0, 0, 0))", "true"},
  });
}

// After endScope(0) the next create reuses the first entry, so old reads 2. Nested: inner is
// outer+1, and ending at inner leaves the mark there, so a - outer = 1, and ending at outer
// returns it to 0. 'x', nil and -5 give mark 0, while 1e9 is clamped to the capacity 4096.
TEST_F(Vectors, ScopesReuseEntriesAndEndScopeClampsItsMark) {
  expectAll({
      {"return Vector3.beginScope()", "0"},
      {"Vector3.create() Vector3.create() Vector3.create() return Vector3.beginScope()", "3"},
      {"Vector3.endScope(0) old = Vector3.create(1, 1, 1) Vector3.endScope(0) Vector3.create(2, 2, 2) return old:x()", "2"},
      {"local outer = Vector3.beginScope() Vector3.create() local inner = Vector3.beginScope() Vector3.create()"
       " Vector3.endScope(inner) local a = Vector3.beginScope() Vector3.endScope(outer) return a - outer, Vector3.beginScope() - outer",
       "1,0"},
      {"Vector3.endScope('x') return Vector3.beginScope()", "0"},
      {"Vector3.create() Vector3.endScope(nil) return Vector3.beginScope()", "0"},
      {"Vector3.endScope(-5) return Vector3.beginScope()", "0"},
      {"Vector3.endScope(1e9) return Vector3.beginScope()", "4096"},
  });
}

TEST_F(Vectors, AFullPoolIsALuaErrorInsideABindingAndAFailureOutside) {
  // 4096 creates fill the pool exactly, so the next is a Lua error, while native code asking for
  // an entry gets nullptr.
  EXPECT_EQ(run("Vector3.endScope(0) for i = 1, 4096 do Vector3.create() end return Vector3.beginScope()"), "4096");
  EXPECT_EQ(run("Vector3.create()"), "error");
  EXPECT_TRUE(log.contains("Vector3 pool is full"));
  EXPECT_EQ(hxScriptTakeVector3(&host), nullptr);  // native code outside a Lua call
  host.update(0.016f);  // the per-frame reset
  EXPECT_EQ(run("return Vector3.beginScope()"), "0");
  EXPECT_NE(hxScriptTakeVector3(&host), nullptr);
}

TEST_F(Vectors, PermValuesOutliveTheFrame) {
  run("perm = Vector3Perm.create() Vector3Perm.store(perm, Vector3.create(1, 2, 3))");
  host.update(0.016f);
  // The Perm value survives both the frame reset and an overwrite of the scoped slots; a new Perm
  // starts at zero.
  EXPECT_EQ(run("Vector3.create(9, 9, 9) Vector3.endScope(0) " + xyz("Vector3Perm.restore(perm)")), "1,2,3");
  EXPECT_EQ(run("local v = Vector3Perm.create() return Vector3.x(v), Vector3.y(v), Vector3.z(v)"), "0,0,0");
  // A Perm value is a plain argument wherever a vector is taken.
  EXPECT_EQ(run("return Vector3.length(perm) == Vector3.length(Vector3.create(1, 2, 3))"), "true");
}

TEST_F(Vectors, NullOrUndersizedArgumentsAndWrongPermTargetsAreRefused) {
  lua_newuserdata(host.L, 0);
  lua_setglobal(host.L, "empty");
  // Null, nil, a zero-size userdata, strings, tables, a number added to a vector, a Perm target of
  // the wrong class or null, and a Vector3Perm where a matrix is taken: each is a Lua error with
  // "bad argument".
  const char* refused[] = {
      "Vector3.length(NULL)",
      "Vector3.length(nil)",
      "Vector3.length(empty)",
      "Vector3.length('a string longer than a vector')",
      "Vector3.length({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13})",
      "local sum = Vector3.create(1, 2, 3) + 1",
      "Vector3Perm.store(Matrix4x4Perm.create(), Vector3.create())",
      "Vector3Perm.store(NULL, Vector3.create())",
      "Matrix4x4.getTranslation(Vector3Perm.create())",
  };
  for (const char* chunk : refused) {
    hxScriptFlushErrorRepeats();  // each chunk's error in full, though several read alike
    log.clear();
    EXPECT_EQ(run(chunk), "error") << chunk;
    EXPECT_TRUE(log.contains("bad argument")) << chunk;
  }
}

// A light userdata outside the value pools may be a native object or a freed one: it is refused
// as a vector (a Lua error, as null is), and nothing is read through it.
TEST_F(Vectors, LightArgumentsOutsideThePoolAreRefused) {
  // Static, so the address held by the global stays valid for the whole test.
  static Vector3 native{3, 4, 0};
  lua_pushlightuserdata(host.L, &native);
  lua_setglobal(host.L, "native");
  log.clear();
  EXPECT_EQ(run("return Vector3.length(native)"), "error");
  EXPECT_TRUE(log.contains("bad argument"));
  EXPECT_EQ(run("Vector3.set(native, 1, 1, 1)"), "error");
  EXPECT_EQ(run("Vector3Perm.store(native, Vector3.create(1, 1, 1))"), "error");
  EXPECT_EQ(native.x, 3.0f) << "nothing is written through it either";
}

}  // namespace
