/*
 * Records, into the engine's recording command list, the drawing of one render layer's frame.
 * beginRender binds the shared samplers and textures and uploads the skin palette and the dynamic
 * vertex and index data. render fills the time, tone-map, shadow, camera and viewport constants,
 * draws the first shadow view's casters into the shadow map, then draws the first frame view's
 * opaque queues and its depth-sorted queue through the renderer's operations. endRenderLayer runs
 * the layer's post-process graph and, under temporal anti-aliasing, combines three rotating
 * history frames. render leaves the layer camera in currentLayerCamera for endRenderLayer, which
 * then advances the layer's frame and clears currentRenderLayer.
 */
#include "engine/render/scene/scene_render.h"

#include <cmath>
#include <cstring>

#include "engine/core/log.h"
#include "engine/core/math.h"
#include "engine/render/camera.h"
#include "engine/render/constant_buffer.h"
#include "engine/render/gfx_engine.h"
#include "engine/render/renderer.h"
#include "engine/render/scene/postprocess/post_process_graph.h"
#include "engine/render/scene/postprocess/post_process_pass.h"
#include "engine/render/scene/render_layer.h"
#include "engine/render/scene/render_scene.h"
#include "engine/render/scene/render_view.h"
#include "engine/render/scene/scene_commands.h"
#include "engine/render/scene/shadow_pass.h"
#include "engine/render/shared_resources.h"
#include "engine/render/texture_cache.h"

