// hxGfxRenderLayer: one drawing surface of the renderer: the colour target it finally writes
// (the window's back buffer for the game), a viewport in it, and what a 3D frame needs behind
// it: an off-screen scene target at a scaled size, three rotating depth buffers, temporal
// history, transparency and alternate scene-colour targets, the post-process graph and the
// cameras of the last three frames. The game makes one for its window; scripts may make more.
// The block comes from the graphics engine's heap A; its textures and views from the device.
// Created, resized and destroyed on the main thread between frames (resize after a drain);
// recorded by the render job. A frame: beginRenderLayer, scene passes, the transparent pass and
// composite, the layer end (which calls advanceFrame), then 2D groups between
// beginRenderLayer2D and recordOverlayEnd.
#pragma once
#include <cstdint>

#include "engine/render/camera.h"
#include "platform/gfx/gpu.h"

struct hxFrameAllocator;
struct hxGfxEngine;
struct hxGfxSharedResources;
struct hxPostProcessGraph;
struct hxRenderCommandList;

// Creation flags.
enum hxRenderLayerFlag : uint32_t {
  RenderLayerFlagCreateDepthBuffer = 1,
  RenderLayerFlagCreateOffScreenScene = 2,  // also the temporal, transparency and alternate targets
  RenderLayerFlagCreatePostProcess = 4,
  RenderLayerFlagFloatTransparency = 8,  // transparency and alternate targets in format 10 (alone: created too)
};

// Per-frame mode bits.
enum hxRenderLayerMode : uint32_t {
  RenderLayerMode3DFrame = 1,           // a 3D frame is being recorded: overlay begin and end record nothing
  RenderLayerModeOverlayOffScreen = 2,  // 2D goes into the off-screen target, composited at the overlay end
  RenderLayerModeAlternateColor = 8,    // the alternate target holds the scene colour (after the composite)
  RenderLayerModeTemporalAA = 0x10000,
};

// A texture with its shader-resource and render-target views; all null when not made.
struct hxLayerTarget {
  hxGpuTexture2D* texture;
  hxGpuShaderResourceView* view;
  hxGpuRenderTargetView* target;
};

// What the scene passes and the layer end draw with (getTargets).
struct hxRenderLayerTargets {
  hxGpuViewport viewport;
  hxGpuViewport sceneViewport;  // with an off-screen scene: at 0, 0 over the off-screen size
  hxGpuRenderTargetView* colorTarget;
  hxGpuShaderResourceView* colorSource;
  hxGpuDepthStencilView* depthStencil;  // these three of this frame's depth buffer
  hxGpuDepthStencilView* readOnlyDepthStencil;
  hxGpuShaderResourceView* depthView;
};

constexpr uint32_t hxRenderLayerDepthBuffers = 3;
constexpr uint32_t hxRenderLayerFrameCycle = 6;  // depth index and temporal parity both repeat

struct hxGfxRenderLayer {
  hxGpuRenderTargetView* colorTarget;     // what the layer finally writes, from the creator
  hxGpuShaderResourceView* colorSource;   // a readable view of it, null for a back buffer
  uint32_t width, height;                 // of the colour target
  uint32_t constantOne;                   // 1; read by nothing
  const hxGfxSharedResources* shared;
  hxLayerTarget offScreen;                // flag 2
  hxGpuTexture2D* depthTextures[hxRenderLayerDepthBuffers];  // flag 1; index = frame counter % 3
  hxGpuShaderResourceView* depthViews[hxRenderLayerDepthBuffers];
  hxGpuDepthStencilView* depthTargets[hxRenderLayerDepthBuffers];
  hxGpuDepthStencilView* readOnlyDepthTargets[hxRenderLayerDepthBuffers];
  hxLayerTarget history[3];  // flag 2
  hxLayerTarget temporalOutput;
  hxLayerTarget transparency;  // flag 2 or 8
  hxLayerTarget alternate;     // flag 2 or 8
  hxGpuViewport viewport;
  hxPostProcessGraph* postProcess;  // flag 4 at creation; kept through resizes
  float sceneScaleX, sceneScaleY;
  uint32_t offScreenWidth, offScreenHeight;
  uint32_t flags;  // hxRenderLayerFlag; a resize drops bit 4 (the graph pointer says whether there is one)
  uint32_t mode;   // hxRenderLayerMode
  uint32_t historyReset;  // 1 when the temporal history is invalid
  hxGfxCamera cameras[3];  // current, previous, the one before
  float frameValues[3];    // the same three frames' horizontal field of view
  uint32_t frameCounter;   // 0 to 5

  // Fills the layer (all but the cameras and frame values; the graph is made only with flag 4,
  // else null): the views the two holders point at, the off-screen size from the viewport and
  // scales, the targets of the flags, and the graph from heap A with the engine's factory hook.
  void init(hxGfxEngine* engine, hxGpuRenderTargetView* const* colorHolder,
            hxGpuShaderResourceView* const* sourceHolder, uint32_t width, uint32_t height, uint32_t viewportX,
            uint32_t viewportY, uint32_t viewportWidth, uint32_t viewportHeight, uint32_t flags, float scaleX,
            float scaleY);
  // Releases every texture and view (each view before its texture) and, with a graph, the graph.
  void releaseTargets();

