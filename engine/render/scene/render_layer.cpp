/*
 * Creates a render layer's textures and views from its creation flags, and records the commands
 * that set up, composite and clear its passes. init and releaseTargets work as a pair: init first
 * zeroes every target and then creates only what the flags ask for, and releaseTargets releases
 * each object and nulls its pointer, so resizeRenderLayer can run both on the same object. Each
 * frame, the depth buffer comes from frameCounter and the scene colour from the mode bits that
 * beginRenderLayer, recordTransparentComposite and the overlay calls set and clear. The helpers
 * that fill a command themselves write nothing when hxSceneRecord::command gives back null.
 */
#include "engine/render/scene/render_layer.h"

#include <new>

#include "engine/core/log.h"
#include "engine/core/script_registry.h"
#include "engine/core/math.h"
#include "engine/render/gfx_device.h"
#include "engine/render/gfx_engine.h"
#include "engine/render/render_command.h"
#include "engine/render/scene/postprocess/post_process_graph.h"
#include "engine/render/scene/scene_commands.h"
#include "engine/render/shared_resources.h"

namespace {

// Rounding is downward, so a scaled size of 500 becomes 480. Any size below 32, including 0,
// becomes 32.
constexpr uint32_t kMinOffScreen = 32;  // the off-screen size is a multiple of this, at least this
constexpr uint32_t kCullBackRasterizer = 1;
constexpr uint32_t kDepthTestNoWrite = 2;
constexpr uint32_t kLayerOpaqueBlend = 0;
// These are indices into the shared state arrays: the rasterizer, depth-stencil and blend tables
// of hxGfxSharedResources.
constexpr uint32_t kTransparentAccumulation = 7;
constexpr uint32_t kLayerFullReference = 0xFFFFFFFFu;  // the stencil reference of the no-depth states
constexpr uint32_t kSourceSlot = 15;  // the composite programs read from pixel registers 15 and 16
constexpr uint32_t kQuadVertices = 4;

// ---------------------------------------------------------------------------------------------
// Targets

uint32_t offScreenSize(uint32_t viewportSize, float scale) {
  // For example, a viewport of 1280 at scale 0.75 gives 960.0, which is already a multiple of 32
  // and is kept as it is.
  const float scaled = float(viewportSize) * scale;
  // A negative, non-finite or huge scale from a script still gives a size the device can judge.
  const uint32_t pixels = scaled > 0.0f ? (scaled < 65536.0f ? uint32_t(scaled) : 65536u) : 0u;
  // NaN fails the scaled > 0 test above, so it takes the 0 path and ends at 32, like a negative
  // scale.
  const uint32_t rounded = pixels / kMinOffScreen * kMinOffScreen;
  return rounded > kMinOffScreen ? rounded : kMinOffScreen;
}

hxGpuTexture2DDesc textureDesc(uint32_t width, uint32_t height, uint32_t format, uint32_t bind) {
  return {width, height, 1, 1, format, {1, 0}, hxGpuUsageDefault, bind, 0, 0};
}

// The view pointer starts null, so a null texture gives a null view. The caller's target then
// stays partly null, and the release and clear helpers skip those parts.
hxGpuShaderResourceView* createView(hxGfxEngine* engine, hxGpuTexture2D* texture, uint32_t format) {
  if (!texture) return nullptr;
  const hxGpuShaderResourceViewDesc desc = {format, hxGpuSrvDimensionTexture2D, 0, 1};
  hxGpuShaderResourceView* view = nullptr;
  engine->device->device->createShaderResourceView(texture, &desc, &view);
  return view;
}

// A colour texture that is render target and shader resource, with both views in its format.
// The engine's texture factory settles the two 16-bit formats; the views take what it made.
hxLayerTarget createColorTarget(hxGfxEngine* engine, uint32_t width, uint32_t height, uint32_t format) {
  hxLayerTarget t = {};
  t.texture =
      engine->createTexture2D(textureDesc(width, height, format, hxGpuBindRenderTarget | hxGpuBindShaderResource));
  // When texture creation fails, the whole target stays zeroed, so releaseTarget and recordClear
  // have nothing to act on later.
  if (!t.texture) return t;
  const uint32_t made = t.texture->desc().format;
  t.view = createView(engine, t.texture, made);
  const hxGpuRenderTargetViewDesc desc = {made, hxGpuRtvDimensionTexture2D, 0};
  engine->device->device->createRenderTargetView(t.texture, &desc, &t.target);
  return t;
}

// The pointer is nulled even when it was already null. Because of this, a second release of the
// same field does nothing, for example destroyRenderLayer after an earlier releaseTargets.
template <class T>
void releaseObject(T*& object) {
  if (object) object->release();
  object = nullptr;
}

// Both views of the target are released before the texture they were made from.
void releaseTarget(hxLayerTarget* t) {
  releaseObject(t->view);
  releaseObject(t->target);
  releaseObject(t->texture);
}

// ---------------------------------------------------------------------------------------------
// Recording


void recordViewport(hxRenderCommandList* list, const hxGpuViewport& viewport) { hxSceneRecord::viewport(list, viewport); }

void recordRenderTarget(hxRenderCommandList* list, hxGpuRenderTargetView* view, hxGpuDepthStencilView* depth) {
  hxSceneRecord::renderTargets(list, &view, 1, depth);
}

// A clear of a view that was never made is left out.
void recordClear(hxRenderCommandList* list, hxGpuRenderTargetView* view, float r, float g, float b, float a) {
  if (!view) return;
  if (hxRenderCommand* c = hxSceneRecord::command(list, execClearRenderTarget)) c->payload.clearRenderTarget = {view, {r, g, b, a}};
}

void recordRasterizer(hxRenderCommandList* list, const hxGfxSharedResources* shared) {
  hxSceneRecord::rasterizer(list, shared->rasterizerStates[kCullBackRasterizer]);
}

void recordDepthStencil(hxRenderCommandList* list, const hxGfxSharedResources* shared, uint32_t state,
                        uint32_t reference) {
  hxSceneRecord::depthStencil(list, shared->depthStencilStates[state], reference);
}

void recordBlend(hxRenderCommandList* list, const hxGfxSharedResources* shared, uint32_t state) {
  hxSceneRecord::blend(list, shared->blendStates[state]);
}

void recordProgram(hxRenderCommandList* list, const hxShaderProgram* program) { hxSceneRecord::program(list, program); }

void recordDrawQuad(hxRenderCommandList* list) {
  if (hxRenderCommand* command = hxSceneRecord::command(list, execDraw)) command->payload.draw = {kQuadVertices, 0};
}

// count views at pixel registers 15 on (null views unbind).
void recordSources(hxRenderCommandList* list, hxGpuShaderResourceView* first, hxGpuShaderResourceView* second,
                   uint32_t count) {
  if (hxRenderCommand* command = hxSceneRecord::command(list, execSetPSShaderResources)) {
    hxShaderResourcesPayload& p = command->payload.shaderResources;
    p.views[0] = first;
    p.views[1] = second;
    p.startSlot = kSourceSlot;
    p.count = count;
  }
}

}  // namespace