namespace {

// Indices into the shared state arrays: the first depth-stencil and blend states, and the second
// rasterizer state for full-screen passes.
constexpr uint32_t kOpaqueDepthState = 0;
constexpr uint32_t kOpaqueBlend = 0;
constexpr uint32_t kFullScreenRasterizer = 1;
constexpr uint32_t kShadowMapSlot = 3;  // pixel slot of the shadow texture
constexpr uint32_t kPaletteSourcePitch = hxSkinPaletteRowBytes;
// Bytes of one palette texel in the packed upload rows; the staging rows keep their own pitch,
// kPaletteSourcePitch.
constexpr uint32_t kTexelBytes = 16;
// The five inputs of the temporal combine: colour and depth of the current and previous frames,
// and colour of the frame before that.
constexpr uint32_t kHistoryViews = 5;

// The caster queues of the shadow view and whether each is drawn without culling.
struct CasterQueue {
  uint32_t queue;
  bool twoSided;
};
constexpr uint32_t kInRange = hxRenderQueueInShadowRange;
// shadowPass walks these in order, setting back-face culling or none before each queue's casters;
// the view's depth-sorted queue is drawn as casters too, with back-face culling.
constexpr CasterQueue kCasterQueues[] = {{kInRange, false},
                                         {kInRange + hxRenderQueueTwoSided, true},
                                         {kInRange + hxRenderQueueSecondGroup, false},
                                         {kInRange + hxRenderQueueSecondGroup + hxRenderQueueTwoSided, true},
                                         {hxRenderQueueDepthSorted, false}};

// The main light: the scene's first light when it casts the shadow.
const hxLight* mainLight(const hxRenderScene* scene) {
  if (!scene) return nullptr;
  const auto& lights = scene->lightManager.lights;
  // Only lights[0] is considered, so a casting light later in the list never becomes the main
  // light; a null scene or an empty list gives null.
  return lights.size && (lights[0]->flags & hxLightCastsShadow) ? lights[0] : nullptr;
}

// Packs the used part of the staging palette into tightly pitched frame-allocator rows and records
// one update of the skin-palette texture. Example: width 4 and 10 rows give a rowPitch of 64 bytes
// and a 640-byte upload.
void recordPaletteUpload(hxGfxEngine* e) {
  hxFrameAllocator* allocator = e->recordingAllocator;
  uint32_t rows = e->paletteSlotCount;
  uint32_t width = e->paletteWidth;
  // Clamping keeps the box inside the palette texture even when the engine reports more slots or a
  // wider palette.
  if (rows > hxSkinPaletteRows) rows = hxSkinPaletteRows;
  if (width > hxSkinPaletteWidth) width = hxSkinPaletteWidth;
  if (!rows || !width || !e->paletteStaging) return;
  const uint32_t rowPitch = width * kTexelBytes;
  hxGpuBox* box = static_cast<hxGpuBox*>(allocator->allocate8(sizeof(hxGpuBox)));
  uint8_t* packed = box ? static_cast<uint8_t*>(allocator->allocate16(uint64_t(rows) * rowPitch)) : nullptr;
  // A refused allocation drops this frame's upload, so the texture keeps what it last received.
  if (!packed) {
    hxLogStub("scene render: the skin-palette upload of %u rows is dropped\n", rows);
    return;
  }
  *box = {0, 0, 0, width, rows, 1};
  // Each row is read at the staging pitch and written at rowPitch; any part of a staging row
  // beyond width texels is skipped.
  for (uint32_t r = 0; r < rows; ++r)
    std::memcpy(packed + uint64_t(r) * rowPitch, e->paletteStaging + uint64_t(r) * kPaletteSourcePitch, rowPitch);
  if (hxRenderCommand* c = hxSceneRecord::command(e->recordingList, execUpdateSubresource))
    c->payload.update = {e->shared.skinPaletteTexture, box, packed, 0, rowPitch, rows * rowPitch};
}

// Half a pixel left and down on odd frames of a temporally anti-aliased layer.
void jitter(hxGfxRenderLayer* layer) {
  // Both the output texture and the mode flag are needed; even frames keep the centred projection.
  const bool temporal = layer->temporalOutput.texture && (layer->mode & RenderLayerModeTemporalAA);
  if (!(layer->frameCounter & 1) || !temporal) return;
  hxGfxCamera& camera = layer->cameras[0];
  // The off-centre projection recomputes the camera's angle; the frame keeps the one it had.
  const float fov = camera.fov;
  // a is the near plane's half-extent used for left and right, and e = a / aspect the one used for
  // bottom and top.
  const float a = std::tan(camera.fov / 2.0f) * camera.near;
  const float e = camera.aspect != 0.0f ? a / camera.aspect : 0.0f;
  // A pixel spans 2a / width, so dx is half a pixel. Example: a = 1 and width 1920 give dx =
  // 1/1920. A zero size or aspect gives no shift instead of a division by zero.
  const float dx = layer->offScreenWidth ? a / float(layer->offScreenWidth) : 0.0f;
  const float dy = layer->offScreenHeight ? e / float(layer->offScreenHeight) : 0.0f;
  camera.setOffCenterProjection(-a - dx, a - dx, -e - dy, e - dy, camera.near, camera.far);
  // frameValues[0] keeps the unjittered angle, which fillTemporalBlock reads for the view-ray
  // offset.
  layer->frameValues[0] = fov;
}

void shadowPass(hxGfxEngine* e, hxRenderView* shadowView, hxGpuBuffer* instanceBuffer) {
  hxRenderCommandList* list = e->recordingList;
  hxShadowFilterEsm* filter = &e->shadowFilter;
  // Unbinds the shadow texture from the pixel slot before the pass draws into the map.
  hxRecordShaderResource(list, execSetPSShaderResources, kShadowMapSlot, nullptr);
  beginShadowPass(filter, filter->depthTarget, &shadowView->renderCamera, e->recordingAllocator, list);
  for (const CasterQueue& q : kCasterQueues) {
    if (q.twoSided) {
      setCasterCullNone(filter, list);
    } else {
      setCasterCullBack(filter, list);
    }
    const hxRenderQueue& queue = shadowView->queues[q.queue];
    drawCasters(filter, queue.data, queue.size, &shadowView->renderCamera, instanceBuffer, &e->shaderSets,
                e->recordingAllocator, list);
  }
  endShadowPass(filter, list);
  // When the filter is on, the filtered result is what render later binds (blurViews[1]) instead
  // of the raw depth view.
  if (filter->enabled) filter->recordFilter(nullptr, list);
}

// ---- the temporal combine

// The block's floats, in the member order of the shared temporal-combine buffer.
struct TemporalBlock {
  // Member order and sizes must match the shared temporal-combine buffer that the block is copied
  // into byte for byte.
  float viewInv[2][16];
  float projInv[2][16];
  float viewProj[3][16];
  struct Camera {
    float position[3];
    float projA;
    float forward[3];
    float projB;
  } cameras[2];
  float viewRayHalfPxOffset[3];
  float padding0;
  float halfPxShift[2];
  float fullPxShift[2];
  float combinedHalfPxShift[2];
  float tail[2];
};
// 128 + 128 + 192 bytes of matrices, 64 of cameras, 16 of the offset and padding, and 32 of the
// four float pairs make 560.
static_assert(sizeof(TemporalBlock) == 560, "the temporal-combine block");

void copyMatrix(float* out, const Matrix4x4& m) { std::memcpy(out, m.m, sizeof(float) * 16); }

void fillCamera(TemporalBlock::Camera* out, const hxGfxCamera& camera) {
  const float range = camera.far - camera.near;
  out->position[0] = camera.eye.x;
  out->position[1] = camera.eye.y;
  out->position[2] = camera.eye.z;
  // projA = far / (far - near) and projB = -projA * near. Example: near 1 and far 101 give 1.01
  // and -1.01. Equal planes give zeros.
  out->projA = range != 0.0f ? camera.far / range : 0.0f;
  out->projB = -out->projA * camera.near;
  const Vector3 d = {camera.lookAt.x - camera.eye.x, camera.lookAt.y - camera.eye.y, camera.lookAt.z - camera.eye.z};
  const float length = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
  // A camera whose eye equals its look-at point gets a zero forward vector rather than a division
  // by zero.
  const float inv = length > 0.0f ? 1.0f / length : 0.0f;
  out->forward[0] = d.x * inv;
  out->forward[1] = d.y * inv;
  out->forward[2] = d.z * inv;
}

void fillTemporalBlock(TemporalBlock* b, const hxGfxRenderLayer* layer) {
  *b = {};
  const hxGfxCamera* cams = layer->cameras;
  for (uint32_t k = 0; k < 2; ++k) {
    copyMatrix(b->viewInv[k], hxMatrix4x4Inverse(cams[k].view));
    copyMatrix(b->projInv[k], hxMatrix4x4Inverse(cams[k].proj));
    fillCamera(&b->cameras[k], cams[k]);
  }
  // Three view-projections against two inverses: the layer keeps at least three cameras.
  for (uint32_t k = 0; k < 3; ++k) copyMatrix(b->viewProj[k], hxMatrix4x4Multiply(cams[k].view, cams[k].proj));
  const float w = float(layer->offScreenWidth);
  const float h = float(layer->offScreenHeight);
  // frameValues[0] is written by jitter on the frames it shifts.
  const float t = std::tan(layer->frameValues[0] / 2.0f);
  const float aspectH = cams[0].aspect * h;
  b->viewRayHalfPxOffset[0] = w != 0.0f ? -t / w : 0.0f;
  b->viewRayHalfPxOffset[1] = aspectH != 0.0f ? -t / aspectH : 0.0f;
  b->viewRayHalfPxOffset[2] = -0.0f;
  // Half a pixel in texture units, with y negative. Example: w = 1920 gives 0.5 / 1920.
  b->halfPxShift[0] = w != 0.0f ? 0.5f / w : 0.0f;
  b->halfPxShift[1] = h != 0.0f ? -0.5f / h : 0.0f;
  b->fullPxShift[0] = w != 0.0f ? 1.0f / w : 0.0f;
  b->fullPxShift[1] = h != 0.0f ? -1.0f / h : 0.0f;
}

void temporalCombine(hxGfxEngine* e, hxGfxRenderLayer* layer, const hxRenderLayerTargets& targets) {
  hxRenderCommandList* list = e->recordingList;
  hxFrameAllocator* allocator = e->recordingAllocator;
  const hxGfxSharedResources& shared = e->shared;
  const uint32_t f = layer->frameCounter;
  // Three rotating slots. Example: f = 4 gives cur 1, prev 0 and prev2 2. endRenderLayer drew this
  // frame into history[cur].
  const uint32_t cur = f % 3, prev = (f + 2) % 3, prev2 = (f + 1) % 3;

  hxSceneRecord::depthStencil(list, shared.depthStencilStates[hxDepthStencilPostProcess], 0);
  hxSceneRecord::blend(list, shared.blendStates[kOpaqueBlend]);
  hxSceneRecord::rasterizer(list, shared.rasterizerStates[kFullScreenRasterizer]);
  shared.recordBindQuad(list);

  TemporalBlock block;
  fillTemporalBlock(&block, layer);
  hxRecordBufferWrite(&block, sizeof(block), shared.temporalCombineConstants, allocator, list);
  hxPassRecordConstantBuffer(list, shared.temporalCombineConstants, true);
  // The same constants are bound twice, once with each flag value.
  hxPassRecordConstantBuffer(list, shared.temporalCombineConstants, false);

  // After a history reset, the previous frame's depth is cleared to 1.0 and stencil 0 before the
  // combine reads it.
  if (layer->historyReset) {
    hxSceneRecord::renderTargets(list, nullptr, 0, layer->depthTargets[prev]);
    hxSceneRecord::clearDepthStencil(list, layer->depthTargets[prev], hxGpuClearDepth | hxGpuClearStencil, 1.0f, 0);
    hxSceneRecord::nothing(list);
  }
  hxPassRecordClear(list, layer->temporalOutput.target);
  hxPassRecordTarget(list, layer->temporalOutput.target, nullptr);
  hxGpuShaderResourceView* const history[kHistoryViews] = {layer->history[cur].view, layer->depthViews[cur],
                                                           layer->history[prev].view, layer->depthViews[prev],
                                                           layer->history[prev2].view};
  hxPassRecordInputs(list, history, kHistoryViews);
  // The program alternates with frame parity, as jitter shifts only odd frames.
  hxPassRecordDraw(list, shared.temporalCombinePrograms[f & 1]);
  hxGpuShaderResourceView* const none[kHistoryViews] = {};
  // Unbinds the five inputs after the draw, so the history textures are no longer bound as inputs
  // when they are next used as targets.
  hxPassRecordInputs(list, none, kHistoryViews);

  // The combined image is then copied into the layer's colour target over the full viewport.
  hxPassRecordClear(list, layer->colorTarget);
  hxPassRecordTarget(list, layer->colorTarget, nullptr);
  hxSceneRecord::viewport(list, targets.viewport);
  hxPassRecordInputs(list, &layer->temporalOutput.view, 1);
  hxPassRecordDraw(list, shared.copyProgram);
}

}  // namespace

