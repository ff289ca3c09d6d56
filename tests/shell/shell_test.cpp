// The real entry, each case in a process of its own: start-up, frames driven by injected window
// messages, changes of state, closing, and the ways start-up can fail.
#include "engine/anim/anim_engine.h"
#include "engine/anim/anim_layers.h"
#include "engine/camera/camera_blender.h"
#include "engine/audio/audio_backend.h"
#include "engine/core/folders.h"
#include "engine/framework/world.h"
#include "engine/framework/world_anim_instances.h"
#include "engine/framework/world_manager.h"
#include "engine/physics/collision_shape_component.h"
#include "engine/physics/moving_platform_component.h"
#include "engine/physics/rigid_body_component.h"
#include "engine/physics/trigger_region_component.h"
#include "engine/particles/particle_effect.h"
#include "engine/render/shader_cache.h"
#include "engine/render/gfx_device.h"
#include "engine/render/scene/postprocess/bright_pass.h"
#include "engine/render/scene/postprocess/gaussian_blur_pass.h"
#include "engine/render/scene/postprocess/post_process_graph.h"
#include "engine/render/scene/render_layer.h"
#include "engine/render/scene/render_view.h"
#include "engine/script/behavior_tree_nodes.h"
#include "engine/script/script_class.h"
#include "engine/script/script_component.h"
#include "engine/scriptbind/engine_classes.h"
#include "engine/shell/app_main.h"
#include "engine/render/texture_cache.h"
#include "engine/ui/menu.h"
#include "engine/ui/ui_context.h"
#include "platform/gfx/executor.h"
#include "platform/os/clock.h"
#include "platform/os/folders.h"
#include "platform/steam/steam.h"
#include "platform/steam/steam_control.h"
#include "platform/window/vkeys.h"
#include "platform/window/window.h"
#include "tools/content/clip_writer.h"
#include "tests/render/engine_fixture.h"
#include "tools/content/texture_file.h"
#include "tools/content/bt_writer.h"
#include "tests/shell/shell_fixture.h"
#include "tools/content/byte_writer.h"
#include "tests/support/log_capture.h"
#include "tests/support/sanitizers.h"
#include "tests/support/temp_dir.h"

#include <lua.h>

#include <atomic>
#include <cmath>
#include <csignal>
#include <filesystem>
#include <memory>