// -------------------------------------------------------------------------------------------------
// The layer

void hxGfxRenderLayer::init(hxGfxEngine* engine, hxGpuRenderTargetView* const* colorHolder,
                            hxGpuShaderResourceView* const* sourceHolder, uint32_t w, uint32_t h,
                            uint32_t viewportX, uint32_t viewportY, uint32_t viewportWidth, uint32_t viewportHeight,
                            uint32_t layerFlags, float scaleX, float scaleY) {
  // The holders are read once, here. A later change to the pointer a holder points at is not seen
  // until a resize passes the holders again.
  shared = &engine->shared;
  colorTarget = colorHolder ? *colorHolder : nullptr;
  colorSource = sourceHolder ? *sourceHolder : nullptr;
  width = w;
  height = h;
  constantOne = 1;
  flags = layerFlags;
  // The viewport covers depth 0 to 1 and is kept in floats. resizeRenderLayer reads it back to
  // scale it.
  viewport = {float(viewportX), float(viewportY), float(viewportWidth), float(viewportHeight), 0.0f, 1.0f};
  sceneScaleX = scaleX;
  sceneScaleY = scaleY;
  offScreenWidth = offScreenSize(viewportWidth, scaleX);
  offScreenHeight = offScreenSize(viewportHeight, scaleY);
  const uint32_t sw = offScreenWidth, sh = offScreenHeight;

  // Every target is zeroed before the flag checks, so a target that is not created reads as null
  // later. releaseTargets can then run on any combination of flags.
  offScreen = {};
  transparency = {};
  alternate = {};
  temporalOutput = {};
  for (hxLayerTarget& t : history) t = {};
  if (flags & RenderLayerFlagCreateOffScreenScene) {
    offScreen = createColorTarget(engine, sw, sh, hxGpuFormatR8G8B8A8UnormSrgb);
    // With flag 2, the alternate target uses the float format when flag 8 is set, else sRGB. The
    // transparency target follows createTransparencyTargets' own choice.
    createTransparencyTargets(engine, sw, sh,
                              (flags & RenderLayerFlagFloatTransparency) ? uint32_t(hxGpuFormatR16G16B16A16Float)
                                                                         : uint32_t(hxGpuFormatR8G8B8A8UnormSrgb));
    for (hxLayerTarget& t : history) t = createColorTarget(engine, sw, sh, hxGpuFormatR8G8B8A8Unorm);
    temporalOutput = createColorTarget(engine, sw, sh, hxGpuFormatR8G8B8A8Unorm);
  }

  for (uint32_t i = 0; i < hxRenderLayerDepthBuffers; ++i) {
    depthTextures[i] = nullptr;
    depthViews[i] = nullptr;
    depthTargets[i] = nullptr;
    readOnlyDepthTargets[i] = nullptr;
    if (!(flags & RenderLayerFlagCreateDepthBuffer)) continue;
    // Each of the three depth buffers is a typeless texture. It gets a shader view in one format,
    // plus a writable and a read-only depth-stencil view in another. When creation fails, all four
    // pointers of that index stay null.
    depthTextures[i] = engine->createTexture2D(
        textureDesc(sw, sh, hxGpuFormatR24G8Typeless, hxGpuBindDepthStencil | hxGpuBindShaderResource));
    if (!depthTextures[i]) continue;
    depthViews[i] = createView(engine, depthTextures[i], hxGpuFormatR24UnormX8Typeless);
    const hxGpuDepthStencilViewDesc writable = {hxGpuFormatD24UnormS8Uint, hxGpuDsvDimensionTexture2D, 0, 0};
    const hxGpuDepthStencilViewDesc readOnly = {hxGpuFormatD24UnormS8Uint, hxGpuDsvDimensionTexture2D,
                                                hxGpuDsvReadOnlyDepth | hxGpuDsvReadOnlyStencil, 0};
    engine->device->device->createDepthStencilView(depthTextures[i], &writable, &depthTargets[i]);
    engine->device->device->createDepthStencilView(depthTextures[i], &readOnly, &readOnlyDepthTargets[i]);
  }

  // Flag 8 without an off-screen scene still gets the two floating-point targets.
  if ((flags & RenderLayerFlagFloatTransparency) && !(flags & RenderLayerFlagCreateOffScreenScene))
    createTransparencyTargets(engine, sw, sh, hxGpuFormatR16G16B16A16Float);

  postProcess = nullptr;
  if (flags & RenderLayerFlagCreatePostProcess) {
    // The graph is allocated from heap A and sized to the off-screen size, not to the viewport.
    // The engine's two hook words are passed on as the factory and its argument.
    postProcess = hxPostProcessGraph::create(&engine->heapA, engine->device, &engine->shaderCache,
                                             &engine->textureCache, engine->shared.postProcessVertexShader, sw, sh,
                                             reinterpret_cast<hxPostProcessPassFactory>(engine->passFactoryHook[0]),
                                             engine->passFactoryHook[1]);
  }

  // The mode is set outright, so any frame or overlay bits from before a resize are dropped.
  // historyReset marks the temporal history as invalid.
  mode = RenderLayerModeTemporalAA;
  frameCounter = 0;
  historyReset = 1;
}

