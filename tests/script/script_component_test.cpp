/*
 * Tests the script and behaviour-tree game entity components on a ScriptWorldFixture world with a
 * real Lua host. Each test writes a Lua file and builds a component from properties with
 * makeComponent. It then places the component on an entity or calls its hooks directly, steps
 * frames and checks what the scripts saw. Scripts report through note(), whose entries takeJournal
 * returns and clears, while log errors come through the fixture's log. The tests cover which
 * script functions the component calls and with what arguments, how a shared file is loaded once
 * and unloaded at its last release, and how failures, a full matrix pool and an entity destroyed
 * mid-frame are handled.
 */
#include <gtest/gtest.h>

#include "tests/script/script_world_fixture.h"

namespace {

// Incremented by countLuaCalls and reset to 0 right before the frames being measured.
int luaCalls = 0;

// Counts calls of Lua functions (not of C functions): the calls a component makes into scripts.
void countLuaCalls(lua_State* L, lua_Debug* ar) {
  // The "S" option fills ar->what, which reads "Lua" for script functions and "C" for native ones.
  lua_getinfo(L, "S", ar);
  if (ar->what && std::string(ar->what) == "Lua") ++luaCalls;
}

// The base class the test classes inherit from. Its init stores the instance as global last, so
// tests can read fields the component set on it.
const char* kRecorder = R"(
Recorder = {}
Recorder.__index = Recorder
function Recorder:new() return setmetatable({}, Recorder) end
function Recorder:init(systems) note('init', systems) last = self end
function Recorder:release(systems) note('release', systems) end
)";

class ScriptComponentTest : public ScriptWorldFixture {
 protected:
  hxGameEntityComponentScript* scriptComponent(const std::string& path) {
    // One string property, the script's path.
    return static_cast<hxGameEntityComponentScript*>(makeComponent(TypeScript, {{path}}));
  }
};

TEST_F(ScriptComponentTest, AClassWithOnlyPostUpdateGetsOneLuaCallPerStep) {
  const std::string path = writeScript("Walker.lua", std::string(kRecorder) + R"(
Walker = setmetatable({}, {__index = Recorder})
Walker.__index = Walker
function Walker:new() return setmetatable({}, Walker) end
function Walker:postUpdate(timer, camera) steps = (steps or 0) + 1 end
)");
  auto* component = scriptComponent(path);
  // init and release come from Recorder, yet only the postUpdate bit is set, so those two are not
  // among the flagged functions.
  EXPECT_EQ(component->functionFlags, uint32_t(ScriptFunctionPostUpdate));
  placeWith(component);
  // The component asks the world only for the phases its script functions need.
  EXPECT_EQ(component->phases, uint32_t(PhasePostUpdate));  // the world calls no other phase
  luaCalls = 0;
  lua_sethook(host.L, countLuaCalls, LUA_MASKCALL, 0);
  for (int i = 0; i < 5; ++i) frame(0.05);
  lua_sethook(host.L, nullptr, 0, 0);
  // A frame can run more than one step, so steps is at least the frame count rather than equal to
  // it.
  const int steps = std::stoi(lua("return steps"));
  EXPECT_GE(steps, 5);
  // Every Lua call counted was a postUpdate step, so the component made no other call into Lua
  // during play.
  EXPECT_EQ(luaCalls, steps);
  for (const std::string& m : log.messages()) EXPECT_EQ(m.find("script error"), std::string::npos) << m;
  EXPECT_EQ(component->callFailed, 0u);
}

