// hxGame: the application object, one static object of a derived class. It owns every engine
// system by value (the engine-systems record points at them), the engine allocation, the window
// and its size, the state stack's manager, the end-of-frame list and the screen fade. It starts
// the engine and creates the window, drives each frame from the window's frame callback and
// shuts everything down from its close callback. Start-up and shutdown are ordered lists of
// library modules and the shell's own steps (engine_startup.cpp): a library joins with one line
// at its place in each list, and only the steps of systems that started are undone. Main thread, except update and render, which run in
// the frame's jobs on workers. Memory: the one engine allocation, carved into the engine heaps.
// The object is large (the graphics engine's command lists): static or on the heap, never on a
// stack.
#pragma once
#include "engine/anim/anim_engine.h"
#include "engine/audio/audio_manager.h"
#include "engine/core/engine_systems.h"
#include "engine/core/file_system.h"
#include "engine/core/heap.h"
#include "engine/core/input_system.h"
#include "engine/core/job_system.h"
#include "engine/core/steam_player_stat.h"
#include "engine/core/thread_table.h"
#include "engine/core/timer.h"
#include "engine/framework/entity_manager.h"
#include "engine/framework/game_state.h"
#include "engine/framework/level_resource_cache.h"
#include "engine/framework/line_points_cache.h"
#include "engine/framework/save_loader.h"
#include "engine/framework/world_manager.h"
#include "engine/framework/world_systems.h"
#include "engine/particles/particle_effect.h"
#include "engine/physics/physics_engine.h"
#include "engine/render/gfx_engine.h"
#include "engine/script/behavior_tree.h"
#include "engine/script/component_factory_chain.h"
#include "engine/script/script_engine.h"
#include "engine/shell/engine_config.h"
#include "engine/ui/font_manager.h"
#include "engine/ui/menu.h"
#include "engine/ui/ui_context.h"

#include <cstdint>

// What start-up made, one bit each, so that shutdown and a failed start-up undo exactly that.
enum hxEngineStage : uint32_t {
  hxStageAllocation,
  hxStageTimer,
  hxStageConsole,
  hxStageNet,
  hxStageThreadTable,
  hxStageJobSystem,
  hxStageInput,
  hxStageFileSystem,
  hxStageLinePoints,
  hxStageGfx,
  hxStageAnim,
  hxStagePhysics,
  hxStageParticles,
  hxStageAudio,
  hxStageBehaviorTrees,
  hxStageScript,
  hxStageFonts,
  hxStageMenu,
  hxStageUI,
  hxStageSteam,
  hxStageGameHeap,
  hxStageComponentChain,
  hxStageEngine,      // every start-up step has run
  hxStageFade,        // the fade's constant buffer, shaders and program
  hxStageGameInit,    // the derived game's init has run
  hxStageCount
};
static_assert(hxStageCount <= 32, "one bit per stage in hxGame::stages");

class hxGame {
 public:
  hxGame();
  virtual ~hxGame();
  hxGame(const hxGame&) = delete;
  hxGame& operator=(const hxGame&) = delete;

  // ---- operations a derived game provides or overrides, in table order
  // Start-up found no engine package to mount.
  virtual void onNoEnginePackage();
  // The game's own start-up, after the window exists. False when it could not start: the
  // program then shuts down (release still runs and must cope with what init left undone).
  virtual bool init(const hxEngineConfig* config) = 0;
  virtual void release() = 0;
  virtual void resize(uint32_t width, uint32_t height) = 0;
  virtual void preUpdate(const hxTimer* timer);
  virtual void postUpdate(const hxTimer* timer);
  virtual void preRender(const hxTimer* timer);
  virtual void postRender(const hxTimer* timer);
  // Runs after the end-of-frame jobs of a frame that had some, and at shutdown.
  virtual void postFrame();
  // The states of the stack from the top down, between the pre and post hooks; then the fade.
  virtual void update(const hxTimer* timer);
  virtual void render(const hxTimer* timer);
  // The program is quitting, whatever closed its window: runs at the start of shutdown, before a
  // queued change is carried out and while the states and the game's own data are whole, so the
  // running state can keep what a quit must keep. Empty here.
  virtual void onQuit();

  // ---- the engine's life
  // Engine start-up, then the window and its listener. False (logged) when the engine
  // allocation, the graphics device or the window could not be made; what was made is released.
  bool createWindow(const hxEngineConfig* config);
  bool startEngine(const hxEngineConfig* config);
  // Releases everything start-up made, in shutdown order; nothing when nothing was started.
  void shutdownEngine();
  bool engineStarted() const { return (stages & (1u << hxStageEngine)) != 0; }
  bool stageDone(hxEngineStage stage) const { return (stages & (1u << stage)) != 0; }
  void markStage(hxEngineStage stage) { stages |= 1u << stage; }

