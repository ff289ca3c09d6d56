// The tests' one script host: a host over a region of its own, started with the classes a test
// needs (none, the value classes, or those and the engine classes as start-up registers them),
// optionally reading scripts through a file system (ScriptFilesTest: the drive "pkg" over a
// temporary folder), and the helpers that run Lua chunks and read
// back their results as text. TestScriptHost is mixed into fixtures that already derive from a
// world or scene fixture (start it after that fixture's set-up, stop it before its tear-down) or
// made on a test's stack; ScriptHostTest, BindingHostTest and EngineClassHostTest are the
// GoogleTest fixtures over it. Header-only: the tests that run scripts link the script libraries;
// the support library does not.
#pragma once
#include <gtest/gtest.h>
#include <lauxlib.h>
#include <lua.h>

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/core/file_system.h"
#include "engine/script/script_engine.h"
#include "engine/scriptbind/entity_access.h"
#include "engine/scriptbind/scriptbind_module.h"
#include "tests/support/log_capture.h"
#include "tests/support/script_objects.h"
#include "tests/support/temp_dir.h"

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

// Lua functions the class tests print values with: V(v), a Vector3's "x y z"; X(m), a
// Matrix4x4's sixteen elements in order, space-separated. A fixture runs it once its host started.
constexpr char kScriptPrintHelpers[] =
    "function V(v) return Vector3.x(v) .. ' ' .. Vector3.y(v) .. ' ' .. Vector3.z(v) end "
    "function X(x) local t = '' for i = 0, 15 do t = t .. (i > 0 and ' ' or '') .. Matrix4x4.getElement(x, i) end "
    "return t end";

// Hands pointer to the scripts as the global name. An object the test made by hand is
// registered with the kind of its type for the length of the test, as its engine owner would.
template <typename T>
void setScriptGlobal(lua_State* L, hxTestScriptObjects* objects, const char* name, T* pointer) {
  objects->add(pointer);
  lua_pushlightuserdata(L, const_cast<void*>(static_cast<const void*>(pointer)));
  lua_setglobal(L, name);
}
inline void setScriptGlobal(lua_State* L, hxTestScriptObjects*, const char* name, std::nullptr_t) {
  lua_pushlightuserdata(L, nullptr);
  lua_setglobal(L, name);
}

// Calls each function of a fallback table on each object, followed by the arguments that
// argumentsOf(function) gives, through run, and expects its fallback ("none": no result) and a
// log naming the class.
template <typename Run, typename Log, typename ArgumentsOf>
void expectScriptFallbacks(Run run, Log& log, const std::string& className, const hxScriptFallback* fallbacks,
                           uint32_t count, std::initializer_list<const char*> objects, ArgumentsOf argumentsOf) {
  for (const char* object : objects) {
    for (uint32_t i = 0; i < count; ++i) {
      log.clear();
      const std::string f = fallbacks[i].function, expected = fallbacks[i].result;
      const std::string chunk = "return " + className + "." + f + "(" + object + argumentsOf(f) + ")";
      EXPECT_EQ(run(chunk), expected == "none" ? "" : expected) << chunk;
      EXPECT_TRUE(log.contains(className + ".")) << chunk;
    }
  }
}

// The classes a test's host holds.
enum class TestScriptClasses {
  None,    // the host alone
  Values,  // Vector3, Matrix4x4 and their Perm classes
  Engine,  // those, then the engine's classes in start-up's order
};

// The host, its region and the objects the test handed to scripts; stopHost before the objects'
// owners go.
struct TestScriptHost {
  TestScriptHost() = default;
  TestScriptHost(const TestScriptHost&) = delete;
  TestScriptHost& operator=(const TestScriptHost&) = delete;

  // Starts the host with classes (the binders registered before it starts, the engine classes
  // after, with systems as their context), reading scripts through files when given.
  bool startHost(TestScriptClasses classes = TestScriptClasses::Engine, hxFileSystem* files = nullptr,
                 hxGameEngineSystems* systems = nullptr) {
    if (classes != TestScriptClasses::None) hxScriptBindModule.registerScriptBinders(&host);
    if (!host.init(nullptr, files, region.data(), region.size())) return false;
    if (classes == TestScriptClasses::Engine) host.registerEngineClasses(systems);
    return true;
  }
  // Releases the host and the class installers, so that the next host starts as bare as asked.
  void stopHost() {
    host.release();
    hxScriptEngine::valueClassInstaller = nullptr;
    hxScriptEngine::engineClassInstaller = nullptr;
  }

