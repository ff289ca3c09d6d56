#include "engine/shell/game.h"

#include "engine/core/log.h"
#include "engine/render/gfx_device.h"

namespace {
constexpr uint32_t kAlphaBlendState = 2;  // the shared state that composites 2D overlays
}  // namespace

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
  if (quadColor[3] != 0.0f) drawFadeOverlay();
}

void hxGame::advanceFade(float scaledDt) {
  if (!fadeActive) return;
  float value = fadeValue + scaledDt * 2.0f * fadeDirection;
  value = value < 0.0f ? 0.0f : value > 1.0f ? 1.0f : value;
  fadeValue = value;
  quadColor[3] = value;
  if ((value == 1.0f && fadeDirection > 0.0f) || (value == 0.0f && fadeDirection < 0.0f)) fadeActive = 0;
}

void hxGame::drawFadeOverlay() {
  hxGfxEngine& gfx = gfxEngine;
  gfx.recordSetRenderTarget(backBufferView, nullptr);
  gfx.recordSetBlendState(gfx.shared.blendStates[kAlphaBlendState], 0.0f, 0.0f, 0.0f, 0.0f);
  hxRecordBufferWrite(quadColor, sizeof(quadColor), fadeConstants, gfx.recordingAllocator, gfx.recordingList);
  gfx.recordSetPSConstantBuffer(10, fadeConstants);
  gfx.recordSetShaderProgram(fadeProgram);
  const uint32_t stride = 20, offset = 0;
  gfx.recordSetInputAssembler(&gfx.shared.quadVertexBuffer, &stride, &offset, 1, nullptr, 0, 0,
                              gfx.shared.quadInputLayout, hxGpuTopologyTriangleStrip);
  gfx.recordDraw(4, 0);
}
