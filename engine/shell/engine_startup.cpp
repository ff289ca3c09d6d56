// Engine start-up, window creation and engine shutdown as two ordered lists of modules: the
// libraries' modules (hxEngineModule, each from its library's module header) and the shell's own
// steps for core and for what the game object wires itself, in the one form. A start-up step
// that fails stops start-up only when the engine cannot run without it; shutdown runs a step
// only when the stage it undoes was reached, so a failed start-up releases exactly what it made.
//
// How a library joins: it gets its folder and its module header declaring one hxEngineModule
// record (its start-up and shutdown steps, its per-world operations, its component constructors
// and its script binders, each null when it has none); its system object becomes a member of
// hxGame and of hxGameEngineSystems where the engine holds one; and it takes one line in
// kStartup at its place in the start-up order (with its stage bit, whether the engine needs it,
// its system object and the regions it asks for) and, when it has a shutdown step, one line in
// kShutdown at its place in the shutdown order. A library absent from the lists is absent from
// the engine: worlds hold none of its per-world systems.
#include "engine/anim/anim_module.h"
#include "engine/anim/components/anim_components_module.h"
#include "engine/anim/ik/anim_ik_module.h"
#include "engine/audio/audio_module.h"
#include "engine/camera/camera_component.h"
#include "engine/camera/camera_module.h"
#include "engine/core/engine_module.h"
#include "engine/core/log.h"
#include "engine/framework/world_anim_instances.h"
#include "engine/particles/particles_module.h"
#include "engine/physics/physics_module.h"
#include "engine/render/gfx_device.h"
#include "engine/render/render_module.h"
#include "engine/render/scene/scene_module.h"
#include "engine/script/script_module.h"
#include "engine/scriptbind/engine_classes.h"
#include "engine/scriptbind/scriptbind_module.h"
#include "engine/shell/app_window.h"
#include "engine/shell/game.h"
#include "engine/shell/game_class.h"
#include "engine/ui/ui_module.h"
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

// ---- the shell's own steps: core, and the systems the game object wires to itself

hxGame* gameOf(const hxEngineModuleContext* context) { return static_cast<hxGame*>(context->owner); }

const hxEngineConfig* configOf(const hxEngineModuleContext* context) {
  return static_cast<const hxEngineConfig*>(context->config);
}

