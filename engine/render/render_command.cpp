/*
 * Defines the executors that replay recorded render commands on the device context, the table that
 * indexes them by hxRenderExecutorId, list growth and the input-assembler recorder. A recorder
 * takes a slot from hxRenderCommandList::append, fills the payload variant its executor reads and
 * stores that executor. replay later calls each stored executor, which reads only its own payload
 * fields and forwards them to the hxGpuContext held by the hxGfxContext. The static asserts fix
 * the byte offsets of the fields the executors read, so a payload edit that moves one fails to
 * compile.
 */
#include "engine/render/render_command.h"

#include <cstddef>
#include <cstring>

#include "engine/core/log.h"
#include "engine/render/constant_buffer.h"
#include "engine/render/gfx_device.h"
#include "engine/render/shader_cache.h"
#include "engine/render/vertex_format.h"

// The payload words the executors read.
static_assert(offsetof(hxInputAssemblerPayload, strides) == 32 && offsetof(hxInputAssemblerPayload, offsets) == 48 &&
                  offsetof(hxInputAssemblerPayload, startSlot) == 64 &&
                  offsetof(hxInputAssemblerPayload, inputLayout) == 72 &&
                  offsetof(hxInputAssemblerPayload, indexBuffer) == 80 &&
                  offsetof(hxInputAssemblerPayload, indexFormat) == 88 &&
                  offsetof(hxInputAssemblerPayload, topology) == 96,
              "input-assembler payload words");
// Offsets follow the 8-byte pointers, for example strides at 32 after four vertex-buffer pointers,
// and offsets at 48 after four u32 strides.
static_assert(offsetof(hxBlendStatePayload, state) == 16 && offsetof(hxBlendStatePayload, sampleMask) == 24,
              "blend payload words");
static_assert(offsetof(hxRenderTargetsPayload, depthView) == 64 && offsetof(hxRenderTargetsPayload, count) == 72,
              "render-target payload words");
// Eight viewports end at byte 192, so count at 192 makes this the largest variant, which sets the
// union's 200 bytes.
static_assert(offsetof(hxViewportsPayload, count) == 192, "viewport payload words");
static_assert(offsetof(hxConstantBuffersPayload, startSlot) == 80, "constant-buffer payload words");
static_assert(offsetof(hxShaderResourcesPayload, startSlot) == 64, "shader-resource payload words");
static_assert(offsetof(hxSamplersPayload, startSlot) == 32, "sampler payload words");
static_assert(offsetof(hxUpdateSubresourcePayload, subresource) == 24 &&
                  offsetof(hxUpdateSubresourcePayload, depthPitch) == 32,
              "update payload words");
static_assert(offsetof(hxClearDepthStencilPayload, clearFlags) == 8 && offsetof(hxClearDepthStencilPayload, stencil) == 16,
              "clear payload words");
// 200 bytes is 25 words; with the 8-byte executor pointer the command is the 208 bytes
// render_command.h asserts.
static_assert(sizeof(hxRenderPayload) == 200, "every payload fits the 25 words");

// Called by append only when size + 1 exceeds capacity, so one doubling is enough, for example
// 65,535 to 131,070. Returns true only if the new capacity takes one more command; otherwise
// append returns null and the caller drops its command.
bool hxRenderCommandList::grow() {
  setCapacity(capacity * 2);
  if (size + 1 <= capacity) return true;
  hxLogStub("render commands: the list of %llu commands cannot grow; the command is dropped\n",
            (unsigned long long)size);
  return false;
}

