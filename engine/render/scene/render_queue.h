// The queue side of a frame's scene collection: items go into a view's queues with their sort
// keys (queueItem), and endAdd sorts every queue of the frame, writes the skinned items'
// palettes and folds runs of equal items into instanced groups whose per-instance records go
// into the dynamic vertex buffer. Sort keys hash pointers: the order of unequal items is fixed
// within a run, not across runs. Plain memory work on the game-update thread.
#pragma once
#include <cstdint>

#include "engine/render/scene/render_view.h"

struct hxGfxEngine;

constexpr uint16_t hxPaletteGroupHead = 0x8000;  // palette-word bit: the first item of a group
constexpr uint32_t hxInstanceRecordBytes = 64;    // three world columns and the light-map values
constexpr uint32_t hxInstanceGroupMax = 64;       // items folded into one instanced draw

// Key of an item in queues 0-7: the sub-mesh's low 8 bits, the FNV-1a hash (bytes unsigned) of
// the lighting, mesh, shader set, light map and sub-mesh in bits 8-39, the light map's low 8
// bits in 40-47.
uint64_t hxRenderQueueKey(const hxObjectLighting& lighting, const hxMesh* mesh, const void* shaderSet,
                          int32_t lightMap, uint32_t subMesh);
// The 16-bit depth of a depth-sorted item: the item's position row times viewMatrix gives z and
// w; (z / w) x 65535 truncated to i32 (NaN and values outside i32 give 0x80000000), low 16 bits.
uint16_t hxRenderQueueDepth(const Matrix4x4& world, const Matrix4x4& viewMatrix);
// The 16-bit depth key of a clip-space depth z / w: trunc(depth × 65535), kept to its low 16 bits;
// NaN and depths out of range give the conversion's "integer indefinite" value's bits (0).
uint16_t hxRenderQueueDepthKey(float clipDepth);

// Quicksort (Lomuto partition, middle pivot; recursion on the left part, a loop on the right)
// of items first..last by their keys as unsigned values. Not stable.
void hxRenderQueueSortAscending(hxRenderQueue* queue, int64_t first, int64_t last);
void hxRenderQueueSortDescending(hxRenderQueue* queue, int64_t first, int64_t last);
// One partition around the item at pivot; returns the pivot's final index.
int64_t hxRenderQueuePartitionAscending(hxRenderQueue* queue, int64_t first, int64_t last, int64_t pivot);
int64_t hxRenderQueuePartitionDescending(hxRenderQueue* queue, int64_t first, int64_t last, int64_t pivot);

// Appends item to each view views[viewIndices[k]] for k < count: a depth-sorted set (flag 0x20)
// into queue 8 with the depth under viewMatrices[viewIndices[k]] in the key's top 16 bits;
// otherwise into the queue its two-sided and queue-group flags choose, 4 further when
// viewFlags[k] (a shadow receiver, or any caster) is non-zero.
void queueItem(hxGfxEngine* engine, const hxRenderQueueItem& item, uint32_t setFlags, uint64_t key,
               hxRenderView* const* views, const uint32_t* viewIndices, const uint32_t* viewFlags, uint32_t count,
               const Matrix4x4* viewMatrices);

// Sorts the queues of every frame view and its shadow view, then walks them (a view's 4-7, 0-3,
// 8, then its shadow view's) forming instanced groups and stamping palettes. A skinned item that
// finds no palette row gets hxNoPalette; a group the dynamic vertex buffer cannot hold is not
// formed and its items draw one by one (logged once).
void endAdd(hxGfxEngine* engine);
