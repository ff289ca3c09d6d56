// Engine start-up, window creation and engine shutdown as two ordered lists of steps. A system
// joins by adding one entry at its place in each list (the comments mark the places of the
// systems that are not part of the engine yet). A start-up step that fails stops start-up only
// when the engine cannot run without it; shutdown runs a step only when the stage it undoes was
// reached, so a failed start-up releases exactly what it made.
#include "engine/core/log.h"
#include "engine/render/gfx_device.h"
#include "engine/render/scene/render_scene.h"
#include "engine/script/world_coroutine_waits.h"
#include "engine/scriptbind/value_classes.h"
#include "engine/shell/app_window.h"
#include "engine/shell/game.h"
#include "platform/os/clock.h"
#include "platform/os/console.h"
#include "platform/os/net.h"
#include "platform/window/window.h"

#include <cstdlib>

namespace {

constexpr uint32_t kWindowStyle = hxWndStyleOverlappedWindow | hxWndStyleVisible;
constexpr uint32_t kClassStyle = 0x23;  // vertical and horizontal redraw, own device context

uint8_t* regionBase(hxGame* game, const hxEngineConfig* config, uint32_t region) {
  uint64_t offset = 0;
  for (uint32_t i = 0; i < region; ++i) offset += config->regionSizes[i];
  return static_cast<uint8_t*>(game->engineAllocation) + offset;
}

// ---- start-up steps

bool allocate(hxGame* game, const hxEngineConfig* config) {
  uint64_t total = 0;
  for (uint64_t size : config->regionSizes) {
    if (size > UINT64_MAX - total) {
      hxLogStub("engine start-up: the region sizes overflow\n");
      return false;
    }
    total += size;
  }
  game->engineAllocation = std::malloc(total);
  if (!game->engineAllocation) {
    hxLogStub("engine start-up: the engine allocation of %llu bytes failed\n", static_cast<unsigned long long>(total));
    return false;
  }
  return true;
}

bool startTimer(hxGame* game, const hxEngineConfig*) {
  game->timer.frequency = hxOsQueryFrequency();
  game->timer.init();
  return true;
}

bool openConsole(hxGame*, const hxEngineConfig* config) {
  if (!config->useConsole) return false;
  hxOsAllocConsole();
  hxOsSetConsoleCtrlHandler(hxConsoleCtrlHandler, true);
  hxOsSetConsoleTitle("Console");
  void* output = hxOsGetStdHandle(hxOsStdOutput);
  hxOsSetConsoleScreenBufferSize(output, 1600, 9000);
  hxOsConsoleRect rect{0, 0, 1599, 8999};
  hxOsSetConsoleWindowInfo(output, true, &rect);
  return true;
}

bool startNet(hxGame*, const hxEngineConfig*) {
  hxOsNetData data;
  if (hxOsNetStartup(hxOsNetVersion22, &data) != 0) {
    hxLogStub("engine start-up: the socket library did not start\n");
    return false;
  }
  return true;
}

bool initThreadTable(hxGame* game, const hxEngineConfig*) {
  game->engineSystems.game = game;
  game->engineSystems.threadTable = &game->threadTable;
  hxThreadTable::init(&game->threadTable);
  return true;
}

bool startJobs(hxGame* game, const hxEngineConfig* config) {
  // Workers that did not start are logged by init; the others serve the engine.
  hxJobSystem::init(&game->jobSystem, &game->threadTable, regionBase(game, config, hxRegionJobHeap),
                    config->regionSizes[hxRegionJobHeap]);
  game->engineSystems.jobSystem = &game->jobSystem;
  return true;
}

bool startInput(hxGame* game, const hxEngineConfig* config) {
  hxInputSystem::startup(&game->inputSystem, config->windowX, config->windowY);
  game->engineSystems.inputSystem = &game->inputSystem;
  return true;
}

bool startFiles(hxGame* game, const hxEngineConfig* config) {
  if (!game->fileSystem.startup(regionBase(game, config, hxRegionFileSystemHeap),
                                config->regionSizes[hxRegionFileSystemHeap], &game->jobSystem,
                                config->enginePackagePath)) {
    hxLogStub("engine start-up: the file system's heap could not be made\n");
    return false;
  }
  if (!config->enginePackagePath) game->onNoEnginePackage();
  game->engineSystems.fileSystem = &game->fileSystem;
  return true;
}

bool startLinePoints(hxGame* game, const hxEngineConfig* config) {
  hxHeap::create(&game->linePointsHeap, regionBase(game, config, hxRegionPointListHeap),
                 config->regionSizes[hxRegionPointListHeap]);
  if (!game->linePointsHeap.mspace) {
    hxLogStub("engine start-up: the point-list cache's heap could not be made\n");
    return false;
  }
  game->linePointsCache.init(&game->fileSystem, &game->linePointsHeap);
  game->engineSystems.linePointsCache = &game->linePointsCache;
  return true;
}

bool startGfx(hxGame* game, const hxEngineConfig* config) {
  hxGfxEngine& gfx = game->gfxEngine;
  // The frame allocators' region is followed by one nobody uses.
  if (!gfx.init(&game->jobSystem, &game->fileSystem, regionBase(game, config, hxRegionGfxHeapA),
                config->regionSizes[hxRegionGfxHeapA], regionBase(game, config, hxRegionGfxHeapB),
                config->regionSizes[hxRegionGfxHeapB], regionBase(game, config, hxRegionGfxFrameAllocators),
                config->regionSizes[hxRegionGfxFrameAllocators], config->rendererMode)) {
    return false;
  }
  hxGpuSetPresenter(hxWndPresentPixels);
  game->engineSystems.gfxEngine = &gfx;
  return true;
}

bool startScript(hxGame* game, const hxEngineConfig* config) {
  hxScriptBindInstallValueClasses();
  if (!game->scriptEngine.init(&game->jobSystem, &game->fileSystem, regionBase(game, config, hxRegionScript),
                               config->regionSizes[hxRegionScript])) {
    return false;
  }
  game->engineSystems.scriptEngine = &game->scriptEngine;
  return true;
}

bool startSteam(hxGame* game, const hxEngineConfig*) {
  hxDistributionSteamPlayerStat::startup(&game->distributionManager, &game->inputSystem);
  game->engineSystems.distributionManager = &game->distributionManager;
  return true;
}

void resizeAfterPush(void* game) {
  hxGame* g = static_cast<hxGame*>(game);
  g->resizeWindow(g->windowWidth, g->windowHeight);
}

void onSequenceFinished(hxGameEngineSystems* systems, hxGameWorld* world, hxSequence* sequence, const char* name) {
  hxGameState* top = systems->gameStateManager ? systems->gameStateManager->topState() : nullptr;
  if (top) top->onSequenceFinished(world, sequence, name);
}

void setFadeColour(hxGameEngineSystems* systems, const float colour[4]) {
  for (int i = 0; i < 4; ++i) systems->game->quadColor[i] = colour[i];
}

// Worlds made from now on reach the per-world systems of the libraries that exist; each later
// library adds its entry here (animation instances, physics, particles, audio emitters,
// sequences, camera blender).
void registerWorldSystems(hxGame* game) {
  hxWorldSystemTable& table = game->worldSystemTable;
  table = hxWorldSystemTable{};
  table.renderScene = hxRenderSceneWorldOps();
  if (game->stageDone(hxStageScript)) table.coroutineWaits = &hxScriptWorldCoroutineWaits;
  table.sequenceFinished = onSequenceFinished;
  table.setFadeColour = setFadeColour;
  game->engineSystems.worldSystems = &table;
}

bool startGameHeap(hxGame* game, const hxEngineConfig* config) {
  hxHeap::create(&game->gameHeap, regionBase(game, config, hxRegionGameHeap), config->regionSizes[hxRegionGameHeap]);
  if (!game->gameHeap.mspace) {
    hxLogStub("engine start-up: the game heap could not be made\n");
    return false;
  }
  hxGameEngineSystems* systems = &game->engineSystems;
  systems->gameHeap = &game->gameHeap;
  systems->entityManager = &game->entityManager;
  systems->worldManager = &game->worldManager;
  systems->levelResourceCache = &game->levelResourceCache;
  systems->gameStateManager = &game->stateManager;
  systems->saveLoader = &game->saveLoader;
  game->endOfFrameJobs.clear();
  game->endOfFrameJobs.heap = &game->gameHeap;
  game->stateManager.init(systems, &game->gameHeap, &game->endOfFrameJobs, resizeAfterPush, game);
  game->entityManager.init(systems, &game->gameHeap);
  game->worldManager.init(systems, &game->gameHeap);
  game->levelResourceCache.init(&game->fileSystem, &game->gameHeap);
  game->saveLoader.setHeap(&game->gameHeap);
  registerWorldSystems(game);
  return true;
}

bool finishStartup(hxGame* game, const hxEngineConfig*) {
  // The script binders of the engine classes are registered here.
  if (game->stageDone(hxStageScript)) game->scriptEngine.collectFull();
  hxHotReload::sortCallbacksByPriority(&game->fileSystem.hotReload);
  return true;
}

struct StartupStep {
  hxEngineStage stage;
  bool required;  // the engine cannot run without it
  bool (*run)(hxGame* game, const hxEngineConfig* config);
};

constexpr StartupStep kStartup[] = {
    {hxStageAllocation, true, allocate},
    {hxStageTimer, true, startTimer},
    {hxStageConsole, false, openConsole},
    {hxStageNet, false, startNet},
    {hxStageThreadTable, true, initThreadTable},
    {hxStageJobSystem, true, startJobs},
    {hxStageInput, true, startInput},
    {hxStageFileSystem, true, startFiles},
    {hxStageLinePoints, true, startLinePoints},
    {hxStageGfx, true, startGfx},
    // Then, in this order: the animation engine, physics, particle effects, audio (its device
    // started by a job on the audio worker, waited for) and the behaviour-tree manager.
    {hxStageScript, false, startScript},
    // Then fonts, the engine menu and the second 2D drawing context.
    {hxStageSteam, true, startSteam},
    {hxStageGameHeap, true, startGameHeap},
    // Then the component-factory chain.
    {hxStageEngine, true, finishStartup},
};

// ---- shutdown steps

void drainRendering(hxGame* game) {
  game->gfxEngine.drainRenderCommands();
  game->gfxEngine.context->context->clearState();
}

void releaseFade(hxGame* game) {
  hxGfxEngine& gfx = game->gfxEngine;
  hxReleaseConstantBuffer(&gfx.heapA, game->fadeConstants);
  hxFree(&gfx.heapA, game->fadeProgram);
  if (game->fadeVertexShader) gfx.shaderCache.release(game->fadeVertexShader);
  if (game->fadePixelShader) gfx.shaderCache.release(game->fadePixelShader);
  game->fadeConstants = nullptr;
  game->fadeProgram = nullptr;
  game->fadeVertexShader = nullptr;
  game->fadePixelShader = nullptr;
}

void runQueuedChange(hxGame* game) { game->runEndOfFrameJobs(); }

void releaseGame(hxGame* game) { game->release(); }

void releaseStates(hxGame* game) { game->stateManager.releaseAll(); }

void releaseGameHeap(hxGame* game) {
  // Nothing may stay listed on a heap about to go: the caches would free it again on exit.
  game->worldManager.levelFiles.map.clear();
  game->levelResourceCache.definitions.map.clear();
  game->saveLoader.clear();
  game->endOfFrameJobs.clear();
  hxHeap::destroy(&game->gameHeap);
  game->engineSystems.gameHeap = nullptr;
  game->engineSystems.gameStateManager = nullptr;
  game->engineSystems.entityManager = nullptr;
  game->engineSystems.worldManager = nullptr;
  game->engineSystems.levelResourceCache = nullptr;
  game->engineSystems.saveLoader = nullptr;
  game->engineSystems.worldSystems = nullptr;
}

void shutdownGfx(hxGame* game) {
  game->gfxEngine.shutdown();
  hxGpuSetPresenter(nullptr);
  game->engineSystems.gfxEngine = nullptr;
}

void releaseScript(hxGame* game) {
  game->scriptEngine.release();
  game->engineSystems.scriptEngine = nullptr;
}

void shutdownFiles(hxGame* game) {
  game->fileSystem.shutdown();
  game->engineSystems.fileSystem = nullptr;
}

void shutdownInput(hxGame* game) {
  hxInputSystem::shutdown(&game->inputSystem);
  game->engineSystems.inputSystem = nullptr;
}

void releaseLinePoints(hxGame* game) {
  game->linePointsCache.lists.map.clear();
  hxHeap::destroy(&game->linePointsHeap);
  game->engineSystems.linePointsCache = nullptr;
}

void shutdownJobs(hxGame* game) {
  // Also deletes the thread table's lock.
  hxJobSystem::shutdown(&game->jobSystem);
  game->engineSystems.jobSystem = nullptr;
  game->engineSystems.threadTable = nullptr;
}

void releaseThreadTable(hxGame* game) {
  if (game->stageDone(hxStageJobSystem)) return;  // the job system's shutdown did it
  hxThreadTable::release(&game->threadTable);
  game->engineSystems.threadTable = nullptr;
}

void shutdownSteam(hxGame* game) {
  hxDistributionSteamPlayerStat::shutdown(&game->distributionManager);
  game->engineSystems.distributionManager = nullptr;
}

void cleanupNet(hxGame*) { hxOsNetCleanup(); }

void closeConsole(hxGame*) { hxOsFreeConsole(); }

void freeAllocation(hxGame* game) {
  std::free(game->engineAllocation);
  game->engineAllocation = nullptr;
  game->engineSystems.game = nullptr;
}

struct ShutdownStep {
  hxEngineStage needs;  // the step runs only when this stage was reached
  void (*run)(hxGame* game);
};

constexpr ShutdownStep kShutdown[] = {
    {hxStageGfx, drainRendering},
    // Audio is flushed here.
    {hxStageGameInit, runQueuedChange},
    {hxStageFade, releaseFade},
    {hxStageGameInit, releaseGame},
    {hxStageGameHeap, releaseStates},
    {hxStageGameHeap, releaseGameHeap},
    // Then, in this order: the component-factory chain, the second 2D drawing context, the
    // engine menu, fonts, animation, physics, particles, audio (its back end on the audio
    // worker) and the behaviour-tree manager.
    {hxStageScript, releaseScript},
    {hxStageGfx, shutdownGfx},
    {hxStageFileSystem, shutdownFiles},
    {hxStageInput, shutdownInput},
    {hxStageLinePoints, releaseLinePoints},
    {hxStageJobSystem, shutdownJobs},
    {hxStageThreadTable, releaseThreadTable},
    {hxStageSteam, shutdownSteam},
    {hxStageNet, cleanupNet},
    {hxStageConsole, closeConsole},
    {hxStageAllocation, freeAllocation},
};

// Missing shaders leave their slots empty: the quad is then drawn with nothing bound.
void createFade(hxGame* game) {
  hxGfxEngine& gfx = game->gfxEngine;
  game->fadeConstants = gfx.createConstantBuffer({"quadColor", hxConstantFloat4, 1, 0});
  game->fadeVertexShader = gfx.shaderCache.loadVertexShader("engine/shaders/postprocess/postprocess.vso");
  game->fadePixelShader = gfx.shaderCache.loadPixelShader("engine/shaders/common/fullScreenQuad.pso");
  game->fadeProgram = static_cast<hxShaderProgram*>(hxAlloc(&gfx.heapA, sizeof(hxShaderProgram)));
  if (game->fadeProgram) *game->fadeProgram = {game->fadeVertexShader, nullptr, nullptr, nullptr, game->fadePixelShader};
  else hxLogStub("fade: out of memory for its shader program\n");
  game->markStage(hxStageFade);
}

}  // namespace