namespace {

const hxInputAssemblerPayload& ia(const hxRenderCommand* c) { return c->payload.inputAssembler; }

// A null input-layout record passes null to setInputLayout, which unbinds the layout.
hxGpuInputLayout* layoutOf(const hxInputLayout* layout) { return layout ? layout->layout : nullptr; }

// The device buffers of the payload's blocks; count is kept within the payload.
uint32_t deviceBuffers(const hxConstantBuffersPayload& p, hxGpuBuffer** out) {
  // Clamps to the payload's ten entries, for example a count of 12 binds 10. The buffers array in
  // setConstantBuffers has just that many slots.
  const uint32_t count = p.count < hxCommandConstantBuffers ? p.count : hxCommandConstantBuffers;
  // A null block gives a null buffer, which unbinds that slot rather than skipping it.
  for (uint32_t i = 0; i < count; ++i) out[i] = p.blocks[i] ? p.blocks[i]->buffer : nullptr;
  return count;
}

// Vertex, domain, hull, geometry, pixel: the order the all-stage executors bind in.
constexpr hxGpuStage kAllStages[] = {hxGpuStageVertex, hxGpuStageDomain, hxGpuStageHull, hxGpuStageGeometry,
                                     hxGpuStagePixel};

// Resolves the device buffers once, then binds the same buffers at the same slots for each listed
// stage in turn.
void setConstantBuffers(hxGfxContext* context, const hxRenderCommand* c, const hxGpuStage* stages, uint32_t stageCount) {
  const hxConstantBuffersPayload& p = c->payload.constantBuffers;
  hxGpuBuffer* buffers[hxCommandConstantBuffers];
  const uint32_t count = deviceBuffers(p, buffers);
  for (uint32_t s = 0; s < stageCount; ++s) context->context->setConstantBuffers(stages[s], p.startSlot, count, buffers);
}

}  // namespace

// Binds in a fixed order: vertex buffers, index buffer, input layout, then topology. Only the
// first bufferCount entries of the vertex-buffer arrays are passed on.
void execSetInputAssembler(hxGfxDevice*, hxGfxContext* context, const hxRenderCommand* c) {
  const hxInputAssemblerPayload& p = ia(c);
  hxGpuContext* gpu = context->context;
  gpu->setVertexBuffers(p.startSlot, p.bufferCount, p.vertexBuffers, p.strides, p.offsets);
  gpu->setIndexBuffer(p.indexBuffer, p.indexFormat, p.indexOffset);
  gpu->setInputLayout(layoutOf(p.inputLayout));
  gpu->setPrimitiveTopology(p.topology);
}

// Reads only the vertex-buffer part of the input-assembler payload; the index, layout and topology
// words are ignored.
void execSetVertexBuffers(hxGfxDevice*, hxGfxContext* context, const hxRenderCommand* c) {
  const hxInputAssemblerPayload& p = ia(c);
  context->context->setVertexBuffers(p.startSlot, p.bufferCount, p.vertexBuffers, p.strides, p.offsets);
}

void execSetInputLayout(hxGfxDevice*, hxGfxContext* context, const hxRenderCommand* c) {
  context->context->setInputLayout(layoutOf(ia(c).inputLayout));
}

void execSetPrimitiveTopology(hxGfxDevice*, hxGfxContext* context, const hxRenderCommand* c) {
  context->context->setPrimitiveTopology(ia(c).topology);
}

void execSetBlendState(hxGfxDevice*, hxGfxContext* context, const hxRenderCommand* c) {
  const hxBlendStatePayload& p = c->payload.blend;
  context->context->setBlendState(p.state, p.factor, p.sampleMask);
}

void execSetDepthStencilState(hxGfxDevice*, hxGfxContext* context, const hxRenderCommand* c) {
  context->context->setDepthStencilState(c->payload.depthStencil.state, c->payload.depthStencil.stencilRef);
}

void execSetRenderTargets(hxGfxDevice*, hxGfxContext* context, const hxRenderCommand* c) {
  const hxRenderTargetsPayload& p = c->payload.renderTargets;
  context->context->setRenderTargets(p.count, p.views, p.depthView);
}

void execSetRasterizerState(hxGfxDevice*, hxGfxContext* context, const hxRenderCommand* c) {
  context->context->setRasterizerState(c->payload.rasterizer.state);
}

void execSetViewports(hxGfxDevice*, hxGfxContext* context, const hxRenderCommand* c) {
  context->context->setViewports(c->payload.viewports.count, c->payload.viewports.viewports);
}