  // One frame: the job graph, then present, or the end-of-frame jobs when there are some.
  void frameTick();
  // Presents the current swap chain, if there is one.
  void present(uint32_t syncInterval);
  // Runs and empties the end-of-frame list, then postFrame.
  void runEndOfFrameJobs();
  // The game and every state learn the new client size.
  void resizeWindow(uint32_t width, uint32_t height);
  // The client size the window last reported, once, at the start of a frame: a storm of size
  // messages becomes one resize to the last size; 0 x 0 (minimised) stops the drawing until a
  // usable size comes; a size the device cannot make is not given to the swap chain.
  void applyReportedSize();

  static void frameServicesJob(uint32_t threadId, hxJobArgs* args);
  static void frameRenderJob(uint32_t threadId, hxJobArgs* args);
  static void frameFlushJob(uint32_t threadId, hxJobArgs* args);

  // ---- listener callbacks, user = the game
  static void onKeyUp(uint32_t key, void* game);
  static void onKeyDown(uint32_t key, void* game);
  static void onCharacter(uint8_t character, void* game);
  static void onMouseButtonUp(uint32_t button, void* game);
  static void onMouseButtonDown(uint32_t button, void* game);
  static void onMouseWheel(float notches, void* game);
  static void onTouchBegan(const hxInputTouch* touch, void* game);
  static void onTouchMoved(const hxInputTouch* touch, void* game);
  static void onTouchEnded(const hxInputTouch* touch, void* game);
  static void onWindowMoved(int32_t x, int32_t y, void* game);
  static void onWindowResized(uint32_t width, uint32_t height, void* game);
  static void onActivate(uint32_t active, void* game);
  static void onFrame(void* game);
  static void onWindowClosed(void* game);

  // ---- the fade: a full-screen quad of quadColor drawn last; game code sets the colour, the
  // direction (+1 towards opaque, -1 towards clear) and fadeActive, and may set fadeValue.
  void advanceFade(float scaledDt);
  // Records the fade quad over the current back buffer.
  void drawFadeOverlay();
  // Adds (or removes) the game and its engine-systems record and timer to the objects scripts
  // may hold; the other systems register themselves.
  void registerWithScripts(bool add);

  // ---- engine systems, in start-up order
  hxGameEngineSystems engineSystems{};
  hxThreadTable threadTable{};
  hxJobSystem jobSystem{};
  hxFileSystem fileSystem;
  hxLinePointsCache linePointsCache;
  hxHeap linePointsHeap{};
  hxInputSystem inputSystem{};
  hxGfxEngine gfxEngine;
  hxAnimEngine animEngine;
  hxPhysicsEngine physicsEngine{};
  hxParticleEffectManager particleEffectManager;
  hxAudioManager audioManager;
  hxAiBehaviorTreeManager behaviorTreeManager;
  hxScriptEngine scriptEngine;
  hxFontManager fontManager{};
  hxMenuManager menuManager{};
  hxUIContext uiContext{};
  hxComponentFactoryChain componentFactoryChain;
  hxDistributionSteamPlayerStat distributionManager;
  hxHeap gameHeap{};
  hxGameStateManager stateManager;
  hxGameEntityManager entityManager;
  hxGameWorldManager worldManager;
  hxLevelResourceCache levelResourceCache;
  hxGameWorldSaveLoader saveLoader;
  // How worlds reach the per-world systems of the libraries that exist.
  hxWorldSystemTable worldSystemTable;

  hxTimer timer;  // the engine's: advanced only by the frame tick
  void* engineAllocation = nullptr;
  uint32_t stages = 0;  // hxEngineStage bits
  hxEndOfFrameJobList endOfFrameJobs;
  // What the frame presents and the fade draws into; the derived game sets both.
  hxSwapChain* swapChain = nullptr;
  hxGpuRenderTargetView* backBufferView = nullptr;
  void* window = nullptr;
  uint32_t windowWidth = 0;
  uint32_t windowHeight = 0;
  // What the window reported since the last frame began (applyReportedSize).
  uint32_t reportedWidth = 0;
  uint32_t reportedHeight = 0;
  bool sizeReported = false;
  // False while the window has no area to show (minimised): frames update, draw and present nothing.
  bool windowDrawable = true;
  hxConstantBuffer* fadeConstants = nullptr;  // "quadColor"
  hxGpuVertexShader* fadeVertexShader = nullptr;
  hxGpuPixelShader* fadePixelShader = nullptr;
  hxShaderProgram* fadeProgram = nullptr;
  float quadColor[4] = {0, 0, 0, 0};  // red, green, blue, alpha
  uint32_t fadeActive = 0;
  float fadeDirection = -1.0f;
  float fadeValue = 0.0f;
};