namespace {

bool bitSet(const uint8_t* bits, uint32_t bit) { return (bits[bit / 8] >> (bit % 8)) & 1; }

std::vector<std::string> emptyFrame() {
  return {"game.preUpdate", "game.postUpdate", "game.preRender", "game.postRender"};
}

std::vector<std::string> concat(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

void entryRunsFramesAndClosesOnInterrupt(Problems& p, const TempDir& saves) {
  saves.write("content/line.pts", ByteWriter().u32(0).u32(0).u32(1).f32(1).f32(2).f32(3).bytes());
  saves.write("content/a.bt", writeBtTree({{"TaskForceSuccess"}}));
  saves.write("content/a.bbl", writeBtLayout({{"a", 8}}, 12));
  auto* game = new RecordingGame;
  hxInputSystem seen{};
  game->onInit = [&](const hxEngineConfig* config) {
    uint64_t total = 0;
    for (uint64_t size : config->regionSizes) total += size;
    p.expectEq(total, uint64_t(250617856), "sum of the region sizes");
    std::string package = config->enginePackagePath;
    p.expectEq(package, std::string(hxExecutableFolder()) + "package/engine/", "engine package path");
    p.expectEq(config->windowX, 100, "window x");
    p.expectEq(config->windowWidth, 1334, "window width");
    p.expectEq(config->windowHeight, 750, "window height");
    p.expectEq(config->rendererMode, 2u, "renderer mode");
    p.expectEq(std::string(config->title), std::string("Dun Marrow"), "title");
    // Each heap lies in its own region, the regions back to back in configuration order.
    const struct {
      const void* mspace;
      uint32_t region;
    } heaps[] = {{game->jobSystem.heap.heap.mspace, hxRegionJobHeap},
                 {game->fileSystem.heap.heap.mspace, hxRegionFileSystemHeap},
                 {game->linePointsHeap.mspace, hxRegionPointListHeap},
                 {game->behaviorTreeManager.ownHeap.mspace, hxRegionBehaviorTreeHeap},
                 {game->scriptEngine.heap.mspace, hxRegionScript},
                 {game->uiContext.heap.mspace, hxRegionUIContextHeap},
                 {game->gameHeap.mspace, hxRegionGameHeap},
                 {game->componentFactoryChain.heap.mspace, hxRegionComponentChainHeap}};
    for (const auto& h : heaps) {
      uint64_t start = 0;
      for (uint32_t i = 0; i < h.region; ++i) start += config->regionSizes[i];
      uint64_t at = uint64_t(static_cast<const uint8_t*>(h.mspace) - static_cast<uint8_t*>(game->engineAllocation));
      p.expectTrue(h.mspace && at >= start && at < start + config->regionSizes[h.region], "heap in its region");
    }
    // A point list still held at shutdown: shutdown lets go of it with its heap.
    hxFileDrive* content = game->fileSystem.createFileDrive((saves.path() + "content").c_str(), 1, 1);
    game->fileSystem.mount(content);
    hxLinePointsHandle held{};
    p.expectTrue(game->linePointsCache.acquire(&held, "content/line.pts"), "point list read");
    // The behaviour-tree manager: its types, its seed, and a tree and a layout still held at
    // shutdown, which lets go of them with its heap.
    hxAiBehaviorTreeManager& trees = game->behaviorTreeManager;
    p.expectTrue(game->engineSystems.behaviorTreeManager == &trees, "behaviour-tree manager in the engine systems");
    p.expectEq(trees.seed, 1u, "behaviour-tree seed");
    p.expectEq(trees.typeNames.size, uint64_t(hxAiBehaviorTreeBuiltinTypeCount + 2), "built-in and script node types");
    p.expectTrue(trees.typeNames.size > 2 && trees.typeNames[trees.typeNames.size - 2] == hxHashFnv1a("DecoratorScript") &&
                     trees.typeNames[trees.typeNames.size - 1] == hxHashFnv1a("TaskScript"),
                 "DecoratorScript, then TaskScript");
    p.expectTrue(trees.context == &game->engineSystems, "the node types' construction context");
    // The script classes: the value classes, then the engine's built rows in table order.
    std::string classes, expected = "Vector3 Matrix4x4 Vector3Perm Matrix4x4Perm ";
    for (hxScriptClass* binder : game->scriptEngine.binders) classes += std::string(binder->className) + " ";
    for (const hxScriptEngineClass& row : hxScriptEngineClasses)
      if (row.factory) expected += std::string(row.name) + " ";
    p.expectEq(classes, expected, "script classes");
    // Every row of the class table is built and its name is a global.
    std::string unbuilt, notGlobal;
    for (const hxScriptEngineClass& row : hxScriptEngineClasses) {
      if (!row.factory) unbuilt += std::string(row.name) + " ";
      lua_getglobal(game->scriptEngine.L, row.name);
      if (!lua_istable(game->scriptEngine.L, -1)) notGlobal += std::string(row.name) + " ";
      lua_pop(game->scriptEngine.L, 1);
    }
    p.expectEq(unbuilt, std::string(), "rows of the class table without a binder");
    p.expectEq(notGlobal, std::string(), "class names that are not globals");
    // The component-factory chain answers the types the engine does not know, with null.
    p.expectTrue(game->engineSystems.componentFactoryChain == &game->componentFactoryChain, "chain in the record");
    p.expectTrue(game->entityManager.factory == hxComponentFactoryChain::createComponent &&
                     game->entityManager.factoryUser == &game->componentFactoryChain,
                 "chain installed as the entity manager's factory");
    p.expectTrue(game->entityManager.createComponent(TypeNum + 7, 0) == nullptr, "an unknown type comes back null");
    p.expectTrue(trees.createTreeInstance("content/a.bt") != nullptr, "behaviour tree read");
    p.expectTrue(trees.getBlackboardLayout("content/a.bbl") != nullptr, "blackboard layout read");
    // The Steam services start after the input they serve, which start-up resets.
    p.expectTrue(game->inputSystem.provider.update != nullptr, "Steam Controller installed as pad provider");
    // Input arrives through the window procedure before the first frame.
    void* w = game->window;
    hxWndPostMessage(w, hxWndMsgKeyDown, hxVkA, 1);
    hxWndPostMessage(w, hxWndMsgChar, 233, 1);
    hxWndPostMessage(w, hxWndMsgMouseWheel, uint64_t(uint16_t(int16_t(-120))) << 16, 0);
    hxWndPostMessage(w, hxWndMsgLButtonDown, 0, 0);
    hxWndPostMessage(w, hxWndMsgMove, 0, hxWndMakeLParam(-20, 30));
    hxWndPostMessage(w, hxWndMsgSize, hxWndSizeMinimized, hxWndMakeLParam(0, 0));
    hxWndPostMessage(w, hxWndMsgSize, hxWndSizeRestored, hxWndMakeLParam(800, 600));
    hxWndPostMessage(w, hxWndMsgActivateApp, 0, 0);
    return true;
  };
  game->onUpdate = [&](int frame) {
    if (frame == 1) seen = game->inputSystem;
    if (frame == 3) raise(SIGINT);  // closes every window, as on a terminal's Ctrl+C
  };

  p.expectEq(hxAppMain(game), 0, "exit code");

  p.expectEq(std::string(hxSaveFolder()), saves.path() + "TalvikGames/Dunmarrow/", "save folder");
  p.expectTrue(std::filesystem::is_directory(saves.path() + "TalvikGames/Dunmarrow"), "save folder created");
  p.expectTrue(bitSet(seen.frameKeys, 65), "key A down in frame 1");
  p.expectTrue(bitSet(seen.frameChars, 233), "character 233 typed in frame 1");
  p.expectEq(seen.wheel, -1.0f, "wheel notches");
  p.expectEq(int(seen.buttons), 1, "left button down");
  p.expectEq(seen.clientX, -20, "window origin x, sign-extended");
  p.expectEq(seen.clientY, 30, "window origin y");
  p.expectEq(seen.tracking, 0u, "deactivated");
  // The minimised size is ignored; the interrupt closes the window before a fourth frame; the
  // shutdown tells the game of the quit, runs the end-of-frame runner, then the game's release.
  p.expectJournal(game->journal.entries(), concat({{"game.init", "game.resize 800x600"}, emptyFrame(), emptyFrame(),
                                                   emptyFrame(), {"game.quit", "game.postFrame", "game.release"}}));
  p.expectEq(game->stages, 0u, "every stage undone");
  p.expectTrue(game->engineAllocation == nullptr, "engine allocation freed");
  p.expectTrue(game->engineSystems.jobSystem == nullptr && game->engineSystems.scriptEngine == nullptr &&
                   game->engineSystems.gameHeap == nullptr && game->engineSystems.game == nullptr &&
                   game->engineSystems.worldManager == nullptr && game->engineSystems.linePointsCache == nullptr &&
                   game->engineSystems.gfxEngine == nullptr,
               "engine systems released");
  p.expectTrue(game->engineSystems.behaviorTreeManager == nullptr && game->behaviorTreeManager.heap == nullptr &&
                   game->behaviorTreeManager.trees.map.count == 0 && game->behaviorTreeManager.layouts.map.count == 0,
               "behaviour-tree caches empty, heap gone");
  p.expectTrue(hxSteamGetUserStats() == nullptr, "Steam client shut down");
  p.expectTrue(game->engineSystems.componentFactoryChain == nullptr && game->componentFactoryChain.heap.mspace == nullptr,
               "component chain released");
  p.expectEq(hxAppWindows()->states[0], uint32_t(hxAppWindowFree), "window entry free");
  // The game object's own end (a static one's at exit) finds nothing left on the freed heaps.
  delete game;
}

TEST(ShellDeathTest, EntryRunsFramesWithInjectedInputAndClosesOnInterrupt) {
  EXPECT_IN_OWN_PROCESS(entryRunsFramesAndClosesOnInterrupt);
}

// A quit asked for by signal during start-up, before the window exists (raised as the graphics
// device is made), whatever handling the program was started with: a background job of a script
// starts with SIGINT ignored, a terminal's with the default. The quit closes the window at the
// pump's first pass, before any frame, as a later signal would; the entry returns 0 and leaves
// the signals' handling as it found it. A second signal after the first (a start-up that hangs,
// a person pressing Ctrl+C again) ends the program at once by its default action, whatever
// handling it was started with.
struct EarlySignal {
  const char* name;
  int signal;
  void (*startedWith)(int);  // SIG_IGN or SIG_DFL
  int second;  // raised after the first, before start-up goes on; 0: none
};
const EarlySignal kEarlySignals[] = {
    {"SIGINT, started ignored", SIGINT, SIG_IGN, 0},
    {"SIGINT, started with the default", SIGINT, SIG_DFL, 0},
    {"SIGTERM, started with the default", SIGTERM, SIG_DFL, 0},
    {"SIGINT twice, started ignored", SIGINT, SIG_IGN, SIGINT},
    {"SIGTERM after SIGINT", SIGINT, SIG_DFL, SIGTERM},
};
const EarlySignal* gEarlySignal = nullptr;
int gWindowsAtTheSignal = -1;
std::string gEarlySaves;  // the case's save folder, removed before a signal that ends the process

void earlySignalClosesAtTheFirstPass(Problems& p, const TempDir& saves) {
  gEarlySaves = saves.path();
  struct sigaction inherited {};
  inherited.sa_handler = gEarlySignal->startedWith;
  sigaction(gEarlySignal->signal, &inherited, nullptr);
  hxGpuSetExecutorFactory([](hxGpuDevice*, hxGpuContext*) -> hxGpuExecutor* {
    if (gWindowsAtTheSignal < 0) {
      gWindowsAtTheSignal = int(hxAppWindows()->count);
      raise(gEarlySignal->signal);
      if (gEarlySignal->second) {
        std::filesystem::remove_all(gEarlySaves);  // the process ends with no chance to
        raise(gEarlySignal->second);
      }
    }
    return nullptr;
  });
  auto* game = new RecordingGame;
  game->onUpdate = [](int frame) {
    if (frame == 1) hxAppCloseAllWindows();  // the signal was lost: end the case all the same
  };
  p.expectEq(hxAppMain(game), 0, "exit code");
  hxGpuSetExecutorFactory(nullptr);
  p.expectEq(gWindowsAtTheSignal, 0, "windows when the signal came");
  p.expectJournal(game->journal.entries(), {"game.init", "game.quit", "game.postFrame", "game.release"});
  p.expectEq(game->stages, 0u, "every stage undone");
  struct sigaction after {};
  sigaction(gEarlySignal->signal, nullptr, &after);
  p.expectTrue(after.sa_handler == gEarlySignal->startedWith, "the signal's handling as the program started with it");
  delete game;
}

TEST(ShellDeathTest, SignalDuringStartUpClosesAtThePumpsFirstPassAndASecondEndsTheProgram) {
  for (const EarlySignal& early : kEarlySignals) {
    SCOPED_TRACE(early.name);
    gEarlySignal = &early;
    if (!early.second) {
      EXPECT_IN_OWN_PROCESS(earlySignalClosesAtTheFirstPass);
    } else {
      GTEST_FLAG_SET(death_test_style, "threadsafe");
      EXPECT_EXIT(runCase(earlySignalClosesAtTheFirstPass), ::testing::KilledBySignal(early.second), "");
    }
  }
}

// A: the first state, pushed at the end of frame 1; its second update asks for B. B's first
// update quits the game: shutdown tells the game first, and releases B before the game, whose
// data B may still use.
void stateChangesRunAtTheEndOfTheFrame(Problems& p, const TempDir&) {
  static const StateScript a{"A", 2, "B"};
  auto* game = new RecordingGame;
  game->onInit = [&](const hxEngineConfig*) {
    game->stateManager.changeState(const_cast<StateScript*>(&a));
    return true;
  };
  game->onUpdate = [](int frame) {
    if (frame == 4) hxAppCloseAllWindows();  // the game's quit
  };
  p.expectEq(hxAppMain(game), 0, "exit code");
  p.expectJournal(game->journal.entries(),
                  concat({{"game.init"}, emptyFrame(),
                          {"factory A", "A.init", "game.resize 1334x750", "A.resize 1334x750", "game.postFrame"},
                          {"game.preUpdate", "A.update", "game.postUpdate", "game.preRender", "A.render",
                           "game.postRender"},
                          // The old state still renders in the frame of the request.
                          {"game.preUpdate", "A.update", "game.postUpdate", "game.preRender", "A.render",
                           "game.postRender", "A.release", "factory B", "B.init", "game.resize 1334x750",
                           "B.resize 1334x750", "game.postFrame"},
                          {"game.preUpdate", "B.update", "game.postUpdate", "game.preRender", "B.render",
                           "game.postRender", "game.quit", "game.postFrame", "B.release", "game.release"}}));
}

TEST(ShellDeathTest, StateChangeRunsAtTheEndOfTheFrameAndTheNewStateStartsNextFrame) {
  EXPECT_IN_OWN_PROCESS(stateChangesRunAtTheEndOfTheFrame);
}

// The window closes before any frame while a change is queued: shutdown tells the game of the
// quit while the old top state is still there, carries the change out, then releases the states
// and the game.
void queuedChangeRunsAtShutdown(Problems& p, const TempDir&) {
  static const StateScript a{"A"};
  auto* game = new RecordingGame;
  game->onInit = [&](const hxEngineConfig*) {
    game->stateManager.changeState(const_cast<StateScript*>(&a));
    hxWndPostMessage(game->window, hxWndMsgClose, 0, 0);
    return true;
  };
  p.expectEq(hxAppMain(game), 0, "exit code");
  p.expectJournal(game->journal.entries(), {"game.init", "game.quit", "factory A", "A.init", "game.resize 1334x750",
                                            "A.resize 1334x750", "game.postFrame", "A.release", "game.release"});
  p.expectEq(game->frames, 0, "frames after the close");
}

TEST(ShellDeathTest, ChangeQueuedAtShutdownIsCarriedOutBeforeTheStatesAreReleased) {
  EXPECT_IN_OWN_PROCESS(queuedChangeRunsAtShutdown);
}

size_t countOf(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// The game's swap chain follows the window's size; every frame presents once; a frame's
// commands are submitted during the next frame, or at once when the frame changes state, so the
// old state is released with nothing in flight; the fade quad is drawn while it shows. Frames 1
// and 4 change state, the others are normal ones.
void basicGamePresentsAndDrainsBeforeAChange(Problems& p, const TempDir&) {
  static const StateScript a{"A", 3, "B"};
  auto* game = new RecordingGame;
  game->makeSwapChain = true;
  game->onInit = [&](const hxEngineConfig*) {
    game->gfxEngine.context->context->setCallLog(true);
    hxWndPostMessage(game->window, hxWndMsgSize, hxWndSizeRestored, hxWndMakeLParam(640, 360));
    game->stateManager.changeState(const_cast<StateScript*>(&a));
    game->quadColor[3] = 0.5f;
    return true;
  };
  size_t drawsBeforeFrame4 = 0;
  game->onUpdate = [&](int frame) {
    if (frame == 4) {
      // The replay appends to the log under the render lock.
      hxOsEnterCriticalSection(&game->gfxEngine.renderLock);
      drawsBeforeFrame4 = countOf(game->gfxEngine.context->context->callLog(), "draw(4,0");
      hxOsLeaveCriticalSection(&game->gfxEngine.renderLock);
    }
    if (frame == 5) hxAppCloseAllWindows();
  };
  uint64_t commandsAtRelease = 1;
  game->onStateRelease = [&](const char* state) {
    if (std::string(state) == "A") commandsAtRelease = game->gfxEngine.listA.size + game->gfxEngine.listB.size;
  };
  uint64_t presents = 0;
  hxGpuTexture2DDesc backBuffer{};
  std::string calls;
  game->onRelease = [&] {
    presents = game->swapChain->swapChain->presentCount();
    backBuffer = game->renderContext->backBufferTexture->desc();
    calls = game->gfxEngine.context->context->callLog();
  };
  p.expectEq(hxAppMain(game), 0, "exit code");
  p.expectTrue(drawsBeforeFrame4 >= 2, "frame 2's commands submitted during frame 3");
  p.expectEq(commandsAtRelease, uint64_t(0), "command lists drained before the old state's release");
  p.expectEq(presents, uint64_t(5), "presents");
  p.expectEq(backBuffer.width, 640u, "back buffer width");
  p.expectEq(backBuffer.height, 360u, "back buffer height");
  p.expectEq(backBuffer.format, 28u, "back buffer format");
  p.expectEq(countOf(calls, "draw(4,0"), size_t(5), "fade quads drawn");
  p.expectTrue(game->swapChain == nullptr && game->backBufferView == nullptr, "swap chain released");
  p.expectEq(hxGpuLiveObjectTotal(), 0u, "graphics objects left alive");
}

TEST(ShellDeathTest, BasicGamePresentsEveryFrameResizesItsSwapChainAndDrainsBeforeAChange) {
  EXPECT_IN_OWN_PROCESS(basicGamePresentsAndDrainsBeforeAChange);
}

// A minimised window draws nothing: its frames still update (music stays fed) but neither render
// nor present until the window reports an area again.
void minimisedWindowDrawsNothing(Problems& p, const TempDir&) {
  auto* game = new RecordingGame;
  game->makeSwapChain = true;
  game->onInit = [&](const hxEngineConfig*) {
    hxWndPostMessage(game->window, hxWndMsgSize, hxWndSizeMinimized, hxWndMakeLParam(0, 0));
    return true;
  };
  game->onUpdate = [&](int frame) {
    if (frame == 2) hxGame::onWindowResized(1334, 750, game);  // restored, as the window procedure reports it
    if (frame == 3) hxAppCloseAllWindows();
  };
  uint64_t presents = 0;
  game->onRelease = [&] { presents = game->swapChain->swapChain->presentCount(); };
  p.expectEq(hxAppMain(game), 0, "exit code");
  const std::vector<std::string> undrawn{"game.preUpdate", "game.postUpdate"};
  p.expectJournal(game->journal.entries(),
                  concat({{"game.init"}, undrawn, undrawn, emptyFrame(), {"game.quit", "game.postFrame", "game.release"}}));
  p.expectEq(presents, uint64_t(1), "presents");
}

TEST(ShellDeathTest, MinimisedWindowUpdatesButNeitherRendersNorPresents) {
  EXPECT_IN_OWN_PROCESS(minimisedWindowDrawsNothing);
}

// The game's render layer follows the window: a resize rebuilds it around the new back-buffer
// view and size with its bloom graph kept; the release destroys and frees it with everything
// it made.
void basicGameResizesAndDestroysItsRenderLayer(Problems& p, const TempDir&) {
  auto* game = new RecordingGame;
  game->makeSwapChain = true;
  hxPostProcessGraph* graph = nullptr;
  game->onInit = [&](const hxEngineConfig*) {
    hxGameRenderContext* c = game->renderContext;
    c->renderLayer = createRenderLayer(&game->gfxEngine, &c->backBufferView, nullptr, game->windowWidth,
                                       game->windowHeight, 0, 0, game->windowWidth, game->windowHeight, 7, 0.65f,
                                       0.65f);
    p.expectTrue(c->renderLayer && c->renderLayer->postProcess, "layer with a graph");
    if (!c->renderLayer || !c->renderLayer->postProcess) return false;
    graph = c->renderLayer->postProcess;
    graph->buildDefaultBloom();
    hxWndPostMessage(game->window, hxWndMsgSize, hxWndSizeRestored, hxWndMakeLParam(640, 360));
    return true;
  };
  game->onUpdate = [&](int frame) {
    if (frame == 2) hxAppCloseAllWindows();
  };
  hxGfxRenderLayer seen{};
  game->onRelease = [&] {
    const hxGfxRenderLayer* layer = game->renderContext->renderLayer;
    if (layer) seen = *layer;
    p.expectTrue(layer && layer->colorTarget == game->backBufferView, "the layer draws into the new back buffer");
  };
  p.expectEq(hxAppMain(game), 0, "exit code");
  p.expectEq(seen.width, 640u, "layer width");
  p.expectEq(seen.viewport.height, 360.0f, "viewport height");
  p.expectEq(seen.offScreenWidth, 416u, "off-screen width");
  p.expectEq(seen.offScreenHeight, 224u, "off-screen height");
  p.expectTrue(seen.postProcess == graph, "the same graph");
  p.expectEq(hxGaussianBlurConstants.instanceCount + hxBrightConstants.instanceCount, 0u, "passes left");
  p.expectEq(hxGpuLiveObjectTotal(), 0u, "graphics objects left alive");
}

TEST(ShellDeathTest, BasicGameResizesAndDestroysItsRenderLayer) {
  EXPECT_IN_OWN_PROCESS(basicGameResizesAndDestroysItsRenderLayer);
}

// The game's render view, made at its init, goes with the basic game's release: back to heap A.
void basicGameDestroysItsRenderView(Problems& p, const TempDir&) {
  auto* game = new RecordingGame;
  auto freeA = [&] {
    hxHeapStats stats{};
    hxHeapVerify(&game->gfxEngine.heapA, &stats);
    return stats.freeBytes;
  };
  game->onInit = [&](const hxEngineConfig*) {
    game->renderContext->renderView = createRenderView(&game->gfxEngine);
    p.expectTrue(game->renderContext->renderView != nullptr, "view made");
    return true;
  };
  game->onUpdate = [&](int frame) {
    if (frame == 2) hxAppCloseAllWindows();
  };
  uint64_t before = 0;
  game->onRelease = [&] { before = freeA(); };
  game->afterRelease = [&] {
    p.expectTrue(freeA() >= before + sizeof(hxRenderView), "the view went back to heap A");
    p.expectTrue(game->renderContext == nullptr, "render context freed");
  };
  p.expectEq(hxAppMain(game), 0, "exit code");
}

TEST(ShellDeathTest, BasicGameDestroysItsRenderView) { EXPECT_IN_OWN_PROCESS(basicGameDestroysItsRenderView); }

// The counter as the frame tick reads it: start-up (the sound engine's start among it) and the
// entry read 0 four times, then each frame reads the next value.
uint64_t steppingCounter(void* calls) {
  static const uint64_t kReadings[] = {0, 0, 0, 0, 25000000, 50000000, 250000000, 300000000};
  uint32_t& call = *static_cast<uint32_t*>(calls);
  uint32_t last = sizeof(kReadings) / sizeof(kReadings[0]) - 1;
  return kReadings[call < last ? call++ : last];
}

// Frames of 25 ms, 25 ms and 200 ms: the last counts as 1/30 s. A fade from 0.9 towards opaque
// reaches 1 after 0.05 s and stops.
void frameTickAdvancesTheTimerAndTheFade(Problems& p, const TempDir&) {
  uint32_t calls = 0;
  hxOsSetCounterSource(steppingCounter, &calls);
  auto* game = new RecordingGame;
  game->onInit = [&](const hxEngineConfig*) {
    game->fadeValue = 0.9f;
    game->fadeDirection = 1.0f;
    game->fadeActive = 1;
    return true;
  };
  struct Seen {
    double dt, total;
    float fade;
    uint32_t active;
  };
  std::vector<Seen> seen;
  game->onUpdate = [&](int frame) {
    seen.push_back({game->timer.dt, game->timer.total, game->fadeValue, game->fadeActive});
    if (frame == 4) hxAppCloseAllWindows();
  };
  p.expectEq(hxAppMain(game), 0, "exit code");
  hxOsSetCounterSource(nullptr, nullptr);
  const Seen expected[] = {{0.025, 0.025, 0.9f, 1}, {0.025, 0.05, 0.95f, 1}, {1.0 / 30, 0.25, 1.0f, 0},
                           {0.05, 0.3, 1.0f, 0}};
  p.expectEq(seen.size(), size_t(4), "frames");
  for (size_t i = 0; i < seen.size() && i < 4; ++i) {
    p.expectEq(seen[i].dt, expected[i].dt, "dt");
    p.expectTrue(std::abs(seen[i].total - expected[i].total) < 1e-12, "total real time");
    p.expectEq(seen[i].fade, expected[i].fade, "fade value");
    p.expectEq(seen[i].active, expected[i].active, "fade active");
  }
  p.expectEq(game->quadColor[3], 1.0f, "fade alpha");
}

TEST(ShellDeathTest, FrameTickAdvancesTheEngineTimerAndTheFade) {
  EXPECT_IN_OWN_PROCESS(frameTickAdvancesTheTimerAndTheFade);
}

std::atomic<uint32_t> gAudioRuns{0};
void countAudioRun(hxAudioDevice*, hxAudioMixer*, const hxAudioCommand*) { gAudioRuns.fetch_add(1); }

// Audio starts on the audio worker before the game's init; each frame's update queues one
// command. Frame 1 changes state: its command has run by the end of the frame. Frame 2 is a
// normal frame: its command goes out as one batch after present. Shutdown runs the last one.
void audioRunsWithTheFrames(Problems& p, const TempDir&) {
  static const StateScript a{"A"};
  auto* game = new RecordingGame;
  game->onInit = [&](const hxEngineConfig*) {
    p.expectTrue(game->engineSystems.audioManager == &game->audioManager, "audio manager in the engine systems");
    p.expectTrue(game->audioManager.device && game->audioManager.device->engine, "device started");
    p.expectEq(game->audioManager.masterVolume, 1.0f, "master volume");
    game->stateManager.changeState(const_cast<StateScript*>(&a));
    return true;
  };
  struct Seen {
    uint32_t runs;
    uint64_t batches;
    bool frameTime;
  };
  std::vector<Seen> seen;
  game->onUpdate = [&](int frame) {
    hxAudioManager& audio = game->audioManager;
    seen.push_back({gAudioRuns.load(), audio.nextBatch, audio.frameTime == game->timer.dtF32});
    audio.queue(hxAudioMakeCommand(countAudioRun, hxAudioVoiceArgs{nullptr}));
    if (frame == 3) hxAppCloseAllWindows();
  };
  p.expectEq(hxAppMain(game), 0, "exit code");
  p.expectEq(seen.size(), size_t(3), "frames");
  if (seen.size() == 3) {
    p.expectEq(seen[0].batches, uint64_t(0), "nothing posted before the first frame");
    p.expectEq(seen[1].runs, 1u, "the change frame flushed its command");
    p.expectEq(seen[1].batches, uint64_t(1), "one batch for the change frame");
    p.expectEq(seen[2].batches, uint64_t(2), "one batch after the normal frame's present");
    for (const Seen& s : seen) p.expectTrue(s.frameTime, "frame time is the engine timer's step");
  }
  p.expectEq(gAudioRuns.load(), 3u, "shutdown flushed the last frame's command");
  p.expectTrue(game->engineSystems.audioManager == nullptr, "audio manager let go");
  p.expectEq(hxSndLiveVoiceCount(), 0u, "every voice released");
}

TEST(ShellDeathTest, AudioStartsBeforeTheGameAndRunsEachFramesCommands) {
  EXPECT_IN_OWN_PROCESS(audioRunsWithTheFrames);
}

// A world made by the running game reaches the render scene, the script host's wait list and physics,
// and a world's fade colour lands in the game's fade.
void worldsReachTheEngineSystems(Problems& p, const TempDir&) {
  auto* game = new RecordingGame;
  game->onInit = [&](const hxEngineConfig*) {
    hxGameWorld* world = hxGameWorld::create(&game->engineSystems, &game->gameHeap);
    p.expectTrue(world != nullptr, "world made");
    if (world) {
      p.expectTrue(world->renderScene != nullptr, "world has a render scene");
      p.expectTrue(world->coroutineWaits != nullptr, "world has a coroutine wait list");
      p.expectTrue(world->physicsWorld != nullptr, "world has a physics world");
      p.expectTrue(game->engineSystems.worldSystems->animInstances == &hxWorldAnimInstances,
                   "the animation table is registered");
      p.expectTrue(world->animInstances != nullptr && world->animInstances->heap == &game->animEngine.heap,
                   "world has an animation instance list on the animation heap");
      p.expectTrue(hxBulletHookHeap() == &game->physicsEngine.heap, "the hooks allocate on the physics heap");
      p.expectTrue(world->cameraBlender != nullptr && world->cameraBlender->animEngine == &game->animEngine &&
                       world->cameraBlender->rayQueryUser == world,
                   "world has a camera blender with the animation engine and its ray query");
      const float colour[4] = {0.25f, 0.5f, 0.75f, 1.0f};
      game->engineSystems.worldSystems->setFadeColour(&game->engineSystems, colour);
      p.expectEq(game->quadColor[1], 0.5f, "fade colour from a world");
      hxGameWorld::destroy(world);
    }
    // The script library's component types are registered with the entity manager.
    const hxGameEntityManager& entities = game->entityManager;
    p.expectTrue(entities.constructors[TypeScript] == hxConstructComponent<hxGameEntityComponentScript>,
                 "Script component registered");
    p.expectTrue(entities.constructors[TypeBehaviorTree] == hxConstructComponent<hxGameEntityComponentBehaviorTree>,
                 "BehaviorTree component registered");
    // So are the physics library's, with their level override.
    p.expectTrue(entities.constructors[TypePhysicsRigidBody] ==
                     hxConstructComponent<hxGameEntityComponentPhysicsRigidBody>,
                 "PhysicsRigidBody component registered");
    p.expectTrue(entities.constructors[TypePhysicsRigidBodyScalable] ==
                     hxConstructComponent<hxGameEntityComponentPhysicsRigidBodyScalable>,
                 "PhysicsRigidBodyScalable component registered");
    p.expectTrue(game->worldManager.findComponentOverride(OverrideBodyShapeSize, TypePhysicsRigidBodyScalable) ==
                     hxApplyBodyShapeSizeOverride,
                 "body shape-size override registered");
    p.expectTrue(entities.constructors[TypePhysicsTriggerRegion] ==
                         hxConstructComponent<hxGameEntityComponentPhysicsTriggerRegion> &&
                     entities.constructors[TypePhysicsTriggerRegionScalable] ==
                         hxConstructComponent<hxGameEntityComponentPhysicsTriggerRegionScalable> &&
                     entities.constructors[TypeMovingPhysicsPlatform] ==
                         hxConstructComponent<hxGameEntityComponentMovingPhysicsPlatform> &&
                     entities.constructors[TypePhysicsCollisionShape] ==
                         hxConstructComponent<hxGameEntityComponentPhysicsCollisionShape>,
                 "trigger, platform and collision-shape components registered");
    for (uint32_t type : {TypePhysicsTriggerRegion, TypePhysicsTriggerRegionScalable, TypeMovingPhysicsPlatform})
      p.expectTrue(game->worldManager.findComponentOverride(OverrideTriggerShapeSize, type) ==
                       hxApplyTriggerShapeSizeOverride,
                   "trigger shape-size override registered");
    hxAppCloseAllWindows();
    return true;
  };
  p.expectEq(hxAppMain(game), 0, "exit code");
  p.expectTrue(game->engineSystems.worldSystems == nullptr, "table let go at shutdown");
  p.expectTrue(game->engineSystems.physicsEngine == nullptr, "physics engine let go at shutdown");
  p.expectTrue(hxBulletHookHeap() == nullptr, "the hooks name no heap after shutdown");
}

TEST(ShellDeathTest, WorldsMadeByTheGameReachTheEngineSystems) { EXPECT_IN_OWN_PROCESS(worldsReachTheEngineSystems); }

// The effect manager starts after the animation engine over the particle region, wired to the
// graphics engine, the animation engine, the job system and the file system, with its layouts
// and programs built (no shaders ship); shutdown releases them and destroys its heap, leaving no
// device object alive.
void effectManagerStartsWired(Problems& p, const TempDir&) {
  auto* game = new RecordingGame;
  game->onInit = [&](const hxEngineConfig* config) {
    hxParticleEffectManager& effects = game->particleEffectManager;
    p.expectTrue(game->engineSystems.particleEffectManager == &effects, "engine systems point at the manager");
    p.expectTrue(game->stageDone(hxStageParticles), "particle stage reached");
    const auto* allocation = static_cast<const uint8_t*>(game->engineAllocation);
    uint64_t heapStart = 0;
    for (uint32_t i = 0; i < hxRegionParticleHeap; ++i) heapStart += config->regionSizes[i];
    const uint64_t heapAt = uint64_t(static_cast<const uint8_t*>(effects.heap.mspace) - allocation);
    p.expectTrue(heapAt >= heapStart && heapAt < heapStart + config->regionSizes[hxRegionParticleHeap],
                 "effects heap in its region");
    p.expectTrue(effects.gfx == &game->gfxEngine && effects.animEngine == &game->animEngine &&
                     effects.jobSystem == &game->jobSystem && effects.fileSystem == &game->fileSystem,
                 "manager wired");
    bool built = true;
    for (uint32_t i = 0; i < hxParticleShaderCount; ++i)
      built &= effects.layouts[i] != nullptr && effects.programs[i] != nullptr;
    p.expectTrue(built, "layouts and programs built");
    p.expectTrue(game->entityManager.constructors[TypeParticleEffectInfo] != nullptr, "ParticleEffectInfo registered");
    hxAppCloseAllWindows();
    return true;
  };
  p.expectEq(hxAppMain(game), 0, "exit code");
  p.expectTrue(game->engineSystems.particleEffectManager == nullptr, "manager let go at shutdown");
  p.expectTrue(game->particleEffectManager.heap.mspace == nullptr, "effects heap destroyed");
  p.expectTrue(game->particleEffectManager.programs[0] == nullptr, "programs freed");
  p.expectEq(hxGpuLiveObjectTotal(), 0u, "no device object left");
  delete game;
}

TEST(ShellDeathTest, EffectManagerStartsAfterAnimationAndStopsClean) { EXPECT_IN_OWN_PROCESS(effectManagerStartsWired); }

// The animation engine starts right after the graphics engine over its two regions, wired to
// the file system and the job system; shutdown lets go of the clips still cached.
void animationEngineStartsWired(Problems& p, const TempDir& saves) {
  saves.write("anim/walk.clip", ClipWriter::laidOut({{0.0f, 0.5f, 1.0f}}).bytes());
  saves.write("anim/run.clip", ClipWriter::laidOut({{0.0f, 1.0f}, {0.0f, 1.0f}}).bytes());
  auto* game = new RecordingGame;
  game->onInit = [&](const hxEngineConfig* config) {
    hxAnimEngine& anim = game->animEngine;
    p.expectTrue(game->engineSystems.animEngine == &anim, "engine systems point at the animation engine");
    p.expectTrue(game->stageDone(hxStageAnim), "animation stage reached");
    const auto* allocation = static_cast<const uint8_t*>(game->engineAllocation);
    uint64_t heapStart = 0;
    for (uint32_t i = 0; i < hxRegionAnimHeap; ++i) heapStart += config->regionSizes[i];
    const uint64_t heapAt = uint64_t(static_cast<const uint8_t*>(anim.heap.mspace) - allocation);
    p.expectTrue(heapAt >= heapStart && heapAt < heapStart + config->regionSizes[hxRegionAnimHeap],
                 "animation heap in its region");
    const uint64_t scratchStart = heapStart + config->regionSizes[hxRegionAnimHeap];
    p.expectEq(anim.scratch.base, uint64_t(allocation) + scratchStart, "scratch stack at its region's base");
    p.expectEq(anim.scratch.size, config->regionSizes[hxRegionAnimScratch], "scratch stack size");
    p.expectEq(anim.scratch.top, anim.scratch.base, "scratch top = base");
    p.expectEq(anim.scratch.depth, 0u, "scratch depth");
    p.expectEq(anim.treeCache.seed, 1u, "tree cache seed");
    p.expectTrue(anim.treeCache.clipCache == &anim.clipCache && anim.stateSetCache.treeCache == &anim.treeCache &&
                     anim.layersCache.stateSetCache == &anim.stateSetCache && anim.layersCache.scratch == &anim.scratch,
                 "cache links");
    p.expectTrue(anim.clipCache.heap == &anim.heap && anim.layersCache.assets.map.buckets[5].heap == &anim.heap,
                 "caches on the animation heap");
    p.expectTrue(anim.clipCache.fileSystem == &game->fileSystem, "clip cache reads through the file system");
    p.expectTrue(anim.jobSystem == &game->jobSystem, "job system kept");
    hxFileDrive* drive = game->fileSystem.createFileDrive((saves.path() + "anim").c_str(), 1, 1);
    game->fileSystem.mount(drive);
    p.expectTrue(hxAnimEngine::getClip(&anim.clipCache, "anim/walk.clip") != nullptr, "walk read");
    p.expectTrue(hxAnimEngine::getClip(&anim.clipCache, "anim/run.clip") != nullptr, "run read");
    hxAnimEngine::getClip(&anim.clipCache, "anim/walk.clip");
    p.expectEq(anim.clipCache.assets.map.count, uint64_t(2), "two clips cached");
    hxAppCloseAllWindows();
    return true;
  };
  p.expectEq(hxAppMain(game), 0, "exit code");
  p.expectTrue(game->engineSystems.animEngine == nullptr, "animation engine let go at shutdown");
  p.expectEq(game->animEngine.clipCache.assets.map.count, uint64_t(0), "clip cache empty");
  bool bucketsEmpty = true;
  for (const auto& bucket : game->animEngine.clipCache.assets.map.buckets) bucketsEmpty &= bucket.head == nullptr;
  p.expectTrue(bucketsEmpty, "every clip bucket empty");
  p.expectTrue(game->animEngine.heap.mspace == nullptr, "animation heap destroyed");
  delete game;
}

TEST(ShellDeathTest, AnimationEngineStartsOverItsRegionsAndShutsDownEmpty) {
  EXPECT_IN_OWN_PROCESS(animationEngineStartsWired);
}

// An animation heap that cannot be made leaves the engine running without animation.
void startupWithoutAnimationHeap(Problems& p, const TempDir&) {
  static hxEngineConfig config;
  auto* first = new RecordingGame;
  first->onInit = [](const hxEngineConfig* given) {
    config = *given;  // the program's own configuration
    hxAppCloseAllWindows();
    return true;
  };
  p.expectEq(hxAppMain(first), 0, "exit code of the first run");
  delete first;

  config.enginePackagePath = nullptr;
  config.createWindow = 0;
  config.regionSizes[hxRegionAnimHeap] = 512;  // too small for a heap
  config.regionSizes[hxRegionComponentChainHeap] = 512;  // and the component chain's
  LogCapture log;
  auto* game = new RecordingGame;
  p.expectTrue(hxSteamInit(), "Steam client");
  p.expectTrue(game->startEngine(&config), "engine started");
  p.expectTrue(game->engineStarted(), "every step ran");
  p.expectTrue(!game->stageDone(hxStageAnim), "no animation stage");
  p.expectTrue(game->engineSystems.animEngine == nullptr, "no animation engine");
  p.expectTrue(game->engineSystems.scriptEngine != nullptr, "later systems started");
  p.expectTrue(game->engineSystems.worldSystems->animInstances == nullptr, "no animation table registered");
  p.expectTrue(log.contains("anim engine: cannot make the animation heap"), "logged");
  p.expectTrue(!game->stageDone(hxStageComponentChain) && game->engineSystems.componentFactoryChain == nullptr &&
                   game->entityManager.factory == nullptr,
               "no component chain");
  p.expectTrue(game->engineSystems.gameHeap != nullptr, "the game heap before it started");
  game->shutdownEngine();
  p.expectEq(game->stages, 0u, "every stage undone");
  hxSteamShutdown();
  delete game;
}

TEST(ShellDeathTest, AnAnimationHeapThatCannotBeMadeLeavesTheEngineRunningWithoutAnimation) {
  EXPECT_IN_OWN_PROCESS(startupWithoutAnimationHeap);
}

void steamFailureEndsAtOnce(Problems& p, const TempDir& saves) {
  hxSteamTestFail(hxSteamCallInit, hxSteamFailOffline);
  auto* game = new RecordingGame;
  p.expectEq(hxAppMain(game), 1, "exit code");
  p.expectTrue(!std::filesystem::exists(saves.path() + "TalvikGames"), "no save folder made");
  p.expectEq(hxAppWindows()->count, 0u, "no window");
  p.expectEq(game->stages, 0u, "nothing started");
}

TEST(ShellDeathTest, SteamFailureEndsWithExitCodeOneBeforeAnythingIsMade) {
  EXPECT_IN_OWN_PROCESS(steamFailureEndsAtOnce);
}

// Start-up failures the program survives: everything made is released, the window (if any)
// stays out of the table and the exit code says so.
struct StartupFailure {
  const char* name;
  void (*arrange)();
};
const StartupFailure kStartupFailures[] = {
    {"no display for the window", [] { setenv("SDL_VIDEODRIVER", "no-such-driver", 1); }},
    {"no graphics device", [] { hxGpuInjectFault(hxGpuFaultCreateDevice, 1); }},
};
const StartupFailure* gStartupFailure = nullptr;

void startupFailureReleasesTheEngine(Problems& p, const TempDir&) {
  gStartupFailure->arrange();
  auto* game = new RecordingGame;
  p.expectEq(hxAppMain(game), 2, "exit code");
  p.expectEq(hxAppWindows()->count, 0u, "no window in the table");
  p.expectEq(game->stages, 0u, "every stage undone");
  p.expectTrue(game->engineAllocation == nullptr, "engine allocation freed");
  p.expectEq(hxGpuLiveObjectTotal(), 0u, "graphics objects left alive");
  p.expectTrue(game->engineSystems.behaviorTreeManager == nullptr && game->behaviorTreeManager.heap == nullptr &&
                   game->behaviorTreeManager.trees.map.count == 0 && game->behaviorTreeManager.layouts.map.count == 0,
               "behaviour-tree caches empty, heap gone");
  p.expectTrue(hxSteamGetUserStats() == nullptr, "Steam client shut down");
  p.expectTrue(game->engineSystems.componentFactoryChain == nullptr && game->componentFactoryChain.heap.mspace == nullptr,
               "component chain released");
  p.expectJournal(game->journal.entries(), {});
}

TEST(ShellDeathTest, StartupFailureReleasesWhatWasMadeAndExitsNonZero) {
  for (const StartupFailure& failure : kStartupFailures) {
    SCOPED_TRACE(failure.name);
    gStartupFailure = &failure;
    EXPECT_IN_OWN_PROCESS(startupFailureReleasesTheEngine);
  }
}

void gameInitFailureShutsDown(Problems& p, const TempDir&) {
  auto* game = new RecordingGame;
  game->onInit = [](const hxEngineConfig*) { return false; };
  p.expectEq(hxAppMain(game), 2, "exit code");
  p.expectJournal(game->journal.entries(), {"game.init", "game.quit", "game.postFrame", "game.release"});
  p.expectEq(game->stages, 0u, "every stage undone");
}

TEST(ShellDeathTest, GameInitFailureShutsDownWithoutAFrameAndExitsNonZero) {
  EXPECT_IN_OWN_PROCESS(gameInitFailureShutsDown);
}

// The UI context through the engine's start-up and shutdown: its heap in its region, the font
// shaders of the engine package shared through the cache, its layout and program; the window's
// resize sets its screen size; shutdown releases it. Without the shaders it starts all the same.
void uiContextFollowsTheEngine(Problems& p, const TempDir& saves) {
  for (bool withShaders : {true, false}) {
    const std::string package = saves.path() + (withShaders ? "with/engine/" : "without/engine/");
    if (withShaders) {
      saves.write("with/engine/shaders/common/font.vso_hlsl", shaderFile("fontvs"));
      saves.write("with/engine/shaders/common/font.pso_hlsl", shaderFile("fontps"));
    } else {
      saves.write("without/engine/readme", std::string("no shaders"));
    }
    LogCapture log;
    auto* game = new RecordingGame;
    hxEngineConfig config{};
    config.enginePackagePath = package.c_str();
    for (uint64_t& size : config.regionSizes) size = 4u << 20;
    config.regionSizes[hxRegionGfxHeapA] = 16u << 20;
    config.regionSizes[hxRegionGfxFrameAllocators] = 32u << 20;
    config.regionSizes[hxRegionScript] = 8u << 20;
    config.rendererMode = 2;
    p.expectTrue(game->startEngine(&config), "engine started");
    hxUIContext* ui = game->engineSystems.uiContext;
    p.expectTrue(ui == &game->uiContext, "the record points at the game's context");
    if (ui) {
      p.expectTrue(ui->heap.mspace != nullptr, "UI heap");
      p.expectTrue(ui->drawResources.inputLayout != nullptr, "input layout");
      p.expectTrue(ui->drawResources.program != nullptr, "program");
      p.expectTrue(ui->gfxEngine == &game->gfxEngine, "graphics engine");
      p.expectEq(ui->screenSize.x + ui->screenSize.y + ui->designSize.x, 0.0f, "sizes left to the game");
      p.expectEq(ui->vertexShader != nullptr, withShaders, "vertex shader");
      p.expectEq(ui->pixelShader != nullptr, withShaders, "pixel shader");
      if (withShaders) {
        hxGpuPixelShader* again = game->gfxEngine.shaderCache.loadPixelShader("engine/shaders/common/font.pso");
        p.expectTrue(again == ui->pixelShader, "the cache shares the pixel shader");
        game->gfxEngine.shaderCache.release(again);
      } else {
        p.expectTrue(log.contains("font.vso"), "the missing shader is logged");
      }
      game->resizeWindow(640, 360);
      p.expectEq(ui->screenSize.x, 640.0f, "screen width after resize");
      p.expectEq(ui->screenSize.y, 360.0f, "screen height after resize");
    }
    game->shutdownEngine();
    p.expectTrue(game->engineSystems.uiContext == nullptr, "pointer cleared at shutdown");
    p.expectTrue(game->uiContext.heap.mspace == nullptr, "heap destroyed");
    p.expectEq(hxGpuLiveObjectTotal(), 0u, "graphics objects left alive");
    delete game;
  }
}

TEST(ShellDeathTest, TheUIContextStartsResizesAndStopsWithTheEngine) {
  EXPECT_IN_OWN_PROCESS(uiContextFollowsTheEngine);
}

// The graphics device's messages reach the engine's log from the device's creation (where a back
// end's factory logs its choice) until shutdown.
void deviceMessagesReachTheEngineLog(Problems& p, const TempDir&) {
  hxGpuSetExecutorFactory([](hxGpuDevice*, hxGpuContext*) -> hxGpuExecutor* {
    hxGpuLog("graphics: the test's back end declines\n");
    return nullptr;
  });
  LogCapture log;
  auto* game = new RecordingGame;
  hxEngineConfig config{};
  for (uint64_t& size : config.regionSizes) size = 4u << 20;
  config.regionSizes[hxRegionGfxHeapA] = 16u << 20;
  config.regionSizes[hxRegionGfxFrameAllocators] = 32u << 20;
  config.regionSizes[hxRegionScript] = 8u << 20;
  p.expectTrue(game->startEngine(&config), "engine started");
  p.expectTrue(log.contains("graphics: the test's back end declines"), "the factory's message logged");
  p.expectTrue(std::string(game->gfxEngine.device->device->backendName()) == "stand-in", "the device on the stand-in");
  game->shutdownEngine();
  hxGpuSetExecutorFactory(nullptr);
  hxGpuLog("graphics: a message after shutdown (expected on standard error)\n");
  p.expectTrue(!log.contains("after shutdown"), "not forwarded after shutdown");
  delete game;
}

TEST(ShellDeathTest, TheDevicesMessagesReachTheEngineLogWhileTheEngineRuns) {
  EXPECT_IN_OWN_PROCESS(deviceMessagesReachTheEngineLog);
}

// The font manager and the engine menu through the engine's start-up and shutdown: the font's
// texture, shaders, program and layout; the menu heap over its region, the seven widget textures
// requested in their order, its layout and program; the UI context gets the font manager.
// Without the files both start all the same (empty texture records, no shaders, logged), and
// shutdown leaves no device object alive.
void fontsAndMenuFollowTheEngine(Problems& p, const TempDir& saves) {
  const char* const menuTextures[] = {"checkboxBase", "checkboxTick", "sliderBase", "sliderCursor",
                                      "comboBoxLeftEnd", "comboBoxRightEnd", "comboBoxList"};
  for (bool withFiles : {true, false}) {
    const std::string root = withFiles ? "with/engine/" : "without/engine/";
    const std::vector<uint8_t> texture = TextureFile::laidOut(1, 4, 4, 1, 1, hxGpuFormatR8G8B8A8Unorm).bytes();
    if (withFiles) {
      saves.write(root + "shaders/common/font.vso_hlsl", shaderFile("fontvs"));
      saves.write(root + "shaders/common/font.pso_hlsl", shaderFile("fontps"));
      saves.write(root + "texture/font/font.tex_win_d3d", texture);
      for (const char* name : menuTextures)
        saves.write(root + "texture/menu/" + name + "/" + name + ".tex_win_d3d", texture);
    } else {
      saves.write(root + "readme", std::string("no files"));
    }
    const std::string package = saves.path() + root;
    LogCapture log;
    auto* game = new RecordingGame;
    hxEngineConfig config{};
    config.enginePackagePath = package.c_str();
    for (uint64_t& size : config.regionSizes) size = 4u << 20;
    config.regionSizes[hxRegionGfxHeapA] = 16u << 20;
    config.regionSizes[hxRegionGfxFrameAllocators] = 32u << 20;
    config.regionSizes[hxRegionScript] = 8u << 20;
    config.regionSizes[hxRegionMenuHeap] = 2048;
    config.rendererMode = 2;
    p.expectTrue(game->startEngine(&config), "engine started");
    hxFontManager* fonts = game->engineSystems.fontManager;
    hxMenuManager* menus = game->engineSystems.menuManager;
    p.expectTrue(fonts == &game->fontManager, "the record points at the game's font manager");
    p.expectTrue(menus == &game->menuManager, "the record points at the game's menu manager");
    p.expectTrue(game->uiContext.fontManager == &game->fontManager, "the UI context has the font manager");
    if (fonts && menus) {
      p.expectTrue(fonts->fontTexture != nullptr, "the font's texture record");
      p.expectEq(fonts->fontTexture && fonts->fontTexture->view != nullptr, withFiles, "the font's texture view");
      p.expectEq(fonts->vertexShader != nullptr, withFiles, "font vertex shader");
      p.expectTrue(fonts->program != nullptr && fonts->inputLayout != nullptr, "font program and layout");
      p.expectTrue(menus->heap.mspace != nullptr, "menu heap");
      p.expectTrue(menus->input == &game->inputSystem && menus->gfxEngine == &game->gfxEngine &&
                       menus->fontManager == fonts,
                   "the menu manager's systems");
      p.expectTrue(menus->program != nullptr && menus->inputLayout != nullptr, "menu program and layout");
      p.expectTrue(menus->vertexShader == fonts->vertexShader && menus->pixelShader == fonts->pixelShader,
                   "the font shaders shared through the cache");
      for (uint32_t i = 0; i < hxMenuTextureCount; ++i) {
        hxTexture* t = menus->resources.textures[i];
        p.expectTrue(t != nullptr, "a widget texture record");
        p.expectEq(t && t->view != nullptr, withFiles, "a widget texture's view");
      }
      if (!withFiles) {
        // Each missing texture is logged as it is requested: the messages come in the list's order.
        const std::vector<std::string> messages = log.messages();
        size_t last = 0;
        bool ordered = true;
        for (const char* name : menuTextures) {
          size_t at = messages.size();
          for (size_t i = 0; i < messages.size(); ++i)
            if (messages[i].find(std::string("menu/") + name + "/") != std::string::npos) {
              at = i;
              break;
            }
          ordered = ordered && at < messages.size() && at >= last;
          last = at;
        }
        p.expectTrue(ordered, "the widget textures requested in their order");
        p.expectTrue(log.contains("font.tex"), "the missing font texture is logged");
      }
    }
    game->shutdownEngine();
    p.expectTrue(game->engineSystems.fontManager == nullptr && game->engineSystems.menuManager == nullptr,
                 "pointers cleared at shutdown");
    p.expectTrue(game->menuManager.heap.mspace == nullptr, "menu heap destroyed");
    p.expectEq(hxGpuLiveObjectTotal(), 0u, "graphics objects left alive");
    delete game;
  }
}

TEST(ShellDeathTest, TheFontManagerAndTheEngineMenuStartAndStopWithTheEngine) {
  EXPECT_IN_OWN_PROCESS(fontsAndMenuFollowTheEngine);
}

TEST(Shell, EngineAllocationFailureIsReportedAndLeavesNothingStarted) {
  LogCapture log;
  auto owned = std::make_unique<RecordingGame>();
  RecordingGame& game = *owned;
  hxEngineConfig config{};
  config.regionSizes[0] = UINT64_MAX - 10;  // more than any machine has
  config.regionSizes[1] = 100;              // and a sum that would wrap
  EXPECT_FALSE(game.createWindow(&config));
  EXPECT_EQ(game.stages, 0u);
  EXPECT_TRUE(log.contains("region sizes overflow"));
#if !defined(HX_TEST_ASAN) && !defined(HX_TEST_TSAN)  // sanitizers end the process on such a request
  config.regionSizes[1] = 0;
  EXPECT_FALSE(game.createWindow(&config));
  EXPECT_TRUE(log.contains("engine allocation"));
  EXPECT_EQ(game.stages, 0u);
#endif
  EXPECT_EQ(hxAppWindows()->count, 0u);
}

}  // namespace
