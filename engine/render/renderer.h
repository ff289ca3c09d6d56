// hxRenderer: the forward renderer object that records a render view's forward passes. Game code
// and scripts create it through the graphics engine (heap A) and hold it for the whole run; its
// table of operations is shared by every renderer of a type. Used on the recording side.
#pragma once
#include <cstdint>

struct hxGfxDevice;
struct hxGfxSharedResources;
struct hxHeap;
struct hxRenderer;

struct hxRendererOps {
  // Sets the state word to 0 and keeps the shared resources; heap and device are not read.
  void (*init)(hxRenderer* renderer, hxHeap* heap, hxGfxDevice* device, hxGfxSharedResources* shared);
  void (*nothing)(hxRenderer* renderer);
};

enum hxRendererFlags : uint32_t {
  hxRendererWireFrame = 1u << 0,
};

struct hxRenderer {
  const hxRendererOps* ops;
  uint32_t state;
  uint32_t flags;  // hxRendererFlags
  hxGfxSharedResources* shared;
};

// The operations of the forward renderer.
extern const hxRendererOps hxForwardRendererOps;
