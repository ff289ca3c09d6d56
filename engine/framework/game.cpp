/*
 * Drives the game's frame over its state stack. update and render each call the game's pre hook,
 * then every active state from the top of the stack down to the bottom, then the post hook;
 * advanceFade moves the screen fade one step.
 */
#include "engine/framework/game.h"

#include "engine/core/log.h"

hxGame::hxGame() = default;
hxGame::~hxGame() = default;

void hxGame::onNoEnginePackage() {}
void hxGame::preUpdate(const hxTimer*) {}
void hxGame::postUpdate(const hxTimer*) {}
void hxGame::preRender(const hxTimer*) {}
void hxGame::postRender(const hxTimer*) {}
void hxGame::postFrame() {}

void hxGame::update(const hxTimer* timer) {
  preUpdate(timer);
  // Counting down from size visits the top state first and ends after index 0 without the index
  // wrapping.
  for (uint64_t i = stateManager.active.size; i > 0; --i) {
    hxGameState* state = stateManager.active[i - 1];
    if (state->flags & hxGameStateActive) state->update(timer);
  }
  postUpdate(timer);
}

void hxGame::render(const hxTimer* timer) {
  preRender(timer);
  for (uint64_t i = stateManager.active.size; i > 0; --i) {
    hxGameState* state = stateManager.active[i - 1];
    if (state->flags & hxGameStateActive) state->render(timer);
  }
  postRender(timer);
}

void hxGame::advanceFade(float scaledDt) {
  if (!fadeActive) return;
  // The factor 2 makes a full fade last half a unit of scaled time; e.g. 0.3 fading in with dt 0.1
  // gives 0.5.
  float value = fadeValue + scaledDt * 2.0f * fadeDirection;
  value = value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value;
  fadeValue = value;
  quadColor[3] = value;
  // The fade stops once it is clamped at the end its direction heads for, e.g. at 1 when fading
  // in.
  if ((value == 1.0f && fadeDirection > 0.0f) || (value == 0.0f && fadeDirection < 0.0f)) fadeActive = 0;
}
