// hxGameStateChapterStart: the screen before every combat area. It shows the chapter-start
// screen of the context's level (its chapter and area) over an empty world with its own music,
// and turns the screen's three choices (start the area, the upgrade shop, the main menu) into the
// next state. The level index is never changed here. The frame is drawn with the state's own
// camera. Threads as every game state (game_state_action.h).
#pragma once
#include <cstdint>

#include "action/game_state_action.h"
#include "action/ui/chapter_start_screen.h"

constexpr char hxChapterStartMusicPath[] = "action/audio/bgm/Dark_Hall/Dark_Hall.bgm";

class hxGameStateChapterStart final : public hxGameStateAction {
 public:
  void init(hxHeap* heap, void* request) override;
  void release() override;
  void update(const hxTimer* timer) override;
  void render(const hxTimer* timer) override;
  void resize(uint32_t width, uint32_t height) override;
  void loadLevel() override;  // the music only: the world stays empty
  void stepWorld(hxTimer* stateTimer, hxGfxCamera* cameraCopy) override;  // empty
  void prepareFrame() override;

  void updateScreen(const hxTimer* timer, const hxInputSystem* input) override;
  void buildScreenVertices(hxDynamicBuffer* buffer) override;
  void renderScreen(hxGfxRenderLayer* layer) override;
  void resizeScreen(float width, float height) override;

  // The screen's three choices, user = the state (the timer and input are not needed); each is
  // ignored while the state is leaving.
  static void startArea(void* state, const hxTimer* timer, const hxInputSystem* input);
  static void openShop(void* state, const hxTimer* timer, const hxInputSystem* input);
  static void backToMainMenu(void* state, const hxTimer* timer, const hxInputSystem* input);

  hxChapterStartScreen screen;
};
