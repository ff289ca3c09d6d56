/*
 * Shows the chapter-start screen before a combat area over an empty world. init builds the screen
 * with the state as its user and three static choice callbacks. Each callback turns a choice into
 * leaveFor with the next state kind, and the shared fade then makes the change. The frame hooks
 * pass straight to the shared frame shape of hxGameStateAction, with the screen hooks reaching the
 * screen's two UI groups.
 */
#include "action/game_state_chapter_start.h"

#include "action/data/game_data.h"
#include "action/data/input_actions.h"
#include "action/game_action.h"
#include "engine/core/engine_systems.h"
#include "engine/core/input_system.h"
#include "engine/core/log.h"
#include "engine/framework/world.h"
#include "engine/ui/ui_context.h"

namespace {
// Recovers the state from the void* user the screen passes back to the choice callbacks.
hxGameStateChapterStart* chapterStartOf(void* state) { return static_cast<hxGameStateChapterStart*>(state); }
}  // namespace

void hxGameStateChapterStart::init(hxHeap* stateHeap, void* requestData) {
  // beginInit runs first so that context and the audio list heap are set before the screen is
  // built from them.
  beginInit(stateHeap, requestData);
  hxGameAction* owner = game();
  hxInputSystem* input = engineSystems ? engineSystems->inputSystem : nullptr;

  createWorld(stateHeap, requestData);
  leaving = 0;

  if (owner && context) {
    // The 64-bit value is split into its low 32 bits and its high 32 bits, passed as the two int32
    // arguments that follow the language.
    const uint64_t chapterAndArea = hxGameProgress::getChapterAndArea(context);
    hxChapterStartScreen::build(&screen, stateHeap, input, engineSystems->gfxEngine, engineSystems->audioManager,
                                world ? world->audioEmitters : nullptr, engineSystems->uiContext, owner->language,
                                int32_t(uint32_t(chapterAndArea)), int32_t(uint32_t(chapterAndArea >> 32)), this,
                                startArea, openShop, backToMainMenu);
  }
  if (input) hxInputSystem::activateActionSet(input, 0, MenuControls);
  if (!owner) return;
  // The fade is started with direction -1, opposite to the +1 that startLeaving uses.
  owner->fadeActive = 1;
  owner->fadeDirection = -1.0f;
}

void hxGameStateChapterStart::release() {
  // exit runs before the screen is destroyed. getDialogBox is not overridden here, so exit's
  // dialog release receives null.
  exit(this);
  hxChapterStartScreen::destroy(&screen);
}

void hxGameStateChapterStart::loadLevel() { loadAndPlayBGM(hxChapterStartMusicPath); }
void hxGameStateChapterStart::stepWorld(hxTimer*, hxGfxCamera*) {}
void hxGameStateChapterStart::update(const hxTimer* timer) { updateShared(timer); }
void hxGameStateChapterStart::prepareFrame() { prepareFrameShared(); }
void hxGameStateChapterStart::render(const hxTimer* timer) { renderShared(timer); }
void hxGameStateChapterStart::resize(uint32_t width, uint32_t height) { resizeShared(width, height); }

void hxGameStateChapterStart::updateScreen(const hxTimer* timer, const hxInputSystem* input) {
  hxChapterStartScreen::update(&screen, timer, input);
}

void hxGameStateChapterStart::buildScreenVertices(hxDynamicBuffer* buffer) {
  hxChapterStartScreen::buildVertices(&screen, buffer);
}

void hxGameStateChapterStart::renderScreen(hxGfxRenderLayer* layer) {
  // The screen's main group and its list group are each drawn only when built; resizeScreen
  // follows the same pattern.
  if (screen.group) hxUIGroup::render(screen.group, layer);
  if (screen.list.group) hxUIGroup::render(screen.list.group, layer);
}

void hxGameStateChapterStart::resizeScreen(float width, float height) {
  if (screen.group) hxUIGroup::resize(screen.group, width, height);
  if (screen.list.group) hxUIGroup::resize(screen.list.group, width, height);
}

// ---- the screen's choices

// The area is started by its own kind: the combat state itself, not the chapter start again.
void hxGameStateChapterStart::startArea(void* state, const hxTimer*, const hxInputSystem*) {
  hxGameStateChapterStart* s = chapterStartOf(state);
  // A second press while already leaving is ignored, so the next kind cannot be overwritten
  // mid-fade.
  if (s->leaving || !s->context) return;
  hxGameStateKind kind;
  // A level index with no kind in the table falls back to the main menu, so the choice still
  // leaves the screen.
  if (!hxGetLevelKind(s->context->levelIndex, &kind)) {
    hxLogStub("chapter start: no level %d to start; going to the main menu\n", s->context->levelIndex);
    kind = hxGameStateKind::MainMenu;
  }
  s->leaveFor(kind);
}

void hxGameStateChapterStart::openShop(void* state, const hxTimer*, const hxInputSystem*) {
  hxGameStateChapterStart* s = chapterStartOf(state);
  if (!s->leaving) s->leaveFor(hxGameStateKind::Upgrade);
}

void hxGameStateChapterStart::backToMainMenu(void* state, const hxTimer*, const hxInputSystem*) {
  hxGameStateChapterStart* s = chapterStartOf(state);
  if (!s->leaving) s->leaveFor(hxGameStateKind::MainMenu);
}
