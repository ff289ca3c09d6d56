// A script host over a region of its own, and helpers that run Lua snippets and read back
// their results as text, for the script and binding tests.
#pragma once
#include <lauxlib.h>
#include <lua.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/script/script_engine.h"
#include "tests/support/log_capture.h"

// Lua's select, which the host does not open, for test scripts that take varargs.
inline void registerSelect(lua_State* L) {
  lua_register(L, "select", [](lua_State* S) {
    const int n = lua_gettop(S);
    if (lua_type(S, 1) == LUA_TSTRING && *lua_tostring(S, 1) == '#') {
      lua_pushnumber(S, n - 1);
      return 1;
    }
    const int i = int(luaL_checkinteger(S, 1));
    return i < n ? n - i : 0;
  });
}

// A value as the tests print it: whole numbers in full, others as "%.9g", strings as they are,
// nil, true, false, "null" or "ptr" for light userdata, and the type name for anything else.
inline std::string describeLuaValue(lua_State* L, int index) {
  switch (lua_type(L, index)) {
    case LUA_TNIL: return "nil";
    case LUA_TBOOLEAN: return lua_toboolean(L, index) ? "true" : "false";
    case LUA_TNUMBER: {
      char number[64];
      const double value = lua_tonumber(L, index) + 0.0;  // -0 prints as 0
      const bool whole = std::fabs(value) < 1e15 && value == std::floor(value);
      std::snprintf(number, sizeof number, whole ? "%.0f" : "%.9g", value);
      return number;
    }
    case LUA_TSTRING: return lua_tostring(L, index);
    case LUA_TLIGHTUSERDATA: return lua_touserdata(L, index) ? "ptr" : "null";
    default: return luaL_typename(L, index);
  }
}

// Values the registry holds other than numbers: live references and the host's own entries (a
// released reference leaves a number, its place in the free list).
inline int luaRegistryEntries(lua_State* L) {
  int count = 0;
  lua_pushnil(L);
  while (lua_next(L, LUA_REGISTRYINDEX)) {
    if (lua_type(L, -1) != LUA_TNUMBER) ++count;
    lua_pop(L, 1);
  }
  return count;
}

// Runs chunk and answers every result, comma-separated, as describeLuaValue writes them; "error"
// when it does not load or raises.
inline std::string runLuaChunk(lua_State* L, const std::string& chunk) {
  const int base = lua_gettop(L);
  if (luaL_loadbufferx(L, chunk.data(), chunk.size(), "test", nullptr) != LUA_OK ||
      !hxScriptEngine::protectedCall(L, 0, LUA_MULTRET)) {
    lua_settop(L, base);
    return "error";
  }
  std::string text;
  for (int i = base + 1; i <= lua_gettop(L); ++i) text += (i > base + 1 ? "," : "") + describeLuaValue(L, i);
  lua_settop(L, base);
  return text;
}

class ScriptHostTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(host.init(nullptr, nullptr, region.data(), region.size())); }
  void TearDown() override {
    host.release();
    EXPECT_EQ(hxScriptEngine::currentInstance, nullptr);
  }

  // The values a chunk returns, comma-separated: whole numbers in full, others as "%.9g", strings as they are, then
  // nil, true, false, "null" or "ptr" for light userdata, and the type name for anything else.
  // A chunk that fails gives "error".
  std::string run(const std::string& chunk) {
    lua_State* L = host.L;
    const int base = lua_gettop(L);
    if (luaL_loadbufferx(L, chunk.data(), chunk.size(), "test", nullptr) != LUA_OK) {
      lua_pop(L, 1);
      return "syntax error";
    }
    if (!hxScriptEngine::protectedCall(L, 0, LUA_MULTRET)) {
      lua_settop(L, base);
      return "error";
    }
    std::string text;
    for (int i = base + 1; i <= lua_gettop(L); ++i) {
      if (i > base + 1) text += ",";
      text += describe(L, i);
    }
    lua_settop(L, base);
    return text;
  }

  static std::string describe(lua_State* L, int index) { return describeLuaValue(L, index); }

  struct Case {
    const char* chunk;
    const char* expected;
  };
  void expectAll(const std::vector<Case>& cases) {
    for (const Case& c : cases) EXPECT_EQ(run(c.chunk), c.expected) << c.chunk;
  }

  std::vector<unsigned char> region = std::vector<unsigned char>(16 << 20);
  hxScriptEngine host;
  LogCapture log;
};
