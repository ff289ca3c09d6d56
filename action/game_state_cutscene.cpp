/*
 * Plays a cut-scene level: builds the screen's dialog box, pause button and pause menu with three
 * callbacks, creates the world and plays its sequence. The world's pre-step and post-interpolation
 * hooks move the dialog's sentence fade by world time and share dialogCarry between them. The
 * scene ends at once when its sequence finishes, or through a skip or main-menu choice that fades
 * out first. advance picks the next state and marks progress to be saved when the leave completes.
 */
#include "action/game_state_cutscene.h"

#include "action/data/game_data.h"
#include "action/data/input_actions.h"
#include "action/data/save_game.h"
#include "action/game_action.h"
#include "action/ui/screen_common.h"
#include "engine/core/engine_systems.h"
#include "engine/core/input_system.h"
#include "engine/core/log.h"
#include "engine/core/timer.h"
#include "engine/framework/world.h"
#include "engine/framework/world_systems.h"
#include "engine/render/camera.h"
#include "engine/shell/app_window.h"
#include "engine/ui/ui_context.h"
#include "engine/ui/ui_kinds.h"

namespace {
// The music fade speed set when a skip or menu choice starts leaving.
constexpr float kMusicFadeSpeed = 2.0f;

// Callbacks and world hooks receive this state as void*, from this passed to build and from
// callbackUser.
hxGameStateCutScene* cutSceneOf(void* state) { return static_cast<hxGameStateCutScene*>(state); }

// The dialog box's fade by dt of world time.
void advanceDialog(hxHudDialog* dialog, const hxTimer* timer, float dt) {
  // Only the two dt fields are replaced, so updateSentenceFade sees the given step and the timer's
  // other fields unchanged.
  hxTimer step = *timer;
  step.scaledDtF32 = dt;
  step.scaledDt = double(dt);
  hxHudDialog::updateSentenceFade(dialog, &step);
}
}  // namespace

void hxGameStateCutScene::init(hxHeap* stateHeap, void* requestData) {
  beginInit(stateHeap, requestData);
  hxGameAction* owner = game();
  hxInputSystem* input = engineSystems ? engineSystems->inputSystem : nullptr;

  dialogCarry = 0.0f;
  if (owner)
    hxCutSceneScreen::build(&screen, stateHeap, input, engineSystems->gfxEngine, engineSystems->audioManager,
                            engineSystems->uiContext, owner->language, this, resumeCutScene, skipCutScene,
                            backToMainMenu);
  createWorld(stateHeap, requestData);
  if (world) {
    screen.dialog.soundTarget = world->audioEmitters;
    screen.pauseMenu.soundTarget = world->audioEmitters;
    // Both hooks advance the dialog; no post-step hook runs.
    world->preStepCallback = dialogStepHook;
    world->postInterpolationCallback = dialogPostUpdateHook;
    world->postStepCallback = nullptr;
    world->callbackUser = this;
  }
  if (input) hxInputSystem::activateActionSet(input, 0, MenuControls);
  if (owner) {
    owner->fadeActive = 1;
    owner->fadeDirection = -1.0f;
  }
  // Resets before pauseChanged, so the pause menu starts closed and the cursor hidden.
  leaving = finished = saveOnLeave = 0;
  paused = 0;
  pauseChanged();
  // Only its sequence's end or a choice ends a scene. Without a sequence it ends as a skip does,
  // advancing and saving: a scene holds no progress, and going back to the menu would bring the
  // player straight back here by CONTINUE.
  if (!holdsSequence()) {
    hxLogStub("cut-scene: level %d holds no sequence to play; it ends as a skip would\n",
              context ? context->levelIndex : -1);
    // Runs during init: advance, then startLeaving, with the save made once the fade-out is done.
    skipCutScene(this);
  }
}

// True only with a sequences table, a sequence player and at least one sequence.
bool hxGameStateCutScene::holdsSequence() const {
  const hxWorldSequencesOps* ops = world && world->systemTable ? world->systemTable->sequences : nullptr;
  return ops && world->sequencePlayer && ops->count(world->sequencePlayer) > 0;
}

// The cursor is made visible again before the screen is destroyed.
void hxGameStateCutScene::release() {
  hxAppRequestCursorVisible(1);
  exit(this);
  hxCutSceneScreen::destroy(&screen, engineSystems ? engineSystems->gfxEngine : nullptr,
                            engineSystems ? engineSystems->audioManager : nullptr);
}

