// hxRenderer: the forward renderer object that records a render view's forward passes. Game code
// and scripts create it through the graphics engine (heap A) and hold it for the whole run; its
// table of operations is shared by every renderer of a type. The drawing operations read render
// queues and light maps, which belong to the scene library: that library hands the engine its
// full table at start-up (gfx engine's rendererOps); until then a renderer has only init and the
// empty operations, and its drawing slots are null. Used on the recording side.
#pragma once
#include <cstdint>

#include "platform/gfx/gpu.h"

struct hxFrameAllocator;
struct hxGfxCamera;
struct hxGfxDevice;
struct hxGfxSharedResources;
struct hxHeap;
struct hxRenderCommandList;
struct hxRenderQueueItem;
struct hxRenderer;
struct hxShaderSetCache;

// The light maps the forward draws may bind: light map k is views 2k and 2k + 1 of count views.
struct hxLightMapViews {
  hxGpuShaderResourceView* const* views;
  uint64_t count;
};

// The opaque queues drawQueues takes, in the pairs it draws them: 4, 0, 5, 1, 6, 2, 7, 3.
struct hxOpaqueQueues {
  const hxRenderQueueItem* items[8];
  uint64_t counts[8];
};

struct hxRendererOps {
  // Sets the state word to 0 and keeps the shared resources; heap and device are not read.
  void (*init)(hxRenderer* renderer, hxHeap* heap, hxGfxDevice* device, hxGfxSharedResources* shared);
  void (*nothing)(hxRenderer* renderer);  // also the renderer's release
  // Keeps the camera, cache, allocator and list for the pass and records the render targets.
  void (*beginPass)(hxRenderer* renderer, const hxGfxCamera* camera, hxGpuRenderTargetView* const* views,
                    uint32_t viewCount, hxGpuDepthStencilView* depthView, hxShaderSetCache* shaderSets,
                    hxFrameAllocator* allocator, hxRenderCommandList* list);
  // The eight opaque queues in four groups.
  void (*drawQueues)(hxRenderer* renderer, const hxOpaqueQueues* queues, hxLightMapViews lightMaps,
                     uint32_t esmEnabled, hxGpuBuffer* instanceBuffer);
  // One depth-sorted queue; the caller has set depth and blend state.
  void (*drawQueue)(hxRenderer* renderer, const hxRenderQueueItem* items, uint64_t count, hxLightMapViews lightMaps,
                    uint32_t esmEnabled, hxGpuBuffer* instanceBuffer);
  void (*close)(hxRenderer* renderer);  // the pass's closing operation; empty for the forward renderer
};

enum hxRendererFlags : uint32_t {
  hxRendererWireFrame = 1u << 0,
  hxRendererCullFront = 1u << 3,  // the opaque one-sided groups cull front faces instead of back ones
};

// Faults of content a pass draws past, each logged once per pass (a pass is once a frame).
enum hxDrawSkipLog : uint32_t {
  hxDrawSkipLightMap = 1u << 0,   // a light-map index past the scene's list
  hxDrawSkipProgram = 1u << 1,    // no program for the item
  hxDrawSkipPalette = 1u << 2,    // a skinned item without a palette row
};

struct hxRenderer {
  const hxRendererOps* ops;
  uint32_t state;
  uint32_t flags;  // hxRendererFlags: the mode word
  hxGfxSharedResources* shared;
  const hxGfxCamera* camera;       // of the current pass
  hxShaderSetCache* shaderSets;    // of the current pass
  hxFrameAllocator* frameAllocator;
  hxRenderCommandList* commands;
  uint32_t skipsLogged;  // hxDrawSkipLog bits of this pass
};

// The operations every renderer table starts with.
void hxRendererInit(hxRenderer* renderer, hxHeap* heap, hxGfxDevice* device, hxGfxSharedResources* shared);
void hxRendererNothing(hxRenderer* renderer);

// The forward renderer's table before the scene library registers its drawing operations.
extern const hxRendererOps hxForwardRendererOps;
