// The Game script class on a game whose engine is not started: its Lua base class beside its
// natives, the making of script-driven states and the state stack that then runs them, and the
// window natives. A real script host reads the scripts from a temporary folder.
#include "engine/core/file_system.h"
#include "engine/core/fourcc.h"
#include "engine/render/gfx_engine.h"
#include "platform/gfx/context.h"
#include "engine/script/script_game_state.h"
#include "engine/scriptbind/engine_classes.h"
#include "engine/shell/game_class.h"
#include "tests/support/script_host.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/script_objects.h"
#include "tests/support/test_heap.h"

#include <memory>

namespace {

class GameClassTest : public ScriptFilesTest {
 protected:
  GameClassTest() : ScriptFilesTest(TestScriptClasses::Values, 4 << 20) {}
  void SetUp() override {
    hxScriptBindSetGameFactory(hxScriptBindGameCreate);
    ScriptFilesTest::SetUp();
    if (HasFatalFailure()) return;
    hxGameEngineSystems& systems = game->engineSystems;
    systems.scriptEngine = &host;
    systems.fileSystem = &files;
    systems.gameHeap = heap.get();
    game->stateManager.init(&systems, heap.get(), &game->endOfFrameJobs, nullptr, nullptr);
    game->endOfFrameJobs.heap = heap.get();
    game->windowWidth = 1334;
    game->windowHeight = 750;
    host.registerEngineClasses(&systems);
    lua_pushlightuserdata(host.L, game.get());
    lua_setglobal(host.L, "game");
    // note(...) appends its arguments (strings and numbers) to `journal`.
    registerSelect(host.L);
    run("journal = '' "
        "function note(...) "
        "  for i = 1, select('#', ...) do "
        "    local s = (select(i, ...)) "
        "    journal = journal == '' and s or journal .. ' ' .. s "
        "  end "
        "end");
    freeAtStart = heap.freeBytes();
  }
  void TearDown() override {
    game->stateManager.releaseAll();
    game->endOfFrameJobs.clear();
    EXPECT_EQ(heap.freeBytes(), freeAtStart) << "states left on the game heap";
    hxScriptBindSetGameFactory(nullptr);
    ScriptFilesTest::TearDown();
  }

  std::string takeJournal() {
    const std::string text = run("return journal");
    run("journal = ''");
    return text;
  }

