/*
 * Defines the init, release and render functions of three post-process classes that draw one
 * full-screen program with the graph's common vertex shader, and publishes them as ops tables.
 * Init sets the input count and output format and loads the program, and release frees it. Render
 * records a target, one input view, the draw and an unbind into the command list. Only tone
 * mapping has constants: init takes the class's shared buffer, release gives it back, and each
 * render writes a fresh 32-byte block built from the pass's curve parameters before it draws.
 */
#include "engine/render/scene/postprocess/single_shader_passes.h"

#include "engine/render/constant_buffer.h"
#include "engine/render/gfx_device.h"
#include "engine/render/scene/postprocess/render_target_pool.h"
#include "engine/render/shader_cache.h"

namespace {

// Eight 4-byte floats at offsets 0 to 28, laid out in the same order as the 32 bytes of
// hxFilmicToneMappingBlock.
constexpr hxConstantBufferMemberDesc kFilmicMembers[] = {
    {"A", hxConstantFloat, 1, 0},        {"B", hxConstantFloat, 1, 4},
    {"BtimesC", hxConstantFloat, 1, 8},  {"DtimesE", hxConstantFloat, 1, 12},
    {"DtimesF", hxConstantFloat, 1, 16}, {"EoverF", hxConstantFloat, 1, 20},
    {"oneOverFilmicToneMapW", hxConstantFloat, 1, 24}, {"explosure", hxConstantFloat, 1, 28},
};

// Returns null when hxPassInput finds no input 0, so the pass binds a null view instead of
// dereferencing a missing target.
hxGpuShaderResourceView* linearViewOf(hxRenderTarget* const* inputs, uint32_t inputCount) {
  const hxRenderTarget* input = hxPassInput(inputs, inputCount, 0);
  return input ? input->linearView : nullptr;
}

void initToneMapping(hxPostProcessPass* pass, const char* name, hxHeap*, hxGfxDevice* device, hxShaderCache* shaders,
                     hxTextureCache*, hxGpuVertexShader* commonVertexShader) {
  hxPostProcessPassBaseInit(pass, name);
  hxPostProcessPassFilmicToneMapping* tone = static_cast<hxPostProcessPassFilmicToneMapping*>(pass);
  tone->a = 0.22f;
  tone->b = 0.30f;
  tone->c = 0.10f;
  tone->d = 0.10f;
  tone->e = 0.01f;
  tone->f = 0.30f;
  tone->w = 11.2f;
  tone->exposure = 1.0f;
  // Must run before any render, because render reads hxFilmicToneMappingConstants.buffer;
  // releaseToneMapping gives the buffer back.
  hxTakeClassConstants(&hxFilmicToneMappingConstants, device);
  pass->inputCount = 1;
  pass->outputFormat = hxGpuFormatR8G8B8A8UnormSrgb;
  hxPassLoadProgram(pass, device, shaders, commonVertexShader, "engine/shader/postprocess/filmicToneMapping.pso");
}

void releaseToneMapping(hxPostProcessPass* pass, hxHeap*, hxGfxDevice* device, hxShaderCache* shaders,
                        hxTextureCache*) {
  hxGiveBackClassConstants(&hxFilmicToneMappingConstants, device);
  hxPassReleaseProgram(pass, device, shaders);
}

void renderToneMapping(hxPostProcessPass* pass, const hxGfxCamera*, hxRenderTarget* const* inputs,
                       uint32_t inputCount, hxRenderTarget* output, hxGpuDepthStencilView*, hxGpuDepthStencilView*,
                       hxFrameAllocator* allocator, const hxGfxSharedResources*, const void*,
                       hxRenderCommandList* list) {
  // Writes through the output's sRGB view and samples the input through its linear view, so the
  // sRGB-format target encodes the shader's linear result as it is written.
  hxPassRecordTarget(list, output ? output->srgbTarget : nullptr, nullptr);
  hxGpuShaderResourceView* const view = linearViewOf(inputs, inputCount);
  hxPassRecordInputs(list, &view, 1);
  hxPassRecordConstantBuffer(list, hxFilmicToneMappingConstants.buffer, false);
  const hxFilmicToneMappingBlock block =
      hxFilmicToneMappingConstantsFor(static_cast<const hxPostProcessPassFilmicToneMapping*>(pass));
  // The buffer is shared by every instance of the class, so each tone-mapping pass records its own
  // whole block ahead of its own draw.
  hxRecordBufferWrite(&block, sizeof(block), hxFilmicToneMappingConstants.buffer, allocator, list);
  hxPassRecordDraw(list, pass->program);
  // Clears the input slot after the draw, so the input target is no longer bound as a shader input
  // for later commands.
  hxPassRecordInputs(list, nullptr, 1);
}

void initDownScale(hxPostProcessPass* pass, const char* name, hxHeap*, hxGfxDevice* device, hxShaderCache* shaders,
                   hxTextureCache*, hxGpuVertexShader* commonVertexShader) {
  hxPostProcessPassBaseInit(pass, name);
  pass->inputCount = 1;
  // Uses a single 32-bit float channel for the downscaled depth, and both reads and writes go
  // through linear views.
  pass->outputFormat = hxGpuFormatR32Float;
  hxPassLoadProgram(pass, device, shaders, commonVertexShader, "engine/shader/postprocess/downScaleDepth.pso");
}

// Depth downscale and copy: the program and the pixel shader are all they hold.
void releaseSingleShader(hxPostProcessPass* pass, hxHeap*, hxGfxDevice* device, hxShaderCache* shaders,
                         hxTextureCache*) {
  hxPassReleaseProgram(pass, device, shaders);
}

void renderDownScale(hxPostProcessPass* pass, const hxGfxCamera*, hxRenderTarget* const* inputs, uint32_t inputCount,
                     hxRenderTarget* output, hxGpuDepthStencilView*, hxGpuDepthStencilView*, hxFrameAllocator*,
                     const hxGfxSharedResources*, const void*, hxRenderCommandList* list) {
  hxPassRecordTarget(list, output ? output->linearTarget : nullptr, nullptr);
  hxGpuShaderResourceView* const view = linearViewOf(inputs, inputCount);
  hxPassRecordInputs(list, &view, 1);
  hxPassRecordDraw(list, pass->program);
  hxPassRecordInputs(list, nullptr, 1);
}

void initNone(hxPostProcessPass* pass, const char* name, hxHeap*, hxGfxDevice* device, hxShaderCache* shaders,
              hxTextureCache*, hxGpuVertexShader* commonVertexShader) {
  hxPostProcessPassBaseInit(pass, name);
  pass->inputCount = 1;
  pass->outputFormat = hxGpuFormatR8G8B8A8UnormSrgb;
  hxPassLoadProgram(pass, device, shaders, commonVertexShader, "engine/shaders/postprocess/none.pso");
}

// Dereferences target, so callers test for null first; only the exact typeless pooled format
// counts as typeless.
bool typeless(const hxRenderTarget* target) { return target->formatKey == hxGpuFormatR8G8B8A8Typeless; }

// A typeless pooled target through its sRGB views, any other through its linear ones.
void renderNone(hxPostProcessPass* pass, const hxGfxCamera*, hxRenderTarget* const* inputs, uint32_t inputCount,
                hxRenderTarget* output, hxGpuDepthStencilView*, hxGpuDepthStencilView*, hxFrameAllocator*,
                const hxGfxSharedResources*, const void*, hxRenderCommandList* list) {
  hxGpuRenderTargetView* target = nullptr;
  // Input and output are judged separately. For example, a typeless input with an sRGB-format
  // output reads the input's sRGB view and writes the output's linear target.
  if (output) target = typeless(output) ? output->srgbTarget : output->linearTarget;
  hxPassRecordOutput(list, target);
  hxGpuShaderResourceView* view = nullptr;
  if (const hxRenderTarget* input = hxPassInput(inputs, inputCount, 0))
    view = typeless(input) ? input->srgbView : input->linearView;
  hxPassRecordInputs(list, &view, 1);
  hxPassRecordDraw(list, pass->program);
  hxPassRecordInputs(list, nullptr, 1);
}

}  // namespace