void execSetVSConstantBuffers(hxGfxDevice*, hxGfxContext* context, const hxRenderCommand* c) {
  // The first entry of kAllStages is the vertex stage, so only it is bound.
  setConstantBuffers(context, c, kAllStages, 1);
}

void execSetVSShaderResources(hxGfxDevice*, hxGfxContext* context, const hxRenderCommand* c) {
  const hxShaderResourcesPayload& p = c->payload.shaderResources;
  context->context->setShaderResources(hxGpuStageVertex, p.startSlot, p.count, p.views);
}

void execSetPSConstantBuffers(hxGfxDevice*, hxGfxContext* context, const hxRenderCommand* c) {
  // kAllStages + 4 is the pixel stage, the last of the five entries.
  setConstantBuffers(context, c, kAllStages + 4, 1);
}

void execSetPSShaderResources(hxGfxDevice*, hxGfxContext* context, const hxRenderCommand* c) {
  const hxShaderResourcesPayload& p = c->payload.shaderResources;
  context->context->setShaderResources(hxGpuStagePixel, p.startSlot, p.count, p.views);
}

void execSetConstantBuffers(hxGfxDevice*, hxGfxContext* context, const hxRenderCommand* c) {
  // All five stages, in kAllStages order.
  setConstantBuffers(context, c, kAllStages, 5);
}

void execSetSamplers(hxGfxDevice*, hxGfxContext* context, const hxRenderCommand* c) {
  const hxSamplersPayload& p = c->payload.samplers;
  // The same samplers at the same slots go to every one of the five stages.
  for (hxGpuStage stage : kAllStages) context->context->setSamplers(stage, p.startSlot, p.count, p.samplers);
}

void execSetShaderResources(hxGfxDevice*, hxGfxContext* context, const hxRenderCommand* c) {
  const hxShaderResourcesPayload& p = c->payload.shaderResources;
  for (hxGpuStage stage : kAllStages) context->context->setShaderResources(stage, p.startSlot, p.count, p.views);
}

void execSetShaderProgram(hxGfxDevice*, hxGfxContext* context, const hxRenderCommand* c) {
  // All stage fields of kNone are zero, so a null program record unbinds every shader stage.
  static constexpr hxShaderProgram kNone = {};
  const hxShaderProgram& program = c->payload.program.program ? *c->payload.program.program : kNone;
  hxGpuContext* gpu = context->context;
  // Stages are set as vertex, hull, domain, geometry, pixel, which differs from the kAllStages
  // order.
  gpu->setVertexShader(program.vertex);
  gpu->setHullShader(program.hull);
  gpu->setDomainShader(program.domain);
  gpu->setGeometryShader(program.geometry);
  gpu->setPixelShader(program.pixel);
}

void execDraw(hxGfxDevice*, hxGfxContext* context, const hxRenderCommand* c) {
  context->context->draw(c->payload.draw.vertexCount, c->payload.draw.startVertex);
}

void execDrawIndexed(hxGfxDevice*, hxGfxContext* context, const hxRenderCommand* c) {
  const hxDrawIndexedPayload& p = c->payload.drawIndexed;
  context->context->drawIndexed(p.indexCount, p.startIndex, p.baseVertex);
}

void execDrawIndexedInstanced(hxGfxDevice*, hxGfxContext* context, const hxRenderCommand* c) {
  const hxDrawIndexedInstancedPayload& p = c->payload.drawIndexedInstanced;
  context->context->drawIndexedInstanced(p.indexCountPerInstance, p.instanceCount, p.startIndex, p.baseVertex,
                                         p.startInstance);
}

void execUpdateSubresource(hxGfxDevice*, hxGfxContext* context, const hxRenderCommand* c) {
  const hxUpdateSubresourcePayload& p = c->payload.update;
  context->context->updateSubresource(p.resource, p.subresource, p.box, p.source, p.rowPitch, p.depthPitch);
}

