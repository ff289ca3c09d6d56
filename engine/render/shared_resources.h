// hxGfxSharedResources: the render resources every renderer, render layer and post-process pass
// reads: the full-screen quad, the post-process and composite shaders and programs, every
// pipeline state object of the program (by role and index), the nine shared constant blocks, the
// skin-palette textures of both frame parities and the ggxLUT view. The graphics engine creates
// it at start-up and releases it at shutdown, on the main thread; objects a creation failed to
// make stay null (logged). Also here: the recorders that bind these blocks and views and fill
// the blocks (viewport, tone map, lights, shadow; the camera and object blocks are the camera's),
// all on the recording side with the frame allocator and list they are given.
#pragma once
#include <cstdint>

#include "engine/core/math.h"
#include "platform/gfx/gpu.h"

struct hxConstantBuffer;
struct hxFrameAllocator;
struct hxGfxContext;
struct hxGfxDevice;
struct hxHeap;
struct hxInputLayout;
struct hxLight;
struct hxRenderCommand;
struct hxRenderCommandList;
struct hxShaderCache;
struct hxShaderProgram;

constexpr uint32_t hxBlendStateCount = 8;
constexpr uint32_t hxSamplerStateCount = 4;
constexpr uint32_t hxRasterizerStateCount = 9;
constexpr uint32_t hxDepthStencilStateCount = 6;

// The shared alpha-blend state: source alpha over inverse source alpha (2D overlays, text, the fade).
constexpr uint32_t hxBlendStateAlpha = 2;

// Depth-stencil rows the post-process passes take by role: no depth or stencil, the SMAA edge
// pass's stencil write of the reference, and the SMAA weight pass's test for equality with it.
enum hxSharedDepthStencilState : uint32_t {
  hxDepthStencilPostProcess = 3,
  hxDepthStencilSmaaStencilWrite = 4,
  hxDepthStencilSmaaStencilTest = 5,
};

// The shared constant blocks by register slot.
enum hxSharedConstantSlot : uint32_t {
  hxConstantsTime,
  hxConstantsViewport,
  hxConstantsCamera,
  hxConstantsObject,
  hxConstantsToneMap,
  hxConstantsLights,
  hxConstantsSkeletonIndex,
  hxConstantsShadow,
  hxConstantsLightMapBaking,
  hxSharedConstantCount
};

// Skin palettes: 256 x 512 float4 texels, one row of 128 joints per skeleton instance.
constexpr uint32_t hxSkinPaletteWidth = 256;
constexpr uint32_t hxSkinPaletteRows = 512;
constexpr uint32_t hxSkinPaletteRowBytes = hxSkinPaletteWidth * 16;
constexpr uint32_t hxSkinPaletteJointsPerRow = hxSkinPaletteWidth / 2;

struct hxGfxSharedResources {
  hxGpuBuffer* quadVertexBuffer;   // four position-and-uv vertices, triangle-strip order
  hxInputLayout* quadInputLayout;  // position and uv
  hxGpuVertexShader* postProcessVertexShader;
  hxGpuPixelShader* copyPixelShader;
  hxShaderProgram* copyProgram;
  hxGpuPixelShader* gammaPixelShader;
  hxShaderProgram* gammaProgram;
  hxGpuVertexShader* transparentCompositeVertexShader;
  hxGpuPixelShader* transparentCompositePixelShader;
  hxShaderProgram* transparentCompositeProgram;
  hxGpuVertexShader* temporalCombineVertexShaders[2];  // even frames, odd frames
  hxGpuPixelShader* temporalCombinePixelShaders[2];
  hxShaderProgram* temporalCombinePrograms[2];
  hxConstantBuffer* temporalCombineConstants;  // 560 bytes
  hxGpuBlendState* blendStates[hxBlendStateCount];
  hxGpuSamplerState* samplerStates[hxSamplerStateCount];
  hxGpuRasterizerState* rasterizerStates[hxRasterizerStateCount];
  hxGpuDepthStencilState* depthStencilStates[hxDepthStencilStateCount];
  hxConstantBuffer* constantBuffers[hxSharedConstantCount];
  hxGpuTexture2D* skinPaletteTextures[2];
  hxGpuShaderResourceView* skinPaletteViews[2];
  uint32_t parity;  // frame parity, 0 or 1
  hxGpuTexture2D* skinPaletteTexture;          // those of the parity
  hxGpuShaderResourceView* skinPaletteView;
  hxGpuShaderResourceView* ggxLutView;

