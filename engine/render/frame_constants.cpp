// The recorders that fill the shared constant blocks from the frame's values and bind the shared
// blocks and views (members of hxGfxSharedResources; the camera's blocks are in camera.cpp).
#include <cmath>
#include <cstring>

#include "engine/core/log.h"
#include "engine/render/constant_buffer.h"
#include "engine/render/light.h"
#include "engine/render/render_command.h"
#include "engine/render/shared_resources.h"

namespace {

// 1/x, or 0 where that is not finite (a zero size, radius or range).
float reciprocal(float x) {
  // For x = 0 the quotient is infinite, and for NaN it stays NaN; both give 0, so a viewport width
  // of 0 yields 0 instead of inf.
  const float r = 1.0f / x;
  return std::isfinite(r) ? r : 0.0f;
}

float finiteOrZero(float x) { return std::isfinite(x) ? x : 0.0f; }

// Matrices are read as four rows of four floats; these recorders take the position from row 3 and
// the direction from row 2.
const float* rowOf(const Matrix4x4& m, int r) { return m.m + 4 * r; }

// A point or spot light's two rows: {position, 1/radius} and {colour, attenuation}.
void writeLightRows(const hxLight& light, float* out) {
  const float* position = rowOf(light.world, 3);
  // Eight floats, two float4 rows: a light of radius 4 at (1, 2, 3) gives {1, 2, 3, 0.25}, then
  // its colour and attenuation. A radius of 0 gives 0 as the reciprocal.
  const float rows[8] = {position[0],    position[1],    position[2],    reciprocal(light.radius),
                         light.color[0], light.color[1], light.color[2], light.attenuation};
  std::memcpy(out, rows, sizeof(rows));
}

// 32 bytes: the viewport size and its reciprocals, then the target size and its reciprocals.
struct ViewportBlock {
  float viewport[4];
  float target[4];
};

struct ToneMapBlock {
  float abBcDe[4];
  float dfEoverFOneOverWExposure[4];
  float bloomScaleThreshold[2];
  float unused[2];
};
// Each write sends sizeof(block), so these sizes must equal the size of the matching constant
// block, or hxRecordBufferWrite drops the write.
static_assert(sizeof(ToneMapBlock) == 48, "the tone-map block's layout");

struct LightBlock {
  float direction[4];
  float intensity[3];
  float shadowTerm;
  // Three point lights of two float4 rows each; unused rows stay zero.
  float points[3][8];  // position and 1/radius, colour and attenuation
  float spot[8];
  float spotDirection[4];
  float spotCone[4];
  float sh[3][4];
};
// 16 + 12 + 4 + 96 + 32 + 16 + 16 + 48 = 240 bytes.
static_assert(sizeof(LightBlock) == 240, "the lights block's layout");

struct ShadowBlock {
  Matrix4x4 lightViewProj;
  float esmFadeOutRangeInv[4];
};
// A 64-byte matrix and one float4.
static_assert(sizeof(ShadowBlock) == 80, "the shadow block's layout");

// These caps match the row counts of LightBlock; more lights are cut down to them.
constexpr uint32_t kMaxPointLights = 3;
constexpr uint32_t kMaxSpotLights = 1;

}  // namespace

void hxGfxSharedResources::recordBindConstantBuffers(hxRenderCommandList* list) const {
  hxRenderCommand* command = list->append();
  if (!command) return;
  hxConstantBuffersPayload& p = command->payload.constantBuffers;
  // The block pointers are copied into the command at recording time, so later changes to
  // constantBuffers do not reach commands already recorded. All hxSharedConstantCount blocks bind
  // from slot 0.
  std::memcpy(p.blocks, constantBuffers, sizeof(constantBuffers));
  p.startSlot = 0;
  p.count = hxSharedConstantCount;
  command->executor = execSetConstantBuffers;
}