void hxGfxRenderLayer::releaseTargets() {
  // The graph is destroyed first. A resize detaches it beforehand, so the graph survives that
  // call.
  if (postProcess) hxPostProcessGraph::destroy(postProcess);
  postProcess = nullptr;
  releaseTarget(&offScreen);
  for (hxLayerTarget& t : history) releaseTarget(&t);
  releaseTarget(&temporalOutput);
  for (uint32_t i = 0; i < hxRenderLayerDepthBuffers; ++i) {
    releaseObject(depthViews[i]);
    releaseObject(depthTargets[i]);
    releaseObject(readOnlyDepthTargets[i]);
    releaseObject(depthTextures[i]);
  }
  releaseTarget(&alternate);
  releaseTarget(&transparency);
}

void hxGfxRenderLayer::createTransparencyTargets(hxGfxEngine* engine, uint32_t w, uint32_t h, uint32_t format) {
  alternate = createColorTarget(engine, w, h, format);
  const bool floating = format == hxGpuFormatR16G16B16A16Float;
  transparency = createColorTarget(engine, w, h, floating ? hxGpuFormatR16G16B16A16Float : hxGpuFormatR8G8B8A8Snorm);
}

void hxGfxRenderLayer::getTargets(hxRenderLayerTargets* out) const {
  // frameCounter runs 0 to 5, so the index goes 0, 1, 2, 0, 1, 2. Each frame therefore draws into
  // a different depth buffer from the two before it.
  const uint32_t i = frameCounter % hxRenderLayerDepthBuffers;
  out->viewport = viewport;
  out->sceneViewport = viewport;
  if (flags & RenderLayerFlagCreateOffScreenScene) {
    out->sceneViewport.x = 0.0f;
    out->sceneViewport.y = 0.0f;
    out->sceneViewport.width = float(offScreenWidth);
    out->sceneViewport.height = float(offScreenHeight);
    // Before the composite this is offScreen; after recordTransparentComposite sets bit 8, scene
    // passes draw into the alternate target that holds the composited colour.
    const hxLayerTarget& scene = (mode & RenderLayerModeAlternateColor) ? alternate : offScreen;
    out->colorTarget = scene.target;
    out->colorSource = scene.view;
  } else {
    out->colorTarget = colorTarget;
    out->colorSource = colorSource;
  }
  out->depthStencil = depthTargets[i];
  out->readOnlyDepthStencil = readOnlyDepthTargets[i];
  out->depthView = depthViews[i];
}

