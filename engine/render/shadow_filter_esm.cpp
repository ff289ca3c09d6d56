/*
 * Builds the ESM shadow filter and records its blur. init loads the filter shaders, fills a
 * horizontal and a vertical constant block, and creates the depth texture with two views plus two
 * float blur targets with their views. release undoes each of these and nulls the pointers.
 * recordFilter appends commands: shared quad state, a horizontal pass from the depth view into
 * blurTargets[0], a vertical pass from blurViews[0] into blurTargets[1], then an unbind of the
 * output. Each helper appends one command and fills its payload only when append gave one.
 */
#include "engine/render/shadow_filter_esm.h"

#include <cmath>
#include <initializer_list>

#include "engine/core/log.h"
#include "engine/render/constant_buffer.h"
#include "engine/render/gfx_device.h"
#include "engine/render/render_command.h"
#include "engine/render/shared_resources.h"

namespace {

// The same constant slot a shader set's parameter block uses.
constexpr uint32_t kEsmConstantSlot = 10;
constexpr uint32_t kDepthSlot = 15;
// Byte stride of the shared quad's vertices; the 4 vertices are drawn as a triangle strip with no
// index buffer.
constexpr uint32_t kQuadStride = 20;
constexpr uint32_t kQuadVertices = 4;
constexpr uint32_t kCullBackRasterizer = 1;

// Members end at byte 36 (cInv at 32). The 48-byte block (kConstantBytes) is exactly the 12 floats
// fillBlock writes, so float 6, sampleWeight2 at byte 24, is 0 and floats 9-11 are padding.
constexpr hxConstantBufferMemberDesc kFilterMembers[] = {
    {"uvOffset0", hxConstantFloat2, 1, 0},      {"uvOffset1", hxConstantFloat2, 1, 8},
    {"sampleWeight0", hxConstantFloat, 1, 16},  {"sampleWeight1", hxConstantFloat, 1, 20},
    {"sampleWeight2", hxConstantFloat, 1, 24},  {"c", hxConstantFloat, 1, 28},
    {"cInv", hxConstantFloat, 1, 32},
};
constexpr uint32_t kFilterMemberCount = sizeof(kFilterMembers) / sizeof(kFilterMembers[0]);

// The filter block of one direction: the two tap offsets along (dx, dy), the base-2 logarithms
// of the normalised centre and side weights of a Gaussian of sigma 1 sampled at 0 and 1, the
// exponent and its inverse; the last 12 bytes stay 0.
void fillBlock(float dx, float dy, float c, float out[12]) {
  // k cancels in w0 / l and w1 / l. Worked: w1 = e^-0.5·k ≈ 0.6065k, l ≈ 2.2131k, so the weights
  // are ≈ 0.4519 (centre) and 0.2741 (each side), summing to 1. Their base-2 logs are ≈ -1.146 and
  // -1.867.
  const float s = std::sqrt(1.5707964f);
  const float k = 1.0f / s;
  const float w0 = std::exp(0.0f) * k;
  const float w1 = std::exp(-0.5f) * k;
  const float l = 2.0f * (w1 + 0.0f) + w0;
  // For (1, 0): uvOffset0 = (1/1024, 0) and uvOffset1 = (1/512, 0). With c = 110, cInv ≈ 0.00909.
  const float values[12] = {dx / 1024.0f, dy / 1024.0f, dx / 512.0f, dy / 512.0f,
                            std::log(w0 / l) * 1.442695f, std::log(w1 / l) * 1.442695f, 0.0f, c, 1.0f / c,
                            0.0f, 0.0f, 0.0f};
  for (uint32_t i = 0; i < 12; ++i) out[i] = values[i];
}

// Logs the refused object with the result in hex. Returns success so that a view is created only
// on a texture that exists.
bool created(hxGpuResult result, const char* what) {
  if (!hxGpuSucceeded(result)) hxLogStub("ESM filter: the device refused the %s (%08x)\n", what, uint32_t(result));
  return hxGpuSucceeded(result);
}

// Nulling after release means a second release call finds nothing to release.
template <class T>
void releaseObject(T*& object) {
  if (object) object->release();
  object = nullptr;
}

// When append yields no command, nothing is recorded and every caller skips its payload.
hxRenderCommand* record(hxRenderCommandList* list, hxRenderExecutor executor) {
  hxRenderCommand* command = list->append();
  if (command) command->executor = executor;
  return command;
}

// One viewport at the origin with a depth range of 0 to 1.
void recordViewport(hxRenderCommandList* list, float width, float height) {
  if (hxRenderCommand* command = record(list, execSetViewports)) {
    command->payload.viewports.viewports[0] = {0.0f, 0.0f, width, height, 0.0f, 1.0f};
    command->payload.viewports.count = 1;
  }
}

// Every channel is cleared to 1 before the pass draws.
void recordClear(hxRenderCommandList* list, hxGpuRenderTargetView* view) {
  if (hxRenderCommand* command = record(list, execClearRenderTarget))
    command->payload.clearRenderTarget = {view, {1.0f, 1.0f, 1.0f, 1.0f}};
}

// A null view with a count of 1 leaves no render target bound; recordFilter ends this way.
void recordRenderTarget(hxRenderCommandList* list, hxGpuRenderTargetView* view) {
  if (hxRenderCommand* command = record(list, execSetRenderTargets)) {
    command->payload.renderTargets.views[0] = view;
    command->payload.renderTargets.depthView = nullptr;
    command->payload.renderTargets.count = 1;
  }
}

// The block at constant slot 10 of the vertex and the pixel stage.
void recordConstants(hxRenderCommandList* list, hxConstantBuffer* block) {
  // The same block goes to both stages at slot 10.
  for (hxRenderExecutor executor : {execSetVSConstantBuffers, execSetPSConstantBuffers}) {
    if (hxRenderCommand* command = record(list, executor)) {
      command->payload.constantBuffers.blocks[0] = block;
      command->payload.constantBuffers.startSlot = kEsmConstantSlot;
      command->payload.constantBuffers.count = 1;
    }
  }
}

void recordDraw(hxRenderCommandList* list) {
  if (hxRenderCommand* command = record(list, execDraw)) command->payload.draw = {kQuadVertices, 0};
}

}  // namespace

