// The forward renderer's drawing operations: beginPass, drawQueues (the eight opaque queues in
// four groups) and drawQueue (the depth-sorted queue). Each queue is drawn by one forward loop,
// instantiated per shadow selector and per-item rasterizer step, that turns every item into
// object, light and material constants, light-map and probe bindings, a program of its set and
// a draw. The scene library hands the full table to the graphics engine at start-up
// (hxRegisterForwardRenderer); tests register it the same way. Recording only, on the render job.
#pragma once
#include <cstdint>

struct hxGfxEngine;
struct hxRendererOps;

// Rasterizer rows the forward passes choose from.
enum hxForwardRasterizer : uint32_t {
  hxRasterizerTwoSided = 0,
  hxRasterizerCullBack = 1,
  hxRasterizerCullFront = 2,
  hxRasterizerWireTwoSided = 3,
  hxRasterizerWireCullBack = 4,
  hxRasterizerWireCullFront = 5,
};

// init, nothing, beginPass, drawQueues, drawQueue, nothing.
extern const hxRendererOps hxSceneForwardRendererOps;

// Makes the engine's new forward renderers take the full table.
void hxRegisterForwardRenderer(hxGfxEngine* engine);
