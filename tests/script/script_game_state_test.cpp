// Script-driven game states on the real Lua host with the real GameState base class, driven
// through the state stack's manager as the game drives them.
#include "engine/core/fourcc.h"
#include "engine/core/timer.h"
#include "engine/script/script_game_state.h"
#include "engine/script/script_object.h"
#include "engine/scriptbind/engine_classes.h"
#include "tests/script/script_world_fixture.h"

#include <new>

namespace {

class ScriptGameStateTest : public ScriptWorldFixture {
 protected:
  void SetUp() override {
    ScriptWorldFixture::SetUp();
    // Binds the GameState base class, which the scripts extend with GameState:new().
    hxScriptBindEngineClasses(&host);  // the GameState base class
    // The manager starts empty; make pushes states onto its active list.
    states.init(&systems, heap.get(), nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    // States are released first, while the fixture's host and heap are still set up.
    states.releaseAll();
    ScriptWorldFixture::TearDown();
  }

  // As Game.createScriptGameState makes it: on the heap, fields set, initialised with the global
  // `shared` as its shared resource, and put on the stack.
  hxScriptGameState* make(const std::string& path, const char* identifier) {
    void* block = hxAlloc(heap.get(), sizeof(hxScriptGameState));
    // Constructed in place in the heap block, as the game does.
    auto* state = new (block) hxScriptGameState;
    // The path must be set before init, which loads the script.
    EXPECT_TRUE(state->setScriptPath(path.c_str()));
    state->engineSystems = &systems;
    state->heap = heap.get();
    state->identifier = hxFourCC(identifier);
    state->flags = hxGameStateActive;
    lua_getglobal(host.L, "shared");
    // A temporary object referencing the global shared, passed to init as the shared resource.
    hxScriptObject request{&host, host.L, luaL_ref(host.L, LUA_REGISTRYINDEX)};
    state->init(heap.get(), &request);
    // Only this test's reference is dropped; the state is already initialised by this point.
    luaL_unref(host.L, LUA_REGISTRYINDEX, request.reference);
    states.active.pushBack(state);
    return state;
  }

  // One frame's calls and a resize, as the game makes them.
  void drive(uint32_t width, uint32_t height) {
    // Each pass goes over every active state: update, then render, then resize.
    for (hxGameState* state : states.active) state->update(&timer);
    for (hxGameState* state : states.active) state->render(&timer);
    for (hxGameState* state : states.active) state->resize(width, height);
  }

  hxGameStateManager states;
  hxTimer timer;
};

TEST_F(ScriptGameStateTest, AClassThatDefinesNothingRunsEveryHookThroughTheBaseClass) {
  // Plain overrides no hook, so every hook runs the base class's version.
  const std::string path = writeScript("states/Plain.lua", "Plain = GameState:new()");
  hxScriptGameState* state = make(path, "PLAN");
  ASSERT_NE(state->instance, nullptr);
  drive(640, 360);
  EXPECT_EQ(lua("return Plain ~= nil and 'loaded'"), "loaded");
  // Releasing the state unloads its script: the class global is gone and no loaded script remains.
  states.releaseAll();
  EXPECT_FALSE(log.contains("script error"));
  EXPECT_EQ(lua("return Plain"), "nil") << "the script unloads with the state";
  EXPECT_EQ(host.loadedScripts.count, 0u);
}

TEST_F(ScriptGameStateTest, TheInstanceGetsItsFieldsAndEachHookItsArguments) {
  const std::string path = writeScript("states/Rec.lua",
                                       "Rec = GameState:new() "
                                       "function Rec:init_internal(r) "
                                       "  note('init', tostring(r == shared), tostring(self.sharedResource == shared), r.tag, "
                                       "       self.engineSystems, self.stateLightUserData) "
                                       "end "
                                       "function Rec:update(t) note('update', t, self.sharedResource.tag) end "
                                       "function Rec:render(t) note('render', t) end "
                                       "function Rec:resize(w, h) note('resize', w, h) end "
                                       "function Rec:release_internal() note('release') end "
                                       "function RecUnload() note('unload') end");
  lua("shared = {tag = 'T'}");
  hxScriptGameState* state = make(path, "RECORD");
  // init_internal receives the shared table itself and also finds it as sharedResource, alongside
  // light userdata for the engine systems and the state.
  EXPECT_EQ(takeJournal(), "init true true T ptr ptr");
  EXPECT_EQ(state->getIdentifier(), 0xFFFFFFFFu) << "whatever the identifier";
  // The field keeps the four characters hxFourCC takes from "RECORD".
  EXPECT_EQ(state->identifier, hxFourCC("RECO"));
  EXPECT_EQ(state->getCamera(), nullptr);
  drive(800, 600);
  // update and render each receive the timer as light userdata, and resize receives the size
  // passed to drive.
  EXPECT_EQ(takeJournal(), "update ptr T render ptr resize 800 600");
  states.releaseAll();
  EXPECT_EQ(takeJournal(), "release unload");
  EXPECT_EQ(host.loadedScripts.count, 0u);
}

TEST_F(ScriptGameStateTest, SharedResourceIsTheVeryTablePassed) {
  const std::string path = writeScript("states/Same.lua",
                                       "Same = GameState:new() "
                                       "function Same:init_internal(r) same = (r == shared) and "
                                       "  (self.sharedResource == shared) and "
                                       "  (self.stateLightUserData ~= nil) end "
                                       "function Same:update() stillSame = self.sharedResource == shared end");
  lua("shared = {}");
  make(path, "SAME");
  drive(1, 1);
  EXPECT_EQ(lua("return (same and stillSame) and 'same' or 'different'"), "same");
}

// Every call into Lua is protected: an error (here, calling the undefined global error) is logged
// and the state goes on; a class that gives
// no instance leaves the state inert, and release still unloads the script.
TEST_F(ScriptGameStateTest, ErrorsAreLoggedAndAStateWithoutAnInstanceIsInert) {
  struct Case {
    const char* name;
    const char* text;
    bool instance;
    const char* journal;  // after the frame and the release
  };
  // Raise errors in every hook, yet each hook still runs and the script unloads. NoClass defines
  // no class and NotATable's new gives a number, so neither yields an instance but both still
  // unload. Missing loads nothing, so nothing is noted.
  const Case cases[] = {
      {"Raise",
       "Raise = GameState:new() "
       "function Raise:init_internal() note('init') error('in init') end "
       "function Raise:update() note('update') error('in update') end "
       "function Raise:render() note('render') error('in render') end "
       "function Raise:resize() note('resize') error('in resize') end "
       "function Raise:release_internal() note('release') error('in release') end "
       "function RaiseUnload() note('unload') end",
       true, "init update render resize release unload"},
      {"NoClass", "function NoClassUnload() note('unload') end", false, "unload"},
      {"NotATable", "NotATable = {new = function() return 5 end} function NotATableUnload() note('unload') end",
       false, "unload"},
      {"Missing", nullptr, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    const std::string path =
        c.text ? writeScript(std::string("states/") + c.name + ".lua", c.text) : std::string("pkg/states/none.lua");
    hxScriptGameState* state = make(path, "ERRS");
    EXPECT_EQ(state->instance != nullptr, c.instance);
    drive(2, 2);
    states.releaseAll();
    EXPECT_EQ(takeJournal(), c.journal);
    EXPECT_TRUE(log.contains(c.instance ? "script error" : "gives no instance"));
    // The script count returns to zero whether or not an instance was made.
    EXPECT_EQ(host.loadedScripts.count, 0u);
  }
}

TEST_F(ScriptGameStateTest, APathLongerThan255CharactersIsRefused) {
  hxScriptGameState state;
  // 255 characters fit and are stored whole.
  EXPECT_TRUE(state.setScriptPath(std::string(255, 'a').c_str()));
  EXPECT_EQ(std::string(state.scriptPath), std::string(255, 'a'));
  EXPECT_FALSE(state.setScriptPath(std::string(256, 'a').c_str()));
  // A refused path leaves the stored path empty.
  EXPECT_EQ(state.scriptPath[0], 0);
  EXPECT_TRUE(log.contains("longer than 255"));
}

}  // namespace