  // Start-up and shutdown steps of the graphics engine. Creation stores what the device makes
  // and logs what it refuses; release is safe on whatever creation left.
  void createPostProcessResources(hxGfxDevice* device, hxHeap* heap, hxShaderCache* shaders);
  void releasePostProcessResources(hxGfxDevice* device, hxHeap* heap, hxShaderCache* shaders);
  void createBlendStates(hxGfxDevice* device);
  void createSamplerStates(hxGfxDevice* device);
  void createRasterizerStates(hxGfxDevice* device);
  void createDepthStencilStates(hxGfxDevice* device);
  void releaseStates();  // blend, sampler, rasterizer, depth-stencil, in that order
  void createSharedConstantBuffers(hxGfxDevice* device, hxHeap* heap);
  void releaseSharedConstantBuffers(hxHeap* heap);
  void createSkinPalettes(hxGfxDevice* device);
  void releaseSkinPalettes();
  // Makes the palette texture and view of the parity the current ones.
  void setParity(uint32_t frameParity);

  // Binding recorders, one command each.
  // The nine blocks at constant slots 0-8 of all five stages.
  void recordBindConstantBuffers(hxRenderCommandList* list) const;
  // The four samplers at slots 0-3 of all five stages.
  void recordBindSamplers(hxRenderCommandList* list) const;
  // The same bind made at once on the context (start-up: a frame that draws before any world
  // render then samples with the shared samplers, never with whatever a slot held before).
  void bindSamplers(hxGfxDevice* device, hxGfxContext* context) const;
  // Fills command with that bind.
  void samplersCommand(hxRenderCommand* command) const;
  // The current skin-palette view at vertex resource slot 0.
  void recordBindVertexTexture(hxRenderCommandList* list) const;
  // The ggxLUT view at pixel resource slot 4.
  void recordBindPixelTexture(hxRenderCommandList* list) const;
  // The full-screen quad in three commands: vertex buffer 0 (stride 20, offset 0), its input
  // layout, triangle-strip topology.
  void recordBindQuad(hxRenderCommandList* list) const;

  // Block recorders: compute the block, copy it into the allocator, record its upload. A value
  // that would divide by zero (a zero size, radius or range) becomes 0.
  // {w, h, 1/w, 1/h} and {w2, h2, 1/w2, 1/h2}.
  void recordViewportConstants(float width, float height, float targetWidth, float targetHeight,
                               hxFrameAllocator* allocator, hxRenderCommandList* list) const;
  // The filmic curve's terms with W the input that maps to 1.
  void recordToneMapConstants(float a, float b, float c, float d, float e, float f, float w, float exposure,
                              float bloomScale, float threshold, hxFrameAllocator* allocator,
                              hxRenderCommandList* list) const;
  // The main light, pointCount point lights (lights[0..pointCount), at most 3: more are dropped,
  // logged), spotCount spot lights (0 or 1; *spot), the spherical-harmonics vectors, the shadow
  // term and the spot cone's w value.
  void recordLightConstants(const hxLight* mainLight, const hxLight* const* lights, uint32_t pointCount,
                            const hxLight* const* spot, uint32_t spotCount, const float shRed[4],
                            const float shGreen[4], const float shBlue[4], float shadowTerm, float spotConeW,
                            hxFrameAllocator* allocator, hxRenderCommandList* list) const;
  // The shadow view-projection followed by the clip-to-texture map, and the ESM constant with the
  // main light's fade-out distance and inverse shadow range.
  void recordShadowConstants(const Matrix4x4& shadowViewProj, const hxLight* mainLight, float esmConstant,
                             hxFrameAllocator* allocator, hxRenderCommandList* list) const;
};

// The given view at pixel resource slot 5 (the reflection probe).
void hxRecordBindPixelTexture5(hxGpuShaderResourceView* view, hxRenderCommandList* list);
