// GameStateManager over a real state manager and states on its heap, GameEngineSystems against
// the record's pointers, and DistributionManager against the Steam stand-in's call log.
#include <new>
#include <string>
#include <vector>

#include "engine/core/engine_systems.h"
#include "engine/core/fourcc.h"
#include "engine/framework/game_state.h"
#include "engine/scriptbind/class_fallbacks.h"
#include "platform/steam/steam_control.h"
#include "tests/support/script_host.h"
#include "tests/support/steam_client.h"
#include "tests/support/test_heap.h"

namespace {

// Identifiers of released states in release order; a global because NamedState::release has no way
// back to the fixture, and SetUp clears it for each test.
std::vector<std::string> gReleased;

// A state whose release only records its identifier and frees nothing, so a test sees exactly when
// the manager releases a state.
struct NamedState : hxGameState {
  void release() override {
    char text[5];
    // text holds the four identifier characters and a terminator.
    hxFourCCText(identifier, text);
    gReleased.push_back(text);
  }
};

// Fixture with a state manager on a 1 MiB test heap, bound to the global sm, with S standing for
// the GameStateManager class.
class StateManagerClass : public EngineClassHostTest {
 protected:
  void SetUp() override {
    EngineClassHostTest::SetUp();
    gReleased.clear();
    // Only the heap is given; the manager's other systems stay null.
    states.init(nullptr, heap.get(), nullptr, nullptr, nullptr);
    setGlobal("sm", &states);
    run("S = GameStateManager");
  }
  void TearDown() override {
    // States are released before the base TearDown, while the host and the heap are still up.
    states.releaseAll();
    EngineClassHostTest::TearDown();
  }
  // A state on the manager's heap, as a global of its identifier's name.
  hxGameState* make(const char* identifier) {
    // Placement-new on the fixture heap, the same heap the state then records in its heap field.
    auto* state = new (hxAlloc(heap.get(), sizeof(NamedState))) NamedState();
    state->identifier = hxFourCC(identifier);
    state->heap = heap.get();
    // The global is named after the identifier, so chunks refer to menu, play and hud_ directly.
    setGlobal(identifier, state);
    return state;
  }