TEST_F(ScriptComponentTest, EveryFunctionOfTheTableIsCalledWithItsArguments) {
  std::string script = std::string(kRecorder) + "Full = setmetatable({}, {__index = Recorder})\nFull.__index = Full\n"
                                                "function Full:new() return setmetatable({}, Full) end\n";
  const char* names[] = {"addToGameEntity",
                         "removeFromGameEntity",
                         "endAddingComponent",
                         "addToWorld",
                         "removeFromWorld",
                         "preUpdate",
                         "preAnimUpdate",
                         "postAnimUpdate",
                         "prePhysicsUpdate",
                         "postPhysicsUpdate",
                         "postUpdate",
                         "preInterpolatedAnimUpdate",
                         "postInterpolatedAnimUpdate",
                         "preInterpolatedPhysicsUpdate",
                         "postInterpolatedPhysicsUpdate",
                         "levelLoaded",
                         "onEvent",
                         "setWorldTransform",
                         "saveState",
                         "loadState",
                         "componentOverrideChanged"};
  // Each function notes its own name, its argument count and its arguments, and keeps the
  // arguments in lastArgs for the matrix check below.
  for (const char* name : names)
    script += std::string("function Full:") + name + "(...) note('" + name + "', select('#', ...), ...) lastArgs = {...} end\n";
  script += "function Full:canSaveLoadState() note('canSaveLoadState') return 1 end\n";
  // The directory has a dot in its name, and the class is still found as Full.
  auto* c = scriptComponent(writeScript("dir.x/Full.lua", script));
  // Any log message during init fails the test.
  for (const std::string& m : log.messages()) ADD_FAILURE() << m;
  ASSERT_NE(c->instance, nullptr);
  EXPECT_EQ(c->functionFlags, 0x7FFFFBu);
  EXPECT_EQ(c->priority, 0u);
  // componentLightUserData is already set on the instance when init runs.
  EXPECT_EQ(lua("return last.componentLightUserData"), "ptr");
  EXPECT_EQ(takeJournal().substr(0, 4), "init");

  hxTimer timer;
  hxGfxCamera cam;
  Matrix4x4 m = hxMatrix4x4Identity();
  // A marker value for telling the pool's copy apart from an identity matrix.
  m.m[12] = 7.0f;
  c->preUpdate(&timer, &cam);
  c->postInterpolatedPhysicsUpdate(&timer, &cam, 0.25f);
  c->onEvent(nullptr, 9);
  c->loadState(nullptr, 1.5f);
  c->componentOverrideChanged();
  c->endAddingComponent(heap.get());
  EXPECT_EQ(c->canSaveLoadState(), 1u);
  // Pointers arrive as light userdata (printed "ptr"), a null event source arrives as nil
  // ("null"), and numbers pass through unchanged. The counts exclude self.
  EXPECT_EQ(takeJournal(),
            "preUpdate 2 ptr ptr postInterpolatedPhysicsUpdate 3 ptr ptr 0.25 "
            "onEvent 2 null 9 loadState 2 null 1.5 componentOverrideChanged 0 endAddingComponent 0 "
            "canSaveLoadState");
  c->addToWorld(world, m);
  EXPECT_EQ(takeJournal(), "addToWorld 2 ptr ptr");
  // The matrix is a pool entry holding a copy.
  lua_State* L = host.L;
  lua_getglobal(L, "lastArgs");
  // Element 2 of the arguments addToWorld received is the matrix.
  lua_rawgeti(L, -1, 2);
  const auto* passed = static_cast<const Matrix4x4*>(lua_touserdata(L, -1));
  lua_pop(L, 2);
  // The script got the address of the pool's first entry, not of m.
  ASSERT_EQ(passed, &matrices->entries[0]);
  EXPECT_EQ(passed->m[12], 7.0f);
  c->release(&systems, heap.get());
  EXPECT_EQ(takeJournal(), "release ptr");
  // The component was never placed on an entity, so the test frees it itself.
  hxFree(heap.get(), c);
}

TEST_F(ScriptComponentTest, EntityFieldFollowsTheOwnerWithoutAddToGameEntity) {
  // Recorder defines no addToGameEntity.
  auto* c = scriptComponent(writeScript("Recorder.lua", kRecorder));
  EXPECT_EQ(c->priority, 0u);          // no priority field
  EXPECT_EQ(c->canSaveLoadState(), 0u);  // no function
  hxGameEntity* entity = placeWith(c);
  // The component puts the owner's handle into the instance's entity field without any script
  // function, and clears it when the entity is destroyed.
  EXPECT_EQ(lua("return last.entity"), std::to_string(entity->handle));
  manager->destroyEntity(entity->handle);
  EXPECT_EQ(lua("return last.entity"), "nil");
}

TEST_F(ScriptComponentTest, PriorityIsTheClassFieldAsU32) {
  auto* c = scriptComponent(writeScript("Ranked.lua", std::string(kRecorder) +
                                                         "Ranked = setmetatable({priority = -1}, {__index = Recorder})\n"
                                                         "Ranked.__index = Ranked\n"
                                                         "function Ranked:new() return setmetatable({}, Ranked) end\n"));
  // priority = -1 read as an unsigned 32-bit value is 0xFFFFFFFF.
  EXPECT_EQ(c->priority, 0xFFFFFFFFu);
  placeWith(c);
}

