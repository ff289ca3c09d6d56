// hxShadowFilterEsm: the main light's shadow map and its exponential-shadow-map blur. The
// shadow pass draws the casters' depth into a 1024x1024 16-bit depth texture; recordFilter
// blurs it with a separable Gaussian in two full-screen passes, into a 512x1024 and then a
// 512x512 single-channel float target, and the latter is the shadow texture the forward passes
// sample. The graphics engine holds one by value, creates it at start-up and releases it at
// shutdown on the main thread; recordFilter runs in the render job. Its constant blocks are
// filled once at creation and never rewritten; objects the device refused stay null (logged).
#pragma once
#include <cstdint>

#include "engine/render/shader_cache.h"
#include "platform/gfx/gpu.h"

struct hxConstantBuffer;
struct hxGfxDevice;
struct hxGfxSharedResources;
struct hxHeap;
struct hxRenderCommandList;
struct hxShaderSetCache;

struct hxShadowFilterEsm {
  static constexpr uint32_t kDepthSize = 1024;
  static constexpr uint32_t kBlurWidth = 512;
  static constexpr uint32_t kBlurHeights[2] = {1024, 512};
  static constexpr uint32_t kConstantBytes = 48;
  static constexpr float kExponent = 110.0f;

  hxGfxSharedResources* shared;
  hxHeap* heap;                  // heap A: the constant blocks' records
  hxShaderSetCache* shaderSets;  // handed to the caster draws by scene rendering
  hxGpuTexture2D* depthTexture;  // R16_TYPELESS, depth-stencil and shader resource
  hxGpuShaderResourceView* depthView;    // R16_UNORM
  hxGpuDepthStencilView* depthTarget;    // D16_UNORM: the shadow pass draws here
  hxGpuTexture2D* blurTextures[2];       // R32_FLOAT: [0] 512x1024, [1] 512x512
  hxGpuShaderResourceView* blurViews[2];  // [1] is the shadow texture of the forward passes
  hxGpuRenderTargetView* blurTargets[2];
  hxConstantBuffer* constantsHorizontal;
  hxConstantBuffer* constantsVertical;
  hxGpuVertexShader* vertexShader;
  hxGpuPixelShader* pixelShader;
  hxShaderProgram program;  // {vertexShader, none, none, none, pixelShader}
  uint32_t enabled;  // 0: scene rendering records no blur and draws without the ESM variants
  float c;           // the ESM exponent, passed to the shaders by the shadow block
  uint32_t skipsLogged;  // hxDrawSkipLog bits of the caster draws of this shadow pass

  // Creates the shaders, program, constant blocks, depth texture and blur targets with their
  // views. Constant records come from heap; shaders from the shader cache.
  void init(hxHeap* heap, hxGfxDevice* device, hxShaderCache* shaders, hxShaderSetCache* shaderSets,
            hxGfxSharedResources* shared, uint32_t enabled);
  // Releases everything init made; safe on whatever it left, and on a filter never initialised.
  void release(hxShaderCache* shaders);

  // Records the two blur passes from the depth view to blurViews[1], ending with no render
  // target bound so that the result can be sampled. The first argument is not read.
  void recordFilter(const void* unused, hxRenderCommandList* list) const;
};