void hxShadowFilterEsm::init(hxHeap* recordHeap, hxGfxDevice* device, hxShaderCache* shaders,
                             hxShaderSetCache* sets, hxGfxSharedResources* sharedResources, uint32_t enable) {
  shared = sharedResources;
  heap = recordHeap;
  shaderSets = sets;
  enabled = enable;
  // c must be set before fillBlock, which copies it and its inverse into both blocks.
  c = kExponent;
  vertexShader = shaders->loadVertexShader("engine/shaders/shadowFilterESM.vso");
  pixelShader = shaders->loadPixelShader("engine/shaders/shadowFilterESM.pso");
  // Only the vertex and pixel stages are filled; the other three are null.
  program = {vertexShader, nullptr, nullptr, nullptr, pixelShader};

  float block[12];
  fillBlock(1.0f, 0.0f, c, block);
  constantsHorizontal =
      hxCreateConstantBuffer(device, heap, kConstantBytes, kFilterMembers, kFilterMemberCount, block, hxGpuUsageDefault);
  fillBlock(0.0f, 1.0f, c, block);
  constantsVertical =
      hxCreateConstantBuffer(device, heap, kConstantBytes, kFilterMembers, kFilterMemberCount, block, hxGpuUsageDefault);

  // The typeless R16 format lets the one texture be written as a D16 depth target and read as
  // R16_UNORM. Both views are attempted only when the texture exists.
  hxGpuDevice* gpu = device->device;
  const hxGpuTexture2DDesc depthDesc = {kDepthSize, kDepthSize, 1, 1, hxGpuFormatR16Typeless, {1, 0},
                                        hxGpuUsageDefault, hxGpuBindDepthStencil | hxGpuBindShaderResource, 0, 0};
  const hxGpuShaderResourceViewDesc depthViewDesc = {hxGpuFormatR16Unorm, hxGpuSrvDimensionTexture2D, 0, 1};
  const hxGpuDepthStencilViewDesc depthTargetDesc = {hxGpuFormatD16Unorm, hxGpuDsvDimensionTexture2D, 0, 0};
  if (created(gpu->createTexture2D(&depthDesc, nullptr, &depthTexture), "depth texture")) {
    created(gpu->createShaderResourceView(depthTexture, &depthViewDesc, &depthView), "depth view");
    created(gpu->createDepthStencilView(depthTexture, &depthTargetDesc, &depthTarget), "depth target");
  }
  const hxGpuShaderResourceViewDesc blurViewDesc = {hxGpuFormatR32Float, hxGpuSrvDimensionTexture2D, 0, 1};
  const hxGpuRenderTargetViewDesc blurTargetDesc = {hxGpuFormatR32Float, hxGpuRtvDimensionTexture2D, 0};
  for (uint32_t i = 0; i < 2; ++i) {
    const hxGpuTexture2DDesc blurDesc = {kBlurWidth, kBlurHeights[i], 1, 1, hxGpuFormatR32Float, {1, 0},
                                         hxGpuUsageDefault, hxGpuBindRenderTarget | hxGpuBindShaderResource, 0, 0};
    // A refused blur texture leaves its view and target null.
    if (!created(gpu->createTexture2D(&blurDesc, nullptr, &blurTextures[i]), "blur texture")) continue;
    created(gpu->createShaderResourceView(blurTextures[i], &blurViewDesc, &blurViews[i]), "blur view");
    created(gpu->createRenderTargetView(blurTextures[i], &blurTargetDesc, &blurTargets[i]), "blur target");
  }
}

