// The engine's class table as start-up registers it, and the GameState class: its Lua base
// class beside its natives, and the natives on script-driven and other states.
#include "engine/core/fourcc.h"
#include "engine/core/timer.h"
#include "engine/render/camera.h"
#include "engine/script/script_game_state.h"
#include "engine/script/script_object.h"
#include "engine/scriptbind/binding.h"
#include "engine/scriptbind/engine_classes.h"
#include "tests/support/script_host.h"
#include "tests/support/test_heap.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

// A stand-in for the shell's Game binder: a class with one native.
int32_t answer() { return 42; }
// kFakeGame's one native; hxScriptFn<answer> adapts answer to a script function.
const hxScriptFunction kFakeGameFunctions[] = {{"answer", hxScriptFn<answer>}};
const hxScriptClassDesc kFakeGame = hxScriptClassOf("Game", kFakeGameFunctions);
// Factory handed to hxScriptBindSetGameFactory; it makes a table-class binder for kFakeGame on the
// given host.
hxScriptClass* makeFakeGame(hxScriptEngine* host) { return hxScriptNewBinder<hxScriptTableClass>(host, &kFakeGame); }

// Fixture that installs the kFakeGame factory before registering the engine classes and clears it
// in TearDown, so no later test sees it.
class EngineClasses : public BindingHostTest {
 protected:
  void SetUp() override {
    BindingHostTest::SetUp();
    hxScriptBindSetGameFactory(makeFakeGame);
    // Registration uses the factory set just above.
    host.registerEngineClasses(nullptr);
  }
  void TearDown() override {
    // Cleared before the base TearDown.
    hxScriptBindSetGameFactory(nullptr);
    BindingHostTest::TearDown();
  }
};

// The engine's script classes in their registration order, written out here rather than read
// from the class table.
const std::vector<std::string> kEngineClassOrder = {
    "AnimTreeNodeAdditive", "AnimTreeNodeClipPlayer", "AnimTreeNodeDirectionalBlend", "AnimTreeNodeLerp",
    "AnimLayersInstance", "AnimStatesInstance", "AnimTreeInstance", "DebugDrawer", "FileSystem", "FontManager",
    "GameEntityComponentAnimLayers", "GameEntityComponentLight", "GameEntityComponentPhysicsCharacter",
    "GameEntityComponentPhysicsCollisionShape", "GameEntityComponentSkeletalMesh",
    "GameEntityComponentOffsetedMesh", "GameEntityComponentAnimRootMotion", "GameEntityComponentCamera",
    "GameEntityComponentFootIK", "GameEntityComponentLocator", "GameEntityComponentPhysicsTriggerRegion",
    "GameEntityComponentPhysicsRigidBody", "GameEntityComponentScript", "GameEntityComponentBehaviorTree",
    "GameEntityComponentCameraRail", "GameEntityComponentParticleEffectInfo",
    "GameEntityComponentGameEntityInfo", "GameEntityComponentMesh", "GameEntityComponentHandIK",
    "GameEntityComponentPhysicsVehicle", "GameEntityComponentAudioEmitterInfo",
    "GameEntityComponentAudioEmitter", "GameWorldSaveLoaderEntry", "GameEntityComponentParticleEffect", "Game",
    "GameEngineSystems", "GameEntityComponent", "GameEntityManager", "GameState", "GameStateManager",
    "GameLevel", "GameWorld", "GameWorldManager", "GameEntity", "GameEventManager", "GameCameraBlender",
    "GfxCamera", "GfxEngine", "GfxRenderLayer", "InputSystem", "BitOp32", "Maths", "ScriptEngine",
    "PhysicsImplCollisionObject", "PhysicsImplCollisionShape", "PhysicsImplRigidBody", "PhysicsCollisionFilter",
    "PhysicsTriggerRegion", "PhysicsRigidBody", "PhysicsCharacter", "PhysicsCollisionShape", "ParticleEffect",
    "Timer", "UILayer", "UIGroup", "UIItemAnalogStick", "UIItemButton", "AiBehaviorTreeBlackboard",
    "AiBehaviorTreeNode", "AudioEmitter", "DistributionManager",
};

// The rows whose binder exists, in table order.
std::vector<std::string> builtRows() {
  // Rows with a null factory make no binder and are left out.
  std::vector<std::string> built;
  for (const hxScriptEngineClass& row : hxScriptEngineClasses)
    if (row.factory) built.push_back(row.name);
  return built;
}

TEST_F(EngineClasses, EveryRowIsAGlobalInRegistrationOrder) {
  std::vector<std::string> table;
  // The table's names must match the written list exactly, order included.
  for (const hxScriptEngineClass& row : hxScriptEngineClasses) table.push_back(row.name);
  EXPECT_EQ(table, kEngineClassOrder);
  std::vector<std::string> names;
  // Binders are listed as the host made them: the four value classes first, then one per table
  // row.
  for (hxScriptClass* binder : host.binders) names.push_back(binder->className);
  std::vector<std::string> expected = {"Vector3", "Matrix4x4", "Vector3Perm", "Matrix4x4Perm"};
  expected.insert(expected.end(), kEngineClassOrder.begin(), kEngineClassOrder.end());
  EXPECT_EQ(names, expected);
  // The Game global is the class the kFakeGame factory built.
  EXPECT_EQ(run("return Game.answer()"), "42");
  // run reports a table value as "table", so every class is a global table.
  for (const std::string& name : kEngineClassOrder) EXPECT_EQ(run("return " + name), "table") << name;
}