// Shared by the recorded and the immediate binding, so both set the same samplers from slot 0.
void hxGfxSharedResources::samplersCommand(hxRenderCommand* command) const {
  hxSamplersPayload& p = command->payload.samplers;
  for (uint32_t i = 0; i < hxSamplerStateCount; ++i) p.samplers[i] = samplerStates[i];
  p.startSlot = 0;
  p.count = hxSamplerStateCount;
  command->executor = execSetSamplers;
}

void hxGfxSharedResources::recordBindSamplers(hxRenderCommandList* list) const {
  if (hxRenderCommand* command = list->append()) samplersCommand(command);
}

void hxGfxSharedResources::bindSamplers(hxGfxDevice* device, hxGfxContext* context) const {
  // Runs the executor at once on a command on the stack, with no list or frame allocator; the
  // caller supplies the device and context.
  hxRenderCommand command = {};
  samplersCommand(&command);
  command.executor(device, context, &command);
}

void hxGfxSharedResources::recordBindVertexTexture(hxRenderCommandList* list) const {
  // The skin-palette view goes to vertex slot 0, ggxLutView goes to pixel slot 4, and
  // hxRecordBindPixelTexture5 uses pixel slot 5.
  hxRecordShaderResource(list, execSetVSShaderResources, 0, skinPaletteView);
}

void hxGfxSharedResources::recordBindPixelTexture(hxRenderCommandList* list) const {
  hxRecordShaderResource(list, execSetPSShaderResources, 4, ggxLutView);
}

void hxGfxSharedResources::recordBindQuad(hxRenderCommandList* list) const {
  // Three separate commands set the vertex buffer (vertices 20 bytes apart), the input layout and
  // the topology; if one append fails, the others are still recorded.
  if (hxRenderCommand* command = list->append()) {
    hxInputAssemblerPayload& p = command->payload.inputAssembler;
    p.vertexBuffers[0] = quadVertexBuffer;
    p.strides[0] = 20;
    p.offsets[0] = 0;
    p.startSlot = 0;
    p.bufferCount = 1;
    command->executor = execSetVertexBuffers;
  }
  if (hxRenderCommand* command = list->append()) {
    command->payload.inputAssembler.inputLayout = quadInputLayout;
    command->executor = execSetInputLayout;
  }
  if (hxRenderCommand* command = list->append()) {
    command->payload.inputAssembler.topology = hxGpuTopologyTriangleStrip;
    command->executor = execSetPrimitiveTopology;
  }
}

void hxRecordBindPixelTexture5(hxGpuShaderResourceView* view, hxRenderCommandList* list) {
  hxRecordShaderResource(list, execSetPSShaderResources, 5, view);
}

void hxGfxSharedResources::recordViewportConstants(float width, float height, float targetWidth, float targetHeight,
                                                   hxFrameAllocator* allocator, hxRenderCommandList* list) const {
  const ViewportBlock block = {{width, height, reciprocal(width), reciprocal(height)},
                               {targetWidth, targetHeight, reciprocal(targetWidth), reciprocal(targetHeight)}};
  hxRecordBufferWrite(&block, sizeof(block), constantBuffers[hxConstantsViewport], allocator, list);
}

void hxGfxSharedResources::recordToneMapConstants(float a, float b, float c, float d, float e, float f, float w,
                                                  float exposure, float bloomScale, float threshold,
                                                  hxFrameAllocator* allocator, hxRenderCommandList* list) const {
  // f = 0 would give an infinite or NaN quotient; it becomes 0.
  const float eOverF = finiteOrZero(e / f);
  // filmicW is the curve at the white point w, minus e/f, and the block carries its reciprocal.
  // With a = d = f = w = 1 and b = c = e = 0: eOverF = 0, filmicW = 1/2 and the reciprocal is 2.
  const float filmicW = ((a * w + b * c) * w + d * e) / ((a * w + b) * w + d * f) - eOverF;
  // The products b*c, d*e and d*f are computed here, so the block holds them ready-made.
  const ToneMapBlock block = {{a, b, b * c, d * e},
                              {d * f, eOverF, reciprocal(filmicW), exposure},
                              {bloomScale, threshold},
                              {0.0f, 0.0f}};
  hxRecordBufferWrite(&block, sizeof(block), constantBuffers[hxConstantsToneMap], allocator, list);
}