  // The alternate target in format (hxGpuFormatB5G6R5Unorm and hxGpuFormatB5G5R5A1Unorm as the
  // engine makes them) and the transparency target in hxGpuFormatR16G16B16A16Float when format
  // is that one, else in hxGpuFormatR8G8B8A8Snorm.
  void createTransparencyTargets(hxGfxEngine* engine, uint32_t width, uint32_t height, uint32_t format);
  void getTargets(hxRenderLayerTargets* out) const;
  // Ends the layer's frame: mode bit 0 and history reset cleared, frame values and cameras
  // shifted, frame counter advanced modulo 6.
  void advanceFrame();
  // The pass setup of a 2D group (nothing more inside a 3D frame).
  void recordOverlayBegin(uint32_t intoOffScreen, hxFrameAllocator* allocator, hxRenderCommandList* list);
  // The end of a 2D group: an off-screen group is composited onto the colour target; then every
  // render target and shader resource is unbound. Nothing but the mode inside a 3D frame.
  void recordOverlayEnd(hxRenderCommandList* list);
  void recordTransparentPassBegin(hxFrameAllocator* allocator, hxRenderCommandList* list);
  void recordTransparentComposite(hxRenderCommandList* list);
  // A pixel-space camera: (0, 0) the top-left pixel, (width, height) the bottom-right.
  void setupScreenCamera(hxGfxCamera* camera) const;
};

// What createRenderLayer takes, by name. The viewport is in pixels of the colour target.
struct hxGfxRenderLayerDesc {
  hxGpuRenderTargetView* const* colorHolder = nullptr;     // the view the layer finally writes
  hxGpuShaderResourceView* const* sourceHolder = nullptr;  // a readable view of it; null for a back buffer
  uint32_t width = 0, height = 0;                          // of the colour target
  uint32_t viewportX = 0, viewportY = 0;
  uint32_t viewportWidth = 0, viewportHeight = 0;
  uint32_t flags = 0;  // hxRenderLayerFlag
  float sceneScaleX = 1.0f, sceneScaleY = 1.0f;  // of the off-screen scene against the viewport
};

// The engine's layer operations (engine first).
// A layer from heap A, initialised; null (logged) when heap A cannot hold it. A holder is a
// pointer to the view pointer; a null holder gives a null view.
hxGfxRenderLayer* createRenderLayer(hxGfxEngine* engine, hxGpuRenderTargetView* const* colorHolder,
                                    hxGpuShaderResourceView* const* sourceHolder, uint32_t width, uint32_t height,
                                    uint32_t viewportX, uint32_t viewportY, uint32_t viewportWidth,
                                    uint32_t viewportHeight, uint32_t flags, float scaleX, float scaleY);
// The same creation by named fields, for code that makes a layer; scripts keep the positional
// form above, which this one calls.
hxGfxRenderLayer* createRenderLayer(hxGfxEngine* engine, const hxGfxRenderLayerDesc& desc);
// Destroys the layer's graph and releases its textures and views; the caller frees the block.
void destroyRenderLayer(hxGfxEngine* engine, hxGfxRenderLayer* layer);
// Rebuilds the same layer object at the new size: the viewport scaled per axis, the graph kept
// and its pool resized to the new off-screen size, history reset. Both command lists must have
// been drained. A width or height of 0 is ignored (logged).
void resizeRenderLayer(hxGfxEngine* engine, hxGfxRenderLayer* layer, hxGpuRenderTargetView* const* colorHolder,
                       hxGpuShaderResourceView* const* sourceHolder, uint32_t width, uint32_t height);
// Begins the layer's frame: it becomes the engine's current layer, mode bit 0 set, bit 3 cleared.
void beginRenderLayer(hxGfxEngine* engine, hxGfxRenderLayer* layer);
// Starts a 2D group on the layer with the camera, into the engine's recording list.
void beginRenderLayer2D(hxGfxEngine* engine, hxGfxRenderLayer* layer, hxGfxCamera* camera, uint32_t intoOffScreen);
// Clears of the layer's off-screen target (when it has one) and colour target, into the
// engine's recording list or the given one.
void recordClearColor(hxGfxEngine* engine, hxGfxRenderLayer* layer, float r, float g, float b, float a);
void clearColor(hxGfxEngine* engine, hxGfxRenderLayer* layer, float r, float g, float b, float a,
                hxRenderCommandList* list);
// The clear of this frame's depth buffer (depth and stencil); nothing without depth buffers.
void clearDepthStencil(hxGfxEngine* engine, hxGfxRenderLayer* layer, float depth, uint8_t stencil);
