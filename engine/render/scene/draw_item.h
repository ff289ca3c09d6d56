// The per-item steps the caster and forward draw loops share: how an item heads an instanced
// run, the skeleton-index block of a skinned item, and its draw (one instanced call for a run,
// the mesh's own buffers for a single item). Private to the scene library; the render job.
#pragma once
#include <cstdint>

#include "engine/render/gfx_engine.h"
#include "engine/render/model.h"
#include "engine/render/renderer.h"
#include "engine/render/scene/render_view.h"

struct hxFrameAllocator;
struct hxGfxSharedResources;
struct hxRenderCommandList;

// What the item at index i of a queue of count items draws.
struct hxItemRun {
  uint64_t advance;    // items it consumes: 1, or the run's instance count
  uint32_t instances;  // 0 for a single item
  uint32_t offset;     // byte offset of the run's instance records
};

// A head item (palette bit 15) with an item after it starts a run whose instance count and
// record offset the next item carries; the run never reaches past the queue.
inline hxItemRun hxItemRunAt(const hxRenderQueueItem* items, uint64_t i, uint64_t count) {
  if (!(items[i].paletteWord & 0x8000u) || i + 1 >= count) return {1, 0, 0};
  uint64_t n = items[i + 1].paletteWord;
  if (n == 0) n = 1;
  if (n > count - i) n = count - i;
  return {n, uint32_t(n), items[i + 1].instanceOffset};
}

// The palette row of a skinned item's palette word.
inline uint32_t hxItemPaletteRow(const hxRenderQueueItem& item) { return item.paletteWord & 0x7FFFu; }

// Logs the first skip of a kind in a pass; *logged keeps the kinds logged.
void hxLogDrawSkip(uint32_t* logged, uint32_t kind, const char* what);

// What a loop reads of the item at i before recording anything for it.
struct hxItemStart {
  hxItemRun run;
  hxShaderSet* set;  // the part's set; null when its description failed to load
  bool skinned;
  bool drawn;  // false: a skinned item without a palette row, skipped (logged once a pass)
};

inline hxItemStart hxStartItem(const hxRenderQueueItem* items, uint64_t i, uint64_t count, uint32_t* logged) {
  const hxRenderQueueItem& item = items[i];
  const hxMesh* mesh = item.mesh;
  hxItemStart s = {hxItemRunAt(items, i, count), mesh->parts()[item.subMesh].shaderSet,
                   (mesh->flags & hxMeshSkinned) != 0, true};
  // Such items never head runs: only the item itself is skipped.
  if (s.skinned && hxItemPaletteRow(item) == hxNoPalette) {
    hxLogDrawSkip(logged, hxDrawSkipPalette, "a skinned item has no palette row");
    s.drawn = false;
  }
  return s;
}

// The skeleton-index block {row / 512, 0, 0, 0}.
void hxRecordSkeletonIndex(const hxRenderQueueItem& item, const hxGfxSharedResources* shared,
                           hxFrameAllocator* allocator, hxRenderCommandList* list);

// The geometry and draw of an item or run: a run binds the mesh's first stream and the instance
// buffer (64-byte records from run.offset) with the mesh's instanced layout and draws n
// instances; a single item binds the mesh's buffers for its part and draws indexed.
void hxRecordItemDraw(const hxRenderQueueItem& item, const hxItemRun& run, hxGpuBuffer* instanceBuffer,
                      hxRenderCommandList* list);