bool hxGame::startEngine(const hxEngineConfig* config) {
  for (const StartupStep& step : kStartup) {
    if (step.run(this, config)) {
      markStage(step.stage);
    } else if (step.required) {
      hxLogStub("engine start-up failed; releasing what was made\n");
      shutdownEngine();
      return false;
    }
  }
  return true;
}

void hxGame::shutdownEngine() {
  for (const ShutdownStep& step : kShutdown)
    if (stageDone(step.needs)) step.run(this);
  stages = 0;
}

bool hxGame::createWindow(const hxEngineConfig* config) {
  if (!startEngine(config)) return false;
  void* created = nullptr;
  if (!config->createWindow) {
    created = config->windowHandle;
  } else {
    hxWindowListener listener{onKeyUp,    onKeyDown,     onCharacter,     onMouseButtonUp, onMouseButtonDown,
                              onMouseWheel, onTouchBegan, onTouchMoved,   onTouchEnded,    onWindowMoved,
                              onWindowResized, onActivate, onFrame,       [](void*) {},    onWindowClosed,
                              this};
    hxWndClass windowClass{kClassStyle, hxAppWindowProc, config->instance,
                           hxWndLoadCursor(nullptr, hxWndCursorArrow), nullptr, config->title};
    bool registered = hxWndRegisterClass(&windowClass) || hxWndGetLastError() == hxWndErrorClassExists;
    if (registered) {
      hxWndRect rect{config->windowX, config->windowY, config->windowX + config->windowWidth,
                     config->windowY + config->windowHeight};
      hxWndAdjustWindowRect(&rect, kWindowStyle, false, 0);
      created = hxWndCreateWindow(0, config->title, config->title, kWindowStyle, rect.left, rect.top,
                                  rect.right - rect.left, rect.bottom - rect.top, nullptr, nullptr, config->instance,
                                  nullptr);
    }
    if (created) {
      hxWndShowWindow(created, hxWndShowShow);
      hxWndUpdateWindow(created);
      if (!hxAppAddWindow(created, &listener)) {
        hxWndDestroyWindow(created);
        created = nullptr;
      }
    }
    if (!created) {
      hxLogStub("window creation failed (error %u); shutting the engine down\n", hxWndGetLastError());
      shutdownEngine();
      return false;
    }
  }
  window = created;
  windowWidth = uint32_t(config->windowWidth);
  windowHeight = uint32_t(config->windowHeight);
  createFade(this);
  quadColor[0] = quadColor[1] = quadColor[2] = quadColor[3] = 0.0f;
  fadeActive = 0;
  fadeDirection = -1.0f;
  fadeValue = 0.0f;
  return true;
}