// Each ops table lists init, release and render in that order, and the fourth entry is null for
// all three classes.
const hxPostProcessPassOps hxFilmicToneMappingPassOps = {initToneMapping, releaseToneMapping, renderToneMapping,
                                                         nullptr};
const hxPostProcessPassOps hxDownScaleDepthPassOps = {initDownScale, releaseSingleShader, renderDownScale, nullptr};
const hxPostProcessPassOps hxNonePassOps = {initNone, releaseSingleShader, renderNone, nullptr};

// The member count comes from the array (8) and the size from the block (32); the buffer and count
// start as null and 0.
hxPassClassConstants hxFilmicToneMappingConstants = {kFilmicMembers, sizeof(kFilmicMembers) / sizeof(kFilmicMembers[0]),
                                                     sizeof(hxFilmicToneMappingBlock), nullptr, 0};

float hxFilmicCurve(const hxPostProcessPassFilmicToneMapping* p, float x) {
  // At x = 0 the quotient is DE/DF, which equals E/F, so the curve starts at 0. At x = 11.2 with
  // the init defaults it is 27.934 / 30.987 - 0.0333, about 0.868.
  return ((p->a * x + p->b * p->c) * x + p->d * p->e) / ((p->a * x + p->b) * x + p->d * p->f) - p->e / p->f;
}

hxFilmicToneMappingBlock hxFilmicToneMappingConstantsFor(const hxPostProcessPassFilmicToneMapping* p) {
  // With the init defaults the block is 0.22, 0.30, 0.03, 0.001, 0.03, 0.0333, about 1.152, and
  // 1.0. Both e / f and the curve divide by terms built from f and d.
  return {p->a,         p->b, p->b * p->c, p->d * p->e, p->d * p->f, p->e / p->f, 1.0f / hxFilmicCurve(p, p->w),
          p->exposure};
}
