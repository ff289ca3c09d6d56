// One-command recorders the scene passes share: fixed-function state, targets, viewports,
// programs and draws, each appending one command to the list (nothing when the list refused
// the command, which it logged). Private to the scene library; the recording side only.
#pragma once
#include <cstdint>

#include "engine/render/render_command.h"

namespace hxSceneRecord {

constexpr uint32_t kAllSamples = 0xFFFFFFFFu;

inline hxRenderCommand* command(hxRenderCommandList* list, hxRenderExecutor executor) {
  hxRenderCommand* c = list->append();
  if (c) c->executor = executor;
  return c;
}

inline void rasterizer(hxRenderCommandList* list, hxGpuRasterizerState* state) {
  if (hxRenderCommand* c = command(list, execSetRasterizerState)) c->payload.rasterizer.state = state;
}

inline void depthStencil(hxRenderCommandList* list, hxGpuDepthStencilState* state, uint32_t reference) {
  if (hxRenderCommand* c = command(list, execSetDepthStencilState)) c->payload.depthStencil = {state, reference};
}

// The state with blend factor (0, 0, 0, 0) and every sample.
inline void blend(hxRenderCommandList* list, hxGpuBlendState* state) {
  if (hxRenderCommand* c = command(list, execSetBlendState)) c->payload.blend = {{0, 0, 0, 0}, state, kAllSamples};
}

inline void viewport(hxRenderCommandList* list, const hxGpuViewport& viewport) {
  if (hxRenderCommand* c = command(list, execSetViewports)) {
    c->payload.viewports.viewports[0] = viewport;
    c->payload.viewports.count = 1;
  }
}

// count render-target views (at most 8) and the depth view.
inline void renderTargets(hxRenderCommandList* list, hxGpuRenderTargetView* const* views, uint32_t count,
                          hxGpuDepthStencilView* depth) {
  if (count > hxCommandRenderTargets) count = hxCommandRenderTargets;
  if (hxRenderCommand* c = command(list, execSetRenderTargets)) {
    hxRenderTargetsPayload& p = c->payload.renderTargets;
    for (uint32_t i = 0; i < count; ++i) p.views[i] = views[i];
    p.depthView = depth;
    p.count = count;
  }
}

inline void clearDepthStencil(hxRenderCommandList* list, hxGpuDepthStencilView* view, uint32_t flags, float depth,
                              uint8_t stencil) {
  if (hxRenderCommand* c = command(list, execClearDepthStencil)) c->payload.clearDepthStencil = {view, flags, depth, stencil};
}

inline void program(hxRenderCommandList* list, const hxShaderProgram* program) {
  if (hxRenderCommand* c = command(list, execSetShaderProgram)) c->payload.program.program = program;
}

// count views (at most 8) at pixel resource slots from start.
inline void pixelResources(hxRenderCommandList* list, uint32_t start, hxGpuShaderResourceView* const* views,
                           uint32_t count) {
  if (hxRenderCommand* c = command(list, execSetPSShaderResources)) {
    hxShaderResourcesPayload& p = c->payload.shaderResources;
    for (uint32_t i = 0; i < count; ++i) p.views[i] = views[i];
    p.startSlot = start;
    p.count = count;
  }
}

inline void drawIndexed(hxRenderCommandList* list, uint32_t indexCount) {
  if (hxRenderCommand* c = command(list, execDrawIndexed)) c->payload.drawIndexed = {indexCount, 0, 0};
}

inline void drawIndexedInstanced(hxRenderCommandList* list, uint32_t indexCount, uint32_t instances) {
  if (hxRenderCommand* c = command(list, execDrawIndexedInstanced))
    c->payload.drawIndexedInstanced = {indexCount, instances, 0, 0, 0};
}

inline void nothing(hxRenderCommandList* list) { command(list, execNothing); }

}  // namespace hxSceneRecord
