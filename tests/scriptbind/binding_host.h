// A script host that binds the value classes, for the binding tests.
#pragma once
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/scriptbind/entity_access.h"
#include "engine/scriptbind/scriptbind_module.h"
#include "tests/support/script_objects.h"
#include "tests/script/script_host.h"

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

class BindingHostTest : public ScriptHostTest {
 protected:
  void SetUp() override {
    hxScriptBindModule.registerScriptBinders(&host);
    ScriptHostTest::SetUp();
  }
  void TearDown() override {
    ScriptHostTest::TearDown();
    hxScriptEngine::valueClassInstaller = nullptr;
    hxScriptEngine::engineClassInstaller = nullptr;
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
  template <typename T>
  void setGlobal(const char* name, T* pointer) {
    setScriptGlobal(host.L, &scriptObjects, name, pointer);
  }
  void setGlobal(const char* name, std::nullptr_t) { setScriptGlobal(host.L, &scriptObjects, name, nullptr); }
  hxTestScriptObjects scriptObjects;
};

// The same host with the engine's script classes registered as start-up registers them.
class EngineClassHostTest : public BindingHostTest {
 protected:
  void SetUp() override {
    BindingHostTest::SetUp();
    host.registerEngineClasses(nullptr);
  }

  template <typename ArgumentsOf>
  void expectFallbacks(const std::string& className, const hxScriptFallback* fallbacks, uint32_t count,
                       std::initializer_list<const char*> objects, ArgumentsOf argumentsOf) {
    expectScriptFallbacks([this](const std::string& chunk) { return run(chunk); }, log, className, fallbacks, count,
                          objects, argumentsOf);
  }
};

// A host with the value and engine classes, mixed into fixtures that already derive from a world
// fixture: start it after the world, stop it before the world goes.
struct EngineClassHost {
  bool startHost() {
    hxScriptBindModule.registerScriptBinders(&host);
    if (!host.init(nullptr, nullptr, region.data(), region.size())) return false;
    host.registerEngineClasses(nullptr);
    return true;
  }
  void stopHost() {
    host.release();
    hxScriptEngine::valueClassInstaller = nullptr;
    hxScriptEngine::engineClassInstaller = nullptr;
  }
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
