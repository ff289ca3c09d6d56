/*
 * Runs the unlock screen. init builds it from the game object's new-unlock flags with
 * continueAfterUnlock as its confirm, then fades in from black. The menu level is loaded and
 * stepped with the shared step. On confirm, the next kind is picked from the context's level index
 * and the state leaves.
 */
#include "action/game_state_unlock.h"

#include "action/data/game_data.h"
#include "action/data/input_actions.h"
#include "action/game_action.h"
#include "action/game_state_main_menu.h"
#include "engine/core/engine_systems.h"
#include "engine/core/input_system.h"
#include "engine/framework/world.h"
#include "engine/ui/ui_context.h"

void hxGameStateUnlock::init(hxHeap* stateHeap, void* requestData) {
  beginInit(stateHeap, requestData);
  hxGameAction* owner = game();
  hxInputSystem* input = engineSystems ? engineSystems->inputSystem : nullptr;

  createWorld(stateHeap, requestData);
  if (input) hxInputSystem::activateActionSet(input, 0, MenuControls);
  leaving = 0;

  // Without a game object no screen is built and no fade starts, and nothing here registers
  // continueAfterUnlock.
  if (owner) {
    hxUnlockScreen::build(&screen, stateHeap, input, engineSystems->gfxEngine, engineSystems->uiContext,
                          engineSystems->audioManager, world ? world->audioEmitters : nullptr, owner->language,
                          owner->newUnlocks, this, continueAfterUnlock);
    owner->fadeActive = 1;
    owner->fadeDirection = -1.0f;
  }
}

void hxGameStateUnlock::release() {
  exit(this);
  hxUnlockScreen::destroy(&screen);
}

// Uses the same level and music paths as the main menu.
void hxGameStateUnlock::loadLevel() {
  addLevel(hxMainMenuLevelPath, "unlock");
  loadAndPlayBGM(hxMainMenuMusicPath);
}

void hxGameStateUnlock::stepWorld(hxTimer* stateTimer, hxGfxCamera* cameraCopy) {
  stepWorldShared(stateTimer, cameraCopy);
}

uint32_t hxGameStateUnlock::getIdentifier() { return uint32_t(-1); }
void hxGameStateUnlock::update(const hxTimer* timer) { updateShared(timer); }
void hxGameStateUnlock::prepareFrame() { prepareFrameShared(); }
void hxGameStateUnlock::render(const hxTimer* timer) { renderShared(timer); }
void hxGameStateUnlock::resize(uint32_t width, uint32_t height) { resizeShared(width, height); }

void hxGameStateUnlock::updateScreen(const hxTimer* timer, const hxInputSystem* input) {
  hxUnlockScreen::update(&screen, timer, input);
}

void hxGameStateUnlock::buildScreenVertices(hxDynamicBuffer* buffer) { hxUnlockScreen::buildVertices(&screen, buffer); }

// Only the screen's group is drawn; with no group nothing is drawn.
void hxGameStateUnlock::renderScreen(hxGfxRenderLayer* layer) {
  if (screen.group) hxUIGroup::render(screen.group, layer);
}

void hxGameStateUnlock::resizeScreen(float width, float height) {
  if (screen.group) hxUIGroup::resize(screen.group, width, height);
}

hxGfxCamera* hxGameStateUnlock::frameCamera() { return namedLevelCamera(&cameraMissingLogged, "unlock"); }

void hxGameStateUnlock::continueAfterUnlock(void* state, int64_t) {
  auto* s = static_cast<hxGameStateUnlock*>(state);
  if (s->leaving || !s->context) return;
  // The level index was already advanced by the state that chose this one.
  const int32_t index = s->context->levelIndex;
  // Example: index 0 leaves for the main menu, and index 4 leaves for hxPlayLevelKind(4). The
  // currentLine argument is not used.
  s->leaveFor(index == 0 ? hxGameStateKind::MainMenu : hxPlayLevelKind(index));
}
