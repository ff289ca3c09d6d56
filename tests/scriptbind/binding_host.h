// A script host that binds the value classes, for the binding tests.
#pragma once
#include <cmath>
#include <string>

#include "engine/scriptbind/scriptbind_module.h"
#include "tests/script/script_host.h"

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
  void setGlobal(const char* name, void* pointer) {
    lua_pushlightuserdata(host.L, pointer);
    lua_setglobal(host.L, name);
  }
};

// The same host with the engine's script classes registered as start-up registers them.
class EngineClassHostTest : public BindingHostTest {
 protected:
  void SetUp() override {
    BindingHostTest::SetUp();
    host.registerEngineClasses(nullptr);
  }
};
