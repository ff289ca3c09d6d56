// hxGameStateCutScene: plays the cut-scene levels (the opening, the chapter ends, the ending).
// It loads the context's level and lets its sequences and scripts run the scene, with the
// cut-scene screen over it (the subtitle dialog box, the pause button and the pause menu). The
// dialog box advances with the world's time through two world hooks, so a paused or slowed
// world pauses or slows the subtitles. When any sequence ends by itself the screen goes black at
// once, the level index advances, the game is saved and the next state is requested in the same
// frame; a skip advances and saves the same way but waits for the fade; quitting to the main
// menu keeps the index and writes nothing. A level that holds no sequence once loaded (its
// sequence refused, say) could never end by itself: the scene ends at once as a skip does, after
// one line. The frame is drawn with the camera of a playing camera-track sequence, or the state's
// own. Threads as every game state (game_state_action.h).
#pragma once
#include <cstdint>

#include "action/game_state_action.h"
#include "action/ui/cutscene_screen.h"

struct hxGameWorld;

class hxGameStateCutScene final : public hxGameStateAction {
 public:
  void init(hxHeap* heap, void* request) override;
  void release() override;
  void update(const hxTimer* timer) override;
  void render(const hxTimer* timer) override;
  void resize(uint32_t width, uint32_t height) override;
  void loadLevel() override;
  void stepWorld(hxTimer* stateTimer, hxGfxCamera* cameraCopy) override;
  void prepareFrame() override;
  void pauseChanged() override;
  void onSequenceFinished(hxGameWorld* world, hxSequence* sequence, const char* name) override;
  hxHudDialog* getDialogBox() override;
  void pause() override;
  void resume() override;

  void buildScreenVertices(hxDynamicBuffer* buffer) override;
  void renderScreen(hxGfxRenderLayer* layer) override;
  void resizeScreen(float width, float height) override;
  // The camera of the first playing camera-track sequence that has set one, copied into the
  // state's camera; else the state's camera as it is.
  hxGfxCamera* frameCamera() override;
  // game.sav when the advance asked for it, then the change.
  void onFadeOutDone() override;

  // The world's hooks, user = the state: each fixed step gives the dialog box the step's time
  // less what the frame already gave it; each frame gives it the time into the next step.
  static void dialogStepHook(hxGameWorld* world, hxTimer* timer, hxGfxCamera* camera, void* state);
  static void dialogPostUpdateHook(hxGameWorld* world, hxTimer* timer, hxGfxCamera* camera, void* state);

  // The screen's choices, user = the state; each is ignored while leaving or finished.
  static void skipCutScene(void* state);
  static void resumeCutScene(void* state);
  static void backToMainMenu(void* state);

  // The next level and its state: level i + 1 (the unlock state first when a new unlock waits,
  // unless a cut-scene follows), or after the last level index 0 with the unlock state or the
  // main menu. Sets saveOnLeave.
  void advance();
  // Whether the world's sequence player holds a sequence (a world without a player holds none).
  bool holdsSequence() const;

  hxCutSceneScreen screen;
  int32_t finished = 0;     // the change was already requested (the scene ended)
  int32_t saveOnLeave = 0;  // write game.sav when leaving
  float dialogCarry = 0.0f; // world time already given to the dialog box in the current step
};
