// hxGameStateUnlock: tells the player what a finished level unlocked. It shows the unlock screen,
// built from (and clearing) the game object's seven new-unlock flags, over the main-menu level
// as a stepped backdrop with the menu music, and continues with the state the flow would have
// taken. Scripts do not see it as an action state (its identifier is -1). The frame is drawn
// with the menu level's "Camera_1" camera, or the state's own when the level has none. Threads
// as every game state (game_state_action.h).
#pragma once
#include <cstdint>

#include "action/game_state_action.h"
#include "action/ui/unlock_screen.h"

class hxGameStateUnlock final : public hxGameStateAction {
 public:
  void init(hxHeap* heap, void* request) override;
  void release() override;
  void update(const hxTimer* timer) override;
  void render(const hxTimer* timer) override;
  void resize(uint32_t width, uint32_t height) override;
  void loadLevel() override;
  void stepWorld(hxTimer* stateTimer, hxGfxCamera* cameraCopy) override;  // the shared step
  void prepareFrame() override;
  uint32_t getIdentifier() override;  // -1

  void updateScreen(const hxTimer* timer, const hxInputSystem* input) override;
  void buildScreenVertices(hxDynamicBuffer* buffer) override;
  void renderScreen(hxGfxRenderLayer* layer) override;
  void resizeScreen(float width, float height) override;
  hxGfxCamera* frameCamera() override;

  // The screen's confirm once every line is shown, user = the state; ignored while leaving.
  // Level index 0 (after the ending) goes to the main menu, any other plays that level.
  static void continueAfterUnlock(void* state, int64_t currentLine);

  hxUnlockScreen screen;
  int32_t cameraMissingLogged = 0;
};