// The dynamic buffer uploads are recorded here, before render draws instances from the current
// vertex buffer.
void beginRender(hxGfxEngine* e) {
  hxRenderCommandList* list = e->recordingList;
  e->shared.recordBindSamplers(list);
  e->shared.recordBindPixelTexture(list);
  recordPaletteUpload(e);
  e->dynamicVertexBuffer.recordUpload(e->recordingAllocator, list);
  e->dynamicIndexBuffer.recordUpload(e->recordingAllocator, list);
}

void render(hxGfxEngine* e, hxRenderer* renderer, float totalTime, float elapsedTime,
            hxSceneRenderCallback beforeTransparency, void* beforeValue, hxSceneRenderCallback afterTransparency,
            void* afterValue) {
  hxGfxRenderLayer* layer = e->currentRenderLayer;
  // render draws only frame view 0 and shadow view 0, so it refuses to start without them or
  // without a renderer.
  if (!layer || !e->frameViews || !e->frameViewCount || !e->shadowViews || !renderer) {
    hxLogStub("scene render: no current layer, frame view or renderer; nothing is recorded\n");
    return;
  }
  const hxRendererOps* ops = renderer->ops;
  if (!ops->beginPass || !ops->drawQueues || !ops->drawQueue) {
    hxLogStub("scene render: the renderer has no drawing operations; nothing is recorded\n");
    return;
  }
  hxRenderCommandList* list = e->recordingList;
  hxFrameAllocator* allocator = e->recordingAllocator;
  const hxGfxSharedResources& shared = e->shared;
  hxRenderView* view = e->frameViews[0];
  hxRenderView* shadowView = &e->shadowViews[0];
  hxShadowFilterEsm& filter = e->shadowFilter;
  hxGpuBuffer* instanceBuffer = e->dynamicVertexBuffer.buffers[e->dynamicVertexBuffer.current];

  // The layer camera is copied fresh from the view each frame, so jitter's shift never
  // accumulates.
  layer->cameras[0] = view->renderCamera;
  jitter(layer);
  hxGfxCamera* camera = &layer->cameras[0];
  e->currentLayerCamera = camera;
  hxRenderLayerTargets targets;
  layer->getTargets(&targets);

  const float time[4] = {totalTime, elapsedTime, 0.0f, 0.0f};
  hxRecordBufferWrite(time, sizeof(time), shared.constantBuffers[hxConstantsTime], allocator, list);
  const float* t = camera->toneMap;
  shared.recordToneMapConstants(t[hxToneMapA], t[hxToneMapB], t[hxToneMapC], t[hxToneMapD], t[hxToneMapE],
                                t[hxToneMapF], t[hxToneMapW], t[hxToneMapExposure], t[hxToneMapBloomScale],
                                t[hxToneMapBloomThreshold], allocator, list);
  shared.recordBindConstantBuffers(list);
  shared.recordBindVertexTexture(list);

  const bool shadowsDrawn = !(e->mode0Flag & GfxMode0NoShadows);
  if (shadowsDrawn) shadowPass(e, shadowView, instanceBuffer);
  // The loops take the ESM programs only when this frame drew the map they read. Without the
  // shadow pass no item receives, but the sorted queue has no receiver test of its own: given the
  // filter's flag alone, translucent items would read a map no pass drew (empty at first, stale
  // after) and lose the sun wherever it holds a near depth.
  const uint32_t esm = shadowsDrawn && filter.enabled ? 1u : 0u;
  // Without a main light the shadow block keeps what it last held.
  if (const hxLight* light = mainLight(e->currentScene)) {
    // The shadow constants use the shadow view's own view-projection, the same camera shadowPass
    // drew the map with.
    const Matrix4x4 viewProj = hxMatrix4x4Multiply(shadowView->renderCamera.view, shadowView->renderCamera.proj);
    shared.recordShadowConstants(viewProj, light, filter.c, allocator, list);
  }

  camera->recordCameraConstants(&shared, allocator, list);
  const float w = targets.sceneViewport.width, h = targets.sceneViewport.height;
  shared.recordViewportConstants(w, h, w, h, allocator, list);
  hxSceneRecord::viewport(list, targets.sceneViewport);
  ops->beginPass(renderer, camera, &targets.colorTarget, 1, targets.depthStencil, &e->shaderSets, allocator, list);
  hxSceneRecord::depthStencil(list, shared.depthStencilStates[kOpaqueDepthState], 0);
  // Binds the filtered map when the filter is on, or the raw depth otherwise, even if no shadow
  // pass ran this frame.
  hxRecordShaderResource(list, execSetPSShaderResources, kShadowMapSlot,
                         filter.enabled ? filter.blurViews[1] : filter.depthView);

  hxLightMapViews lightMaps = {nullptr, 0};
  if (e->currentScene) lightMaps = {e->currentScene->lightManager.lightMaps.data, e->currentScene->lightManager.lightMaps.size};
  hxOpaqueQueues opaque;
  // Interleaves each group's in-range queue (even index) with its out-of-range one (odd). Example:
  // g = 1 puts queue 1 + hxRenderQueueInShadowRange at items[2] and queue 1 at items[3].
  for (uint32_t g = 0; g < hxRenderQueuesPerRange; ++g) {
    opaque.items[2 * g] = view->queues[g + hxRenderQueueInShadowRange].data;
    opaque.counts[2 * g] = view->queues[g + hxRenderQueueInShadowRange].size;
    opaque.items[2 * g + 1] = view->queues[g].data;
    opaque.counts[2 * g + 1] = view->queues[g].size;
  }
  ops->drawQueues(renderer, &opaque, lightMaps, esm, instanceBuffer);
  // The optional callbacks run on either side of the depth-sorted draw, between the opaque draw
  // and the transparent composite.
  if (beforeTransparency) beforeTransparency(layer, camera, beforeValue);
  layer->recordTransparentPassBegin(allocator, list);
  const hxRenderQueue& sorted = view->queues[hxRenderQueueDepthSorted];
  ops->drawQueue(renderer, sorted.data, sorted.size, lightMaps, esm, instanceBuffer);
  if (afterTransparency) afterTransparency(layer, camera, afterValue);
  layer->recordTransparentComposite(list);
  if (ops->close) ops->close(renderer);
  // Restores the layer's full viewport after drawing into the scene viewport.
  hxSceneRecord::viewport(list, targets.viewport);
}

