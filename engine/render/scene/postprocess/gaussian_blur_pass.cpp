/*
 * Implements the four Gaussian blur classes from templates indexed by BlurClassIndex: opsOf<C>
 * builds each table from init<C>, render<C>, setBlurParams<C> and the shared release. Every
 * init<C> runs the plain blur's init first, which calls the pass's own setBlurParams through
 * pass->ops, and each class other than the plain blur then swaps in its own pixel shader.
 * render<C> picks linear or sRGB views for inputs and output from the class's ViewRule and the
 * pass's hdr flag, binds the one shared constant buffer, and writes the block that
 * hxGaussianBlurConstantsFor derives from the parameters and the first input's size.
 */
#include "engine/render/scene/postprocess/gaussian_blur_pass.h"

#include <cmath>

#include "engine/core/heap.h"
#include "engine/render/constant_buffer.h"
#include "engine/render/gfx_device.h"
#include "engine/render/scene/postprocess/render_target_pool.h"
#include "engine/render/shader_cache.h"

namespace {

// Offsets match hxGaussianBlurBlock: three float2 at bytes 0, 8 and 16, then the four weights at
// 24 to 36, leaving 40 to 47 to the padding.
constexpr hxConstantBufferMemberDesc kBlurMembers[] = {
    {"uvOffset0", hxConstantFloat2, 1, 0},     {"uvOffset1", hxConstantFloat2, 1, 8},
    {"uvOffset2", hxConstantFloat2, 1, 16},    {"sampleWeight0", hxConstantFloat, 1, 24},
    {"sampleWeight1", hxConstantFloat, 1, 28}, {"sampleWeight2", hxConstantFloat, 1, 32},
    {"sampleWeight3", hxConstantFloat, 1, 36},
};

constexpr const char* kBlurVertexShader = "engine/shaders/postprocess/gaussianBlur.vso";
constexpr const char* kBlurPixelShader = "engine/shaders/postprocess/gaussianBlur.pso";

// Which view of a target a class reads or writes.
enum ViewRule : uint32_t {
  ViewByFlag,  // linear with the HDR flag, else sRGB
  ViewLinear,
  ViewSrgb,
};

struct BlurClass {
  const char* pixelShader;
  uint32_t inputCount;
  ViewRule inputs;
  ViewRule output;
  uint32_t fixedOutputFormat;  // 0: 10 with the HDR flag, else 29
};

enum BlurClassIndex : uint32_t { Blur, Gamma, Add, AddGamma };

// Indexed by BlurClassIndex, so the rows must stay in Blur, Gamma, Add, AddGamma order; only
// AddGamma fixes its output format.
constexpr BlurClass kClasses[] = {
    {kBlurPixelShader, 1, ViewByFlag, ViewByFlag, 0},
    {"engine/shaders/postprocess/gaussianBlurGamma.pso", 1, ViewLinear, ViewByFlag, 0},
    {"engine/shaders/postprocess/gaussianBlurAdd.pso", 2, ViewByFlag, ViewByFlag, 0},
    {"engine/shaders/postprocess/gaussianBlurAddGamma.pso", 2, ViewSrgb, ViewLinear, hxGpuFormatB5G6R5Unorm},
};

// For example, ViewByFlag reads sRGB with hdr 0 and linear with hdr 1, while ViewSrgb stays sRGB
// whatever hdr is.
bool linear(ViewRule rule, uint32_t hdr) { return rule == ViewLinear || (rule == ViewByFlag && hdr != 0); }

hxPostProcessPassGaussianBlur* blurOf(hxPostProcessPass* pass) {
  // Holds only for passes allocated at the size of hxPostProcessPassGaussianBlur, as the graph's
  // entries for types 1 to 4 are.
  return static_cast<hxPostProcessPassGaussianBlur*>(pass);
}

template <uint32_t C>
void setBlurParams(hxPostProcessPass* pass, float offsetX, float offsetY, float sigma, uint32_t hdr) {
  hxPostProcessPassGaussianBlur* blur = blurOf(pass);
  blur->offsetX = offsetX;
  blur->offsetY = offsetY;
  blur->sigma = sigma;
  blur->hdr = hdr;
  const uint32_t fixed = kClasses[C].fixedOutputFormat;
  // The format is recomputed on each call, so hdr set after init still changes it: the plain blur
  // with hdr 1 gets R16G16B16A16Float, while AddGamma keeps B5G6R5Unorm whatever hdr is.
  pass->outputFormat = fixed ? fixed : hdr ? hxGpuFormatR16G16B16A16Float : hxGpuFormatR8G8B8A8UnormSrgb;
}

// The plain blur's init, which every class runs first. The defaults go through the pass's own
// table, so an AddGamma pass starts with its fixed output format.
void initBlur(hxPostProcessPass* pass, const char* name, hxGfxDevice* device, hxShaderCache* shaders) {
  hxPostProcessPassBaseInit(pass, name);
  // pass->ops must already be set before init runs, as createPass does; defaults are a 1.5 step
  // along x, none along y, sigma 1 and hdr 0.
  pass->ops->setBlurParams(pass, 1.5f, 0.0f, 1.0f, 0);
  // Paired with the give-back in release, which every class shares.
  hxTakeClassConstants(&hxGaussianBlurConstants, device);
  pass->inputCount = 1;
  pass->pixelShader = shaders->loadPixelShader(kBlurPixelShader);
  // Each blur loads its own vertex shader; the graph's common vertex shader passed to init<C> is
  // ignored.
  pass->vertexShader = shaders->loadVertexShader(kBlurVertexShader);
  pass->program = hxCreateShaderProgram(device->heap, pass->vertexShader, pass->pixelShader);
}

template <uint32_t C>
void init(hxPostProcessPass* pass, const char* name, hxHeap*, hxGfxDevice* device, hxShaderCache* shaders,
          hxTextureCache*, hxGpuVertexShader*) {
  initBlur(pass, name, device, shaders);
  // C is a template argument, so the plain blur stops here with the shaders initBlur loaded.
  if (C == Blur) return;
  // The derived classes swap the pixel shader and remake the program around it.
  pass->inputCount = kClasses[C].inputCount;
  // The program is freed before the pixel shader it was made from is released; the vertex shader
  // is kept and reused for the new program.
  hxFree(device->heap, pass->program);
  if (pass->pixelShader) shaders->release(pass->pixelShader);
  pass->pixelShader = shaders->loadPixelShader(kClasses[C].pixelShader);
  pass->program = hxCreateShaderProgram(device->heap, pass->vertexShader, pass->pixelShader);
}

void release(hxPostProcessPass* pass, hxHeap*, hxGfxDevice* device, hxShaderCache* shaders, hxTextureCache*) {
  hxGiveBackClassConstants(&hxGaussianBlurConstants, device);
  // Releases the vertex shader too, since every class loaded its own in initBlur.
  hxFree(device->heap, pass->program);
  pass->program = nullptr;
  if (pass->pixelShader) shaders->release(pass->pixelShader);
  if (pass->vertexShader) shaders->release(pass->vertexShader);
  pass->pixelShader = nullptr;
  pass->vertexShader = nullptr;
}

template <uint32_t C>
void render(hxPostProcessPass* pass, const hxGfxCamera*, hxRenderTarget* const* inputs, uint32_t inputCount,
            hxRenderTarget* output, hxGpuDepthStencilView*, hxGpuDepthStencilView*, hxFrameAllocator* allocator,
            const hxGfxSharedResources*, const void*, hxRenderCommandList* list) {
  const BlurClass& c = kClasses[C];
  const hxPostProcessPassGaussianBlur* blur = blurOf(pass);
  hxGpuRenderTargetView* target = nullptr;
  // With a null output the pass records a null target instead of reading the output.
  if (output) target = linear(c.output, blur->hdr) ? output->linearTarget : output->srgbTarget;
  hxPassRecordOutput(list, target);

  hxGpuShaderResourceView* views[2] = {};
  // Slots past c.inputCount and missing inputs stay null.
  for (uint32_t i = 0; i < c.inputCount; ++i) {
    if (const hxRenderTarget* input = hxPassInput(inputs, inputCount, i))
      views[i] = linear(c.inputs, blur->hdr) ? input->linearView : input->srgbView;
  }
  hxPassRecordInputs(list, views, c.inputCount);
  hxPassRecordConstantBuffer(list, hxGaussianBlurConstants.buffer, false);
  // The same buffer is bound under both values of the flag, once each, before the write that fills
  // it.
  hxPassRecordConstantBuffer(list, hxGaussianBlurConstants.buffer, true);

  const hxRenderTarget* first = hxPassInput(inputs, inputCount, 0);
  // Offsets are scaled by the first input's size; a null first input passes 0 x 0, which
  // hxGaussianBlurConstantsFor treats as 1 x 1.
  const hxGaussianBlurBlock block = hxGaussianBlurConstantsFor(blur->offsetX, blur->offsetY, blur->sigma,
                                                               first ? first->width : 0, first ? first->height : 0);
  hxRecordBufferWrite(&block, sizeof(block), hxGaussianBlurConstants.buffer, allocator, list);
  hxPassRecordDraw(list, pass->program);
  hxPassRecordInputs(list, nullptr, c.inputCount);
}

template <uint32_t C>
constexpr hxPostProcessPassOps opsOf() {
  // Entries in table order: init, release, render, setBlurParams.
  return {init<C>, release, render<C>, setBlurParams<C>};
}

}  // namespace

