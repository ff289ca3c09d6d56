// hxRenderView: where one frame's scene collection goes: nine render queues of items (one per
// visible sub-mesh) and the two cameras that collect and draw it. The game makes one view at
// start-up and keeps it; each frame fills it between beginAdd and endAdd, records from it, and
// endRender empties it. Besides the callers' views, beginAdd makes one shadow view per frame view
// that lives until endRender. Views come from the graphics engine's heap A, their queues grow on
// heap B. Used by the thread that runs the game update and render, one call at a time.
#pragma once
#include <cstdint>

#include "engine/core/inline_array.h"
#include "engine/core/math.h"
#include "engine/render/camera.h"
#include "engine/render/scene/scene_light_manager.h"

struct hxGfxEngine;
struct hxMesh;
struct hxSkeleton;

// One draw of one sub-mesh; items are copied and swapped whole.
struct hxRenderQueueItem {
  Matrix4x4 world;
  hxObjectLighting lighting;  // all zero for shadow casters
  const hxMesh* mesh;
  const hxSkeleton* skeleton;  // when skinned
  uint16_t subMesh;
  uint16_t paletteWord;      // palette slot; bit 15 the head of an instanced group
  uint32_t instanceOffset;   // in a group's second item: its first instance record's byte offset
  int32_t lightMap;          // -1: none
  float lightMapValues[4];
  uint64_t key;              // sort key
};

constexpr uint64_t hxRenderQueueInline = 256;
constexpr uint32_t hxRenderViewQueues = 9;

// Grows by doubling on heap B past its inline items; emptying brings it back inline.
using hxRenderQueue = hxInlineArray<hxRenderQueueItem, hxRenderQueueInline>;

// Queue roles: 0-3 outside the shadow range (two-sided adds 1, flag 0x4000 adds 2), 4-7 the same
// inside it (and every caster of a shadow view), 8 depth-sorted back to front.
constexpr uint32_t hxRenderQueueTwoSided = 1;       // added for a two-sided set
constexpr uint32_t hxRenderQueueSecondGroup = 2;    // added for a set with hxShaderSetQueueGroup
constexpr uint32_t hxRenderQueueInShadowRange = 4;  // added inside the shadow range
constexpr uint32_t hxRenderQueuesPerRange = 4;      // queues on each side of the shadow range
constexpr uint32_t hxRenderQueueDepthSorted = 8;

struct hxRenderView {
  hxRenderQueue queues[hxRenderViewQueues];
  hxGfxCamera renderCamera;  // depth keys and the passes
  hxGfxCamera cullCamera;    // culling, levels of detail, the shadow fitting's frustum

  // Every queue empty on its inline storage; returns view.
  static hxRenderView* construct(hxRenderView* view);
};

// Appends a copy of item with the key, doubling a full queue. False when the queue cannot grow:
// the item is dropped and logged.
bool hxRenderQueueAppend(hxRenderQueue* queue, const hxRenderQueueItem& item, uint64_t key);

// The engine's view operations (engine first).
// A view from heap A with its queues on heap B, cameras unset; null (logged) when heap A cannot
// hold it.
hxRenderView* createRenderView(hxGfxEngine* engine);
// Releases the queues and frees the view; a null view does nothing.
void destroyRenderView(hxGfxEngine* engine, hxRenderView* view);
// Copies both cameras whole into the view.
void setRenderView(hxGfxEngine* engine, hxRenderView* view, const hxGfxCamera& renderCamera,
                   const hxGfxCamera& cullCamera);
// Opens the frame's collection for *view: a one-entry frame-view array and one shadow view, both
// on heap B; no current scene. When heap B cannot hold them (logged) the frame has no views and
// collects nothing.
void beginAdd(hxGfxEngine* engine, hxRenderView* const* view);
// Ends the frame's scene data: the shadow views released and freed, every frame view's queues
// emptied back inline, the frame state cleared. Without a beginAdd it only clears the state.
void endRender(hxGfxEngine* engine);
