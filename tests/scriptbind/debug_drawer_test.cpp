// DebugDrawer: every function exists, reads its arguments, returns nothing and changes nothing.
#include <algorithm>
#include <cstring>
#include <vector>
#include <string>

#include "engine/script/value_pools.h"
#include "tests/support/script_host.h"

namespace {

using DebugDrawer = EngineClassHostTest;

constexpr const char* kNames[] = {
    "update", "render", "addLine", "addSphere", "addSphereWithTransform", "addTransform", "addTriangle",
    "addTriangleWithTransform", "addAABB", "addOBB", "addCylinder", "addCone", "addCapsule", "addCircle", "addShape",
    "addArc", "addString", "addSolidGridSphere", "addSolidGridSphereWithTransform", "addSolidGridTriangle",
    "addSolidGridAABB", "addSolidGridOBB", "addSolidGridCylinder", "addSolidGridCone", "addSolidGridCapsule",
    "addSolidSphere", "addSolidSphereWithTransform", "addSolidTriangle", "addSolidAABB", "addSolidOBB",
    "addSolidCylinder", "addSolidCone", "addSolidCapsule", "addSolidShape", "cull",
};

// The native behind a DebugDrawer name.
lua_CFunction nativeOf(lua_State* L, const char* name) {
  lua_getglobal(L, "DebugDrawer");
  lua_getfield(L, -1, name);
  lua_CFunction f = lua_tocfunction(L, -1);
  lua_pop(L, 2);
  return f;
}

TEST_F(DebugDrawer, EveryFunctionReturnsNothingAndTouchesNothing) {
  unsigned char sentinel[256];
  std::memset(sentinel, 0x5A, sizeof sentinel);
  setGlobal("drawer", sentinel);
  run("a = Vector3.create(1, 2, 3) b = Vector3.create(4, 5, 6) m = Matrix4x4.createIdentity()");
  const uint32_t vectors = host.vector3->count, matrices = host.matrix4x4->count;
  for (const char* name : kNames) {
    const std::string f = std::string("DebugDrawer.") + name;
    ASSERT_NE(nativeOf(host.L, name), nullptr) << name;
    // Whatever the arguments (a full shape, none, a surplus of odd kinds), no value comes back.
    EXPECT_EQ(run("return " + f + "(drawer, a, b, m, 1, 2, 3, 4, 0.5, true)"), "") << name;
    EXPECT_EQ(run("return " + f + "()"), "") << name;
    EXPECT_EQ(run("return " + f + "(drawer, a, 1.5, '2', {}, nil, 7, 8, 9, false, 10, 11, 12, 13)"), "") << name;
  }
  EXPECT_EQ(host.vector3->count, vectors);
  EXPECT_EQ(host.matrix4x4->count, matrices);
  for (unsigned char byte : sentinel) ASSERT_EQ(byte, 0x5A);
  // 35 names and no constants over 12 natives.
  lua_getglobal(host.L, "DebugDrawer");
  int names = 0;
  for (lua_pushnil(host.L); lua_next(host.L, -2); lua_pop(host.L, 1)) ++names;
  lua_pop(host.L, 1);
  EXPECT_EQ(names, 35);
  std::vector<lua_CFunction> natives;
  for (const char* name : kNames) {
    lua_CFunction f = nativeOf(host.L, name);
    if (std::find(natives.begin(), natives.end(), f) == natives.end()) natives.push_back(f);
  }
  EXPECT_EQ(natives.size(), 12u);
}

TEST_F(DebugDrawer, ArgumentsAreStillReadByTheirKinds) {
  // addString reads the ninth value from the top as text (a number there becomes a string in
  // place) and the seven above it as numbers; the top value is not read.
  lua_State* L = host.L;
  lua_CFunction addString = nativeOf(L, "addString");
  lua_settop(L, 0);
  lua_pushnumber(L, 99);  // below the nine: untouched
  for (int i = 0; i < 9; ++i) lua_pushnumber(L, i);
  EXPECT_EQ(addString(L), 0);
  EXPECT_EQ(lua_type(L, -9), LUA_TSTRING);
  EXPECT_EQ(lua_type(L, -10), LUA_TNUMBER);
  for (int i = -8; i <= -1; ++i) EXPECT_EQ(lua_type(L, i), LUA_TNUMBER) << i;
  lua_settop(L, 0);
  EXPECT_EQ(run("return DebugDrawer.update(NULL, '12'), DebugDrawer.render(1, 2, 3), DebugDrawer.cull(NULL)"), "nil,nil");
}

}  // namespace
