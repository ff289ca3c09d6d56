/*
 * Implements the base pass class and the recorders that all pass classes share. Each recorder
 * appends one command through recordPass, sets its executor and fills the matching payload. When
 * the list gives no command, nothing is recorded and nothing is reported. Class constant buffers
 * are counted per class: the first take creates the buffer from the device's heap and the last
 * give-back releases it, so takes and give-backs must pair across a class's instances.
 * hxPassLoadProgram and hxPassReleaseProgram pair in the same way.
 */
#include "engine/render/scene/postprocess/post_process_pass.h"

#include "engine/core/hash.h"
#include "engine/core/heap.h"
#include "engine/render/constant_buffer.h"
#include "engine/render/gfx_device.h"
#include "engine/render/render_command.h"
#include "engine/render/shader_cache.h"

namespace {

// The shared recorders bind a node's inputs starting at slot 15 and a pass's constant block at
// slot 10, so the pixel shaders the passes load must read them there.
constexpr uint32_t kInputSlot = 15;
constexpr uint32_t kConstantSlot = 10;
// The graph records the full-screen quad; each draw covers its 4 vertices starting at vertex 0.
constexpr uint32_t kQuadVertices = 4;

void baseInit(hxPostProcessPass* pass, const char* name, hxHeap*, hxGfxDevice*, hxShaderCache*, hxTextureCache*,
              hxGpuVertexShader*) {
  hxPostProcessPassBaseInit(pass, name);
}

void baseRelease(hxPostProcessPass*, hxHeap*, hxGfxDevice*, hxShaderCache*, hxTextureCache*) {}

void baseRender(hxPostProcessPass*, const hxGfxCamera*, hxRenderTarget* const*, uint32_t, hxRenderTarget*,
                hxGpuDepthStencilView*, hxGpuDepthStencilView*, hxFrameAllocator*, const hxGfxSharedResources*,
                const void*, hxRenderCommandList*) {}

// Returns null when append gives no command, and every caller then leaves the payload unfilled.
hxRenderCommand* recordPass(hxRenderCommandList* list, hxRenderExecutor executor) {
  hxRenderCommand* command = list->append();
  if (command) command->executor = executor;
  return command;
}

}  // namespace

const hxPostProcessPassOps hxPostProcessPassBaseOps = {baseInit, baseRelease, baseRender, nullptr};

void hxPostProcessPassBaseInit(hxPostProcessPass* pass, const char* name) {
  // A null name is hashed as the empty string, so an unnamed node still gets a defined hash.
  pass->nameHash = hxHashFnv1a(name ? name : "");
}

hxConstantBuffer* hxTakeClassConstants(hxPassClassConstants* constants, hxGfxDevice* device) {
  // Only the first take creates the buffer and later takes reuse it. The count rises even when
  // creation returned null, so the matching give-back still balances.
  if (constants->instanceCount == 0) {
    constants->buffer =
        hxCreateConstantBuffer(device, device->heap, constants->size, constants->members, constants->memberCount);
  }
  ++constants->instanceCount;
  return constants->buffer;
}

void hxGiveBackClassConstants(hxPassClassConstants* constants, hxGfxDevice* device) {
  // A give-back with no share outstanding is ignored, which keeps the count from wrapping below
  // zero.
  if (constants->instanceCount == 0) return;
  // The last share releases the buffer. Nulling it lets the next first take create a new one.
  if (--constants->instanceCount == 0) {
    hxReleaseConstantBuffer(device->heap, constants->buffer);
    constants->buffer = nullptr;
  }
}

void hxPassRecordOutput(hxRenderCommandList* list, hxGpuRenderTargetView* view) {
  hxPassRecordTarget(list, view, nullptr);
  hxPassRecordClear(list, view);
}

void hxPassRecordTarget(hxRenderCommandList* list, hxGpuRenderTargetView* view, hxGpuDepthStencilView* depthView) {
  if (hxRenderCommand* command = recordPass(list, execSetRenderTargets)) {
    hxRenderTargetsPayload& p = command->payload.renderTargets;
    p.views[0] = view;
    p.depthView = depthView;
    // Binds a single colour target: only views[0] is written, and count 1 limits the executor to
    // it.
    p.count = 1;
  }
}

void hxPassRecordClear(hxRenderCommandList* list, hxGpuRenderTargetView* view) {
  if (hxRenderCommand* command = recordPass(list, execClearRenderTarget))
    command->payload.clearRenderTarget = {view, {0.0f, 0.0f, 0.0f, 0.0f}};
}

void hxPassRecordStencilClear(hxRenderCommandList* list, hxGpuDepthStencilView* view, uint8_t stencil) {
  if (hxRenderCommand* command = recordPass(list, execClearDepthStencil))
    command->payload.clearDepthStencil = {view, hxGpuClearStencil, 1.0f, stencil};
}

void hxPassRecordDepthStencilState(hxRenderCommandList* list, hxGpuDepthStencilState* state, uint32_t reference) {
  if (hxRenderCommand* command = recordPass(list, execSetDepthStencilState))
    command->payload.depthStencil = {state, reference};
}

void hxPassRecordInputs(hxRenderCommandList* list, hxGpuShaderResourceView* const* views, uint32_t count) {
  // Counts above the payload's capacity are cut, dropping the trailing views. For example, 10
  // views bind only the first 8.
  if (count > hxCommandShaderResources) count = hxCommandShaderResources;
  if (hxRenderCommand* command = recordPass(list, execSetPSShaderResources)) {
    hxShaderResourcesPayload& p = command->payload.shaderResources;
    // A null views array binds count nulls from slot 15, which unbinds those slots.
    for (uint32_t i = 0; i < count; ++i) p.views[i] = views ? views[i] : nullptr;
    p.startSlot = kInputSlot;
    p.count = count;
  }
}

void hxPassRecordConstantBuffer(hxRenderCommandList* list, hxConstantBuffer* block, bool vertexStage) {
  // Both stages use the same payload and slot 10; the stage only chooses the executor.
  if (hxRenderCommand* command = recordPass(list, vertexStage ? execSetVSConstantBuffers : execSetPSConstantBuffers)) {
    hxConstantBuffersPayload& p = command->payload.constantBuffers;
    p.blocks[0] = block;
    p.startSlot = kConstantSlot;
    p.count = 1;
  }
}

void hxPassRecordDraw(hxRenderCommandList* list, const hxShaderProgram* program) {
  // Records two commands, the program and then the draw. Each one is dropped on its own when
  // append gives none.
  if (hxRenderCommand* command = recordPass(list, execSetShaderProgram)) command->payload.program.program = program;
  if (hxRenderCommand* command = recordPass(list, execDraw)) command->payload.draw = {kQuadVertices, 0};
}

void hxPassLoadProgram(hxPostProcessPass* pass, hxGfxDevice* device, hxShaderCache* shaders,
                       hxGpuVertexShader* vertexShader, const char* pixelShaderName) {
  // The program pairs the caller's vertex shader (the class's own or the graph's common one) with
  // the pixel shader loaded by name.
  pass->pixelShader = shaders->loadPixelShader(pixelShaderName);
  pass->program = hxCreateShaderProgram(device->heap, vertexShader, pass->pixelShader);
}

void hxPassReleaseProgram(hxPostProcessPass* pass, hxGfxDevice* device, hxShaderCache* shaders) {
  // Both fields are nulled, so a repeated call gives no shader back to the cache a second time.
  hxFree(device->heap, pass->program);
  pass->program = nullptr;
  if (pass->pixelShader) shaders->release(pass->pixelShader);
  pass->pixelShader = nullptr;
}
