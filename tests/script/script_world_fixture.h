// A world (the framework's world fixture) with the tests' script host, holding the classes the
// fixture is made with, whose drive "pkg" is a temporary folder, a behaviour-tree manager over the same drive with the script node types, and
// the Script and BehaviorTree components registered. Lua classes note their calls with the
// global note(...), which joins its arguments into the global string `journal`.
#pragma once
#include <lauxlib.h>
#include <lua.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/file_system.h"
#include "engine/script/behavior_tree.h"
#include "engine/script/script_component.h"
#include "engine/script/script_engine.h"
#include "engine/script/script_nodes.h"
#include "engine/script/value_pools.h"
#include "tests/framework/world_fixture.h"
#include "tools/content/bt_writer.h"
#include "tests/support/script_host.h"
#include "tests/support/temp_dir.h"

class ScriptWorldFixture : public WorldFixture, protected TestScriptHost {
 protected:
  explicit ScriptWorldFixture(TestScriptClasses classes = TestScriptClasses::None) : classes_(classes) {}
  void SetUp() override {
    WorldFixture::SetUp();
    ASSERT_TRUE(files.startup(fileRegion.data(), fileRegion.size(), nullptr, (dir.path() + "pkg/").c_str()));
    ASSERT_TRUE(startHost(classes_, &files));
    host.matrix4x4 = matrices.get();
    trees.init(btHeap.get(), &files);
    trees.registerBuiltinNodeTypes();
    hxAiBehaviorTreeRegisterScriptNodeTypes(&trees);
    trees.context = &systems;
    trees.seed = 1;
    systems.fileSystem = &files;
    systems.scriptEngine = &host;
    systems.behaviorTreeManager = &trees;
    hxScriptRegisterComponentTypes(manager.get());
    lua_register(host.L, "luatype", [](lua_State* L) {
      lua_pushstring(L, luaL_typename(L, 1));
      return 1;
    });
    registerSelect(host.L);
    // Strings and numbers as they are, light userdata as ptr or null, anything else its type.
    lua("journal = '' "
        "function show(v) "
        "  local t = luatype(v) "
        "  if t == 'string' or t == 'number' then return v .. '' end "
        "  if t == 'userdata' then return isNull(v) and 'null' or 'ptr' end "
        "  return t "
        "end "
        "function note(...) "
        "  for i = 1, select('#', ...) do "
        "    local s = show((select(i, ...))) "
        "    journal = journal == '' and s or journal .. ' ' .. s "
        "  end "
        "end");
  }

  void TearDown() override {
    // The world and the entities go while the host still runs their scripts' last calls.
    hxGameWorld::destroy(world);
    world = nullptr;
    for (hxGameEntity& entity : manager->pool)
      if (entity.handle != hxEntityHandleNone) manager->destroyEntity(entity.handle);
    trees.shutdown();
    host.matrix4x4 = nullptr;
    stopHost();
    files.shutdown();
    WorldFixture::TearDown();
  }

  // Runs a chunk; its first result as text ("nil", numbers in full, "ptr" for light userdata).
  std::string lua(const std::string& chunk) {
    lua_State* L = host.L;
    const int base = lua_gettop(L);
    if (luaL_loadbufferx(L, chunk.data(), chunk.size(), "test", nullptr) != LUA_OK ||
        !hxScriptEngine::protectedCall(L, 0, 1)) {
      lua_settop(L, base);
      return "error";
    }
    std::string text;
    if (lua_isnil(L, -1)) {
      text = "nil";
    } else if (lua_islightuserdata(L, -1)) {
      text = "ptr";
    } else if (lua_isnumber(L, -1)) {
      text = std::to_string(static_cast<long long>(lua_tonumber(L, -1)));
    } else if (const char* s = lua_tostring(L, -1)) {
      text = s;
    }
    lua_settop(L, base);
    return text;
  }

  // The journal since the last call, then cleared.
  std::string takeJournal() {
    const std::string text = lua("return journal");
    lua("journal = ''");
    return text;
  }

  std::string writeScript(const std::string& name, const std::string& text) {
    EXPECT_TRUE(dir.write("pkg/" + name, text));
    return "pkg/" + name;
  }

  // A component of type made with the given properties (strings, or numbers for kind 0).
  struct Property {
    std::string text;
    bool string = true;
  };
  hxGameEntityComponent* makeComponent(uint32_t type, const std::vector<Property>& properties) {
    std::vector<uint64_t> values;
    std::vector<uint32_t> kinds;
    for (const Property& p : properties) {
      values.push_back(p.string ? uint64_t(reinterpret_cast<uintptr_t>(p.text.c_str())) : uint64_t(42));
      kinds.push_back(p.string ? uint32_t(PropertyString) : 0u);
    }
    hxGameEntityComponent* component = manager->createComponent(type, 0);
    EXPECT_NE(component, nullptr);
    component->init(&systems, heap.get(), values.data(), kinds.data(), uint32_t(properties.size()));
    return component;
  }

  // An entity in the world holding the component.
  hxGameEntity* placeWith(hxGameEntityComponent* component, const char* name = "e") {
    hxGameEntity* entity = make(name);
    entity->addComponent(component);
    entity->endAddingComponents();
    EXPECT_TRUE(world->addEntityImmediate(entity, hxMatrix4x4Identity()));
    return entity;
  }

  TempDir dir;
  std::vector<unsigned char> fileRegion = std::vector<unsigned char>(1 << 20);
  hxFileSystem files;
  std::unique_ptr<hxScriptBindMatrix4x4> matrices = std::make_unique<hxScriptBindMatrix4x4>();
  TestHeap btHeap{4 << 20};
  hxAiBehaviorTreeManager trees;

 private:
  TestScriptClasses classes_;
};
