// hxGameStateBasic: the base of every game state that owns a world. It creates the world and a
// camera for it, advances the world from its own timer (which stands still while the state is
// paused), records the world's scene into the game's render layer, keeps the frame-time ring of
// the statistics read-out, and saves and restores the dynamic entities of the world's levels
// (checkpoints). Over the world it shows the engine options menu (a page titled "Options") and,
// when asked, a frames-per-second read-out, through the engine's menu manager and font manager;
// without either system those calls are skipped. The derived state sets the field of view (radians), near and far distances
// before createWorld, which it calls from its init, and calls releaseWorld from its release.
// update runs on the services job, renderWorld and renderOverlay on the render job, creation
// and release on the main thread between frames. The world lives on the heap createWorld is
// given, the camera on the graphics engine's heap A.
#pragma once
#include "engine/core/timer.h"
#include "engine/framework/game_state.h"

#include <cstdint>

struct hxGameRenderContext;
struct hxGfxRenderLayer;
struct hxMenu;

constexpr uint32_t hxStatisticsRingSize = 60;

class hxGameStateBasic : public hxGameState {
 public:
  // ---- operations a derived state provides or overrides, in table order
  // Runs first in createWorld; empty here.
  virtual void onCreateWorld(hxHeap* heap, void* request);
  // Loads the state's level into its world; empty here.
  virtual void loadLevel();
  // Advances the world; empty here (derived states call hxGameWorld::update).
  virtual void stepWorld(hxTimer* stateTimer, hxGfxCamera* cameraCopy);
  // The engine menu's "Play"/"Pause" item follows the paused flag.
  virtual void pauseChanged();
  // The frame's scene collection and drawStats; empty here.
  virtual void prepareFrame();
  // Every dynamic level-owned entity of the world's levels saves its state into the engine's
  // save-state store.
  virtual void saveLevelEntities();
  // Rewinds the world's sequences and resets its camera blender; then every dynamic
  // level-owned entity goes back to its level-file matrix (re-added to the world when its entry
  // is marked for the world, else taken out of the world it is in) and loads its state back,
  // worldTime going to every component's loadState.
  virtual void resetLevelEntities(float worldTime);

  // ---- the shared operations
  // onCreateWorld, then the options menu made, the request kept (the game's render context),
  // the ring and flags cleared, the three switches set, the world and camera made, loadLevel
  // (only with a world), the timer started. False (logged) when the world or the camera could
  // not be made; the state then neither steps nor draws a world. A menu that cannot be made is
  // logged and the state goes on without it.
  bool createWorld(hxHeap* heap, void* request);
  // Destroys the world, frees the camera and tears the menu down; nothing for what does not exist.
  void releaseWorld();
  // The menu's input (also while paused, the frame timer as its caller value); then, unless
  // paused, the state's timer advances by the frame's scaled step and the world steps with a
  // copy of the camera as it is now.
  void update(const hxTimer* timer) override;
  // The camera's aspect, then every component of the world.
  void resize(uint32_t width, uint32_t height) override;
  // The frame's shared setup, the layer's clears, then (with the render switch on) the layer's
  // frame with the world's scene and the layer's end.
  void renderWorld();
  // With the menu shown, its two render passes and text batches; stores the frame time in the
  // statistics ring; with the statistics shown, their text batch; then ends the frame's scene data.
  void renderOverlay(const hxTimer* timer);
  // With the statistics shown: the frame rate over the ring's samples into fpsText and the
  // statistics text batch ("FPS:" right-aligned, the rate left-aligned, 55 pixels left of the
  // layer's right edge). With the menu shown: its four draw passes on the top page.
  void drawStats();
  // The frame rate and its text batch (drawStats with the statistics shown).
  void drawStatisticsText();
  // Called between the scene passes with the state as user; records the world's particles.
  static void renderCallback(hxGfxRenderLayer* layer, hxGfxCamera* camera, void* state);

  hxGameRenderContext* request = nullptr;  // the game's render context, given to createWorld
  hxGfxCamera* camera = nullptr;
  float frameTimes[hxStatisticsRingSize] = {};
  uint32_t sampleCount = 0;  // at most hxStatisticsRingSize
  uint32_t ringIndex = 0;
  uint32_t showStatistics = 0;
  hxGameWorld* world = nullptr;
  float fieldOfView = 0.0f;  // radians
  float nearDistance = 0.0f;
  float farDistance = 0.0f;
  uint32_t paused = 0;
  uint32_t secondFlag = 0;  // 0: renderWorld sets the renderer's mode values 2 and 4
  uint32_t renderWorldSwitch = 1;
  uint32_t showMenuSwitch = 1;
  uint32_t thirdSwitch = 1;  // for derived states
  hxTimer timer;
  hxMenu* menu = nullptr;  // the engine options menu, on the menu manager's heap
  // The statistics text batch as the font manager reports it.
  uint32_t statisticsBatchStart = 0;
  uint32_t statisticsBatchCount = 0;
  char fpsText[32] = {};  // the read-out's number, "%.2f"
};