const hxPostProcessPassOps hxGaussianBlurPassOps = opsOf<Blur>();
const hxPostProcessPassOps hxGaussianBlurGammaPassOps = opsOf<Gamma>();
const hxPostProcessPassOps hxGaussianBlurAddPassOps = opsOf<Add>();
const hxPostProcessPassOps hxGaussianBlurAddGammaPassOps = opsOf<AddGamma>();

// Seven members, 48 bytes; the buffer starts null and the instance count at 0.
hxPassClassConstants hxGaussianBlurConstants = {kBlurMembers, sizeof(kBlurMembers) / sizeof(kBlurMembers[0]),
                                                sizeof(hxGaussianBlurBlock), nullptr, 0};

hxGaussianBlurBlock hxGaussianBlurConstantsFor(float offsetX, float offsetY, float sigma, uint32_t width,
                                               uint32_t height) {
  hxGaussianBlurBlock block = {};
  // Example: offsetX 1.5 over a width of 480 gives u = 0.003125, so the x offsets are 0.003125,
  // 0.00625 and 0.009375.
  const float u = offsetX / float(width > 0 ? width : 1);
  const float v = offsetY / float(height > 0 ? height : 1);
  for (uint32_t k = 0; k < 3; ++k) {
    block.uvOffset[k][0] = float(k + 1) * u;
    block.uvOffset[k][1] = float(k + 1) * v;
  }
  // Written as a negated comparison so a NaN sigma also takes this branch.
  if (!(sigma > 0.0f)) {
    block.sampleWeight[0] = 1.0f;
    return block;
  }
  // Double precision keeps every positive float sigma finite (its square neither underflows
  // nor overflows).
  const double s = offsetX > offsetY ? offsetX : offsetY;
  const double variance = double(sigma) * double(sigma);
  // scale divides every g[k] equally, so it cancels in g[k] / total below and only the ratios of
  // the g values matter.
  const double scale = std::sqrt(double(6.2831855f) * variance);
  double g[4];
  for (uint32_t k = 0; k < 4; ++k) g[k] = std::exp(-(k * s) * (k * s) / (2.0 * variance)) / scale;
  // The centre counts once and each side tap twice, so weight0 + 2 x (weight1 + weight2 + weight3)
  // is 1. Example: sigma 1.3 and s 1.5 give weights about 0.460, 0.237, 0.032 and 0.001.
  const double total = g[0] + 2.0 * (g[1] + g[2] + g[3]);
  for (uint32_t k = 0; k < 4; ++k) block.sampleWeight[k] = float(g[k] / total);
  return block;
}