void hxGfxRenderLayer::advanceFrame() {
  // cameras[0] and frameValues[0] keep their values, which are now also in slot 1, until the next
  // frame writes them.
  mode &= ~uint32_t(RenderLayerMode3DFrame);
  historyReset = 0;
  frameValues[2] = frameValues[1];
  frameValues[1] = frameValues[0];
  cameras[2] = cameras[1];
  cameras[1] = cameras[0];
  // Because 6 is a multiple of 3, the depth index wraps smoothly: counter 5 uses buffer 2, and the
  // counter then goes to 0, which uses buffer 0. The odd and even frames also keep alternating
  // across the wrap.
  frameCounter = (frameCounter + 1) % hxRenderLayerFrameCycle;
}

void hxGfxRenderLayer::recordOverlayBegin(uint32_t intoOffScreen, hxFrameAllocator* allocator,
                                          hxRenderCommandList* list) {
  const uint32_t i = frameCounter % hxRenderLayerDepthBuffers;
  // The bit is set even inside a 3D frame, and it stays set until recordOverlayEnd clears it.
  if (intoOffScreen) mode |= RenderLayerModeOverlayOffScreen;
  if (mode & RenderLayerMode3DFrame) return;
  if (mode & RenderLayerModeOverlayOffScreen) {
    const float sw = float(offScreenWidth), sh = float(offScreenHeight);
    recordViewport(list, {0.0f, 0.0f, sw, sh, 0.0f, 1.0f});
    shared->recordViewportConstants(sw, sh, sw, sh, allocator, list);
    // The target is cleared to alpha 0, so the alpha-blended composite at the overlay end leaves
    // uncovered pixels of the colour target as they were.
    recordClear(list, offScreen.target, 0.0f, 0.0f, 0.0f, 0.0f);
    // Only a group drawn into the off-screen target is depth-tested. It uses the read-only view of
    // depth buffer frameCounter % 3 with testing and no writes; otherwise no depth is bound.
    recordRenderTarget(list, offScreen.target, intoOffScreen ? readOnlyDepthTargets[i] : nullptr);
    recordRasterizer(list, shared);
    const uint32_t depthState = intoOffScreen ? kDepthTestNoWrite : hxDepthStencilPostProcess;
    recordDepthStencil(list, shared, depthState, kLayerFullReference);
  } else {
    recordViewport(list, viewport);
    recordRenderTarget(list, colorTarget, nullptr);
    recordRasterizer(list, shared);
    recordDepthStencil(list, shared, hxDepthStencilPostProcess, kLayerFullReference);
  }
}

