/*
 * Creates and releases the shared GPU objects of hxGfxSharedResources from constant tables in this
 * file: pipeline-state rows indexed by state number, constant-block layouts indexed by register
 * slot, and the full-screen quad's vertices. Each create method walks its table, builds a device
 * description per row, stores the result at the same index in the member array and logs a refusal
 * without retrying. Each release method releases only non-null objects and then nulls the pointer,
 * so it can run after a partial creation. createSkinPalettes ends with setParity(0); later
 * setParity calls swap which of the two palettes is current.
 */
#include "engine/render/shared_resources.h"

#include <cfloat>

#include "engine/core/heap.h"
#include "engine/core/log.h"
#include "engine/render/constant_buffer.h"
#include "engine/render/gfx_device.h"
#include "engine/render/shader_cache.h"
#include "engine/render/vertex_format.h"

namespace {

// ---------------------------------------------------------------------------------------------
// State tables, by index

struct BlendRow {
  // One row is copied unchanged into every render-target entry of the blend description, in this
  // field order.
  uint32_t enable, src, dest, op, srcAlpha, destAlpha, opAlpha;
  uint8_t writeMask;
};
constexpr uint32_t kZero = hxGpuBlendZero, kOne = hxGpuBlendOne, kSrcAlpha = hxGpuBlendSrcAlpha,
                   kInvSrcAlpha = hxGpuBlendInvSrcAlpha, kAdd = hxGpuBlendOpAdd;
// Row i becomes blendStates[i]; the header's hxBlendStateAlpha is 2, so moving rows changes which
// state callers get by index.
constexpr BlendRow kBlendStates[hxBlendStateCount] = {
    {0, kSrcAlpha, kInvSrcAlpha, kAdd, kSrcAlpha, kInvSrcAlpha, kAdd, hxGpuColorWriteAll},  // opaque
    {1, kOne, kOne, kAdd, kOne, kOne, kAdd, hxGpuColorWriteAll},                            // additive
    {1, kSrcAlpha, kInvSrcAlpha, kAdd, kSrcAlpha, kInvSrcAlpha, kAdd, hxGpuColorWriteAll},  // alpha
    {0, kSrcAlpha, kInvSrcAlpha, kAdd, kSrcAlpha, kInvSrcAlpha, kAdd, 0},                   // no colour
    {1, kSrcAlpha, kSrcAlpha, kAdd, kOne, kZero, kAdd, hxGpuColorWriteAll},
    {1, kOne, kInvSrcAlpha, kAdd, kZero, kInvSrcAlpha, kAdd, hxGpuColorWriteAll},
    {1, kOne, kSrcAlpha, kAdd, kOne, kSrcAlpha, kAdd, hxGpuColorWriteAll},
    {1, kOne, kSrcAlpha, kAdd, kZero, kSrcAlpha, kAdd, hxGpuColorWriteAll},  // transparent accumulation
};

struct SamplerRow {
  uint32_t filter, address;
};
// Rows 0 to 3: linear wrap, point wrap, linear clamp, point clamp; the address mode is applied to
// all three axes.
constexpr SamplerRow kSamplerStates[hxSamplerStateCount] = {
    {hxGpuFilterMinMagMipLinear, hxGpuAddressWrap},
    {hxGpuFilterMinMagMipPoint, hxGpuAddressWrap},
    {hxGpuFilterMinMagMipLinear, hxGpuAddressClamp},
    {hxGpuFilterMinMagMipPoint, hxGpuAddressClamp},
};

struct RasterizerRow {
  uint32_t fill, cull;
  int32_t depthBias;
  float biasClamp, slopeScaledBias;
};
// Rows 0-2 are solid with no, back and front culling, rows 3-5 the same in wireframe, and rows 6-8
// solid with depth bias 1, bias clamp 1.0 and slope-scaled bias 4.0.
constexpr RasterizerRow kRasterizerStates[hxRasterizerStateCount] = {
    {hxGpuFillSolid, hxGpuCullNone, 0, 0.0f, 0.0f},      {hxGpuFillSolid, hxGpuCullBack, 0, 0.0f, 0.0f},
    {hxGpuFillSolid, hxGpuCullFront, 0, 0.0f, 0.0f},     {hxGpuFillWireframe, hxGpuCullNone, 0, 0.0f, 0.0f},
    {hxGpuFillWireframe, hxGpuCullBack, 0, 0.0f, 0.0f},  {hxGpuFillWireframe, hxGpuCullFront, 0, 0.0f, 0.0f},
    {hxGpuFillSolid, hxGpuCullBack, 1, 1.0f, 4.0f},      {hxGpuFillSolid, hxGpuCullFront, 1, 1.0f, 4.0f},
    {hxGpuFillSolid, hxGpuCullNone, 1, 1.0f, 4.0f},
};

struct DepthStencilRow {
  uint32_t depthEnable, depthWrite, stencilEnable;
  uint8_t readMask, writeMask;
  uint32_t passOp, func;
};
// Rows 3, 4 and 5 are the header's hxDepthStencilPostProcess, SmaaStencilWrite and
// SmaaStencilTest, so these three must keep their positions. Row 4 writes all stencil bits and
// reads none; row 5 reads all bits and writes none.
constexpr DepthStencilRow kDepthStencilStates[hxDepthStencilStateCount] = {
    {1, hxGpuDepthWriteAll, 0, 0, 0, hxGpuStencilKeep, hxGpuCompareAlways},
    {0, hxGpuDepthWriteAll, 0, 0, 0, hxGpuStencilKeep, hxGpuCompareAlways},
    {1, hxGpuDepthWriteZero, 0, 0, 0, hxGpuStencilKeep, hxGpuCompareAlways},
    {0, hxGpuDepthWriteZero, 0, 0, 0, hxGpuStencilKeep, hxGpuCompareAlways},
    {0, hxGpuDepthWriteZero, 1, 0x00, 0xFF, hxGpuStencilReplace, hxGpuCompareAlways},  // writes the reference
    {0, hxGpuDepthWriteZero, 1, 0xFF, 0x00, hxGpuStencilKeep, hxGpuCompareEqual},      // passes where equal
};

// ---------------------------------------------------------------------------------------------
// Constant blocks: members in the order shaders list them

constexpr uint32_t kF = hxConstantFloat, kF2 = hxConstantFloat2, kF3 = hxConstantFloat3, kF4 = hxConstantFloat4,
                   kM = hxConstantFloat4x4;

// Offsets are in bytes. Each block's members are packed into 16-byte rows, and a member does not
// cross a row boundary.
constexpr hxConstantBufferMemberDesc kTimeMembers[] = {{"sv_totalTime_elapsedTime", kF4, 1, 0}};
constexpr hxConstantBufferMemberDesc kViewportMembers[] = {
    {"sv_viewportSize", kF4, 1, 0},
    {"sv_renderTargetSize", kF4, 1, 16},
};
// Six matrices fill bytes 0-383. Each float3 then shares a 16-byte row with a float: sv_camPosWS
// takes 384-395 and sv_camProjA sits at 396, giving 416 bytes.
constexpr hxConstantBufferMemberDesc kCameraMembers[] = {
    {"sv_view", kM, 1, 0},           {"sv_proj", kM, 1, 64},          {"sv_viewProj", kM, 1, 128},
    {"sv_viewInv", kM, 1, 192},      {"sv_projInv", kM, 1, 256},      {"sv_viewProjInv", kM, 1, 320},
    {"sv_camPosWS", kF3, 1, 384},    {"sv_camProjA", kF, 1, 396},     {"sv_camForwardWS", kF3, 1, 400},
    {"sv_camProjB", kF, 1, 412},
};
constexpr hxConstantBufferMemberDesc kObjectMembers[] = {
    {"sv_world", kM, 1, 0},        {"sv_worldView", kM, 1, 64},        {"sv_worldViewProj", kM, 1, 128},
    {"sv_worldInv", kM, 1, 192},   {"sv_worldViewInv", kM, 1, 256},    {"sv_worldViewProjInv", kM, 1, 320},
};
constexpr hxConstantBufferMemberDesc kToneMapMembers[] = {
    {"sv_toneMapA_B_BxC_DxE", kF4, 1, 0},
    {"sv_toneMapDxF_EoverF_oneOverW_explosure", kF4, 1, 16},
    {"sv_toneMapBloomScale_threshold", kF2, 1, 32},
};
// The direction at 0 uses 12 bytes and the next member starts at 16. The intensity at 16 and the
// shadow term at 28 share one row. The last member ends at 240, which is the block size.
constexpr hxConstantBufferMemberDesc kLightMembers[] = {
    {"sv_dirLightDirection0", kF3, 1, 0},           {"sv_dirLightIntensity0", kF3, 1, 16},
    {"sv_dirLightShadowTerm0", kF, 1, 28},          {"sv_ptLightPosition_AttenA0", kF4, 1, 32},
    {"sv_ptLightIntensity_AttenB0", kF4, 1, 48},    {"sv_ptLightPosition_AttenA1", kF4, 1, 64},
    {"sv_ptLightIntensity_AttenB1", kF4, 1, 80},    {"sv_ptLightPosition_AttenA2", kF4, 1, 96},
    {"sv_ptLightIntensity_AttenB2", kF4, 1, 112},   {"sv_spotLightPosition_AttenA0", kF4, 1, 128},
    {"sv_spotLightIntensity_AttenB0", kF4, 1, 144}, {"sv_spotLightDirection0", kF3, 1, 160},
    {"sv_spotLightConeParam0", kF3, 1, 176},        {"sv_shLightR", kF4, 1, 192},
    {"sv_shLightG", kF4, 1, 208},                   {"sv_shLightB", kF4, 1, 224},
};
constexpr hxConstantBufferMemberDesc kSkeletonMembers[] = {{"sv_skeletonIdx", kF, 1, 0}};
// The matrix plus the float3 at 64 use 76 bytes; the block size of 80 rounds this up to the next
// multiple of 16.
constexpr hxConstantBufferMemberDesc kShadowMembers[] = {
    {"sv_lightCamViewProj", kM, 1, 0},
    {"sv_shadowESMConstC_fadeOutDis_rangeInv", kF3, 1, 64},
};
constexpr hxConstantBufferMemberDesc kLightMapBakingMembers[] = {
    {"sv_lightMapBakingMeshScale", kF2, 1, 0},
    {"sv_lightMapBakingMeshOffset", kF2, 1, 8},
};

// size is given separately from the members because it is the padded block size, not the sum of
// the member sizes.
struct BlockLayout {
  uint32_t size;
  const hxConstantBufferMemberDesc* members;
  uint32_t count;
};
// N is deduced from the array, so the member count cannot drift from the array it describes.
template <uint32_t N>
constexpr BlockLayout layout(uint32_t size, const hxConstantBufferMemberDesc (&members)[N]) {
  return {size, members, N};
}
// Entry i is created at constant slot i, in hxSharedConstantSlot order: time, viewport, camera,
// object, tone map, lights, skeleton index, shadow, light-map baking. Reordering either list
// misplaces blocks.
const BlockLayout kSharedBlocks[hxSharedConstantCount] = {
    layout(16, kTimeMembers),   layout(32, kViewportMembers), layout(416, kCameraMembers),
    layout(384, kObjectMembers), layout(48, kToneMapMembers), layout(240, kLightMembers),
    layout(16, kSkeletonMembers), layout(80, kShadowMembers), layout(16, kLightMapBakingMembers),
};

// Seven matrices fill 0-447. Four float3/float pairs fill 448-511. A float3 and padding0 fill
// 512-527. Three float2 end at 552.
constexpr hxConstantBufferMemberDesc kTemporalCombineMembers[] = {
    {"viewInvCurr", kM, 1, 0},
    {"viewInvPrev", kM, 1, 64},
    {"projInvCurr", kM, 1, 128},
    {"projInvPrev", kM, 1, 192},
    {"viewProjCurr", kM, 1, 256},
    {"viewProjPrev", kM, 1, 320},
    {"viewProjPrev2", kM, 1, 384},
    {"camPosCurr", kF3, 1, 448},
    {"camProjACurr", kF, 1, 460},
    {"camForwardCurr", kF3, 1, 464},
    {"camProjBCurr", kF, 1, 476},
    {"camPosPrev", kF3, 1, 480},
    {"camProjAPrev", kF, 1, 492},
    {"camForwardPrev", kF3, 1, 496},
    {"camProjBPrev", kF, 1, 508},
    {"viewRayHalfPxOffsetVSCurr", kF3, 1, 512},
    {"padding0", kF, 1, 524},
    {"halfPxShift", kF2, 1, 528},
    {"fullPxShift", kF2, 1, 536},
    {"combinedHalfPxShift", kF2, 1, 544},
};
// 552 bytes of members rounded up to a multiple of 16.
constexpr uint32_t kTemporalCombineBytes = 560;

// ---------------------------------------------------------------------------------------------
// Post-processing

// Position x, y, z and uv, in triangle-strip order.
constexpr float kQuadVertices[4][5] = {
    {-1.0f, 1.0f, 1.0f, 0.0f, 0.0f},
    {-1.0f, -1.0f, 1.0f, 0.0f, 1.0f},
    {1.0f, 1.0f, 1.0f, 1.0f, 0.0f},
    {1.0f, -1.0f, 1.0f, 1.0f, 1.0f},
};

// Only the first field's attribute mask is set, with the position and uv bits; every other field
// is zero.
constexpr hxVertexFormat kQuadFormat = {
    {uint8_t(1u << hxVertexAttributePosition | 1u << hxVertexAttributeUv), 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};

// Takes the pointer by reference and nulls it, so the member no longer refers to freed memory.
void freeProgram(hxHeap* heap, hxShaderProgram*& program) {
  hxFree(heap, program);
  program = nullptr;
}

template <class Shader>
void releaseShader(hxShaderCache* shaders, Shader*& shader) {
  // A shader that failed to load stays null and is never handed back to the cache.
  if (shader) shaders->release(shader);
  shader = nullptr;
}

template <class T>
void releaseObject(T*& object) {
  if (object) object->release();
  object = nullptr;
}

// Creates an object through create(desc, &out), logging a refusal.
template <class T, class Desc>
void createState(hxGfxDevice* device, hxGpuResult (hxGpuDevice::*create)(const Desc*, T**), const Desc& desc,
                 T*& out, const char* what, uint32_t index) {
  // Calls the chosen member function on the wrapped device. The log names the role and row, for
  // example "blend state 4", with the result code in hex.
  const hxGpuResult result = (device->device->*create)(&desc, &out);
  if (!hxGpuSucceeded(result)) hxLogStub("graphics: the device refused %s state %u (%08x)\n", what, index, uint32_t(result));
}

}  // namespace

// Only the quad buffer's result is checked here. The other loads and creations store whatever the
// cache or helper returns.
void hxGfxSharedResources::createPostProcessResources(hxGfxDevice* device, hxHeap* heap, hxShaderCache* shaders) {
  const hxGpuBufferDesc quadDesc = {sizeof(kQuadVertices), hxGpuUsageImmutable, hxGpuBindVertexBuffer, 0, 0, 0};
  const hxGpuSubresourceData quadData = {kQuadVertices, sizeof(kQuadVertices), 0, 0};
  // Immutable usage: the four vertices are supplied here as initial data and are never rewritten.
  const hxGpuResult result = device->device->createBuffer(&quadDesc, &quadData, &quadVertexBuffer);
  if (!hxGpuSucceeded(result)) hxLogStub("graphics: the device refused the full-screen quad (%08x)\n", uint32_t(result));
  quadInputLayout = hxCreateInputLayout(device, kQuadFormat);

  postProcessVertexShader = shaders->loadVertexShader("engine/shaders/postprocess/postprocess.vso");
  copyPixelShader = shaders->loadPixelShader("engine/shaders/postprocess/none.pso");
  // The copy and gamma programs share postProcessVertexShader, so it is loaded once and released
  // once.
  copyProgram = hxCreateShaderProgram(heap, postProcessVertexShader, copyPixelShader);
  gammaPixelShader = shaders->loadPixelShader("engine/shaders/postprocess/gamma.pso");
  gammaProgram = hxCreateShaderProgram(heap, postProcessVertexShader, gammaPixelShader);
  transparentCompositeVertexShader = shaders->loadVertexShader("engine/shaders/transparentComposite.vso");
  transparentCompositePixelShader = shaders->loadPixelShader("engine/shaders/transparentComposite.pso");
  transparentCompositeProgram =
      hxCreateShaderProgram(heap, transparentCompositeVertexShader, transparentCompositePixelShader);
  // Index 0 holds the even-frame pair and index 1 the odd-frame pair, matching the member arrays'
  // order.
  static const char* const kCombineNames[2][2] = {
      {"engine/shaders/temporalAACombineEven.vso", "engine/shaders/temporalAACombineEven.pso"},
      {"engine/shaders/temporalAACombineOdd.vso", "engine/shaders/temporalAACombineOdd.pso"},
  };
  for (uint32_t i = 0; i < 2; ++i) {
    temporalCombineVertexShaders[i] = shaders->loadVertexShader(kCombineNames[i][0]);
    temporalCombinePixelShaders[i] = shaders->loadPixelShader(kCombineNames[i][1]);
    temporalCombinePrograms[i] =
        hxCreateShaderProgram(heap, temporalCombineVertexShaders[i], temporalCombinePixelShaders[i]);
  }
  // The member count comes from sizeof, so adding a member to the table needs no change here.
  temporalCombineConstants = hxCreateConstantBuffer(
      device, heap, kTemporalCombineBytes, kTemporalCombineMembers,
      sizeof(kTemporalCombineMembers) / sizeof(kTemporalCombineMembers[0]));
}

// Programs are freed before the shaders they were built from are released. The shared post-process
// vertex shader is released once.
void hxGfxSharedResources::releasePostProcessResources(hxGfxDevice* device, hxHeap* heap, hxShaderCache* shaders) {
  releaseObject(quadVertexBuffer);
  hxReleaseInputLayout(device, quadInputLayout);
  quadInputLayout = nullptr;
  freeProgram(heap, copyProgram);
  freeProgram(heap, gammaProgram);
  freeProgram(heap, transparentCompositeProgram);
  for (hxShaderProgram*& program : temporalCombinePrograms) freeProgram(heap, program);
  releaseShader(shaders, postProcessVertexShader);
  releaseShader(shaders, transparentCompositeVertexShader);
  for (hxGpuVertexShader*& shader : temporalCombineVertexShaders) releaseShader(shaders, shader);
  releaseShader(shaders, copyPixelShader);
  releaseShader(shaders, gammaPixelShader);
  releaseShader(shaders, transparentCompositePixelShader);
  for (hxGpuPixelShader*& shader : temporalCombinePixelShaders) releaseShader(shaders, shader);
  hxReleaseConstantBuffer(heap, temporalCombineConstants);
  temporalCombineConstants = nullptr;
}

void hxGfxSharedResources::createBlendStates(hxGfxDevice* device) {
  for (uint32_t i = 0; i < hxBlendStateCount; ++i) {
    const BlendRow& row = kBlendStates[i];
    // Zero-initialised so that fields the row does not cover start at zero.
    hxGpuBlendDesc desc = {};
    for (hxGpuRenderTargetBlendDesc& target : desc.renderTarget)
      target = {row.enable, row.src, row.dest, row.op, row.srcAlpha, row.destAlpha, row.opAlpha, row.writeMask};
    createState(device, &hxGpuDevice::createBlendState, desc, blendStates[i], "blend", i);
  }
}

void hxGfxSharedResources::createSamplerStates(hxGfxDevice* device) {
  for (uint32_t i = 0; i < hxSamplerStateCount; ++i) {
    const SamplerRow& row = kSamplerStates[i];
    // The row's address mode fills all three axes. Every other field is the same for every
    // sampler, with FLT_MAX as the last value.
    const hxGpuSamplerDesc desc = {row.filter, row.address, row.address, row.address, 0.0f, 0,
                                   hxGpuCompareGreaterEqual, {0.0f, 0.0f, 0.0f, 0.0f}, 0.0f, FLT_MAX};
    createState(device, &hxGpuDevice::createSamplerState, desc, samplerStates[i], "sampler", i);
  }
}

void hxGfxSharedResources::createRasterizerStates(hxGfxDevice* device) {
  for (uint32_t i = 0; i < hxRasterizerStateCount; ++i) {
    const RasterizerRow& row = kRasterizerStates[i];
    const hxGpuRasterizerDesc desc = {row.fill, row.cull, 1, row.depthBias, row.biasClamp, row.slopeScaledBias,
                                      1, 0, 0, 0};
    createState(device, &hxGpuDevice::createRasterizerState, desc, rasterizerStates[i], "rasterizer", i);
  }
}

void hxGfxSharedResources::createDepthStencilStates(hxGfxDevice* device) {
  for (uint32_t i = 0; i < hxDepthStencilStateCount; ++i) {
    const DepthStencilRow& row = kDepthStencilStates[i];
    // Both faces use the same operations: keep on stencil fail and depth fail, and the row's pass
    // operation and comparison.
    const hxGpuStencilOpDesc face = {hxGpuStencilKeep, hxGpuStencilKeep, row.passOp, row.func};
    // The depth comparison is less-or-equal for every row; only enabling, writing and the stencil
    // settings vary.
    const hxGpuDepthStencilDesc desc = {row.depthEnable, row.depthWrite, hxGpuCompareLessEqual, row.stencilEnable,
                                        row.readMask, row.writeMask, face, face};
    createState(device, &hxGpuDevice::createDepthStencilState, desc, depthStencilStates[i], "depth-stencil", i);
  }
}

void hxGfxSharedResources::releaseStates() {
  for (hxGpuBlendState*& state : blendStates) releaseObject(state);
  for (hxGpuSamplerState*& state : samplerStates) releaseObject(state);
  for (hxGpuRasterizerState*& state : rasterizerStates) releaseObject(state);
  for (hxGpuDepthStencilState*& state : depthStencilStates) releaseObject(state);
}

void hxGfxSharedResources::createSharedConstantBuffers(hxGfxDevice* device, hxHeap* heap) {
  for (uint32_t slot = 0; slot < hxSharedConstantCount; ++slot) {
    const BlockLayout& block = kSharedBlocks[slot];
    // A failed creation leaves whatever hxCreateConstantBuffer returned in the slot.
    constantBuffers[slot] = hxCreateConstantBuffer(device, heap, block.size, block.members, block.count);
  }
}

void hxGfxSharedResources::releaseSharedConstantBuffers(hxHeap* heap) {
  for (hxConstantBuffer*& block : constantBuffers) {
    hxReleaseConstantBuffer(heap, block);
    // Nulled after release so a repeated release or a later bind sees no stale block.
    block = nullptr;
  }
}

void hxGfxSharedResources::createSkinPalettes(hxGfxDevice* device) {
  // One 256-wide float4 texture per frame parity. No initial data is passed, so the contents stay
  // undefined until written.
  const hxGpuTexture2DDesc desc = {hxSkinPaletteWidth, hxSkinPaletteRows, 1, 1, hxGpuFormatR32G32B32A32Float,
                                   {1, 0}, hxGpuUsageDefault, hxGpuBindShaderResource, 0, 0};
  const hxGpuShaderResourceViewDesc viewDesc = {hxGpuFormatR32G32B32A32Float, hxGpuSrvDimensionTexture2D, 0, 1};
  for (uint32_t i = 0; i < 2; ++i) {
    hxGpuResult result = device->device->createTexture2D(&desc, nullptr, &skinPaletteTextures[i]);
    // The view is attempted only when its texture was created; either refusal is logged under the
    // same palette index.
    if (hxGpuSucceeded(result))
      result = device->device->createShaderResourceView(skinPaletteTextures[i], &viewDesc, &skinPaletteViews[i]);
    if (!hxGpuSucceeded(result)) hxLogStub("graphics: the device refused skin palette %u (%08x)\n", i, uint32_t(result));
  }
  // Points the current texture and view at palette 0, so they are set before the first frame
  // chooses a parity.
  setParity(0);
}

void hxGfxSharedResources::releaseSkinPalettes() {
  for (uint32_t i = 0; i < 2; ++i) {
    releaseObject(skinPaletteViews[i]);
    releaseObject(skinPaletteTextures[i]);
  }
  // The current texture and view alias entries released just above, so they are cleared too.
  skinPaletteTexture = nullptr;
  skinPaletteView = nullptr;
}

// frameParity must be 0 or 1 because it indexes the two-element arrays unchecked. For example,
// setParity(1) makes palette 1 current.
void hxGfxSharedResources::setParity(uint32_t frameParity) {
  parity = frameParity;
  skinPaletteTexture = skinPaletteTextures[frameParity];
  skinPaletteView = skinPaletteViews[frameParity];
}
