/*
 * Registers the game, its engine-systems record and its timer with the script registry for the
 * object's lifetime, and gives the hooks empty defaults. Update and render run the hooks and the
 * active states, then update steps the fade and render draws the fade quad.
 */
#include "engine/shell/game.h"

#include "engine/core/log.h"
#include "engine/core/script_registry.h"
#include "engine/render/gfx_device.h"

// The game and the members scripts reach through it that have no registration of their own.
void hxGame::registerWithScripts(bool add) {
  const struct {
    const void* object;
    hxScriptKind kind;
  } members[] = {
      {this, hxScriptKindGame},
      {&engineSystems, hxScriptKindEngineSystems},
      {&timer, hxScriptKindTimer},
  };
  for (const auto& member : members) {
    if (add) hxScriptRegistry::add(member.object, member.kind);
    else hxScriptRegistry::remove(member.object, member.kind);
  }
}

hxGame::hxGame() { registerWithScripts(true); }
hxGame::~hxGame() { registerWithScripts(false); }

void hxGame::onNoEnginePackage() {}
void hxGame::preUpdate(const hxTimer*) {}
void hxGame::postUpdate(const hxTimer*) {}
void hxGame::preRender(const hxTimer*) {}
void hxGame::postRender(const hxTimer*) {}
void hxGame::postFrame() {}
void hxGame::onQuit() {}

void hxGame::update(const hxTimer* timer) {
  preUpdate(timer);
  // Counts down from size, so the top of the stack runs first; indexing i - 1 keeps an empty stack
  // from wrapping.
  for (uint64_t i = stateManager.active.size; i > 0; --i) {
    hxGameState* state = stateManager.active[i - 1];
    if (state->flags & hxGameStateActive) state->update(timer);
  }
  postUpdate(timer);
  advanceFade(timer->scaledDtF32);
}

void hxGame::render(const hxTimer* timer) {
  preRender(timer);
  for (uint64_t i = stateManager.active.size; i > 0; --i) {
    hxGameState* state = stateManager.active[i - 1];
    if (state->flags & hxGameStateActive) state->render(timer);
  }
  postRender(timer);
  // Alpha 0 means fully clear, so nothing is recorded.
  if (quadColor[3] != 0.0f) drawFadeOverlay();
}

void hxGame::advanceFade(float scaledDt) {
  if (!fadeActive) return;
  // Two units per scaled second: a full fade takes half a second; dt 0.1 at direction +1 moves 0.4
  // to 0.6.
  float value = fadeValue + scaledDt * 2.0f * fadeDirection;
  value = value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value;
  fadeValue = value;
  quadColor[3] = value;
  // Stops only once clamped at the end it is heading to; a direction of 0 never stops.
  if ((value == 1.0f && fadeDirection > 0.0f) || (value == 0.0f && fadeDirection < 0.0f)) fadeActive = 0;
}

void hxGame::drawFadeOverlay() {
  gfxEngine.recordFullScreenColour(backBufferView, quadColor, fadeConstants, fadeProgram);
}
