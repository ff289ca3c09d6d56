// hxGameStateMainMenu: the first state of every run and the one the game returns to. It shows the
// main-menu screen over the menu level as a backdrop (loaded and drawn, never stepped), plays the
// menu music, and turns the screen's four choices (continue, new game, chapter select, language)
// into the next state through the context record. It writes setting.sav when it is left after
// the language or the master volume changed, and game.sav after a chapter select. The frame is
// drawn with the menu level's "Camera_1" camera, or the state's own when the level has none.
// Threads as every game state (game_state_action.h).
#pragma once
#include <cstdint>

#include "action/game_state_action.h"
#include "action/ui/main_menu_screen.h"

struct hxGfxCamera;

constexpr char hxMainMenuLevelPath[] = "action/level/main/main_menu/main_menu.lvl";
constexpr char hxMainMenuMusicPath[] = "action/audio/bgm/Space_Atmosphere/Space_Atmosphere.bgm";

class hxGameStateMainMenu final : public hxGameStateAction {
 public:
  void init(hxHeap* heap, void* request) override;
  void release() override;
  void update(const hxTimer* timer) override;
  void render(const hxTimer* timer) override;
  void resize(uint32_t width, uint32_t height) override;
  void loadLevel() override;
  void stepWorld(hxTimer* stateTimer, hxGfxCamera* cameraCopy) override;  // empty: a backdrop
  void prepareFrame() override;

  void updateScreen(const hxTimer* timer, const hxInputSystem* input) override;
  void buildScreenVertices(hxDynamicBuffer* buffer) override;
  void renderScreen(hxGfxRenderLayer* layer) override;
  void resizeScreen(float width, float height) override;
  hxGfxCamera* frameCamera() override;
  void onFadeOutDone() override;

  // The screen's four choices, user = the state; each is ignored while the state is leaving.
  static void continueGame(void* state);
  static void newGame(int32_t difficulty, void* state);
  static void selectChapter(int32_t difficulty, int32_t chapter, int32_t area, void* state);
  static void selectLanguage(int32_t language, void* state);

  // Sets leaving, starts the game's fade to black and turns the music down.
  void leave();
  // Whether init built the screen: a menu without it shows nothing and offers no way on.
  bool screenBuilt() const { return screen.built != 0; }

  hxMainMenuScreen screen;
  int32_t settingsChanged = 0;
  float entryVolume = 0.0f;
  int32_t saveAfterLeaving = 0;
  int32_t cameraMissingLogged = 0;
};
