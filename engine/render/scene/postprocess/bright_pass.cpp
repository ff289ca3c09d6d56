/*
 * Implements the two passes around the bloom as operation tables of init, release and render, with
 * no setBlurParams entry. Each init runs the base init, sets the input count and output format,
 * and builds a program from the graph's common vertex shader and a pixel shader loaded through the
 * cache; each release undoes that. Only the bright pass holds a share of the class-wide constants,
 * and each of its renders writes brightIntensity into that one buffer before its draw. Both
 * renders bind their input views, draw, then record null views over the same slots.
 */
#include "engine/render/scene/postprocess/bright_pass.h"

#include "engine/core/heap.h"
#include "engine/render/constant_buffer.h"
#include "engine/render/gfx_device.h"
#include "engine/render/scene/postprocess/render_target_pool.h"
#include "engine/render/shader_cache.h"

namespace {

// One float at byte offset 0 of the block; the other 12 bytes of the 16-byte block carry no
// member.
constexpr hxConstantBufferMemberDesc kBrightMembers[] = {{"brightIntensity", hxConstantFloat, 1, 0}};
// renderBright writes this many bytes as an array of 16 / 4 = 4 floats, so the written size always
// equals the block size.
constexpr uint32_t kBrightBlockBytes = 16;

// The program of the common vertex shader and the class's pixel shader.
void loadProgram(hxPostProcessPass* pass, hxGfxDevice* device, hxShaderCache* shaders, const char* pixelShader,
                 hxGpuVertexShader* commonVertexShader) {
  // The pixel shader is kept on the pass so releaseProgram can return it to the cache; the vertex
  // shader belongs to the graph and is never released here.
  pass->pixelShader = shaders->loadPixelShader(pixelShader);
  pass->program = hxCreateShaderProgram(device->heap, commonVertexShader, pass->pixelShader);
}

void releaseProgram(hxPostProcessPass* pass, hxGfxDevice* device, hxShaderCache* shaders) {
  // The program goes first because it was made from the pixel shader released below; both pointers
  // are cleared so the pass keeps no stale shader or program.
  hxFree(device->heap, pass->program);
  pass->program = nullptr;
  if (pass->pixelShader) shaders->release(pass->pixelShader);
  pass->pixelShader = nullptr;
}

// A missing input, as a null target, maps to a null view instead of being dereferenced.
hxGpuShaderResourceView* srgbViewOf(const hxRenderTarget* target) { return target ? target->srgbView : nullptr; }

void initBright(hxPostProcessPass* pass, const char* name, hxHeap*, hxGfxDevice* device, hxShaderCache* shaders,
                hxTextureCache*, hxGpuVertexShader* commonVertexShader) {
  hxPostProcessPassBaseInit(pass, name);
  // This cast holds because the graph allocates type 18 at the size of hxPostProcessPassBright.
  static_cast<hxPostProcessPassBright*>(pass)->brightIntensity = 1.0f;
  // Paired one-for-one with the give-back in releaseBright; the combine takes no share because it
  // writes no constants.
  hxTakeClassConstants(&hxBrightConstants, device);
  pass->inputCount = 1;
  pass->outputFormat = hxGpuFormatB5G6R5Unorm;
  loadProgram(pass, device, shaders, "engine/shaders/postprocess/bright.pso", commonVertexShader);
}

void releaseBright(hxPostProcessPass* pass, hxHeap*, hxGfxDevice* device, hxShaderCache* shaders, hxTextureCache*) {
  hxGiveBackClassConstants(&hxBrightConstants, device);
  releaseProgram(pass, device, shaders);
}

void renderBright(hxPostProcessPass* pass, const hxGfxCamera*, hxRenderTarget* const* inputs, uint32_t inputCount,
                  hxRenderTarget* output, hxGpuDepthStencilView*, hxGpuDepthStencilView*, hxFrameAllocator* allocator,
                  const hxGfxSharedResources*, const void*, hxRenderCommandList* list) {
  // Written through the output's linear target; a null output records a null target.
  hxPassRecordOutput(list, output ? output->linearTarget : nullptr);
  hxGpuShaderResourceView* const view = srgbViewOf(hxPassInput(inputs, inputCount, 0));
  hxPassRecordInputs(list, &view, 1);
  // The buffer is shared by every bright pass, so each render records its own write after the bind
  // and before its draw, giving each draw the intensity of its own pass.
  hxPassRecordConstantBuffer(list, hxBrightConstants.buffer, false);
  // Only the first float is set; aggregate initialisation zeroes the other three.
  const float block[kBrightBlockBytes / 4] = {static_cast<hxPostProcessPassBright*>(pass)->brightIntensity};
  hxRecordBufferWrite(block, sizeof(block), hxBrightConstants.buffer, allocator, list);
  hxPassRecordDraw(list, pass->program);
  // Records null views over the one input slot once the draw is recorded.
  hxPassRecordInputs(list, nullptr, 1);
}

void initCombine(hxPostProcessPass* pass, const char* name, hxHeap*, hxGfxDevice* device, hxShaderCache* shaders,
                 hxTextureCache*, hxGpuVertexShader* commonVertexShader) {
  hxPostProcessPassBaseInit(pass, name);
  pass->inputCount = 2;
  pass->outputFormat = hxGpuFormatR8G8B8A8UnormSrgb;
  loadProgram(pass, device, shaders, "engine/shaders/postprocess/brightCombine.pso", commonVertexShader);
}

void releaseCombine(hxPostProcessPass* pass, hxHeap*, hxGfxDevice* device, hxShaderCache* shaders, hxTextureCache*) {
  releaseProgram(pass, device, shaders);
}

// The scene colour through its sRGB view, the bloom through its linear one.
void renderCombine(hxPostProcessPass* pass, const hxGfxCamera*, hxRenderTarget* const* inputs, uint32_t inputCount,
                   hxRenderTarget* output, hxGpuDepthStencilView*, hxGpuDepthStencilView*, hxFrameAllocator*,
                   const hxGfxSharedResources*, const void*, hxRenderCommandList* list) {
  // Unlike the bright pass, the combine writes through the output's sRGB target.
  hxPassRecordOutput(list, output ? output->srgbTarget : nullptr);
  const hxRenderTarget* bloom = hxPassInput(inputs, inputCount, 1);
  hxGpuShaderResourceView* const views[2] = {srgbViewOf(hxPassInput(inputs, inputCount, 0)),
                                             bloom ? bloom->linearView : nullptr};
  hxPassRecordInputs(list, views, 2);
  hxPassRecordDraw(list, pass->program);
  // Records null views over both input slots after the draw.
  hxPassRecordInputs(list, nullptr, 2);
}

}  // namespace

// The null setBlurParams entry is checked by buildDefaultBloom's addBlur before any call, so these
// passes take no blur parameters.
const hxPostProcessPassOps hxBrightPassOps = {initBright, releaseBright, renderBright, nullptr};
const hxPostProcessPassOps hxBrightCombinePassOps = {initCombine, releaseCombine, renderCombine, nullptr};

// Member table, one member and 16 bytes; the buffer starts null and the instance count at 0.
hxPassClassConstants hxBrightConstants = {kBrightMembers, 1, kBrightBlockBytes, nullptr, 0};
