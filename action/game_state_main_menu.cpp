/*
 * Runs the main menu on a world whose level is loaded but never stepped. Each of the four choice
 * callbacks writes the next kind into the context record (and the level index, difficulty or
 * language where needed) and then leaves. When the fade ends, onFadeOutDone zeroes the start-up
 * marker, lets the base state make the change, and then writes settings or the save as the choices
 * asked.
 */
#include "action/game_state_main_menu.h"

#include "action/data/game_data.h"
#include "action/data/input_actions.h"
#include "action/data/save_game.h"
#include "action/game_action.h"
#include "engine/audio/audio_manager.h"
#include "engine/core/engine_systems.h"
#include "engine/core/input_system.h"
#include "engine/core/log.h"
#include "engine/framework/world.h"
#include "engine/ui/ui_context.h"

namespace {
hxGameStateMainMenu* menuOf(void* state) { return static_cast<hxGameStateMainMenu*>(state); }
}  // namespace

void hxGameStateMainMenu::init(hxHeap* stateHeap, void* requestData) {
  beginInit(stateHeap, requestData);
  hxGameAction* owner = game();
  // Either system may be missing. With no audio manager, entryVolume falls back to 1.0 and
  // onFadeOutDone compares against that same value, so the volume alone never triggers a settings
  // write.
  hxAudioManager* audio = engineSystems ? engineSystems->audioManager : nullptr;
  hxInputSystem* input = engineSystems ? engineSystems->inputSystem : nullptr;

  createWorld(stateHeap, requestData);
  leaving = 0;
  saveAfterLeaving = 0;
  entryVolume = audio ? audio->masterVolume : 1.0f;

  // Every choice callback receives this state as its user pointer.
  if (owner && context) {
    hxMainMenuCallbacks callbacks;
    callbacks.onContinue = continueGame;
    callbacks.onNewGame = newGame;
    callbacks.onAreaSelect = selectChapter;
    callbacks.onLanguage = selectLanguage;
    hxMainMenuScreen::build(&screen, stateHeap, &owner->startupMarker, input, engineSystems->gfxEngine,
                            engineSystems->uiContext, audio, world ? world->audioEmitters : nullptr, owner->language,
                            &context->progress, &context->records, context->levelIndex, callbacks, this);
  }
  if (input) hxInputSystem::activateActionSet(input, 0, MenuControls);
  if (!owner) return;
  owner->pauseOpensQuitOverlay = 1;
  // Every new-unlock flag on the game object is cleared on each entry to the menu.
  for (int32_t& flag : owner->newUnlocks) flag = 0;
  // The first entry after start-up shows at once; later entries fade in from black.
  owner->fadeDirection = -1.0f;
  // onFadeOutDone sets the marker to 0, so after the first departure every later entry takes the
  // fade branch.
  if (owner->startupMarker < 1.0f) {
    owner->fadeActive = 1;
  } else {
    owner->fadeActive = 0;
    owner->fadeValue = 0.0f;
    owner->quadColor[3] = 0.0f;
  }
}

void hxGameStateMainMenu::release() {
  // The quit-overlay flag that init set is cleared here, so the next state does not inherit it.
  if (hxGameAction* owner = game()) owner->pauseOpensQuitOverlay = 0;
  exit(this);
  hxMainMenuScreen::destroy(&screen);
}

void hxGameStateMainMenu::loadLevel() {
  paused = 0;
  addLevel(hxMainMenuLevelPath, "main menu");
  loadAndPlayBGM(hxMainMenuMusicPath);
}

void hxGameStateMainMenu::stepWorld(hxTimer*, hxGfxCamera*) {}
void hxGameStateMainMenu::update(const hxTimer* timer) { updateShared(timer); }
void hxGameStateMainMenu::prepareFrame() { prepareFrameShared(); }
void hxGameStateMainMenu::render(const hxTimer* timer) { renderShared(timer); }
void hxGameStateMainMenu::resize(uint32_t width, uint32_t height) { resizeShared(width, height); }

void hxGameStateMainMenu::updateScreen(const hxTimer* timer, const hxInputSystem* input) {
  hxMainMenuScreen::update(&screen, timer, input);
}