void execUploadConstantBuffer(hxGfxDevice*, hxGfxContext* context, const hxRenderCommand* c) {
  const hxUploadConstantBufferPayload& p = c->payload.upload;
  hxGpuBuffer* buffer = p.block ? p.block->buffer : nullptr;
  hxGpuMappedSubresource mapped;
  // Write-discard mapping replaces the whole buffer. If the map call fails or yields null data,
  // the upload is logged and skipped, and the buffer keeps its old contents.
  if (!hxGpuSucceeded(context->context->map(buffer, 0, hxGpuMapWriteDiscard, 0, &mapped)) || !mapped.data) {
    hxLogStub("render commands: a constant block could not be mapped; its upload is skipped\n");
    return;
  }
  // Copies the block's full size, so contents must hold at least p.block->size bytes.
  std::memcpy(mapped.data, p.contents, p.block->size);
  context->context->unmap(buffer, 0);
}

void execClearDepthStencil(hxGfxDevice*, hxGfxContext* context, const hxRenderCommand* c) {
  const hxClearDepthStencilPayload& p = c->payload.clearDepthStencil;
  context->context->clearDepthStencilView(p.view, p.clearFlags, p.depth, p.stencil);
}

void execClearRenderTarget(hxGfxDevice*, hxGfxContext* context, const hxRenderCommand* c) {
  context->context->clearRenderTargetView(c->payload.clearRenderTarget.view, c->payload.clearRenderTarget.color);
}

// Has no effect; it fills the last table slot.
void execNothing(hxGfxDevice*, hxGfxContext*, const hxRenderCommand*) {}

// The order must match hxRenderExecutorId so that hxRenderExecutors[id] is that id's executor. The
// array bound is hxRenderExecutorCount, so too many initializers fail to compile, while a missing
// one would leave a null entry.
const hxRenderExecutor hxRenderExecutors[hxRenderExecutorCount] = {
    execSetInputAssembler,    execSetVertexBuffers,       execSetInputLayout,       execSetPrimitiveTopology,
    execSetBlendState,        execSetDepthStencilState,   execSetRenderTargets,     execSetRasterizerState,
    execSetViewports,         execSetVSConstantBuffers,   execSetVSShaderResources, execSetPSConstantBuffers,
    execSetPSShaderResources, execSetConstantBuffers,     execSetSamplers,          execSetShaderResources,
    execSetShaderProgram,     execDraw,                   execDrawIndexed,          execDrawIndexedInstanced,
    execUpdateSubresource,    execUploadConstantBuffer,   execClearDepthStencil,    execClearRenderTarget,
    execNothing,
};

void hxRecordInputAssembler(hxRenderCommandList* list, hxGpuBuffer* const* vertexBuffers, const uint32_t* strides,
                            const uint32_t* offsets, uint32_t bufferCount, hxGpuBuffer* indexBuffer,
                            uint32_t indexFormat, uint32_t indexOffset, hxInputLayout* layout, uint32_t topology) {
  // Clamps to the payload's four vertex-buffer slots, for example six buffers record the first
  // four and log once.
  if (bufferCount > hxCommandVertexBuffers) {
    hxLogStub("render commands: %u vertex buffers; the input assembler takes %u, the rest are dropped\n", bufferCount,
              hxCommandVertexBuffers);
    bufferCount = hxCommandVertexBuffers;
  }
  // append returns null when growth fails; the command has already been dropped and logged, so
  // nothing is written.
  hxRenderCommand* command = list->append();
  if (!command) return;
  hxInputAssemblerPayload& p = command->payload.inputAssembler;
  // Only bufferCount entries are written; the executors read no more than that.
  for (uint32_t i = 0; i < bufferCount; ++i) {
    p.vertexBuffers[i] = vertexBuffers[i];
    p.strides[i] = strides[i];
    p.offsets[i] = offsets[i];
  }
  // Vertex buffers always start at slot 0 for this recorder.
  p.startSlot = 0;
  p.bufferCount = bufferCount;
  p.inputLayout = layout;
  p.indexBuffer = indexBuffer;
  p.indexFormat = indexFormat;
  p.indexOffset = indexOffset;
  p.topology = topology;
  // The executor is set last, after every payload field it reads.
  command->executor = execSetInputAssembler;
}