TEST_F(ScriptComponentTest, TwoComponentsShareOneFileUnloadedAtTheLastRelease) {
  const std::string path = writeScript("Shared.lua", std::string(kRecorder) + R"(
runs = (runs or 0) + 1
Shared = setmetatable({}, {__index = Recorder})
Shared.__index = Shared
function Shared:new() return setmetatable({}, Shared) end
function SharedUnload() note('unload') end
)");
  hxGameEntity* a = placeWith(scriptComponent(path), "a");
  hxGameEntity* b = placeWith(scriptComponent(path), "b");
  // runs counts executions of the file: the second component reuses the loaded file instead of
  // running it again.
  EXPECT_EQ(lua("return runs"), "1");
  takeJournal();
  manager->destroyEntity(a->handle);
  // The first release only releases its instance, because the file is still in use.
  EXPECT_EQ(takeJournal(), "release ptr");
  manager->destroyEntity(b->handle);
  // The last user's release calls SharedUnload after its own release.
  EXPECT_EQ(takeJournal(), "release ptr unload");
}

// The component remembers that a call into its instance failed, so that its owner can tell a
// script that stopped doing its work.
TEST_F(ScriptComponentTest, AnErrorInAPhaseIsLoggedAndPlayContinues) {
  const std::string path = writeScript("Faulty.lua", std::string(kRecorder) + R"(
Faulty = setmetatable({}, {__index = Recorder})
Faulty.__index = Faulty
function Faulty:new() return setmetatable({}, Faulty) end
function Faulty:postUpdate() calls = (calls or 0) + 1 if calls == 1 then local boom = nil boom() end end
)");
  hxGameEntityComponentScript* faulty = scriptComponent(path);
  placeWith(faulty);
  EXPECT_EQ(faulty->callFailed, 0u);
  frame(0.05);
  frame(0.05);
  EXPECT_TRUE(log.contains("script error"));
  // Calls continue after the error, so the failure is not fatal.
  EXPECT_GE(std::stoi(lua("return calls")), 2);
  // The single failing call is what sets callFailed to 1.
  EXPECT_EQ(faulty->callFailed, 1u);
}

