// The shadow-map pass: the main light's casters drawn depth-only from the shadow camera into the
// ESM filter's 1024 x 1024 depth target. Operations of the filter (taken first) that scene
// rendering records in order: beginShadowPass, then per caster queue a cull setting and
// drawCasters, then endShadowPass. Recording only, on the render job.
#pragma once
#include <cstdint>

#include "platform/gfx/gpu.h"

struct hxFrameAllocator;
struct hxGfxCamera;
struct hxRenderCommandList;
struct hxRenderQueueItem;
struct hxShaderSetCache;
struct hxShadowFilterEsm;

// Rasterizer rows of the biased caster states.
constexpr uint32_t hxCasterCullBackRasterizer = 6;
constexpr uint32_t hxCasterCullNoneRasterizer = 8;

// Clears the depth target, binds it alone, writes the 1024 viewport and the camera's blocks and
// records the viewport, depth state 0 (reference 0xFFFFFFFF) and the opaque blend. Starts the
// pass's once-only skip logs.
void beginShadowPass(hxShadowFilterEsm* filter, hxGpuDepthStencilView* depthTarget, const hxGfxCamera* camera,
                     hxFrameAllocator* allocator, hxRenderCommandList* list);
void setCasterCullBack(hxShadowFilterEsm* filter, hxRenderCommandList* list);
void setCasterCullNone(hxShadowFilterEsm* filter, hxRenderCommandList* list);
// One command that does nothing.
void endShadowPass(hxShadowFilterEsm* filter, hxRenderCommandList* list);

// A depth-only draw for each item (one for each instanced run) with depth program 61 +
// instanced + 2 x skinned of the part's set. An item without a program (its set not loaded) is
// skipped, a whole run with its head; a skinned item without a palette row is skipped; both are
// logged once per pass.
void drawCasters(hxShadowFilterEsm* filter, const hxRenderQueueItem* items, uint64_t count, const hxGfxCamera* camera,
                 hxGpuBuffer* instanceBuffer, hxShaderSetCache* shaderSets, hxFrameAllocator* allocator,
                 hxRenderCommandList* list);