void hxGfxSharedResources::recordLightConstants(const hxLight* mainLight, const hxLight* const* lights,
                                                uint32_t pointCount, const hxLight* const* spot, uint32_t spotCount,
                                                const float shRed[4], const float shGreen[4], const float shBlue[4],
                                                float shadowTerm, float spotConeW, hxFrameAllocator* allocator,
                                                hxRenderCommandList* list) const {
  // Extra lights are logged and cut to the caps, keeping the first entries of lights and spot.
  if (pointCount > kMaxPointLights || spotCount > kMaxSpotLights) {
    hxLogStub("light constants: %u point and %u spot lights; the block holds %u and %u, the rest are dropped\n",
              pointCount, spotCount, kMaxPointLights, kMaxSpotLights);
    if (pointCount > kMaxPointLights) pointCount = kMaxPointLights;
    if (spotCount > kMaxSpotLights) spotCount = kMaxSpotLights;
  }
  // Zeroed so unused light rows and padding reach the device as zero.
  LightBlock block = {};
  // mainLight must be non-null; the block's direction is the negated third row of its world
  // matrix, all four components.
  const float* direction = rowOf(mainLight->world, 2);
  for (int i = 0; i < 4; ++i) block.direction[i] = -direction[i];
  std::memcpy(block.intensity, mainLight->color, sizeof(block.intensity));
  block.shadowTerm = shadowTerm;
  for (uint32_t k = 0; k < pointCount; ++k) writeLightRows(*lights[k], block.points[k]);
  if (spotCount != 0) {
    // Only the first entry of spot is read.
    const hxLight& light = **spot;
    writeLightRows(light, block.spot);
    std::memcpy(block.spotDirection, rowOf(light.world, 2), sizeof(block.spotDirection));
    // The cone's w comes from spotConeW, not from the light.
    const float cone[4] = {light.spotCone[0], light.spotCone[1], light.spotCone[2], spotConeW};
    std::memcpy(block.spotCone, cone, sizeof(cone));
  }
  std::memcpy(block.sh[0], shRed, sizeof(block.sh[0]));
  std::memcpy(block.sh[1], shGreen, sizeof(block.sh[1]));
  std::memcpy(block.sh[2], shBlue, sizeof(block.sh[2]));
  hxRecordBufferWrite(&block, sizeof(block), constantBuffers[hxConstantsLights], allocator, list);
}

void hxGfxSharedResources::recordShadowConstants(const Matrix4x4& shadowViewProj, const hxLight* mainLight,
                                                 float esmConstant, hxFrameAllocator* allocator,
                                                 hxRenderCommandList* list) const {
  // Clip coordinates to shadow-map texture coordinates: u = 0.5x + 0.5w, v = -0.5y + 0.5w.
  static const Matrix4x4 kClipToTexture = {{0.5f, 0.0f, 0.0f, 0.0f,   //
                                            0.0f, -0.5f, 0.0f, 0.0f,  //
                                            0.0f, 0.0f, 1.0f, 0.0f,   //
                                            0.5f, 0.5f, 0.0f, 1.0f}};
  const float fadeOut = mainLight->shadowFadeOutDistance;
  // The shadow view-projection and the clip-to-texture step are combined into one matrix.
  const ShadowBlock block = {hxMatrix4x4Multiply(shadowViewProj, kClipToTexture),
                             {esmConstant, fadeOut, reciprocal(mainLight->shadowDistance - fadeOut), 0.0f}};
  hxRecordBufferWrite(&block, sizeof(block), constantBuffers[hxConstantsShadow], allocator, list);
}