  // The values a chunk returns, as runLuaChunk gives them.
  std::string run(const std::string& chunk) { return runLuaChunk(host.L, chunk); }
  template <typename T>
  void setGlobal(const char* name, T* pointer) {
    setScriptGlobal(host.L, &scriptObjects, name, pointer);
  }
  void setGlobal(const char* name, std::nullptr_t) { setScriptGlobal(host.L, &scriptObjects, name, nullptr); }

  hxTestScriptObjects scriptObjects;
  std::vector<unsigned char> region = std::vector<unsigned char>(16 << 20);
  hxScriptEngine host;
};

// A host of its own for each test, with the classes the fixture names; a host that did not
// start fails the test's set-up.
class ScriptHostTest : public ::testing::Test, protected TestScriptHost {
 protected:
  explicit ScriptHostTest(TestScriptClasses classes = TestScriptClasses::None) : classes_(classes) {}
  void SetUp() override { ASSERT_TRUE(startHost(classes_, hostFiles)); }
  void TearDown() override {
    stopHost();
    EXPECT_EQ(hxScriptEngine::currentInstance, nullptr);
  }

  struct Case {
    const char* chunk;
    const char* expected;
  };
  void expectAll(const std::vector<Case>& cases) {
    for (const Case& c : cases) EXPECT_EQ(run(c.chunk), c.expected) << c.chunk;
  }
  // The first result of a chunk as a number (NaN when the chunk fails or gives no number).
  double number(const std::string& chunk) {
    lua_State* L = host.L;
    const int base = lua_gettop(L);
    double value = std::nan("");
    if (luaL_loadbufferx(L, chunk.data(), chunk.size(), "test", nullptr) == LUA_OK &&
        hxScriptEngine::protectedCall(L, 0, 1) && lua_type(L, -1) == LUA_TNUMBER)
      value = lua_tonumber(L, -1);
    lua_settop(L, base);
    return value;
  }

  LogCapture log;
  hxFileSystem* hostFiles = nullptr;  // the file system the host reads scripts through, if any

 private:
  TestScriptClasses classes_;
};

// The host reading scripts through a file system whose drive "pkg" is a temporary folder.
class ScriptFilesTest : public ScriptHostTest {
 protected:
  explicit ScriptFilesTest(TestScriptClasses classes = TestScriptClasses::None, size_t fileRegionBytes = 1 << 20)
      : ScriptHostTest(classes), fileRegion(fileRegionBytes) {}
  void SetUp() override {
    ASSERT_TRUE(files.startup(fileRegion.data(), fileRegion.size(), nullptr, (dir.path() + "pkg/").c_str()));
    hostFiles = &files;
    ScriptHostTest::SetUp();
  }
  void TearDown() override {
    ScriptHostTest::TearDown();
    files.shutdown();
  }
  // Writes a file under the drive: name "scripts/A.lua" is read as "pkg/scripts/A.lua".
  void write(const std::string& name, const std::string& text) { ASSERT_TRUE(dir.write("pkg/" + name, text)); }

  TempDir dir;
  std::vector<unsigned char> fileRegion;
  hxFileSystem files;
};

// The host with the value classes.
class BindingHostTest : public ScriptHostTest {
 protected:
  BindingHostTest() : ScriptHostTest(TestScriptClasses::Values) {}
};

// The host with the value and engine classes, registered as start-up registers them.
class EngineClassHostTest : public ScriptHostTest {
 protected:
  EngineClassHostTest() : ScriptHostTest(TestScriptClasses::Engine) {}

  template <typename ArgumentsOf>
  void expectFallbacks(const std::string& className, const hxScriptFallback* fallbacks, uint32_t count,
                       std::initializer_list<const char*> objects, ArgumentsOf argumentsOf) {
    expectScriptFallbacks([this](const std::string& chunk) { return run(chunk); }, log, className, fallbacks, count,
                          objects, argumentsOf);
  }
};