void hxGameStateMainMenu::buildScreenVertices(hxDynamicBuffer* buffer) {
  hxMainMenuScreen::buildVertices(&screen, buffer);
}

void hxGameStateMainMenu::renderScreen(hxGfxRenderLayer* layer) { hxMainMenuScreen::draw(&screen, layer); }

// The screen's group and the groups of its four scroll lists are resized separately; any list
// whose group is null (not built) is skipped.
void hxGameStateMainMenu::resizeScreen(float width, float height) {
  if (screen.group) hxUIGroup::resize(screen.group, width, height);
  for (hxUIScrollList* list : {&screen.mainList, &screen.difficultyList, &screen.areaList, &screen.optionsList})
    if (list->group) hxUIGroup::resize(list->group, width, height);
}

hxGfxCamera* hxGameStateMainMenu::frameCamera() { return namedLevelCamera(&cameraMissingLogged, "main menu"); }

void hxGameStateMainMenu::onFadeOutDone() {
  hxGameAction* owner = game();
  if (owner) owner->startupMarker = 0.0f;
  hxGameStateAction::onFadeOutDone();
  if (!owner) return;
  hxAudioManager* audio = engineSystems->audioManager;
  const float volume = audio ? audio->masterVolume : entryVolume;
  // Example: entering at volume 0.8 and leaving at 0.6 writes {language, 0.6}. A language choice
  // writes the settings even when the volume is unchanged. Both writes come after the base change
  // is requested.
  if (settingsChanged || volume != entryVolume) {
    const hxSettings settings{owner->language, volume};
    hxWriteSettingsFor(&settings, "main menu");
  }
  if (saveAfterLeaving) hxWriteGameSaveFor(owner, "main menu");
}

void hxGameStateMainMenu::leave() { startLeaving(); }

// ---- the screen's choices

void hxGameStateMainMenu::continueGame(void* state) {
  hxGameStateMainMenu* s = menuOf(state);
  if (s->leaving || !s->context) return;
  // Continue asks for the kind hxPlayLevelKind gives for the stored level index and leaves the
  // index as it is.
  s->context->nextKind = hxPlayLevelKind(s->context->levelIndex);
  s->leave();
}

void hxGameStateMainMenu::newGame(int32_t difficulty, void* state) {
  hxGameStateMainMenu* s = menuOf(state);
  hxGameAction* owner = s->game();
  if (s->leaving || !s->context || !owner) return;
  // A new game starts at level 0 as a cut-scene and writes no save on leaving; only the difficulty
  // changes on the game object.
  s->context->levelIndex = 0;
  s->context->nextKind = hxGameStateKind::CutScene;
  owner->difficulty = difficulty;
  s->leave();
}

void hxGameStateMainMenu::selectChapter(int32_t difficulty, int32_t chapter, int32_t area, void* state) {
  hxGameStateMainMenu* s = menuOf(state);
  hxGameAction* owner = s->game();
  if (s->leaving || !s->context || !owner) return;
  int32_t index = -1;
  // The first row that matches both chapter and area wins; the loop stops as soon as index is set.
  for (int32_t i = 0; i < hxLevelCount && index < 0; ++i) {
    const hxLevelRow* row = hxGetLevelRow(i);
    if (row && row->chapter == chapter && row->area == area) index = i;
  }
  // No level to start and none to save: the choice is refused.
  if (index < 0) {
    hxLogStub("main menu: no level of chapter %d, area %d; the choice is ignored\n", chapter, area);
    return;
  }
  s->context->levelIndex = index;
  s->context->nextKind = hxGameStateKind::ChapterStart;
  owner->difficulty = difficulty;
  // This is the only choice that asks for game.sav, which onFadeOutDone writes after the change.
  s->saveAfterLeaving = 1;
  s->leave();
}

void hxGameStateMainMenu::selectLanguage(int32_t language, void* state) {
  hxGameStateMainMenu* s = menuOf(state);
  hxGameAction* owner = s->game();
  if (s->leaving || !s->context || !owner) return;
  // The menu is chosen again, so the next init builds a fresh screen with owner->language, which
  // is set here.
  s->context->nextKind = hxGameStateKind::MainMenu;
  owner->language = language;
  owner->languageChanged = 1;
  s->settingsChanged = 1;
  s->leave();
}