bool allocate(const hxEngineModuleContext* context) {
  hxGame* game = gameOf(context);
  uint64_t total = 0;
  for (uint64_t size : configOf(context)->regionSizes) {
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

void freeAllocation(const hxEngineModuleContext* context) {
  hxGame* game = gameOf(context);
  std::free(game->engineAllocation);
  game->engineAllocation = nullptr;
  game->engineSystems.game = nullptr;
}

bool startTimer(const hxEngineModuleContext* context) {
  hxGame* game = gameOf(context);
  game->timer.frequency = hxOsQueryFrequency();
  game->timer.init();
  return true;
}

bool openConsole(const hxEngineModuleContext* context) {
  if (!configOf(context)->useConsole) return false;
  hxOsAllocConsole();
  hxOsSetConsoleCtrlHandler(hxConsoleCtrlHandler, true);
  hxOsSetConsoleTitle("Console");
  void* output = hxOsGetStdHandle(hxOsStdOutput);
  hxOsSetConsoleScreenBufferSize(output, 1600, 9000);
  hxOsConsoleRect rect{0, 0, 1599, 8999};
  hxOsSetConsoleWindowInfo(output, true, &rect);
  return true;
}

void closeConsole(const hxEngineModuleContext*) { hxOsFreeConsole(); }

bool startNet(const hxEngineModuleContext*) {
  hxOsNetData data;
  if (hxOsNetStartup(hxOsNetVersion22, &data) != 0) {
    hxLogStub("engine start-up: the socket library did not start\n");
    return false;
  }
  return true;
}

void cleanupNet(const hxEngineModuleContext*) { hxOsNetCleanup(); }

bool initThreadTable(const hxEngineModuleContext* context) {
  hxGame* game = gameOf(context);
  game->engineSystems.game = game;
  game->engineSystems.threadTable = &game->threadTable;
  hxThreadTable::init(&game->threadTable);
  return true;
}

void releaseThreadTable(const hxEngineModuleContext* context) {
  hxGame* game = gameOf(context);
  if (game->stageDone(hxStageJobSystem)) return;  // the job system's shutdown did it
  hxThreadTable::release(&game->threadTable);
  game->engineSystems.threadTable = nullptr;
}

bool startJobs(const hxEngineModuleContext* context) {
  hxGame* game = gameOf(context);
  // Workers that did not start are logged by init; the others serve the engine.
  hxJobSystem::init(&game->jobSystem, &game->threadTable, context->regions[0].base, context->regions[0].size);
  game->engineSystems.jobSystem = &game->jobSystem;
  return true;
}

void shutdownJobs(const hxEngineModuleContext* context) {
  hxGame* game = gameOf(context);
  // Also deletes the thread table's lock.
  hxJobSystem::shutdown(&game->jobSystem);
  game->engineSystems.jobSystem = nullptr;
  game->engineSystems.threadTable = nullptr;
}

bool startInput(const hxEngineModuleContext* context) {
  hxGame* game = gameOf(context);
  hxInputSystem::startup(&game->inputSystem, configOf(context)->windowX, configOf(context)->windowY);
  game->engineSystems.inputSystem = &game->inputSystem;
  return true;
}

void shutdownInput(const hxEngineModuleContext* context) {
  hxGame* game = gameOf(context);
  hxInputSystem::shutdown(&game->inputSystem);
  game->engineSystems.inputSystem = nullptr;
}

bool startFiles(const hxEngineModuleContext* context) {
  hxGame* game = gameOf(context);
  const hxEngineConfig* config = configOf(context);
  if (!game->fileSystem.startup(context->regions[0].base, context->regions[0].size, &game->jobSystem,
                                config->enginePackagePath)) {
    hxLogStub("engine start-up: the file system's heap could not be made\n");
    return false;
  }
  if (!config->enginePackagePath) game->onNoEnginePackage();
  game->engineSystems.fileSystem = &game->fileSystem;
  return true;
}

void shutdownFiles(const hxEngineModuleContext* context) {
  hxGame* game = gameOf(context);
  game->fileSystem.shutdown();
  game->engineSystems.fileSystem = nullptr;
}

bool startLinePoints(const hxEngineModuleContext* context) {
  hxGame* game = gameOf(context);
  hxHeap::create(&game->linePointsHeap, context->regions[0].base, context->regions[0].size);
  if (!game->linePointsHeap.mspace) {
    hxLogStub("engine start-up: the point-list cache's heap could not be made\n");
    return false;
  }
  game->linePointsCache.init(&game->fileSystem, &game->linePointsHeap);
  game->engineSystems.linePointsCache = &game->linePointsCache;
  return true;
}

void releaseLinePoints(const hxEngineModuleContext* context) {
  hxGame* game = gameOf(context);
  game->linePointsCache.lists.map.clear();
  hxHeap::destroy(&game->linePointsHeap);
  game->engineSystems.linePointsCache = nullptr;
}

bool startSteam(const hxEngineModuleContext* context) {
  hxGame* game = gameOf(context);
  hxDistributionSteamPlayerStat::startup(&game->distributionManager, &game->inputSystem);
  game->engineSystems.distributionManager = &game->distributionManager;
  return true;
}

void shutdownSteam(const hxEngineModuleContext* context) {
  hxGame* game = gameOf(context);
  hxDistributionSteamPlayerStat::shutdown(&game->distributionManager);
  game->engineSystems.distributionManager = nullptr;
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

void registerWorldSystems(hxGame* game);
void registerComponents(hxGame* game);

// Cameras take their aspect from the game window's size.
void gameWindowSize(hxGameEngineSystems* systems, uint32_t* width, uint32_t* height) {
  if (!systems->game) return;
  *width = systems->game->windowWidth;
  *height = systems->game->windowHeight;
}

// The game heap and the world library's systems on it, wired to the game's end-of-frame list,
// its resize and its fade.
bool startGameHeap(const hxEngineModuleContext* context) {
  hxGame* game = gameOf(context);
  hxHeap::create(&game->gameHeap, context->regions[0].base, context->regions[0].size);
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
  hxCameraSetWindowSizeFunction(gameWindowSize);
  registerComponents(game);
  game->worldManager.init(systems, &game->gameHeap);
  game->levelResourceCache.init(&game->fileSystem, &game->gameHeap);
  game->saveLoader.setHeap(&game->gameHeap);
  registerWorldSystems(game);
  return true;
}

void releaseGameHeap(const hxEngineModuleContext* context) {
  hxGame* game = gameOf(context);
  // Nothing may stay listed on a heap about to go: the caches would free it again on exit.
  game->worldManager.levelFiles.map.clear();
  game->levelResourceCache.definitions.map.clear();
  game->saveLoader.clear();
  game->endOfFrameJobs.clear();
  game->entityManager.saidTemplates.keys.clear();
  hxHeap::destroy(&game->gameHeap);
  game->engineSystems.gameHeap = nullptr;
  game->engineSystems.gameStateManager = nullptr;
  game->engineSystems.entityManager = nullptr;
  game->engineSystems.worldManager = nullptr;
  game->engineSystems.levelResourceCache = nullptr;
  game->engineSystems.saveLoader = nullptr;
  game->engineSystems.worldSystems = nullptr;
}

bool finishStartup(const hxEngineModuleContext* context) {
  hxGame* game = gameOf(context);
  if (game->stageDone(hxStageScript)) {
    game->scriptEngine.registerEngineClasses(&game->engineSystems);
    game->scriptEngine.collectFull();
  }
  hxHotReload::sortCallbacksByPriority(&game->fileSystem.hotReload);
  return true;
}

// Shutdown only: what runs before the systems go.
void drainRendering(const hxEngineModuleContext* context) {
  hxGame* game = gameOf(context);
  game->gfxEngine.drainRenderCommands();
  game->gfxEngine.context->context->clearState();
}

void announceQuit(const hxEngineModuleContext* context) { gameOf(context)->onQuit(); }

void runQueuedChange(const hxEngineModuleContext* context) { gameOf(context)->runEndOfFrameJobs(); }

void releaseFade(const hxEngineModuleContext* context) {
  hxGame* game = gameOf(context);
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

void releaseGame(const hxEngineModuleContext* context) { gameOf(context)->release(); }

void releaseStates(const hxEngineModuleContext* context) { gameOf(context)->stateManager.releaseAll(); }

// The Game script class reads the application object: the shell hands its binder's factory to
// the engine's class table.
void handOverGameClass(hxScriptEngine*) { hxScriptBindSetGameFactory(hxScriptBindGameCreate); }

constexpr hxEngineModule shellStep(const char* name, bool (*startup)(const hxEngineModuleContext*),
                                   void (*shutdown)(const hxEngineModuleContext*)) {
  return {name, startup, shutdown, nullptr, nullptr, nullptr};
}

constexpr hxEngineModule kAllocation = shellStep("allocation", allocate, freeAllocation);
constexpr hxEngineModule kTimer = shellStep("timer", startTimer, nullptr);
constexpr hxEngineModule kConsole = shellStep("console", openConsole, closeConsole);
constexpr hxEngineModule kNet = shellStep("net", startNet, cleanupNet);
constexpr hxEngineModule kThreadTable = shellStep("thread table", initThreadTable, releaseThreadTable);
constexpr hxEngineModule kJobs = shellStep("jobs", startJobs, shutdownJobs);
constexpr hxEngineModule kInput = shellStep("input", startInput, shutdownInput);
constexpr hxEngineModule kFiles = shellStep("files", startFiles, shutdownFiles);
constexpr hxEngineModule kLinePoints = shellStep("point lists", startLinePoints, releaseLinePoints);
constexpr hxEngineModule kSteam = shellStep("steam", startSteam, shutdownSteam);
constexpr hxEngineModule kGameHeap = shellStep("game heap", startGameHeap, releaseGameHeap);
constexpr hxEngineModule kFinish = shellStep("finish", finishStartup, nullptr);
constexpr hxEngineModule kDrainRendering = shellStep("drain rendering", nullptr, drainRendering);
constexpr hxEngineModule kQuit = shellStep("quit", nullptr, announceQuit);
constexpr hxEngineModule kQueuedChange = shellStep("queued change", nullptr, runQueuedChange);
constexpr hxEngineModule kFade = shellStep("fade", nullptr, releaseFade);
constexpr hxEngineModule kGame = shellStep("game", nullptr, releaseGame);
constexpr hxEngineModule kStates = shellStep("states", nullptr, releaseStates);
constexpr hxEngineModule kGameClass = {"game class", nullptr, nullptr, nullptr, nullptr, handOverGameClass};

// ---- the lists

constexpr uint32_t kMaxRegions = 3;

struct StartupRow {
  // The bit its start-up step sets; for a module without one, the stage of the library it
  // serves, which must have been reached for its per-world systems to be registered.
  hxEngineStage stage;
  bool required;        // the engine cannot run without it
  const hxEngineModule* module;
  void* (*system)(hxGame* game);  // the system object the game holds for it; null: none
  uint32_t regionCount;
  hxEngineRegion regions[kMaxRegions];  // the regions its module asks for, in its order
};

constexpr StartupRow kStartup[] = {
    {hxStageAllocation, true, &kAllocation, nullptr, 0, {}},
    {hxStageTimer, true, &kTimer, nullptr, 0, {}},
    {hxStageConsole, false, &kConsole, nullptr, 0, {}},
    {hxStageNet, false, &kNet, nullptr, 0, {}},
    {hxStageThreadTable, true, &kThreadTable, nullptr, 0, {}},
    {hxStageJobSystem, true, &kJobs, nullptr, 1, {hxRegionJobHeap}},
    {hxStageInput, true, &kInput, nullptr, 0, {}},
    {hxStageFileSystem, true, &kFiles, nullptr, 1, {hxRegionFileSystemHeap}},
    {hxStageLinePoints, true, &kLinePoints, nullptr, 1, {hxRegionPointListHeap}},
    {hxStageGfx, true, &hxRenderModule, [](hxGame* g) -> void* { return &g->gfxEngine; }, 3,
     {hxRegionGfxHeapA, hxRegionGfxHeapB, hxRegionGfxFrameAllocators}},
    {hxStageGfx, false, &hxRenderSceneModule, nullptr, 0, {}},
    {hxStageAnim, false, &hxAnimModule, [](hxGame* g) -> void* { return &g->animEngine; }, 2,
     {hxRegionAnimHeap, hxRegionAnimScratch}},
    {hxStageAnim, false, &hxWorldAnimInstancesModule, nullptr, 0, {}},
    {hxStageAnim, false, &hxAnimComponentsModule, nullptr, 0, {}},
    {hxStagePhysics, false, &hxPhysicsModule, [](hxGame* g) -> void* { return &g->physicsEngine; }, 1,
     {hxRegionPhysicsHeap}},
    {hxStageAnim, false, &hxAnimIKModule, nullptr, 0, {}},
    {hxStageGfx, false, &hxCameraModule, nullptr, 0, {}},
    {hxStageParticles, false, &hxParticlesModule, [](hxGame* g) -> void* { return &g->particleEffectManager; }, 1,
     {hxRegionParticleHeap}},
    {hxStageAudio, true, &hxAudioModule, [](hxGame* g) -> void* { return &g->audioManager; }, 2,
     {hxRegionAudioHeapA, hxRegionAudioHeapB}},
    {hxStageScript, false, &hxScriptBindModule, nullptr, 0, {}},
    {hxStageScript, false, &kGameClass, nullptr, 0, {}},
    {hxStageBehaviorTrees, false, &hxBehaviorTreeModule, [](hxGame* g) -> void* { return &g->behaviorTreeManager; },
     1, {hxRegionBehaviorTreeHeap}},
    {hxStageScript, false, &hxScriptModule, [](hxGame* g) -> void* { return &g->scriptEngine; }, 1, {hxRegionScript}},
    {hxStageFonts, false, &hxFontModule, [](hxGame* g) -> void* { return &g->fontManager; }, 0, {}},
    {hxStageMenu, false, &hxMenuModule, [](hxGame* g) -> void* { return &g->menuManager; }, 1, {hxRegionMenuHeap}},
    {hxStageUI, false, &hxUIModule, [](hxGame* g) -> void* { return &g->uiContext; }, 1, {hxRegionUIContextHeap}},
    {hxStageSteam, true, &kSteam, nullptr, 0, {}},
    {hxStageGameHeap, true, &kGameHeap, nullptr, 1, {hxRegionGameHeap}},
    {hxStageComponentChain, false, &hxComponentFactoryChainModule,
     [](hxGame* g) -> void* { return &g->componentFactoryChain; }, 1, {hxRegionComponentChainHeap}},
    {hxStageEngine, true, &kFinish, nullptr, 0, {}},
};

struct ShutdownRow {
  hxEngineStage needs;  // the step runs only when this stage was reached
  const hxEngineModule* module;
};

// The states go before the game object's release: they hold the game's data (its context record,
// which a state's release may still save from) and draw through its render objects.
constexpr ShutdownRow kShutdown[] = {
    {hxStageGfx, &kDrainRendering},
    {hxStageAudio, &hxAudioFlushModule},
    {hxStageGameInit, &kQuit},
    {hxStageGameInit, &kQueuedChange},
    {hxStageFade, &kFade},
    {hxStageGameHeap, &kStates},
    {hxStageGameInit, &kGame},
    {hxStageGameHeap, &kGameHeap},
    {hxStageComponentChain, &hxComponentFactoryChainModule},
    {hxStageUI, &hxUIModule},
    {hxStageMenu, &hxMenuModule},
    {hxStageFonts, &hxFontModule},
    {hxStageAnim, &hxAnimModule},
    {hxStagePhysics, &hxPhysicsModule},
    {hxStageParticles, &hxParticlesModule},
    {hxStageAudio, &hxAudioModule},
    {hxStageBehaviorTrees, &hxBehaviorTreeModule},
    {hxStageScript, &hxScriptModule},
    {hxStageGfx, &hxRenderModule},
    {hxStageFileSystem, &kFiles},
    {hxStageInput, &kInput},
    {hxStageLinePoints, &kLinePoints},
    {hxStageJobSystem, &kJobs},
    {hxStageThreadTable, &kThreadTable},
    {hxStageSteam, &kSteam},
    {hxStageNet, &kNet},
    {hxStageConsole, &kConsole},
    {hxStageAllocation, &kAllocation},
};

// The component types of the listed libraries whose stage was reached; without them the entity
// manager makes no component of those types.
void registerComponents(hxGame* game) {
  for (const StartupRow& row : kStartup) {
    if (row.module->registerComponents && game->stageDone(row.stage)) row.module->registerComponents(&game->entityManager);
  }
}

// Worlds made from now on reach the per-world systems of the listed libraries whose stage was
// reached, and the game's two answers.
void registerWorldSystems(hxGame* game) {
  hxWorldSystemTable& table = game->worldSystemTable;
  table = hxWorldSystemTable{};
  for (const StartupRow& row : kStartup) {
    if (row.module->registerWorldSystems && game->stageDone(row.stage)) row.module->registerWorldSystems(&table);
  }
  table.sequenceFinished = onSequenceFinished;
  table.setFadeColour = setFadeColour;
  game->engineSystems.worldSystems = &table;
}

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
  // Every host that starts binds the script classes of the listed libraries.
  for (const StartupRow& row : kStartup)
    if (row.module->registerScriptBinders) row.module->registerScriptBinders(&scriptEngine);
  for (const StartupRow& row : kStartup) {
    if (!row.module->startup) continue;
    hxMemoryRegion regions[kMaxRegions] = {};
    for (uint32_t i = 0; i < row.regionCount; ++i)
      regions[i] = {regionBase(this, config, row.regions[i]), config->regionSizes[row.regions[i]]};
    const hxEngineModuleContext context{&engineSystems, row.system ? row.system(this) : nullptr, regions,
                                        config->rendererMode, this, config};
    if (row.module->startup(&context)) {
      markStage(row.stage);
    } else if (row.required) {
      hxLogStub("engine start-up failed; releasing what was made\n");
      shutdownEngine();
      return false;
    }
  }
  return true;
}

void hxGame::shutdownEngine() {
  const hxEngineModuleContext context{&engineSystems, nullptr, nullptr, 0, this, nullptr};
  for (const ShutdownRow& row : kShutdown)
    if (stageDone(row.needs) && row.module->shutdown) row.module->shutdown(&context);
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
  // The frame is drawn at the client area the window really got, which a small screen or a
  // window manager may have made other than the one asked for.
  hxWndRect client{};
  if (hxWndGetClientRect(window, &client) && client.right > 0 && client.bottom > 0) {
    windowWidth = uint32_t(client.right);
    windowHeight = uint32_t(client.bottom);
  }
  sizeReported = false;
  windowDrawable = true;
  createFade(this);
  quadColor[0] = quadColor[1] = quadColor[2] = quadColor[3] = 0.0f;
  fadeActive = 0;
  fadeDirection = -1.0f;
  fadeValue = 0.0f;
  return true;
}
