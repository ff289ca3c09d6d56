/*
 * Creates and destroys render views and keeps the per-frame view state on the graphics engine. A
 * view is placement-constructed on heap A with its nine queues on inline storage, set to grow on
 * heap B, and is registered with the script registry for its lifetime. beginAdd opens a frame with
 * a one-entry frame-view array and a shadow-view block whose 16-byte header records the element
 * count. endRender reads that count back to destroy the shadow views, frees both arrays, empties
 * the frame views' queues and clears the state so the next beginAdd starts fresh.
 */
#include "engine/render/scene/render_view.h"

#include <cstring>
#include <new>

#include "engine/core/heap.h"
#include "engine/core/log.h"
#include "engine/core/script_registry.h"
#include "engine/render/gfx_engine.h"

namespace {

// Shadow views sit in one block after a header {header size, element count}.
constexpr uint64_t kArrayHeader = 16;

// Must follow construct: a queue that outgrows its inline items takes its larger block from this
// heap.
void pointQueuesAt(hxRenderView* view, hxHeap* heap) {
  for (hxRenderQueue& queue : view->queues) queue.heap = heap;
}

// The queue pairs of both shadow-range groups, then the depth-sorted queue.
void releaseQueues(hxRenderView* view) {
  // q and q + 4 cover queues 0-7; with queue 8 below, all nine are cleared.
  for (uint32_t q = 0; q < hxRenderQueuesPerRange; ++q) {
    view->queues[q + hxRenderQueueInShadowRange].clear();
    view->queues[q].clear();
  }
  view->queues[hxRenderQueueDepthSorted].clear();
}

// A queue on the heap copies back what fits inline and lets its block go; then it is empty.
void emptyQueue(hxRenderQueue* queue) {
  queue->setCapacity(hxRenderQueueInline);
  queue->size = 0;
}

}  // namespace

// Placement new leaves the view default-initialised, so each queue's size, capacity and data
// pointer are set here; data points at the queue's own inline storage.
hxRenderView* hxRenderView::construct(hxRenderView* view) {
  for (hxRenderQueue& queue : view->queues) {
    queue.size = 0;
    queue.capacity = hxRenderQueueInline;
    queue.data = queue.storage;
  }
  return view;
}

bool hxRenderQueueAppend(hxRenderQueue* queue, const hxRenderQueueItem& item, uint64_t key) {
  // The key goes on a copy so the caller's item is left as it was.
  hxRenderQueueItem copy = item;
  copy.key = key;
  if (queue->pushBack(copy)) return true;
  hxLogStub("render queue: no room for item %llu; it is dropped\n", static_cast<unsigned long long>(queue->size));
  return false;
}

hxRenderView* createRenderView(hxGfxEngine* engine) {
  void* memory = hxAlloc(&engine->heapA, sizeof(hxRenderView));
  if (!memory) {
    hxLogStub("render view: out of memory for a view\n");
    return nullptr;
  }
  // Default-initialised: the queues' inline items are written before they are read.
  auto* view = hxRenderView::construct(new (memory) hxRenderView);
  pointQueuesAt(view, &engine->heapB);
  // Registered only after the queues are set up; destroyRenderView removes it before the queues
  // are released.
  hxScriptRegistry::add(view, hxScriptKindRenderView);
  return view;
}

void destroyRenderView(hxGfxEngine* engine, hxRenderView* view) {
  if (!view) return;
  hxScriptRegistry::remove(view, hxScriptKindRenderView);
  releaseQueues(view);
  view->~hxRenderView();  // releases the nine queues again, last to first
  hxFree(&engine->heapA, view);
}

void setRenderView(hxGfxEngine*, hxRenderView* view, const hxGfxCamera& renderCamera, const hxGfxCamera& cullCamera) {
  view->renderCamera = renderCamera;
  view->cullCamera = cullCamera;
}

void beginAdd(hxGfxEngine* engine, hxRenderView* const* view) {
  if (engine->frameViews || engine->shadowViews) {
    // The last frame was never ended: its arrays would be lost.
    hxLogStub("render view: a frame opened before the last one ended; ending that one first\n");
    endRender(engine);
  }
  auto** frameViews = static_cast<hxRenderView**>(hxAlloc(&engine->heapB, sizeof(hxRenderView*)));
  auto* block = static_cast<uint8_t*>(hxAlloc(&engine->heapB, kArrayHeader + sizeof(hxRenderView)));
  // Either allocation may have succeeded, so both are freed; the view count of 0 makes addScene
  // return without collecting.
  if (!frameViews || !block) {
    hxLogStub("render view: out of memory for the frame's views; this frame collects nothing\n");
    hxFree(&engine->heapB, frameViews);
    hxFree(&engine->heapB, block);
    engine->frameViews = nullptr;
    engine->shadowViews = nullptr;
    engine->frameViewCount = 0;
    engine->currentScene = nullptr;
    return;
  }
  // The caller's view pointer is stored, not a copy of the view.
  frameViews[0] = *view;
  const uint64_t header[2] = {kArrayHeader, 1};
  std::memcpy(block, header, sizeof(header));
  auto* shadow = hxRenderView::construct(new (block + kArrayHeader) hxRenderView);
  pointQueuesAt(shadow, &engine->heapB);
  engine->frameViews = frameViews;
  engine->shadowViews = shadow;
  engine->frameViewCount = 1;
  engine->currentScene = nullptr;
}

void endRender(hxGfxEngine* engine) {
  if (hxRenderView* shadowViews = engine->shadowViews) {
    for (uint32_t i = 0; i < engine->frameViewCount; ++i) releaseQueues(&shadowViews[i]);
    // The block starts one header before the first view; its second word is the count written by
    // beginAdd.
    uint8_t* block = reinterpret_cast<uint8_t*>(shadowViews) - kArrayHeader;
    uint64_t count = 0;
    std::memcpy(&count, block + 8, sizeof(count));
    for (uint64_t i = 0; i < count; ++i) shadowViews[i].~hxRenderView();
    hxFree(&engine->heapB, block);
  }
  if (engine->frameViews) {
    for (uint32_t i = 0; i < engine->frameViewCount; ++i) {
      if (hxRenderView* view = engine->frameViews[i])
        for (hxRenderQueue& queue : view->queues) emptyQueue(&queue);
    }
    hxFree(&engine->heapB, engine->frameViews);
  }
  engine->shadowViews = nullptr;
  engine->frameViews = nullptr;
  engine->currentScene = nullptr;
  engine->frameViewCount = 0;
}