  TestHeap heap{1 << 20};
  uint64_t freeAtStart = 0;
  std::unique_ptr<RecordingGame> game = std::make_unique<RecordingGame>();
};

TEST_F(GameClassTest, GameHoldsItsBaseClassBesideItsNatives) {
  expectAll({
      {"return Game.createScriptGameState ~= nil, Game.new ~= nil, Game.setWindowTitle ~= nil", "true,true,true"},
      {"local g = Game:new() return Game.__index == Game, g.postRender == Game.postRender", "true,true"},
      {"A = Game:new() local b = A:new() return b.update == Game.update, b.initCustomEnginePackageDir ~= nil",
       "true,true"},
      {"local g = Game:new() return g:init_internal(), g:preUpdate(1), g:resize_internal(), g:postRender(1)", "nil,nil,nil"},
  });
  EXPECT_FALSE(log.contains("script error"));
}

// Made in the order (game, identifier, sharedResource, scriptPath), neither pushed nor sized;
// once pushed, the stack runs it like any state and releases it.
TEST_F(GameClassTest, CreateScriptGameStateMakesAStateTheStackThenRuns) {
  dir.write("pkg/states/Menu.lua",
            "Menu = GameState:new() "
            "function Menu:init_internal(r) note('init', r.tag, self.sharedResource == shared and 'same') end "
            "function Menu:update(t) note('update', isNull(t) and 'null' or 'timer') end "
            "function Menu:render(t) note('render', isNull(t) and 'null' or 'timer') end "
            "function Menu:resize(w, h) note('resize', w, h) end "
            "function Menu:release_internal() note('release') end");
  EXPECT_EQ(run("shared = {tag = 'T'} "
                "s = Game.createScriptGameState(game, 'MENUX', shared, 'pkg/states/Menu.lua') "
                "return s, GameState.getIdentifier(s), GameState.getScriptTable(s).sharedResource.tag"),
            "ptr,-1,T");
  EXPECT_EQ(takeJournal(), "init T same");
  lua_getglobal(host.L, "s");
  auto* state = static_cast<hxScriptGameState*>(static_cast<hxGameState*>(lua_touserdata(host.L, -1)));
  lua_pop(host.L, 1);
  EXPECT_EQ(state->identifier, hxFourCC("MENU"));
  EXPECT_EQ(state->flags, uint32_t(hxGameStateActive));
  EXPECT_EQ(state->heap, heap.get());
  EXPECT_EQ(state->engineSystems, &game->engineSystems);
  EXPECT_STREQ(state->scriptPath, "pkg/states/Menu.lua");
  EXPECT_EQ(game->stateManager.active.size + game->stateManager.registered.size, 0u);

  game->stateManager.active.pushBack(state);
  game->update(&game->timer);
  game->render(&game->timer);
  game->resizeWindow(800, 600);
  EXPECT_EQ(takeJournal(), "update timer render timer resize 800 600");
  game->stateManager.releaseAll();
  EXPECT_EQ(takeJournal(), "release");
  EXPECT_EQ(run("return Menu"), "nil");
}

// A path the state's field cannot hold is refused before anything is allocated; a null game or
// path gives the null light userdata.
TEST_F(GameClassTest, CreateScriptGameStateRefusesWhatItCannotMake) {
  const std::string longPath = "pkg/" + std::string(252, 'a');  // 256 characters
  run("longPath = '" + longPath + "' fitPath = '" + longPath.substr(1) + "'");
  expectAll({
      {"return Game.createScriptGameState(game, 'LONG', {}, longPath)", "null"},
      {"return Game.createScriptGameState(nil, 'NONE', {}, 'pkg/states/x.lua')", "null"},
      {"return Game.createScriptGameState(game, 'NONE', {})", "null"},
  });
  EXPECT_TRUE(log.contains("longer than 255"));
  EXPECT_EQ(heap.freeBytes(), freeAtStart);
  // 255 characters fit: the state is made (inert, as the file does not exist).
  run("s = Game.createScriptGameState(game, 'FITS', {}, fitPath)");
  lua_getglobal(host.L, "s");
  auto* state = static_cast<hxGameState*>(lua_touserdata(host.L, -1));
  lua_pop(host.L, 1);
  ASSERT_NE(state, nullptr);
  game->stateManager.registered.pushBack(state);
}

TEST_F(GameClassTest, WindowNativesReadAndWriteTheGame) {
  static int window;
  game->window = &window;
  // A swap chain and a render-target view as a script holds them: objects registered with their
  // kinds (the graphics engine's swap chains, the device objects GfxEngine hands out).
  hxGpuDevice* device = nullptr;
  hxGpuContext* context = nullptr;
  ASSERT_EQ(hxGpuCreateDevice(hxGpuDriverHardware, 0, nullptr, 0, hxGpuSdkVersion, &device, nullptr, &context), hxGpuOk);
  hxGpuTexture2D* texture = nullptr;
  hxGpuRenderTargetView* rtv = nullptr;
  const hxGpuTexture2DDesc desc = {4, 4, 1, 1, hxGpuFormatR8G8B8A8Unorm, {1, 0}, hxGpuUsageDefault,
                                   hxGpuBindRenderTarget, 0, 0};
  ASSERT_EQ(device->createTexture2D(&desc, nullptr, &texture), hxGpuOk);
  const hxGpuRenderTargetViewDesc viewDesc = {hxGpuFormatR8G8B8A8Unorm, hxGpuRtvDimensionTexture2D, 0};
  ASSERT_EQ(device->createRenderTargetView(texture, &viewDesc, &rtv), hxGpuOk);
  hxSwapChain swapChain{};
  hxTestScriptObjects objects;
  objects.add(&swapChain);
  objects.add(static_cast<hxGpuObject*>(rtv));
  hxGpuObject* view = rtv;
  lua_pushlightuserdata(host.L, &swapChain);
  lua_setglobal(host.L, "chain");
  lua_pushlightuserdata(host.L, view);
  lua_setglobal(host.L, "view");
  expectAll({
      {"return Game.getWindowWidth(game), Game.getWindowHeight(game), Game.getWindowHandle(game)", "1334,750,ptr"},
      {"return Game.getWindowWidth(nil), Game.getWindowHeight(), isNull(Game.getWindowHandle(nil))", "0,0,true"},
      {"Game.setSwapChain(game, chain, view) Game.setSwapChain(nil, chain, view) Game.setWindowTitle(nil, 'x')", ""},
  });
  EXPECT_EQ(game->swapChain, &swapChain);
  EXPECT_EQ(game->backBufferView, rtv);
  run("Game.setSwapChain(game, 5, {})");
  EXPECT_EQ(game->swapChain, nullptr);
  EXPECT_EQ(game->backBufferView, nullptr);
  objects.clear();
  rtv->release();
  texture->release();
  context->release();
  device->release();
}

}  // namespace
