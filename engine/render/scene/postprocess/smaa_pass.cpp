/*
 * Implements the three SMAA post-process classes as ops tables that share one recording pattern:
 * clear the output, bind it with or without a depth-stencil view, set a stencil state from the
 * shared resources, bind the input views, draw, then unbind. Each init loads its own vertex shader
 * through loadShaders and stores it in the derived struct, and each release frees the program
 * before that shader. The stencil links the passes: the edge pass clears it to kEdgeStencil, and
 * both the edge pass's write state and the weight pass's test state use kStencilReference. Only
 * the edge class takes a constant buffer, which it fills each render with the output's pixel size.
 */
#include "engine/render/scene/postprocess/smaa_pass.h"

#include "engine/core/heap.h"
#include "engine/render/constant_buffer.h"
#include "engine/render/gfx_device.h"
#include "engine/render/scene/postprocess/render_target_pool.h"
#include "engine/render/shader_cache.h"
#include "engine/render/shared_resources.h"
#include "engine/render/texture_cache.h"

namespace {

// A single float2 at offset 0; hxSmaaBlock pads it out to 16 bytes.
constexpr hxConstantBufferMemberDesc kSmaaMembers[] = {{"SMAA_PIXEL_SIZE", hxConstantFloat2, 1, 0}};

constexpr uint8_t kEdgeStencil = 0xFF;  // what the edge pass clears to; its shader writes the reference 0
// Used by both the edge pass's write state and the weight pass's test state, so the edge marks and
// the test agree only while both use this one value.
constexpr uint32_t kStencilReference = 0;

// The class's own vertex shader and the program around it and its pixel shader.
hxGpuVertexShader* loadShaders(hxPostProcessPass* pass, hxGfxDevice* device, hxShaderCache* shaders,
                               const char* vertexShader, const char* pixelShader) {
  // The vertex shader is loaded first because the program is built from it. The caller keeps the
  // returned pointer in its own field so that release can hand it back.
  hxGpuVertexShader* vertex = shaders->loadVertexShader(vertexShader);
  hxPassLoadProgram(pass, device, shaders, vertex, pixelShader);
  return vertex;
}

// Frees the program, releases the pixel shader, then the class's vertex shader.
void releaseShaders(hxPostProcessPass* pass, hxGfxDevice* device, hxShaderCache* shaders,
                    hxGpuVertexShader** vertexShader) {
  hxPassReleaseProgram(pass, device, shaders);
  // The null test and the reset mean a second release leaves the vertex shader alone.
  if (*vertexShader) shaders->release(*vertexShader);
  *vertexShader = nullptr;
}

hxGpuDepthStencilState* stateOf(const hxGfxSharedResources* shared, uint32_t row) {
  // row indexes depthStencilStates; without shared resources the pass records a null state.
  return shared ? shared->depthStencilStates[row] : nullptr;
}

hxGpuShaderResourceView* textureViewOf(const hxTexture* texture) { return texture ? texture->view : nullptr; }

void initEdge(hxPostProcessPass* pass, const char* name, hxHeap*, hxGfxDevice* device, hxShaderCache* shaders,
              hxTextureCache*, hxGpuVertexShader*) {
  hxPostProcessPassBaseInit(pass, name);
  // This is the only class that takes hxSmaaConstants, and renderEdge is the only function that
  // binds and writes it.
  hxTakeClassConstants(&hxSmaaConstants, device);
  pass->inputCount = 1;
  pass->outputFormat = hxGpuFormatR8G8B8A8Unorm;
  static_cast<hxPostProcessPassSmaaEdgeDetection*>(pass)->ownVertexShader =
      loadShaders(pass, device, shaders, "engine/shader/postprocess/smaaEdgeDetection.vso",
                  "engine/shader/postprocess/smaaEdgeDetection.pso");
}

void releaseEdge(hxPostProcessPass* pass, hxHeap*, hxGfxDevice* device, hxShaderCache* shaders, hxTextureCache*) {
  hxGiveBackClassConstants(&hxSmaaConstants, device);
  releaseShaders(pass, device, shaders, &static_cast<hxPostProcessPassSmaaEdgeDetection*>(pass)->ownVertexShader);
}

void renderEdge(hxPostProcessPass* pass, const hxGfxCamera*, hxRenderTarget* const* inputs, uint32_t inputCount,
                hxRenderTarget* output, hxGpuDepthStencilView* depthStencil, hxGpuDepthStencilView*,
                hxFrameAllocator* allocator, const hxGfxSharedResources* shared, const void*,
                hxRenderCommandList* list) {
  hxGpuRenderTargetView* target = output ? output->linearTarget : nullptr;
  // The colour target and the stencil are cleared before binding. The stencil is cleared to
  // kEdgeStencil, so only pixels the edge shader writes hold the reference 0 that the weight pass
  // tests for.
  hxPassRecordClear(list, target);
  hxPassRecordStencilClear(list, depthStencil, kEdgeStencil);
  hxPassRecordTarget(list, target, depthStencil);
  hxPassRecordDepthStencilState(list, stateOf(shared, hxDepthStencilSmaaStencilWrite), kStencilReference);
  const hxRenderTarget* input = hxPassInput(inputs, inputCount, 0);
  hxGpuShaderResourceView* const view = input ? input->srgbView : nullptr;
  hxPassRecordInputs(list, &view, 1);
  // Bound under both flag values and not unbound after the draw, because the weight pass reads the
  // pixel size from this binding.
  hxPassRecordConstantBuffer(list, hxSmaaConstants.buffer, true);
  hxPassRecordConstantBuffer(list, hxSmaaConstants.buffer, false);
  // For example, a 1920 x 1080 output gives 1/1920 and 1/1080. A null output passes 0 x 0, which
  // hxSmaaConstantsFor counts as 1 x 1.
  const hxSmaaBlock block = hxSmaaConstantsFor(output ? output->width : 0, output ? output->height : 0);
  hxRecordBufferWrite(&block, sizeof(block), hxSmaaConstants.buffer, allocator, list);
  hxPassRecordDraw(list, pass->program);
  hxPassRecordInputs(list, nullptr, 1);
}

void initWeights(hxPostProcessPass* pass, const char* name, hxHeap*, hxGfxDevice* device, hxShaderCache* shaders,
                 hxTextureCache* textures, hxGpuVertexShader*) {
  hxPostProcessPassBaseInit(pass, name);
  hxPostProcessPassSmaaWeightCalculation* weights = static_cast<hxPostProcessPassSmaaWeightCalculation*>(pass);
  pass->inputCount = 1;
  pass->outputFormat = hxGpuFormatR8G8B8A8Unorm;
  // Both textures come from the texture cache and go back to it in releaseWeights. A null texture
  // makes render bind a null view in its slot.
  weights->areaTexture = textures->get("engine/texture/postprocess/smaa/AreaTexDX10.tex");
  weights->searchTexture = textures->get("engine/texture/postprocess/smaa/SearchTex.tex");
  weights->ownVertexShader = loadShaders(pass, device, shaders, "engine/shader/postprocess/smaaWeightCalculation.vso",
                                         "engine/shader/postprocess/smaaWeightCalculation.pso");
}

void releaseWeights(hxPostProcessPass* pass, hxHeap*, hxGfxDevice* device, hxShaderCache* shaders,
                    hxTextureCache* textures) {
  hxPostProcessPassSmaaWeightCalculation* weights = static_cast<hxPostProcessPassSmaaWeightCalculation*>(pass);
  releaseShaders(pass, device, shaders, &weights->ownVertexShader);
  // Each texture is released only if present, and its field is then reset, so a second release
  // does nothing.
  if (weights->areaTexture) textures->release(weights->areaTexture);
  if (weights->searchTexture) textures->release(weights->searchTexture);
  weights->areaTexture = nullptr;
  weights->searchTexture = nullptr;
}

void renderWeights(hxPostProcessPass* pass, const hxGfxCamera*, hxRenderTarget* const* inputs, uint32_t inputCount,
                   hxRenderTarget* output, hxGpuDepthStencilView*, hxGpuDepthStencilView* readOnlyDepthStencil,
                   hxFrameAllocator*, const hxGfxSharedResources* shared, const void*, hxRenderCommandList* list) {
  const hxPostProcessPassSmaaWeightCalculation* weights = static_cast<hxPostProcessPassSmaaWeightCalculation*>(pass);
  hxGpuRenderTargetView* target = output ? output->linearTarget : nullptr;
  hxPassRecordClear(list, target);
  // Binds the read-only depth-stencil view so the stencil test, under the test state and the same
  // reference, sees the marks the edge pass left.
  hxPassRecordTarget(list, target, readOnlyDepthStencil);
  hxPassRecordDepthStencilState(list, stateOf(shared, hxDepthStencilSmaaStencilTest), kStencilReference);
  const hxRenderTarget* edges = hxPassInput(inputs, inputCount, 0);
  // Slots 0 to 2 hold the edge, area and search views, and the same three slots are cleared after
  // the draw.
  hxGpuShaderResourceView* const views[3] = {edges ? edges->linearView : nullptr, textureViewOf(weights->areaTexture),
                                             textureViewOf(weights->searchTexture)};
  hxPassRecordInputs(list, views, 3);
  hxPassRecordDraw(list, pass->program);
  hxPassRecordInputs(list, nullptr, 3);
}

void initBlending(hxPostProcessPass* pass, const char* name, hxHeap*, hxGfxDevice* device, hxShaderCache* shaders,
                  hxTextureCache*, hxGpuVertexShader*) {
  hxPostProcessPassBaseInit(pass, name);
  pass->inputCount = 2;
  pass->outputFormat = hxGpuFormatR8G8B8A8UnormSrgb;
  static_cast<hxPostProcessPassSmaaNeighborBlending*>(pass)->ownVertexShader =
      loadShaders(pass, device, shaders, "engine/shader/postprocess/smaaNeighborBlending.vso",
                  "engine/shader/postprocess/smaaNeighborBlending.pso");
}

void releaseBlending(hxPostProcessPass* pass, hxHeap*, hxGfxDevice* device, hxShaderCache* shaders,
                     hxTextureCache*) {
  releaseShaders(pass, device, shaders, &static_cast<hxPostProcessPassSmaaNeighborBlending*>(pass)->ownVertexShader);
}

// The colour image through its sRGB view, the weights through their linear one.
void renderBlending(hxPostProcessPass* pass, const hxGfxCamera*, hxRenderTarget* const* inputs, uint32_t inputCount,
                    hxRenderTarget* output, hxGpuDepthStencilView*, hxGpuDepthStencilView*, hxFrameAllocator*,
                    const hxGfxSharedResources* shared, const void*, hxRenderCommandList* list) {
  // Writes through the sRGB view of the sRGB-format output, with no depth-stencil view bound.
  hxGpuRenderTargetView* target = output ? output->srgbTarget : nullptr;
  hxPassRecordClear(list, target);
  hxPassRecordTarget(list, target, nullptr);
  hxPassRecordDepthStencilState(list, stateOf(shared, hxDepthStencilPostProcess), kStencilReference);
  const hxRenderTarget* colour = hxPassInput(inputs, inputCount, 0);
  const hxRenderTarget* weights = hxPassInput(inputs, inputCount, 1);
  hxGpuShaderResourceView* const views[2] = {colour ? colour->srgbView : nullptr,
                                             weights ? weights->linearView : nullptr};
  hxPassRecordInputs(list, views, 2);
  hxPassRecordDraw(list, pass->program);
  hxPassRecordInputs(list, nullptr, 2);
}

}  // namespace

const hxPostProcessPassOps hxSmaaEdgeDetectionPassOps = {initEdge, releaseEdge, renderEdge, nullptr};
const hxPostProcessPassOps hxSmaaWeightCalculationPassOps = {initWeights, releaseWeights, renderWeights, nullptr};
const hxPostProcessPassOps hxSmaaNeighborBlendingPassOps = {initBlending, releaseBlending, renderBlending, nullptr};

// The count 1 is a literal and must match the length of kSmaaMembers; the size is the 16-byte
// hxSmaaBlock.
hxPassClassConstants hxSmaaConstants = {kSmaaMembers, 1, sizeof(hxSmaaBlock), nullptr, 0};

hxSmaaBlock hxSmaaConstantsFor(uint32_t width, uint32_t height) {
  // A 1280 x 720 output gives {1/1280, 1/720, 0, 0}, about {0.00078, 0.00139, 0, 0}. An axis of 0
  // yields 1.0 instead of infinity.
  return {{1.0f / float(width > 0 ? width : 1), 1.0f / float(height > 0 ? height : 1)}, {0.0f, 0.0f}};
}
