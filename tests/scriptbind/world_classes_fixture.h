// The engine's script classes over a real world, entity manager, behaviour-tree manager and
// script host: globals w (the world, whose address is its event manager) and m (the entity
// manager); run() gives every result of a chunk as the script tests print them.
#pragma once
#include <string>

#include "tests/support/script_host.h"
#include "tests/script/script_world_fixture.h"

class WorldClassesFixture : public ScriptWorldFixture {
 protected:
  WorldClassesFixture() : ScriptWorldFixture(TestScriptClasses::Engine) {}
  void SetUp() override {
    ScriptWorldFixture::SetUp();
    setGlobal("w", world);
    setGlobal("m", manager.get());
    lua("E = GameEventManager");
    lua(kScriptPrintHelpers);
  }
  // A full collection; then whether the global flag a __gc metamethod sets is true.
  bool collected(const char* flag) {
    lua_gc(host.L, LUA_GCCOLLECT, 0);
    return run(std::string("return ") + flag) == "true";
  }
};