void endRenderLayer(hxGfxEngine* e) {
  hxGfxRenderLayer* layer = e->currentRenderLayer;
  if (!layer) {
    hxLogStub("scene render: endRenderLayer without a current layer\n");
    return;
  }
  hxRenderLayerTargets targets;
  layer->getTargets(&targets);
  if (hxPostProcessGraph* graph = layer->postProcess) {
    // Falls back to the layer's first camera when render did not run for this layer.
    const hxGfxCamera* camera = e->currentLayerCamera ? e->currentLayerCamera : &layer->cameras[0];
    const bool temporal = layer->temporalOutput.texture && (layer->mode & RenderLayerModeTemporalAA);
    hxGpuRenderTargetView* output = layer->colorTarget;
    uint32_t width = uint32_t(targets.viewport.width), height = uint32_t(targets.viewport.height);
    // Under temporal anti-aliasing the graph renders at off-screen size into history[frameCounter
    // % 3], the slot temporalCombine reads as the current frame.
    if (temporal) {
      output = layer->history[layer->frameCounter % 3].target;
      width = layer->offScreenWidth;
      height = layer->offScreenHeight;
    }
    graph->execute(camera, width, height, output, targets.colorSource, targets.depthStencil,
                   targets.readOnlyDepthStencil, targets.depthView, nullptr, e->recordingAllocator, &e->shared,
                   &targets, e->recordingList);
    if (temporal) temporalCombine(e, layer, targets);
  }
  // Advancing after the combine keeps one frameCounter value for jitter, the graph and the
  // combine; a layer without a graph still advances and is released.
  layer->advanceFrame();
  e->currentRenderLayer = nullptr;
}