  TestHeap heap{1 << 20};
  hxGameStateManager states;
};

TEST_F(StateManagerClass, TheStackAndTheRegisteredList) {
  make("menu");
  make("play");
  make("hud_");
  // Both lookups answer null on an empty stack.
  EXPECT_EQ(run("return S.getTopState(sm), S.getStateByIdx(sm, 0)"), "null,null") << "an empty stack";
  // The stack is menu, play, hud_ from bottom to top; the NULL push is refused.
  run("S.pushState(sm, menu) S.pushState(sm, play) S.pushState(sm, hud_) S.pushState(sm, NULL)");
  ASSERT_EQ(states.active.size, 3u) << "null is refused";
  const struct {
    const char* chunk;
    const char* expected;
  } cases[] = {
      {"S.getTopState(sm) == hud_", "true"},
      {"S.getStateByIdx(sm, 1.9) == play", "true"},
      {"S.getStateByIdx(sm, '1') == play", "true"},
      {"S.getStateByIdx(sm, 3), S.getStateByIdx(sm, -1)", "null,null"},
      {"S.getState(sm, 'menux') == menu", "true"},
      {"S.getState(sm, 'none')", "null"},
  };
  for (const auto& c : cases) EXPECT_EQ(run(std::string("return ") + c.chunk), c.expected) << c.chunk;

  // Pop moves the first match to the registered list without calling it; push brings it back
  // and it then stands in both lists, where removeState refuses it.
  run("S.popState(sm, 'play') S.popState(sm, 'none')");
  // After the pop hud_ sits at index 1, and getState still finds play through the registered list.
  EXPECT_EQ(run("return S.getStateByIdx(sm, 1) == hud_, S.getState(sm, 'play') == play"), "true,true");
  EXPECT_EQ(states.registered.size, 1u);
  EXPECT_TRUE(gReleased.empty());
  // play goes back on top while it stays registered.
  run("S.pushState(sm, play)");
  EXPECT_EQ(run("return S.getTopState(sm) == play"), "true");
  log.clear();
  // Refused because play is still on the active stack; nothing is released and the registered list
  // keeps it.
  run("S.removeState(sm, 'play')");
  EXPECT_TRUE(log.contains("on the active stack"));
  EXPECT_EQ(states.registered.size, 1u);
  EXPECT_TRUE(gReleased.empty());

  // Once off the stack it is freed: released, then out of the list.
  states.active.removeAt(states.active.size - 1);
  // play is released and then taken out of the list; menu, never popped, is refused.
  run("S.removeState(sm, 'play') S.removeState(sm, 'menu')");
  EXPECT_EQ(gReleased, std::vector<std::string>{"play"}) << "menu is not in the registered list";
  EXPECT_EQ(states.registered.size, 0u);
  // A NULL state is not registered.
  run("S.addState(sm, NULL)");
  EXPECT_EQ(states.registered.size, 0u);
}

TEST_F(StateManagerClass, NullManagersAndRecordsGiveTheFallbacks) {
  // An 8-byte full userdata is the second kind of bad object beside NULL.
  lua_newuserdata(host.L, 8);
  lua_setglobal(host.L, "small");
  uint32_t count = 0;
  const hxScriptFallback* fallbacks = hxScriptGameStateManagerFallbacks(&count);
  // Every GameStateManager function is called with each bad object and the name argument 'menu'.
  expectFallbacks("GameStateManager", fallbacks, count, {"NULL", "small"},
                  [](const std::string&) { return std::string(", 'menu'"); });
  log.clear();
  EXPECT_EQ(run("return GameEngineSystems.getGame(NULL), DistributionManager.unlockAchievement(NULL, 0)"), "null");
  // Each class's fallback logs under its own class name followed by a dot.
  EXPECT_TRUE(log.contains("GameEngineSystems."));
  EXPECT_TRUE(log.contains("DistributionManager."));
}

TEST_F(StateManagerClass, EngineSystemsGettersAnswerTheRecordsPointers) {
  // Each field points at a different byte of systems, so a getter answering another field's
  // pointer would be caught; scriptEngine and gameStateManager are real objects so the last check
  // can use one.
  hxGameEngineSystems record{};
  char systems[16];
  record.fileSystem = reinterpret_cast<hxFileSystem*>(&systems[0]);
  record.inputSystem = reinterpret_cast<hxInputSystem*>(&systems[1]);
  record.gfxEngine = reinterpret_cast<hxGfxEngine*>(&systems[2]);
  record.animEngine = reinterpret_cast<hxAnimEngine*>(&systems[3]);
  record.physicsEngine = reinterpret_cast<hxPhysicsEngine*>(&systems[4]);
  record.scriptEngine = &host;
  record.fontManager = reinterpret_cast<hxFontManager*>(&systems[6]);
  record.menuManager = nullptr;  // absent
  record.debugDrawer2D = reinterpret_cast<hxDebugDrawer*>(&systems[8]);
  record.debugDrawer3D = reinterpret_cast<hxDebugDrawer*>(&systems[9]);
  record.entityManager = reinterpret_cast<hxGameEntityManager*>(&systems[10]);
  record.worldManager = reinterpret_cast<hxGameWorldManager*>(&systems[11]);
  record.gameStateManager = &states;
  record.game = reinterpret_cast<hxGame*>(&systems[13]);
  record.saveLoader = reinterpret_cast<hxGameWorldSaveLoader*>(&systems[14]);
  record.distributionManager = reinterpret_cast<hxDistributionSteamPlayerStat*>(&systems[15]);
  setGlobal("sys", &record);
  const struct {
    const char* getter;
    const void* expected;
  } getters[] = {
      {"getFileSystem", &systems[0]},       {"getInputSystem", &systems[1]},
      {"getGfxEngine", &systems[2]},        {"getAnimEngine", &systems[3]},
      {"getPhysicsEngine", &systems[4]},    {"getScriptEngine", &host},
      {"getFontManager", &systems[6]},      {"getMenuManager", nullptr},
      {"getDebugDrawer2D", &systems[8]},    {"getDebugDrawer3D", &systems[9]},
      {"getGameEntityManager", &systems[10]}, {"getGameWorldManager", &systems[11]},
      {"getGameStateManager", &states},     {"getGame", &systems[13]},
      {"getGameWorldSaveLoader", &systems[14]}, {"getDistributionManager", &systems[15]},
  };
  for (const auto& g : getters) {
    lua_State* L = host.L;
    const std::string chunk = std::string("return GameEngineSystems.") + g.getter + "(sys)";
    // Run directly on the Lua state because the result must be checked as light userdata at an
    // exact address, which run's text form does not give.
    ASSERT_EQ(luaL_dostring(L, chunk.c_str()), 0) << g.getter;
    // This holds for getMenuManager too: the null field still comes back as light userdata,
    // holding null.
    EXPECT_TRUE(lua_islightuserdata(L, -1)) << g.getter;
    EXPECT_EQ(lua_touserdata(L, -1), g.expected) << g.getter;
    lua_pop(L, 1);
  }
  // A pointer a getter returns works as the object of another class.
  EXPECT_EQ(run("return S.getTopState(GameEngineSystems.getGameStateManager(sys))"), "null");
}

// The Steam stand-in's statistics object, started as the engine starts it.
struct SteamClient : SteamClientTest {
  void TestBody() override {}
  void start() { SetUp(); }
  void stop() { TearDown(); }
  using SteamClientTest::manager;
};

class DistributionManagerClass : public EngineClassHostTest {
 protected:
  void SetUp() override {
    EngineClassHostTest::SetUp();
    client.start();
    // Two achievements are registered, at indexes 0 and 1, and registration is finished before the
    // script sees dm.
    for (const char* name : {"first", "second"})
      ASSERT_TRUE(hxDistributionSteamPlayerStat::registerAchievement(&client.manager, name));
    hxDistributionSteamPlayerStat::finishAchievementRegistration(&client.manager);
    setGlobal("dm", &client.manager);
  }
  void TearDown() override {
    // The Steam client stops before the host is torn down.
    client.stop();
    EngineClassHostTest::TearDown();
  }
  std::vector<std::string> setAchievementCalls() {
    std::vector<std::string> names;
    hxSteamCallRecord r;
    // Walks the recorded calls until hxSteamTestCallAt reports no entry, keeping SetAchievement
    // names in call order.
    for (uint32_t i = 0; hxSteamTestCallAt(i, &r); ++i)
      if (r.call == hxSteamCallSetAchievement) names.push_back(r.name);
    return names;
  }
  SteamClient client;
};

TEST_F(DistributionManagerClass, UnlockingTwiceCallsTheStandInOnceAndAnIndexPastTheTableIsRefused) {
  // 1.7 is truncated to 1, so both calls name 'second'; the second finds it already unlocked and
  // makes no call.
  run("DistributionManager.unlockAchievement(dm, 1.7) DistributionManager.unlockAchievement(dm, 1)");
  EXPECT_EQ(setAchievementCalls(), std::vector<std::string>{"second"});
  EXPECT_EQ(client.manager.unlocked[1], 1u);
  // The unlock waits to be stored until Steam reports it, so needsStore stays 1.
  EXPECT_EQ(client.manager.needsStore, 1u) << "Steam has not reported it";
  log.clear();
  // Index 2 is past the two-entry table and -1 below it; both are refused with a log line and no
  // call.
  run("DistributionManager.unlockAchievement(dm, 2) DistributionManager.unlockAchievement(dm, -1)");
  EXPECT_EQ(setAchievementCalls().size(), 1u);
  EXPECT_TRUE(log.contains("no achievement"));
}

}  // namespace