TEST_F(EngineClasses, WithoutTheShellsFactoryTheGameRowIsSkipped) {
  // The base TearDown and SetUp are called directly, skipping this fixture's SetUp, so
  // registration runs with no Game factory.
  ScriptHostTest::TearDown();
  hxScriptBindSetGameFactory(nullptr);
  ScriptHostTest::SetUp();
  host.registerEngineClasses(nullptr);
  EXPECT_EQ(run("return Game, GameState ~= nil"), "nil,true");
  EXPECT_EQ(host.binders.size, 4 + builtRows().size() - 1);  // the four value classes and every built row but Game
}

TEST_F(EngineClasses, GameStateHoldsItsBaseClassBesideItsNatives) {
  // GameState is both a Lua base class (new, __index) and a holder of natives such as
  // getIdentifier.
  expectAll({
      {"return GameState.new ~= nil, GameState.getIdentifier ~= nil, GameState.update ~= nil", "true,true,true"},
      {"local s = GameState:new() return GameState.__index == GameState, s.new == GameState.new", "true,true"},
      // A class derived from GameState, and a class derived from that, find the empty base hooks.
      {"A = GameState:new() B = A:new() local b = B:new() "
       "return b.update == GameState.update, b.resize == GameState.resize, b.init_internal ~= nil",
       "true,true,true"},
      {"local b = GameState:new() return b:update(1), b:render(1), b:resize(1, 2), b:release_internal()", "nil,nil,nil"},
  });
  // None of the hook calls raised a script error.
  EXPECT_FALSE(log.contains("script error"));
}

TEST_F(EngineClasses, ABaseTextRunsAsAChunkNamedQuestionMark) {
  // With no name given the chunk is named "?"; the syntax error goes to the log, not to the return
  // value.
  EXPECT_EQ(host.runChunk("x =", 3, nullptr), 0);
  EXPECT_TRUE(log.contains("cannot load ?: [string \"?\"]"));
}

// The natives on a script-driven state, on another kind of state and on none.
TEST_F(EngineClasses, GameStateNativesCheckTheStateAndItsKind) {
  // The states, and the timers createTimer makes for them, use this heap.
  TestHeap heap;
  // A state that is not script-driven, on which the script-only natives refuse.
  hxGameState plain;
  plain.heap = heap.get();
  plain.identifier = hxFourCC("PLAN");
  hxScriptGameState script;
  script.heap = heap.get();
  script.identifier = hxFourCC("SCRP");
  // The script state's instance table holds mark = 7, read back through getScriptTable.
  script.instance = host.createTable();
  script.instance->setInt("mark", 7);
  setGlobal("plain", &plain);
  setGlobal("script", &script);
  static hxGfxCamera camera;
  setGlobal("camera", &camera);
  // A timer not made by createTimer; its total of 2.5 read back afterwards shows destroyTimer left
  // it alone.
  hxTimer owned;
  owned.total = 2.5;
  setGlobal("owned", &owned);
  // Baseline showing the created timer's memory comes back.
  const uint64_t freeAtStart = heap.freeBytes();
  // A nil state answers 0 for getIdentifier and null or nil for the other getters.
  expectAll({
      {"return GameState.getIdentifier(plain), GameState.getIdentifier(script), GameState.getIdentifier(nil)",
       "-1,-1,0"},
      {"return GameState.getScriptTable(script).mark, GameState.getScriptTable(plain), GameState.getScriptTable()",
       "7,nil,nil"},
      {"GameState.setCamera(script, camera) GameState.setCamera(plain, camera) "
       "return GameState.getCamera(script), GameState.getCamera(plain), GameState.getCamera(nil)",
       "ptr,null,null"},
      {"GameState.setCamera(script, 5) return GameState.getCamera(script)", "null"},
      {"return GameState.getUIGroup(script), GameState.getUIGroup(nil)", "null,null"},
      {"t = GameState.createTimer(plain) return t, GameState.createTimer(nil)", "ptr,null"},
      {"GameState.destroyTimer(plain, t) GameState.destroyTimer(plain, nil) GameState.destroyTimer(nil, t)", ""},
      // A timer createTimer did not make (a world's, the engine's) is its owner's: it is not freed.
      {"GameState.destroyTimer(plain, owned) return Timer.getTotalTime(owned)", "2.5"},
  });
  // The timer createTimer made, destroyed through plain, returned every byte to the heap.
  EXPECT_EQ(heap.freeBytes(), freeAtStart) << "the timer went back to the state's heap";
  EXPECT_TRUE(log.contains("not made by createTimer"));
  EXPECT_TRUE(log.contains("not a script-driven state"));
  // The last setCamera, with 5, left the script state without a camera.
  EXPECT_EQ(script.camera, nullptr);
  // The instance table belongs to the host, so it is destroyed here and cleared before script goes
  // out of scope.
  host.destroyObject(script.instance);
  script.instance = nullptr;
}

}  // namespace