void hxGameStateCutScene::loadLevel() {
  char path[hxLevelPathCapacity];
  // A level with no path logs and loads nothing; init then finds no sequence and skips.
  if (!context || !hxGetLevelPath(context, path, sizeof(path))) {
    hxLogStub("cut-scene: no level %d to play\n", context ? context->levelIndex : -1);
    return;
  }
  addLevel(path, "cut-scene");
}

void hxGameStateCutScene::stepWorld(hxTimer* stateTimer, hxGfxCamera* cameraCopy) {
  stepWorldShared(stateTimer, cameraCopy);
}

hxHudDialog* hxGameStateCutScene::getDialogBox() { return &screen.dialog; }
void hxGameStateCutScene::pause() { pauseShared(); }
void hxGameStateCutScene::resume() { resumeShared(); }

// The pause button is hidden first but still takes input. The UI, dialog and pause menu read input
// before the world steps, so the hooks fire inside hxGameStateBasic::update.
void hxGameStateCutScene::update(const hxTimer* timer) {
  const hxInputSystem* input = engineSystems ? engineSystems->inputSystem : nullptr;
  // The pause button takes clicks on its area without drawing a quad of its own.
  if (screen.pauseButton) screen.pauseButton->visibleFlag = 0;
  if (input) {
    if (screen.group) hxUIGroup::handleInput(screen.group, input, nullptr);
    hxHudDialog::update(&screen.dialog, timer, input);
    hxCutScenePauseMenu::update(&screen.pauseMenu, timer, input);
  }
  hxGameStateBasic::update(timer);
  const bool clicked = screen.pauseButton && screen.pauseButton->inputFlag &&
                       hxUIItemButton::isJustRelease(screen.pauseButton);
  // The pad pauses when its button comes up, not when it goes down.
  if (clicked || (input && hxUIActionReleased(input, MenuActionPause))) {
    paused = paused ? 0 : 1;
    pauseChanged();
  }
  updateBGMFade(this, timer);
  const hxGameAction* owner = game();
  // finished means onSequenceFinished already ran onFadeOutDone, so it is not run a second time.
  if (leaving && owner && !owner->fadeActive && !finished) {
    onFadeOutDone();
    leaving = 0;
  }
  prepareFrame();
}

void hxGameStateCutScene::onFadeOutDone() {
  // Only an advance sets saveOnLeave, so leaving for the main menu saves nothing.
  if (saveOnLeave) {
    hxWriteGameSaveFor(game(), "cut-scene");
  }
  hxGameStateAction::onFadeOutDone();
}

void hxGameStateCutScene::pauseChanged() {
  hxGameStateBasic::pauseChanged();
  hxCutSceneScreen::pauseChanged(&screen, paused);
  // The cursor shows only while paused.
  hxAppRequestCursorVisible(paused ? 1 : 0);
}

// The scene is over: black at once, and the next state without waiting for a fade.
void hxGameStateCutScene::onSequenceFinished(hxGameWorld*, hxSequence*, const char*) {
  // Setting leaving and finished afterwards makes this run once and keeps update from completing
  // the leave again.
  if (leaving || finished) return;
  if (hxGameAction* owner = game()) {
    owner->fadeValue = 1.0f;
    owner->quadColor[3] = 1.0f;
    owner->fadeActive = 0;
  }
  advance();
  onFadeOutDone();
  leaving = finished = 1;
}

// Inside the table, the next kind is hxPlayLevelKind(next) passed through hxApplyUnlockRule. From
// the last level, next equals hxLevelCount, so the index wraps to 0. The next state is then the
// main menu, or Unlock if any newUnlocks flag is set.
void hxGameStateCutScene::advance() {
  // Set before the checks, so even without a context or owner the leave still saves.
  saveOnLeave = 1;
  hxGameAction* owner = game();
  if (!context || !owner) return;
  const int32_t next = context->levelIndex + 1;
  if (next < hxLevelCount) {
    context->nextKind = hxApplyUnlockRule(owner, hxPlayLevelKind(next));
    context->levelIndex = next;
    return;
  }
  // After the ending the game starts over; the unlocks are shown on the way to the menu.
  context->levelIndex = 0;
  context->nextKind = hxGameStateKind::MainMenu;
  for (int32_t flag : owner->newUnlocks)
    if (flag) context->nextKind = hxGameStateKind::Unlock;
}