// Components that cannot run their class: none of them calls into Lua, and release still drops
// exactly the use of the file that init took.
TEST_F(ScriptComponentTest, UnfitPathsAndClassesLeaveInertComponents) {
  struct Case {
    const char* name;
    std::vector<Property> properties;
    const char* script;  // written as pkg/<file>, or null
    const char* journalAfterRelease;
  };
  // Cases that wrote a file still load it, so their release runs the Unload function. Cases
  // without a file journal nothing. {"", false} is a property that is not a string.
  const std::vector<Case> cases = {
      {"no class", {{"pkg/NoClass.lua"}}, "function NoClassUnload() note('unload') end", "unload"},
      {"failing new", {{"pkg/BadNew.lua"}},
       "BadNew = {} function BadNew:new() error('no') end function BadNewUnload() note('unload') end", "unload"},
      {"new gives a number", {{"pkg/Num.lua"}},
       "Num = {} function Num:new() return 5 end function NumUnload() note('unload') end", "unload"},
      {"missing file", {{"pkg/Missing.lua"}}, nullptr, ""},
      {"a number as path", {{"", false}}, nullptr, ""},
      {"no property", {}, nullptr, ""},
      {"empty path", {{""}}, nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // substr(4) drops the "pkg/" that the property carries, because writeScript places files under
    // pkg itself.
    if (c.script) writeScript(c.properties[0].text.substr(4), c.script);
    auto* component = static_cast<hxGameEntityComponentScript*>(makeComponent(TypeScript, c.properties));
    EXPECT_EQ(component->instance, nullptr);
    hxGameEntity* entity = placeWith(component);
    frame(0.05);
    // With no instance there is nothing to ask, so the answer is 0.
    EXPECT_EQ(component->canSaveLoadState(), 0u);
    takeJournal();
    manager->destroyEntity(entity->handle);
    EXPECT_EQ(takeJournal(), c.journalAfterRelease);
  }
}

TEST_F(ScriptComponentTest, AFullMatrixPoolDropsTheOneCall) {
  auto* c = scriptComponent(writeScript("Mover.lua", std::string(kRecorder) + R"(
Mover = setmetatable({}, {__index = Recorder})
Mover.__index = Mover
function Mover:new() return setmetatable({}, Mover) end
function Mover:setWorldTransform(m) note('moved') end
)"));
  takeJournal();
  // Marking every entry used makes the next setWorldTransform find no room for its matrix copy.
  matrices->count = hxScriptPoolSize;
  c->setWorldTransform(hxMatrix4x4Identity());
  // The call into Lua is dropped entirely rather than made without the matrix.
  EXPECT_EQ(takeJournal(), "");
  EXPECT_TRUE(log.contains("pool is full"));
  // Once the pool is emptied, the same call goes through.
  matrices->count = 0;
  c->setWorldTransform(hxMatrix4x4Identity());
  EXPECT_EQ(takeJournal(), "moved");
  c->release(&systems, heap.get());
  hxFree(heap.get(), c);
}

// Registered for the scripts below: destroys the entity of the handle given.
int destroyGameEntity(lua_State* L) {
  // The manager arrives as upvalue 1 of the closure registered below.
  auto* manager = static_cast<hxGameEntityManager*>(lua_touserdata(L, lua_upvalueindex(1)));
  // The handle is the script's first argument, a Lua number.
  manager->destroyEntity(uint32_t(lua_tonumber(L, 1)));
  return 0;
}

// preUpdate destroys its own entity, so this component's postUpdate in the same frame would reach
// a freed component.
const char* kSelfDestroying = R"(
Doomed = {}
Doomed.__index = Doomed
function Doomed:new() return setmetatable({}, Doomed) end
function Doomed:init() end
function Doomed:release() note('release') end
function Doomed:preUpdate() note('preUpdate') destroyGameEntity(self.entity) end
function Doomed:postUpdate() note('postUpdate') end
)";

TEST_F(ScriptComponentTest, AScriptDestroyingItsOwnEntityLeavesTheFreedComponentAlone) {
  lua_pushlightuserdata(host.L, manager.get());
  // Binding the manager as upvalue 1 is what destroyGameEntity reads it from.
  lua_pushcclosure(host.L, destroyGameEntity, 1);
  lua_setglobal(host.L, "destroyGameEntity");
  hxGameEntity* entity = placeWith(scriptComponent(writeScript("Doomed.lua", kSelfDestroying)));
  const uint32_t handle = entity->handle;
  frame(0.05);
  EXPECT_EQ(manager->getEntity(handle), nullptr);
  // After preUpdate the entity is gone: release runs and postUpdate never does.
  EXPECT_EQ(takeJournal(), "preUpdate release");
}

// ---- the BehaviorTree component

class BehaviorTreeComponentTest : public ScriptComponentTest {
 protected:
  void SetUp() override {
    ScriptComponentTest::SetUp();
    // The tree's task class records the time it is given and returns 2 from every execute.
    writeScript("Ticker.lua", R"(
Ticker = {}
Ticker.__index = Ticker
function Ticker:new() return setmetatable({}, Ticker) end
function Ticker:init() end
function Ticker:release() end
function Ticker:execute(data, time) tickTime = time note('tick') return 2 end
)");
    // A tree whose root is a single TaskScript node running Ticker.
    treePath = writeFile("tick.bt", writeBtTree({{"TaskScript", kBtRoot, {}, btScriptData("pkg/Ticker.lua")}}));
    layoutPath = writeFile("layout.bbl", writeBtLayout({{"a", 16}}, 20));
    // Brain defines several phase functions and onEvent, so the tests can show which of them the
    // tree component actually calls.
    behaviour = writeScript("Brain.lua", R"(
Brain = {}
Brain.__index = Brain
function Brain:new() return setmetatable({}, Brain) end
function Brain:init() last = self end
function Brain:release() end
function Brain:preUpdate() note('preUpdate') end
function Brain:preAnimUpdate() note('preAnimUpdate') end
function Brain:postUpdate() note('postUpdate') end
function Brain:onEvent() note('onEvent') end
)");
  }

  std::string writeFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    EXPECT_TRUE(dir.write("pkg/" + name, bytes));
    return "pkg/" + name;
  }

  hxGameEntityComponentBehaviorTree* treeComponent(const std::vector<Property>& properties) {
    return static_cast<hxGameEntityComponentBehaviorTree*>(makeComponent(TypeBehaviorTree, properties));
  }

  std::string treePath, layoutPath, behaviour;
};

