/*
 * Collects a frame's render items into each view's queues and turns them into draw order.
 * queueItem appends an item to the queues its shader-set flags choose, with a hashed sort key and,
 * for depth-sorted sets, a depth in the key's top bits. endAdd then sorts every queue of every
 * frame and shadow view, and walks them in a fixed order. The walk folds runs of equal neighbours
 * into instanced groups, writes their per-instance records into the dynamic vertex buffer and
 * takes skin palette rows from the engine. Sorting has to finish before the walk, because a group
 * is found only among adjacent items.
 */
#include "engine/render/scene/render_queue.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "engine/core/hash.h"
#include "engine/core/log.h"
#include "engine/render/gfx_engine.h"
#include "engine/render/model.h"

namespace {

// Truncation toward zero as the x86 conversion does it: NaN and values outside i32 give the
// conversion's "integer indefinite" value.
int32_t truncateToInt32(double value) {
  // NaN fails both comparisons and lands here. The bounds are exclusive, so -2147483648.9 still
  // truncates to INT32_MIN and 2147483647.9 to INT32_MAX.
  if (!(value > -2147483649.0 && value < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(value);
}

void swapItems(hxRenderQueueItem* items, int64_t a, int64_t b) {
  const hxRenderQueueItem t = items[a];
  items[a] = items[b];
  items[b] = t;
}

// Lomuto partition: the pivot is parked at last, and smaller (or, descending, larger) keys are
// packed in front of store. For keys [5,1,3] with pivot 1, key 1 is moved to the end giving
// [5,3,1]. No key is below 1, so store stays 0, and the final swap gives [1,3,5] with result 0.
template <bool kAscending>
int64_t partition(hxRenderQueue* queue, int64_t first, int64_t last, int64_t pivot) {
  hxRenderQueueItem* items = queue->data;
  swapItems(items, pivot, last);
  const uint64_t key = items[last].key;
  int64_t store = first;
  for (int64_t i = first; i < last; ++i) {
    if (kAscending ? items[i].key < key : items[i].key > key) {
      if (i != store) swapItems(items, i, store);  // a 224-byte item: skip swapping it with itself
      ++store;
    }
  }
  swapItems(items, store, last);
  return store;
}

template <bool kAscending>
void sortItems(hxRenderQueue* queue, int64_t first, int64_t last) {
  // Recursing only on the left part and looping on the right keeps one stack frame per left split.
  // A run of equal keys still partitions to one side each time.
  while (first < last) {
    const int64_t p = partition<kAscending>(queue, first, last, (first + last) / 2);
    sortItems<kAscending>(queue, first, p - 1);
    first = p + 1;
  }
}

void sortView(hxRenderView* view) {
  for (uint32_t q = 0; q < hxRenderQueuesPerRange; ++q) {
    // For each q, the in-shadow queue is sorted, then the plain one. Only queues with two or more
    // items are sorted, so an empty queue never passes last = -1.
    for (uint32_t group : {q + hxRenderQueueInShadowRange, q}) {
      hxRenderQueue& queue = view->queues[group];
      if (queue.size > 1) hxRenderQueueSortAscending(&queue, 0, int64_t(queue.size) - 1);
    }
  }
  // The depth sits in bits 48-63 above the bits that hxRenderQueueKey fills, so a descending sort
  // orders mainly by depth key, largest first, then by the hash.
  hxRenderQueue& sorted = view->queues[hxRenderQueueDepthSorted];
  if (sorted.size > 1) hxRenderQueueSortDescending(&sorted, 0, int64_t(sorted.size) - 1);
}

// Items join one group only when mesh, sub-mesh, light map and the raw bytes of the lighting all
// match. The shader set is not compared here, so items can share a group only because the sort has
// placed them next to each other.
bool sameDraw(const hxRenderQueueItem& a, const hxRenderQueueItem& b) {
  return a.mesh == b.mesh && a.subMesh == b.subMesh && a.lightMap == b.lightMap &&
         std::memcmp(&a.lighting, &b.lighting, sizeof(a.lighting)) == 0;
}

// Each 64-byte record holds the world matrix's columns 0-2, taken down rows 0-3 as m[4r+c], in
// floats 0-11. The light-map values are copied from float 12 on.
void writeInstanceRecord(uint8_t* at, const hxRenderQueueItem& item) {
  float record[16];
  for (uint32_t column = 0; column < 3; ++column)
    for (uint32_t r = 0; r < 4; ++r) record[column * 4 + r] = item.world.m[4 * r + column];
  std::memcpy(record + 12, item.lightMapValues, sizeof(item.lightMapValues));
  std::memcpy(at, record, sizeof(record));
}

// One skinned item's palette into the next row; hxNoPalette when none is left.
uint16_t stampPalette(hxGfxEngine* engine, const hxSkeleton* skeleton) {
  return static_cast<uint16_t>(engine->addSkinPalette(skeleton));
}

// One Walk lasts for a whole endAdd, so the full-buffer message is printed at most once per frame,
// however many queues are refused.
struct Walk {
  hxGfxEngine* engine;
  bool bufferRefusalLogged;
};

void walkQueue(Walk* walk, hxRenderQueue* queue) {
  hxGfxEngine* engine = walk->engine;
  hxRenderQueueItem* items = queue->data;
  const uint64_t size = queue->size;
  for (uint64_t i = 0; i < size;) {
    hxRenderQueueItem& head = items[i];
    uint32_t n = 0;
    // Grouping is tried only while palette rows remain; otherwise n stays 0 and every item is
    // drawn alone.
    if (engine->paletteSlotCount < hxSkinPaletteRows) {
      while (n < hxInstanceGroupMax - 1 && i + n + 1 < size && sameDraw(head, items[i + n + 1])) ++n;
      // A skinned group takes one row per item and never more than are left.
      if (head.skeleton) {
        // With 3 rows left and a run of 5 equal skinned items (n = 4), n becomes 2, so 3 items are
        // grouped and the other 2 start the next pass.
        const uint32_t left = hxSkinPaletteRows - engine->paletteSlotCount;
        if (n + 1 > left) n = left - 1;
        // Without palette staging, a skinned item is never grouped.
        if (!engine->paletteStaging) n = 0;
      }
    }
    uint32_t offset = 0;
    uint8_t* records = nullptr;
    if (n > 0) {
      // The records for the head and its n followers are contiguous; for n = 3 that is 256 bytes
      // at the returned offset.
      records = engine->dynamicVertexBuffer.allocate((n + 1) * hxInstanceRecordBytes, &offset);
      if (!records && !walk->bufferRefusalLogged) {
        hxLogStub("render queue: the dynamic vertex buffer is full; items draw one by one this frame\n");
        walk->bufferRefusalLogged = true;
      }
    }
    if (records) {
      for (uint32_t k = 0; k <= n; ++k) {
        hxRenderQueueItem& item = items[i + k];
        if (item.skeleton) {
          const uint16_t slot = stampPalette(engine, item.skeleton);
          // Only the head's palette word records its own slot, with the head bit set. The
          // followers' slots are taken in order from the engine.
          if (k == 0) head.paletteWord = static_cast<uint16_t>(slot | hxPaletteGroupHead);
        }
        writeInstanceRecord(records + k * hxInstanceRecordBytes, item);
      }
      // An unskinned head still needs the head bit so the group can be recognised.
      if (!head.skeleton) head.paletteWord = hxPaletteGroupHead;
      // The second item carries the group's size and the buffer offset of its records. Because n >
      // 0, that item exists and belongs to the group.
      items[i + 1].paletteWord = static_cast<uint16_t>(n + 1);
      items[i + 1].instanceOffset = offset;
    } else {
      // Single items, or a group the buffer refused: each draws alone.
      for (uint32_t k = 0; k <= n; ++k)
        if (items[i + k].skeleton) items[i + k].paletteWord = stampPalette(engine, items[i + k].skeleton);
    }
    // Skips the whole group, or the single item, so no item is stamped twice.
    i += n + 1;
  }
}

}  // namespace

uint64_t hxRenderQueueKey(const hxObjectLighting& lighting, const hxMesh* mesh, const void* shaderSet,
                          int32_t lightMap, uint32_t subMesh) {
  // The record is the lighting followed by the mesh pointer, the shader-set pointer, the light map
  // and the sub-mesh. It is zero-filled, so the trailing eight unused bytes always hash as zeros.
  uint8_t record[sizeof(hxObjectLighting) + 8 + 8 + 4 + 4 + 8] = {};
  uint8_t* at = record;
  std::memcpy(at, &lighting, sizeof(lighting));
  at += sizeof(lighting);
  std::memcpy(at, &mesh, 8);
  std::memcpy(at + 8, &shaderSet, 8);
  std::memcpy(at + 16, &lightMap, 4);
  std::memcpy(at + 20, &subMesh, 4);
  const uint32_t hash = hxHashFnv1a(static_cast<const void*>(record), sizeof(record));
  // For sub-mesh 3 and light map -1, bits 0-7 are 0x03 and bits 40-47 are 0xFF, with the 32-bit
  // hash between them. Bits 48-63 stay clear for queueItem's depth.
  return uint64_t(subMesh & 0xFFu) | (uint64_t(hash) << 8) | (uint64_t(uint32_t(lightMap) & 0xFFu) << 40);
}

uint16_t hxRenderQueueDepth(const Matrix4x4& world, const Matrix4x4& viewMatrix) {
  const float* p = world.m + 12;
  const float* m = viewMatrix.m;
  // The world matrix's row 3 is the position. Dotting it with the view matrix's columns 2 and 3
  // gives clip z and w.
  const float z = p[0] * m[2] + p[1] * m[6] + p[2] * m[10] + p[3] * m[14];
  const float w = p[0] * m[3] + p[1] * m[7] + p[2] * m[11] + p[3] * m[15];
  return hxRenderQueueDepthKey(z / w);
}

uint16_t hxRenderQueueDepthKey(float clipDepth) {
  // 0.5 gives 32767.5, which truncates to 32767 (0x7FFF). -0.5 gives -32767, whose low 16 bits are
  // 0x8001. NaN gives INT32_MIN, whose low bits are 0.
  return static_cast<uint16_t>(uint32_t(truncateToInt32(double(clipDepth) * 65535.0)) & 0xFFFFu);
}

void hxRenderQueueSortAscending(hxRenderQueue* queue, int64_t first, int64_t last) {
  sortItems<true>(queue, first, last);
}

void hxRenderQueueSortDescending(hxRenderQueue* queue, int64_t first, int64_t last) {
  sortItems<false>(queue, first, last);
}

int64_t hxRenderQueuePartitionAscending(hxRenderQueue* queue, int64_t first, int64_t last, int64_t pivot) {
  return partition<true>(queue, first, last, pivot);
}

int64_t hxRenderQueuePartitionDescending(hxRenderQueue* queue, int64_t first, int64_t last, int64_t pivot) {
  return partition<false>(queue, first, last, pivot);
}

void queueItem(hxGfxEngine*, const hxRenderQueueItem& item, uint32_t setFlags, uint64_t key,
               hxRenderView* const* views, const uint32_t* viewIndices, const uint32_t* viewFlags, uint32_t count,
               const Matrix4x4* viewMatrices) {
  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t i = viewIndices[k];
    hxRenderView* view = views[i];
    if (setFlags & hxShaderSetDepthSorted) {
      const uint64_t depth = hxRenderQueueDepth(item.world, viewMatrices[i]);
      hxRenderQueueAppend(&view->queues[hxRenderQueueDepthSorted], item, key | (depth << 48));
      continue;
    }
    // The two flags add independent offsets to the queue index, and a non-zero view flag moves the
    // item into the in-shadow range.
    uint32_t queue = (setFlags & hxShaderSetTwoSided ? hxRenderQueueTwoSided : 0u) +
                     (setFlags & hxShaderSetQueueGroup ? hxRenderQueueSecondGroup : 0u);
    if (viewFlags[k]) queue += hxRenderQueueInShadowRange;
    hxRenderQueueAppend(&view->queues[queue], item, key);
  }
}

void endAdd(hxGfxEngine* engine) {
  for (uint32_t v = 0; v < engine->frameViewCount; ++v) {
    if (engine->frameViews[v]) sortView(engine->frameViews[v]);
    sortView(&engine->shadowViews[v]);
  }
  // For each view, queues 4-7 are walked first, then 0-3, then the depth-sorted queue 8. Palette
  // rows and buffer space are handed out in that order, so later queues are the first to draw
  // ungrouped when rows run out.
  static constexpr uint32_t kWalkOrder[hxRenderViewQueues] = {4, 5, 6, 7, 0, 1, 2, 3, 8};
  Walk walk = {engine, false};
  for (uint32_t v = 0; v < engine->frameViewCount; ++v) {
    for (hxRenderView* view : {engine->frameViews[v], &engine->shadowViews[v]}) {
      // Only a frame view can be null; a shadow view is an element of shadowViews and always has
      // an address.
      if (!view) continue;
      for (uint32_t q : kWalkOrder) walkQueue(&walk, &view->queues[q]);
    }
  }
}
