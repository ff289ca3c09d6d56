/*
 * Records the shadow-map depth pass into a command list. beginShadowPass clears the filter's depth
 * target, binds it with no color target, writes the viewport and camera constants, and sets fixed
 * depth and blend state. It also resets filter->skipsLogged, which drawCasters shares with
 * hxStartItem and hxLogDrawSkip so that skip messages log once per pass. Between begin and end,
 * the caller picks a caster rasterizer row and records each queue with drawCasters, which picks a
 * depth program by instancing and skinning. endShadowPass records a single command that does
 * nothing.
 */
#include "engine/render/scene/shadow_pass.h"

#include "engine/core/math.h"
#include "engine/render/camera.h"
#include "engine/render/gfx_engine.h"
#include "engine/render/renderer.h"
#include "engine/render/scene/draw_item.h"
#include "engine/render/scene/scene_commands.h"
#include "engine/render/shader_set.h"
#include "engine/render/shadow_filter_esm.h"
#include "engine/render/shared_resources.h"

namespace {

constexpr uint32_t kDepthWriteState = 0;  // depth test and writes, less-or-equal
constexpr uint32_t kShadowOpaqueBlend = 0;
constexpr uint32_t kShadowFullReference = 0xFFFFFFFFu;

}  // namespace

void beginShadowPass(hxShadowFilterEsm* filter, hxGpuDepthStencilView* depthTarget, const hxGfxCamera* camera,
                     hxFrameAllocator* allocator, hxRenderCommandList* list) {
  const hxGfxSharedResources* shared = filter->shared;
  const float size = float(hxShadowFilterEsm::kDepthSize);
  // Clearing the skip marks here lets each pass log its skipped casters once more.
  filter->skipsLogged = 0;
  // Depth is cleared to 1.0, the far end of the viewport's 0 to 1 range, so a caster at any depth
  // passes the less-or-equal test the first time.
  hxSceneRecord::clearDepthStencil(list, depthTarget, hxGpuClearDepth, 1.0f, 0);
  // One null color slot keeps the pass depth-only.
  hxGpuRenderTargetView* const noColor[1] = {nullptr};
  hxSceneRecord::renderTargets(list, noColor, 1, depthTarget);
  // The target is square, so its size fills all four values.
  shared->recordViewportConstants(size, size, size, size, allocator, list);
  camera->recordCameraConstants(shared, allocator, list);
  hxSceneRecord::viewport(list, {0.0f, 0.0f, size, size, 0.0f, 1.0f});
  hxSceneRecord::depthStencil(list, shared->depthStencilStates[kDepthWriteState], kShadowFullReference);
  hxSceneRecord::blend(list, shared->blendStates[kShadowOpaqueBlend]);
}

void setCasterCullBack(hxShadowFilterEsm* filter, hxRenderCommandList* list) {
  hxSceneRecord::rasterizer(list, filter->shared->rasterizerStates[hxCasterCullBackRasterizer]);
}

void setCasterCullNone(hxShadowFilterEsm* filter, hxRenderCommandList* list) {
  hxSceneRecord::rasterizer(list, filter->shared->rasterizerStates[hxCasterCullNoneRasterizer]);
}

void endShadowPass(hxShadowFilterEsm*, hxRenderCommandList* list) { hxSceneRecord::nothing(list); }

void drawCasters(hxShadowFilterEsm* filter, const hxRenderQueueItem* items, uint64_t count, const hxGfxCamera* camera,
                 hxGpuBuffer* instanceBuffer, hxShaderSetCache* shaderSets, hxFrameAllocator* allocator,
                 hxRenderCommandList* list) {
  const hxGfxSharedResources* shared = filter->shared;
  uint64_t i = 0;
  while (i < count) {
    const hxRenderQueueItem& item = items[i];
    // hxStartItem decides whether the item is drawn and how far its run reaches. An item it
    // rejects is stepped over alone, one index at a time.
    const hxItemStart start = hxStartItem(items, i, count, &filter->skipsLogged);
    if (!start.drawn) {
      i += 1;
      continue;
    }
    const hxItemRun& run = start.run;
    hxShaderSet* set = start.set;
    const bool skinned = start.skinned;
    // The programs are looked up first so that an item without one records nothing at all.
    hxShaderSetVariants* table = set ? shaderSets->findVariants(set->key) : nullptr;
    // Depth program k of the table is entry 61 + k of the set's 257.
    const uint32_t kind = (run.instances ? 1u : 0u) + (skinned ? 2u : 0u);
    // For example, an instanced run of skinned items gives kind 1 + 2 = 3, and a single unskinned
    // item gives kind 0.
    const hxShaderProgram* program = table ? table->depthPrograms[kind] : nullptr;
    if (!program) {
      hxLogDrawSkip(&filter->skipsLogged, hxDrawSkipProgram, "a caster's shader set has no depth program");
      // Advancing by run.advance skips the head's whole run, not just the head.
      i += run.advance;
      continue;
    }
    // The object constants take both the world matrix and its inverse.
    const Matrix4x4 inverse = hxMatrix4x4Inverse(item.world);
    camera->recordObjectConstants(item.world, inverse, shared, allocator, list);
    hxShaderSet::recordBindParameters(set, allocator, list);
    // The skeleton index is recorded only for skinned items, after the set's parameters and before
    // the program.
    if (skinned) hxRecordSkeletonIndex(item, shared, allocator, list);
    hxSceneRecord::program(list, program);
    hxRecordItemDraw(item, run, instanceBuffer, list);
    // A run is recorded as one draw, so stepping by its advance keeps its later items from being
    // drawn again.
    i += run.advance;
  }
}