TEST_F(BehaviorTreeComponentTest, ScriptGetsOnlyPreUpdateAndTheTreeTicksWithScaledTotal) {
  // Properties in order: tree file, blackboard layout and behaviour script.
  auto* c = treeComponent({{treePath}, {layoutPath}, {behaviour}});
  ASSERT_NE(c->treeInstance, nullptr);
  ASSERT_NE(c->blackboard, nullptr);
  EXPECT_EQ(c->randomSeed, &trees.seed);
  hxGameEntity* entity = placeWith(c);
  // Brain defines more phase functions, yet the tree component asks only for pre-update.
  EXPECT_EQ(c->phases, uint32_t(PhasePreUpdate));
  takeJournal();
  frame(0.05);
  const std::string journal = takeJournal();
  EXPECT_EQ(journal.find("preAnimUpdate"), std::string::npos) << journal;
  EXPECT_EQ(journal.find("postUpdate"), std::string::npos) << journal;
  ASSERT_FALSE(journal.empty());
  std::string expected = "preUpdate tick";
  while (expected.size() < journal.size()) expected += " preUpdate tick";
  EXPECT_EQ(journal, expected);
  lua_getglobal(host.L, "tickTime");
  // The tree's execute receives the world timer's scaled total time as its time argument.
  EXPECT_EQ(float(lua_tonumber(host.L, -1)), world->timer.scaledTotalF32);
  lua_pop(host.L, 1);
  // A disabled component makes no calls, neither to the script nor to the tree.
  c->enabled = 0;
  frame(0.05);
  EXPECT_EQ(takeJournal(), "");
  manager->destroyEntity(entity->handle);
}

TEST_F(BehaviorTreeComponentTest, MissingTreeOrLayoutAndUnfitPropertiesAreInert) {
  struct Case {
    const char* name;
    std::vector<Property> properties;
    bool tree, blackboard, enabled;
  };
  // A missing file drops only its own part and leaves the component enabled. Too few properties or
  // a non-string layout disables it with neither part built.
  const std::vector<Case> cases = {
      {"missing layout", {{treePath}, {"pkg/none.bbl"}}, true, false, true},
      {"missing tree", {{"pkg/none.bt"}, {layoutPath}}, false, true, true},
      {"one property", {{treePath}}, false, false, false},
      {"a number as layout", {{treePath}, {"", false}}, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto* component = treeComponent(c.properties);
    EXPECT_EQ(component->treeInstance != nullptr, c.tree);
    EXPECT_EQ(component->blackboard != nullptr, c.blackboard);
    EXPECT_EQ(component->enabled != 0, c.enabled);
    hxGameEntity* entity = placeWith(component);
    frame(0.05);
    manager->destroyEntity(entity->handle);
  }
  // A tree run without a blackboard still ticks.
  EXPECT_NE(takeJournal().find("tick"), std::string::npos);
}

TEST_F(BehaviorTreeComponentTest, ReinitialisingWithOneStringLeavesItInert) {
  auto* c = treeComponent({{treePath}, {layoutPath}, {behaviour}});
  hxGameEntity* entity = placeWith(c);
  // The level's override: release, then init with one string property.
  c->release(&systems, heap.get());
  const std::string value = "pkg/other.lua";
  // String values are passed as pointers widened to 64 bits, with kinds marking each value's type.
  const uint64_t values[] = {uint64_t(reinterpret_cast<uintptr_t>(value.c_str()))};
  const uint32_t kinds[] = {PropertyString};
  // One property is too few for a tree component, so it ends up disabled with no tree.
  c->init(&systems, heap.get(), values, kinds, 1);
  EXPECT_EQ(c->enabled, 0u);
  EXPECT_EQ(c->treeInstance, nullptr);
  takeJournal();
  frame(0.05);
  EXPECT_EQ(takeJournal(), "");
  manager->destroyEntity(entity->handle);
}

TEST_F(BehaviorTreeComponentTest, APreUpdateDestroyingTheEntityStopsTheTick) {
  lua_pushlightuserdata(host.L, manager.get());
  lua_pushcclosure(host.L, destroyGameEntity, 1);
  lua_setglobal(host.L, "destroyGameEntity");
  const std::string doomed = writeScript("Doomed.lua", kSelfDestroying);
  // The same self-destroying class, run as the tree component's behaviour script.
  hxGameEntity* entity = placeWith(treeComponent({{treePath}, {layoutPath}, {doomed}}));
  const uint32_t handle = entity->handle;
  takeJournal();
  frame(0.05);
  EXPECT_EQ(manager->getEntity(handle), nullptr);
  // The tree does not tick after preUpdate destroyed the entity; the only later call is release.
  EXPECT_EQ(takeJournal(), "preUpdate release");
}

}  // namespace