void hxShadowFilterEsm::release(hxShaderCache* shaders) {
  // Cleared first, so the program holds no shader pointers once those are released.
  program = {};
  if (vertexShader) shaders->release(vertexShader);
  if (pixelShader) shaders->release(pixelShader);
  vertexShader = nullptr;
  pixelShader = nullptr;
  hxReleaseConstantBuffer(heap, constantsHorizontal);
  hxReleaseConstantBuffer(heap, constantsVertical);
  constantsHorizontal = nullptr;
  constantsVertical = nullptr;
  // Views are released before the texture they view.
  releaseObject(depthView);
  releaseObject(depthTarget);
  releaseObject(depthTexture);
  for (uint32_t i = 0; i < 2; ++i) {
    releaseObject(blurViews[i]);
    releaseObject(blurTargets[i]);
    releaseObject(blurTextures[i]);
  }
}

void hxShadowFilterEsm::recordFilter(const void*, hxRenderCommandList* list) const {
  // The first pass is 512x1024: the 1024-wide depth map is halved in width.
  recordViewport(list, float(kBlurWidth), float(kBlurHeights[0]));
  if (hxRenderCommand* command = record(list, execSetRasterizerState))
    command->payload.rasterizer.state = shared->rasterizerStates[kCullBackRasterizer];
  if (hxRenderCommand* command = record(list, execSetDepthStencilState))
    command->payload.depthStencil = {shared->depthStencilStates[hxDepthStencilPostProcess], 0xFFFFFFFFu};
  if (hxRenderCommand* command = record(list, execSetShaderProgram)) command->payload.program.program = &program;
  if (hxRenderCommand* command = record(list, execSetInputAssembler)) {
    hxInputAssemblerPayload& p = command->payload.inputAssembler;
    p.vertexBuffers[0] = shared->quadVertexBuffer;
    p.strides[0] = kQuadStride;
    p.offsets[0] = 0;
    p.startSlot = 0;
    p.bufferCount = 1;
    p.inputLayout = shared->quadInputLayout;
    p.indexBuffer = nullptr;
    p.indexFormat = hxGpuFormatR16Uint;
    p.indexOffset = 0;
    p.topology = hxGpuTopologyTriangleStrip;
  }

  // Horizontal pass: the depth map, halved in width.
  recordClear(list, blurTargets[0]);
  recordRenderTarget(list, blurTargets[0]);
  // The depth map is read at resource slot 15 on the pixel stage only.
  hxRecordShaderResource(list, execSetPSShaderResources, kDepthSlot, depthView);
  recordConstants(list, constantsHorizontal);
  recordDraw(list);

  // Vertical pass: halved in height.
  recordViewport(list, float(kBlurWidth), float(kBlurHeights[1]));
  recordClear(list, blurTargets[1]);
  // blurTargets[1] is bound before blurViews[0] is read, so texture 0 is no longer the output
  // while it is sampled.
  recordRenderTarget(list, blurTargets[1]);
  hxRecordShaderResource(list, execSetPSShaderResources, kDepthSlot, blurViews[0]);
  recordConstants(list, constantsVertical);
  recordDraw(list);

  // Nothing bound for output, so the blurred texture can be sampled.
  recordRenderTarget(list, nullptr);
}