void hxGameStateCutScene::skipCutScene(void* state) {
  hxGameStateCutScene* s = cutSceneOf(state);
  if (s->leaving || s->finished) return;
  s->advance();
  s->startLeaving();
  s->bgmFadeSpeed = kMusicFadeSpeed;
}

// Does not call advance, so the level index stays and saveOnLeave stays 0.
void hxGameStateCutScene::backToMainMenu(void* state) {
  hxGameStateCutScene* s = cutSceneOf(state);
  if (s->leaving || s->finished) return;
  s->leaveFor(hxGameStateKind::MainMenu);
  s->bgmFadeSpeed = kMusicFadeSpeed;
}

void hxGameStateCutScene::resumeCutScene(void* state) {
  hxGameStateCutScene* s = cutSceneOf(state);
  if (s->leaving || s->finished) return;
  s->paused = 0;
  s->pauseChanged();
}

// ---- dialog timing

void hxGameStateCutScene::dialogStepHook(hxGameWorld*, hxTimer* timer, hxGfxCamera*, void* state) {
  // Pre-step advances by dt minus the carry and clears it; post-interpolation advances by dt minus
  // the carry and then stores dt. With a steady 0.016 and both hooks each frame, pre-step adds 0
  // and post adds 0.016, so the fade moves once per frame.
  hxGameStateCutScene* s = cutSceneOf(state);
  advanceDialog(&s->screen.dialog, timer, timer->scaledDtF32 - s->dialogCarry);
  s->dialogCarry = 0.0f;
}

void hxGameStateCutScene::dialogPostUpdateHook(hxGameWorld*, hxTimer* timer, hxGfxCamera*, void* state) {
  hxGameStateCutScene* s = cutSceneOf(state);
  advanceDialog(&s->screen.dialog, timer, timer->scaledDtF32 - s->dialogCarry);
  s->dialogCarry = timer->scaledDtF32;
}

// ---- the frame

void hxGameStateCutScene::prepareFrame() { prepareFrameShared(); }
void hxGameStateCutScene::render(const hxTimer* timer) { renderShared(timer); }
void hxGameStateCutScene::resize(uint32_t width, uint32_t height) { resizeShared(width, height); }

// The pause menu's layers and list are built only while its open value is nonzero.
void hxGameStateCutScene::buildScreenVertices(hxDynamicBuffer* buffer) {
  hxHudDialog::buildVertices(&screen.dialog, buffer);
  hxFontManager* fonts = screen.context ? screen.context->fontManager : nullptr;
  if (screen.group)
    for (hxUILayer* layer : screen.group->layers) hxUILayer::buildVertices(layer, buffer, fonts);
  hxCutScenePauseMenu& menu = screen.pauseMenu;
  if (menu.openValue == 0.0f) return;
  if (menu.group)
    for (hxUILayer* layer : menu.group->layers) hxUILayer::buildVertices(layer, buffer, fonts);
  hxUIScrollList::buildVertices(&menu.list, buffer);
}

void hxGameStateCutScene::renderScreen(hxGfxRenderLayer* layer) {
  // The dialog's group renders only while the dialog reports itself visible.
  if (screen.dialog.group && hxHudDialog::isVisible(&screen.dialog)) hxUIGroup::render(screen.dialog.group, layer);
  if (screen.group) hxUIGroup::render(screen.group, layer);
  hxCutScenePauseMenu& menu = screen.pauseMenu;
  if (menu.openValue == 0.0f) return;
  if (menu.group) hxUIGroup::render(menu.group, layer);
  if (menu.list.group) hxUIGroup::render(menu.list.group, layer);
}

void hxGameStateCutScene::resizeScreen(float width, float height) {
  hxHudDialog::resize(&screen.dialog, width, height);
  if (screen.group) hxUIGroup::resize(screen.group, width, height);
  if (screen.pauseMenu.group) hxUIGroup::resize(screen.pauseMenu.group, width, height);
  if (screen.pauseMenu.list.group) hxUIGroup::resize(screen.pauseMenu.list.group, width, height);
}

hxGfxCamera* hxGameStateCutScene::frameCamera() {
  if (!camera) return camera;
  // A playing sequence camera is copied into the state's camera; a null camera is returned
  // unchanged.
  if (const hxGfxCamera* found = playingSequenceCamera()) *camera = *found;
  return camera;
}