void hxGfxRenderLayer::recordOverlayEnd(hxRenderCommandList* list) {
  if (!(mode & RenderLayerMode3DFrame)) {
    if (mode & RenderLayerModeOverlayOffScreen) {
      recordViewport(list, viewport);
      recordRenderTarget(list, colorTarget, nullptr);
      recordRasterizer(list, shared);
      recordDepthStencil(list, shared, hxDepthStencilPostProcess, kLayerFullReference);
      // The off-screen 2D group is drawn over the layer's own viewport with the gamma program and
      // alpha blending. Slot 15 is then unbound again.
      recordBlend(list, shared, hxBlendStateAlpha);
      shared->recordBindQuad(list);
      recordProgram(list, shared->gammaProgram);
      recordSources(list, offScreen.view, nullptr, 1);
      recordDrawQuad(list);
      recordSources(list, nullptr, nullptr, 1);
    }
    if (hxRenderCommand* command = hxSceneRecord::command(list, execSetRenderTargets))
      command->payload.renderTargets = {{}, nullptr, hxCommandRenderTargets};
    if (hxRenderCommand* command = hxSceneRecord::command(list, execSetShaderResources)) {
      command->payload.shaderResources = {};
      command->payload.shaderResources.count = hxCommandShaderResources;
    }
  }
  // The bit is cleared even inside a 3D frame, so an off-screen request from that frame does not
  // carry into the next 2D group.
  mode &= ~uint32_t(RenderLayerModeOverlayOffScreen);
}

void hxGfxRenderLayer::recordTransparentPassBegin(hxFrameAllocator* allocator, hxRenderCommandList* list) {
  const uint32_t i = frameCounter % hxRenderLayerDepthBuffers;
  const bool offScreenScene = flags & RenderLayerFlagCreateOffScreenScene;
  // The pass covers the off-screen target from 0, 0 when there is one, or else the viewport's
  // size. The viewport's depth range is kept in both cases.
  const float w = offScreenScene ? float(offScreenWidth) : viewport.width;
  const float h = offScreenScene ? float(offScreenHeight) : viewport.height;
  recordViewport(list, {0.0f, 0.0f, w, h, viewport.minDepth, viewport.maxDepth});
  shared->recordViewportConstants(w, h, w, h, allocator, list);
  recordDepthStencil(list, shared, kDepthTestNoWrite, 0);
  recordBlend(list, shared, kTransparentAccumulation);
  // The transparency target is cleared to alpha 1. It is then bound with this frame's read-only
  // depth, so transparent surfaces are tested against the opaque depth without changing it.
  recordClear(list, transparency.target, 0.0f, 0.0f, 0.0f, 1.0f);
  recordRenderTarget(list, transparency.target, readOnlyDepthTargets[i]);
}

void hxGfxRenderLayer::recordTransparentComposite(hxRenderCommandList* list) {
  const uint32_t i = frameCounter % hxRenderLayerDepthBuffers;
  const bool offScreenScene = flags & RenderLayerFlagCreateOffScreenScene;
  recordBlend(list, shared, kLayerOpaqueBlend);
  // The scene colour (offScreen, or the creator's readable view) and the transparency target are
  // combined, with no blending, into the cleared alternate target.
  recordClear(list, alternate.target, 0.0f, 0.0f, 0.0f, 1.0f);
  recordRenderTarget(list, alternate.target, nullptr);
  recordSources(list, offScreenScene ? offScreen.view : colorSource, transparency.view, 2);
  recordProgram(list, shared->transparentCompositeProgram);
  recordRasterizer(list, shared);
  recordDepthStencil(list, shared, hxDepthStencilPostProcess, kLayerFullReference);
  shared->recordBindQuad(list);
  recordDrawQuad(list);
  recordSources(list, nullptr, nullptr, 2);
  if (!offScreenScene) {
    // The composite went to the alternate target; copy it back to what the layer shows.
    recordRenderTarget(list, colorTarget, nullptr);
    recordSources(list, alternate.view, nullptr, 1);
    recordProgram(list, shared->copyProgram);
    recordDrawQuad(list);
    recordSources(list, nullptr, nullptr, 2);
  }
  // The alternate target stays bound with read-only depth. Bit 8 then makes getTargets hand it out
  // as the scene colour for the rest of the frame.
  recordRenderTarget(list, alternate.target, readOnlyDepthTargets[i]);
  mode |= RenderLayerModeAlternateColor;
}

