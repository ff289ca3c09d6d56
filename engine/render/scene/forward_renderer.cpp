#include "engine/render/scene/forward_renderer.h"

#include "engine/core/math.h"
#include "engine/render/camera.h"
#include "engine/render/constant_buffer.h"
#include "engine/render/gfx_engine.h"
#include "engine/render/renderer.h"
#include "engine/render/scene/draw_item.h"
#include "engine/render/scene/scene_commands.h"
#include "engine/render/shader_set.h"
#include "engine/render/shared_resources.h"

namespace {

constexpr uint32_t kDepthWriteState = 0;
constexpr uint32_t kOpaqueBlend = 0;
constexpr uint32_t kFullReference = 0xFFFFFFFFu;
constexpr uint32_t kLightMapSlot = 7;  // views 2k and 2k + 1 at pixel slots 7 and 8

// Shadow selectors of the program lookup.
constexpr uint32_t kNoShadow = 0;
constexpr uint32_t kEsmShadow = 1;
constexpr uint32_t kBakedShadow = 2;

// The spherical-harmonics coefficients' factors for the shader, per colour group of four.
constexpr float kShScale[4] = {0.28209478f, -0.32573497f, 0.32573497f, -0.32573497f};

// The two rasterizer states a loop draws with.
struct RasterizerPair {
  hxGpuRasterizerState* culled;
  hxGpuRasterizerState* twoSided;
};

// The program of an item: entry 65 + 48a + 16b + 8c + 2m + n of its set's table. Null when the
// part has no set, the set's variants are not loaded, or the light counts have no program.
const hxShaderProgram* forwardProgram(hxShaderSetCache* cache, const hxShaderSet* set, uint32_t vertexKind,
                                      uint32_t shadow, uint32_t lightMap, const hxObjectLighting& lighting) {
  if (!set) return nullptr;
  // More lights than the record's four entries can name have no program either.
  if (lighting.pointCount + lighting.spotCount > 3) return nullptr;
  const uint32_t counts[3] = {0, lighting.pointCount, lighting.spotCount};
  return cache->getVariant(vertexKind, shadow, lightMap, counts, set->key);
}

// The forward loop. kShadow is the copy's shadow selector; kSorted adds the per-item choice of
// the culled or two-sided state by the set's two-sided flag.
template <uint32_t kShadow, bool kSorted>
void drawForward(hxRenderer* renderer, const hxRenderQueueItem* items, uint64_t count, hxLightMapViews lightMaps,
                 hxGpuBuffer* instanceBuffer, RasterizerPair rasterizers) {
  hxRenderCommandList* list = renderer->commands;
  hxFrameAllocator* allocator = renderer->frameAllocator;
  const hxGfxSharedResources* shared = renderer->shared;
  uint64_t i = 0;
  while (i < count) {
    const hxRenderQueueItem& item = items[i];
    const hxItemStart start = hxStartItem(items, i, count, &renderer->skipsLogged);
    if (!start.drawn) {
      i += 1;
      continue;
    }
    const hxItemRun& run = start.run;
    hxShaderSet* set = start.set;
    const bool skinned = start.skinned;
    // Light map k is the pair of views 2k and 2k + 1; an index past the list draws without one.
    uint32_t lightMap = 0;
    if (item.lightMap != -1) {
      if (item.lightMap >= 0 && 2 * uint64_t(item.lightMap) + 1 < lightMaps.count) {
        lightMap = 1;
      } else {
        hxLogDrawSkip(&renderer->skipsLogged, hxDrawSkipLightMap, "a light-map index lies past the scene's light maps");
      }
    }
    const uint32_t vertexKind = 2 * (skinned ? 1u : 0u) + (run.instances ? 1u : 0u);
    const hxShaderProgram* program =
        forwardProgram(renderer->shaderSets, set, vertexKind, kShadow, lightMap, item.lighting);
    if (!program) {
      // The items of a run share their part and set: the whole run goes.
      hxLogDrawSkip(&renderer->skipsLogged, hxDrawSkipProgram, "an item's shader set has no program for it");
      i += run.advance;
      continue;
    }

    const Matrix4x4 inverse = hxMatrix4x4Inverse(item.world);
    const hxObjectLighting& lighting = item.lighting;
    float sh[3][4];
    for (uint32_t c = 0; c < 3; ++c)
      for (uint32_t k = 0; k < 4; ++k) sh[c][k] = lighting.sh[4 * c + k] * kShScale[k];
    renderer->camera->recordObjectConstants(item.world, inverse, shared, allocator, list);
    shared->recordLightConstants(lighting.lights[0], &lighting.lights[1], lighting.pointCount,
                                 &lighting.lights[1 + lighting.pointCount], lighting.spotCount, sh[0], sh[1], sh[2],
                                 lighting.shadowTerm, 1.0f, allocator, list);
    hxRecordBindPixelTexture5(lighting.probe, list);
    if (kSorted) {
      hxSceneRecord::rasterizer(list, (set->flags & hxShaderSetTwoSided) ? rasterizers.twoSided : rasterizers.culled);
    }
    if (lightMap) {
      hxSceneRecord::pixelResources(list, kLightMapSlot, &lightMaps.views[2 * uint64_t(item.lightMap)], 2);
      hxRecordBufferWrite(item.lightMapValues, sizeof(item.lightMapValues),
                          shared->constantBuffers[hxConstantsLightMapBaking], allocator, list);
    }
    hxShaderSet::recordBindParameters(set, allocator, list);
    if (skinned) hxRecordSkeletonIndex(item, shared, allocator, list);
    hxSceneRecord::program(list, program);
    hxRecordItemDraw(item, run, instanceBuffer, list);
    i += run.advance;
  }
}

using ForwardLoop = void (*)(hxRenderer*, const hxRenderQueueItem*, uint64_t, hxLightMapViews, hxGpuBuffer*,
                             RasterizerPair);

// The five copies.
constexpr ForwardLoop kNonReceiverLoop = drawForward<kBakedShadow, false>;
constexpr ForwardLoop kReceiverLoops[2] = {drawForward<kNoShadow, false>, drawForward<kEsmShadow, false>};
constexpr ForwardLoop kSortedLoops[2] = {drawForward<kNoShadow, true>, drawForward<kEsmShadow, true>};

void beginPass(hxRenderer* renderer, const hxGfxCamera* camera, hxGpuRenderTargetView* const* views, uint32_t viewCount,
               hxGpuDepthStencilView* depthView, hxShaderSetCache* shaderSets, hxFrameAllocator* allocator,
               hxRenderCommandList* list) {
  renderer->camera = camera;
  renderer->shaderSets = shaderSets;
  renderer->frameAllocator = allocator;
  renderer->commands = list;
  renderer->skipsLogged = 0;
  hxSceneRecord::renderTargets(list, views, viewCount, depthView);
}

void drawQueues(hxRenderer* renderer, const hxOpaqueQueues* queues, hxLightMapViews lightMaps, uint32_t esmEnabled,
                hxGpuBuffer* instanceBuffer) {
  const hxGfxSharedResources* shared = renderer->shared;
  hxRenderCommandList* list = renderer->commands;
  const bool wire = (renderer->flags & hxRendererWireFrame) != 0;
  const bool front = (renderer->flags & hxRendererCullFront) != 0;
  const uint32_t culled = wire ? (front ? hxRasterizerWireCullFront : hxRasterizerWireCullBack)
                               : (front ? hxRasterizerCullFront : hxRasterizerCullBack);
  const RasterizerPair pair = {shared->rasterizerStates[culled],
                               shared->rasterizerStates[wire ? hxRasterizerWireTwoSided : hxRasterizerTwoSided]};
  hxSceneRecord::depthStencil(list, shared->depthStencilStates[kDepthWriteState], kFullReference);
  hxSceneRecord::blend(list, shared->blendStates[kOpaqueBlend]);
  const ForwardLoop receiverLoop = kReceiverLoops[esmEnabled ? 1 : 0];
  for (uint32_t g = 0; g < 4; ++g) {
    hxSceneRecord::rasterizer(list, (g & 1) ? pair.twoSided : pair.culled);
    // Pair g holds queue g + 4 first, then queue g.
    kNonReceiverLoop(renderer, queues->items[2 * g + 1], queues->counts[2 * g + 1], lightMaps, instanceBuffer, pair);
    receiverLoop(renderer, queues->items[2 * g], queues->counts[2 * g], lightMaps, instanceBuffer, pair);
  }
}

void drawQueue(hxRenderer* renderer, const hxRenderQueueItem* items, uint64_t count, hxLightMapViews lightMaps,
               uint32_t esmEnabled, hxGpuBuffer* instanceBuffer) {
  const hxGfxSharedResources* shared = renderer->shared;
  const bool wire = (renderer->flags & hxRendererWireFrame) != 0;
  // The sorted queue culls back faces whatever the mode's front-face bit says.
  const RasterizerPair pair = {shared->rasterizerStates[wire ? hxRasterizerWireCullBack : hxRasterizerCullBack],
                               shared->rasterizerStates[wire ? hxRasterizerWireTwoSided : hxRasterizerTwoSided]};
  kSortedLoops[esmEnabled ? 1 : 0](renderer, items, count, lightMaps, instanceBuffer, pair);
}

}  // namespace

const hxRendererOps hxSceneForwardRendererOps = {hxRendererInit, hxRendererNothing, beginPass,
                                                 drawQueues,     drawQueue,         hxRendererNothing};

void hxRegisterForwardRenderer(hxGfxEngine* engine) { engine->rendererOps = &hxSceneForwardRendererOps; }
