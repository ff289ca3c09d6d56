// hxGameAction: the game's application object, the one static object the program hands the
// application entry. Over the basic game it owns the game's data (hxGameActionData: the context
// record with the render context and the progress, the language, the difficulty, the new-unlock
// flags, the startup marker), the quit overlay and the bookkeeping of pad 0 and the overlay.
// Its init sets up the input actions, Steam tables, settings and save game, the game package, the
// render objects, the game's component factory and script classes, the overlay and the first
// state, the main menu; it fails (false: the application entry then exits with its failure
// code) only when the main menu or its screen cannot be made. Its update watches pad 0 and runs
// the overlay, which freezes the states while it is open. init, resize, postFrame and release on
// the main thread; update in the frame's services job, render in the render job; never at the
// same time.
#pragma once
#include <cstdint>

#include "action/data/game_data.h"
#include "action/ui/quit_overlay.h"
#include "engine/shell/game_basic.h"

class hxGameStateAction;

// The game's quality level, chosen once at start-up from HX_QUALITY and never changed by the game
// itself. High draws the full frame; low turns temporal anti-aliasing and shadows off, the two
// costliest passes on a machine that rasterises in software.
enum hxQualityLevel : int32_t {
  QualityLevel_High = 0,
  QualityLevel_Low = 1,
};

class hxGameAction : public hxGameBasic, public hxGameActionData {
 public:
  hxGameAction();
  ~hxGameAction() override;

  bool init(const hxEngineConfig* config) override;
  void release() override;
  void resize(uint32_t width, uint32_t height) override;
  void postFrame() override;
  void update(const hxTimer* timer) override;
  void render(const hxTimer* timer) override;
  // Whatever closed the window (a signal, the close button, the overlay's confirm): the top state
  // hears that the program is quitting, if the confirm has not told it already.
  void onQuit() override;

  // The top state of the stack as a game state; null when the stack is empty.
  hxGameStateAction* topState() const;

  // The quit overlay's two choices, user = the game object: confirm tells the top state the
  // program is quitting and closes every window; cancel gives pad 0 back its action set, resumes
  // the top state and closes the overlay.
  static void onQuitConfirm(void* game);
  static void onQuitCancel(void* game);
  // Tells the top state the program is quitting (its onLeave, which saves what a quit must keep),
  // once per run whichever way the quit came.
  void leaveForQuit();
  // Puts the quality level into the graphics engine and the window's layer: bit 0 of the mode-0
  // flag (no shadows) and the layer's temporal anti-aliasing bit; switching that bit on marks the
  // layer's history invalid. Run after the layer is made and after every resize, since the
  // layer's re-initialisation turns temporal anti-aliasing on again.
  void applyQualityLevel();

  int32_t padPresent = 0;       // pad 0 was present last frame
  int32_t quitOverlayOpen = 0;
  int32_t savedActionSet = -1;  // pad 0's active set when the overlay opened
  hxQuitOverlay quitOverlay;    // its functions are onQuitConfirm and onQuitCancel, user = this
  int32_t pauseOpensQuitOverlay = 0;  // 1 while the main menu runs
  int32_t quitLeft = 0;  // the top state has been told of the quit
  int32_t qualityLevel = QualityLevel_High;  // hxQualityLevel, read by init
};