void hxGfxRenderLayer::setupScreenCamera(hxGfxCamera* camera) const {
  camera->setView(hxMatrix4x4Identity());
  // The orthographic projection has top 0 and bottom height, so y grows downward. For a 1280 x 720
  // layer, pixel (1280, 720) is the bottom-right corner.
  camera->setOrthographicProjection(0.0f, float(width), float(height), 0.0f, 0.0f, 1.0f);
}

// -------------------------------------------------------------------------------------------------
// The engine's operations

hxGfxRenderLayer* createRenderLayer(hxGfxEngine* engine, hxGpuRenderTargetView* const* colorHolder,
                                    hxGpuShaderResourceView* const* sourceHolder, uint32_t width, uint32_t height,
                                    uint32_t viewportX, uint32_t viewportY, uint32_t viewportWidth,
                                    uint32_t viewportHeight, uint32_t flags, float scaleX, float scaleY) {
  void* block = hxAlloc(&engine->heapA, sizeof(hxGfxRenderLayer));
  if (!block) {
    hxLogStub("graphics: out of memory for a render layer\n");
    return nullptr;
  }
  // The object is value-initialised. The cameras and frame values, which init does not set,
  // therefore start zeroed unless their own constructors set them.
  hxGfxRenderLayer* layer = new (block) hxGfxRenderLayer();
  layer->init(engine, colorHolder, sourceHolder, width, height, viewportX, viewportY, viewportWidth, viewportHeight,
              flags, scaleX, scaleY);
  // The layer is registered for scripts only after init, so a registered layer always has its
  // targets.
  hxScriptRegistry::add(layer, hxScriptKindRenderLayer);
  return layer;
}

hxGfxRenderLayer* createRenderLayer(hxGfxEngine* engine, const hxGfxRenderLayerDesc& desc) {
  return createRenderLayer(engine, desc.colorHolder, desc.sourceHolder, desc.width, desc.height, desc.viewportX,
                           desc.viewportY, desc.viewportWidth, desc.viewportHeight, desc.flags, desc.sceneScaleX,
                           desc.sceneScaleY);
}

void destroyRenderLayer(hxGfxEngine* engine, hxGfxRenderLayer* layer) {
  if (!layer) return;
  hxScriptRegistry::remove(layer, hxScriptKindRenderLayer);
  // The engine's current layer is cleared so it no longer refers to a layer whose targets are
  // released.
  if (engine->currentRenderLayer == layer) engine->currentRenderLayer = nullptr;
  layer->releaseTargets();
}

namespace {

// ⌊size × coordinate / old size⌋ in integers; a coordinate over an old size of 0 stays.
uint32_t scaleCoordinate(float coordinate, uint32_t size, uint32_t oldSize) {
  // The product is taken in 64 bits, so size × coordinate cannot overflow. For example, x 320 over
  // an old width of 1280, resized to 1920, becomes 1920 × 320 / 1280 = 480. A negative coordinate
  // becomes 0.
  const uint64_t c = coordinate > 0.0f ? uint64_t(coordinate) : 0;
  return oldSize ? uint32_t(uint64_t(size) * c / oldSize) : uint32_t(c);
}

}  // namespace

void resizeRenderLayer(hxGfxEngine* engine, hxGfxRenderLayer* layer, hxGpuRenderTargetView* const* colorHolder,
                       hxGpuShaderResourceView* const* sourceHolder, uint32_t width, uint32_t height) {
  if (!layer) return;
  if (width == 0 || height == 0) {
    hxLogStub("graphics: a render layer resize to %u x %u is ignored\n", width, height);
    return;
  }
  // The graph is detached so that releaseTargets keeps it. Bit 4 is masked out of the flags so
  // init does not build a second graph, and the graph is attached again afterwards.
  hxPostProcessGraph* graph = layer->postProcess;
  layer->postProcess = nullptr;
  const hxGpuViewport& v = layer->viewport;
  // These are computed before init because v refers to the viewport field that init overwrites.
  const uint32_t x = scaleCoordinate(v.x, width, layer->width);
  const uint32_t y = scaleCoordinate(v.y, height, layer->height);
  const uint32_t w = scaleCoordinate(v.width, width, layer->width);
  const uint32_t h = scaleCoordinate(v.height, height, layer->height);
  layer->releaseTargets();
  layer->init(engine, colorHolder, sourceHolder, width, height, x, y, w, h,
              layer->flags & ~uint32_t(RenderLayerFlagCreatePostProcess), layer->sceneScaleX, layer->sceneScaleY);
  layer->postProcess = graph;
  if (graph) {
    // The pool and the graph take the new off-screen size, which init has just worked out from the
    // scaled viewport and the kept scales.
    graph->pool.resize(layer->offScreenWidth, layer->offScreenHeight);
    graph->width = layer->offScreenWidth;
    graph->height = layer->offScreenHeight;
  }
  layer->historyReset = 1;
}

void beginRenderLayer(hxGfxEngine* engine, hxGfxRenderLayer* layer) {
  // A null layer still becomes the current one, which clears the engine's current layer.
  engine->currentRenderLayer = layer;
  if (!layer) return;
  layer->mode |= RenderLayerMode3DFrame;
  // Bit 8 is cleared so scene passes draw into offScreen again until this frame's composite.
  layer->mode &= ~uint32_t(RenderLayerModeAlternateColor);
}

void beginRenderLayer2D(hxGfxEngine* engine, hxGfxRenderLayer* layer, hxGfxCamera* camera, uint32_t intoOffScreen) {
  // The layer must not be null here; it is used without a check. The camera may be null: its
  // constants are then skipped, and the engine's current camera becomes null too.
  hxRenderCommandList* list = engine->recordingList;
  hxFrameAllocator* allocator = engine->recordingAllocator;
  layer->recordOverlayBegin(intoOffScreen, allocator, list);
  engine->shared.recordBindConstantBuffers(list);
  if (camera) {
    const Matrix4x4 identity = hxMatrix4x4Identity();
    camera->recordCameraConstants(&engine->shared, allocator, list);
    // A 2D group draws with identity matrices in place of the object's transforms.
    camera->recordObjectConstants(identity, identity, &engine->shared, allocator, list);
  } else {
    hxLogStub("graphics: a 2D group without a camera; its camera constants are not recorded\n");
  }
  engine->shared.recordBindVertexTexture(list);
  engine->currentCamera = camera;
}

void clearColor(hxGfxEngine*, hxGfxRenderLayer* layer, float r, float g, float b, float a, hxRenderCommandList* list) {
  // Without flag 2, offScreen.target is null, so only the colour target is cleared.
  recordClear(list, layer->offScreen.target, r, g, b, a);
  recordClear(list, layer->colorTarget, r, g, b, a);
}

void recordClearColor(hxGfxEngine* engine, hxGfxRenderLayer* layer, float r, float g, float b, float a) {
  clearColor(engine, layer, r, g, b, a, engine->recordingList);
}

void clearDepthStencil(hxGfxEngine* engine, hxGfxRenderLayer* layer, float depth, uint8_t stencil) {
  // This clears the same buffer getTargets hands out for the current frame counter.
  hxGpuDepthStencilView* view = layer->depthTargets[layer->frameCounter % hxRenderLayerDepthBuffers];
  if (!view) return;
  if (hxRenderCommand* command = hxSceneRecord::command(engine->recordingList, execClearDepthStencil))
    command->payload.clearDepthStencil = {view, hxGpuClearDepth | hxGpuClearStencil, depth, stencil};
}
