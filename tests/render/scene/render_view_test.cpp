// Render views and the frame's collection state: creation on heap A, queues that outgrow their
// inline items on heap B and come back at the frame's end, and the shadow views of a frame.
#include "engine/render/scene/render_view.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/render/scene/scene_engine.h"
#include "tests/support/log_capture.h"

namespace {

// Each test starts by recording both heaps' free bytes and then creates one view. TearDown
// destroys that view and requires both heaps to return to those byte counts, so every test also
// checks that nothing stays allocated.
class RenderView : public LogCaptureTest {
 protected:
  void SetUp() override {
    freeA = heaps.freeA();
    freeB = heaps.freeB();
    engine = heaps.get();
    view = createRenderView(engine);
    ASSERT_NE(view, nullptr);
  }
  void TearDown() override {
    destroyRenderView(engine, view);
    EXPECT_EQ(engine->frameViews, nullptr);
    EXPECT_EQ(heaps.freeA(), freeA) << "heap A keeps memory";
    EXPECT_EQ(heaps.freeB(), freeB) << "heap B keeps memory";
  }

  // Gives each item a zeroed body whose subMesh holds n cut to 16 bits, so a test can tell which
  // item landed in which slot.
  static hxRenderQueueItem item(uint32_t n) {
    hxRenderQueueItem it{};
    it.subMesh = static_cast<uint16_t>(n);
    return it;
  }

  SceneEngine heaps;
  uint64_t freeA = 0, freeB = 0;
  hxGfxEngine* engine = nullptr;
  hxRenderView* view = nullptr;
};

TEST_F(RenderView, ANewViewHasNineEmptyQueuesGrowingOnHeapB) {
  for (const hxRenderQueue& queue : view->queues) {
    EXPECT_EQ(queue.size, 0u);
    EXPECT_EQ(queue.capacity, 256u);
    EXPECT_TRUE(queue.isInline());
    EXPECT_EQ(queue.heap, &engine->heapB);
  }
  // The comparison holds only if heap A lost at least sizeof(hxRenderView) bytes. For example,
  // with 1000 free bytes and a 100-byte view, fewer than 901 may remain free.
  EXPECT_LT(heaps.freeA(), freeA - sizeof(hxRenderView) + 1) << "the view lives on heap A";
  // Nine inline queues take nothing from heap B.
  EXPECT_EQ(heaps.freeB(), freeB);
}

TEST_F(RenderView, TheLastCamerasSetWin) {
  hxGfxCamera first, second, cull;
  first.eye = {1, 2, 3};
  second.eye = {4, 5, 6};
  cull.far = 99;
  setRenderView(engine, view, first, first);
  setRenderView(engine, view, second, cull);
  EXPECT_EQ(view->renderCamera.eye.x, 4.0f);
  EXPECT_EQ(view->cullCamera.far, 99.0f);
  // The second call's cull camera never set an eye, and the test expects 0 here, so none of the
  // first call's fields remain.
  EXPECT_EQ(view->cullCamera.eye.x, 0.0f);
}

TEST_F(RenderView, AFrameOpensOneShadowViewAndItsEndEmptiesEveryQueue) {
  // The pointer is never dereferenced; it only shows that beginAdd resets the current scene to
  // null.
  hxRenderScene* marker = reinterpret_cast<hxRenderScene*>(0x40);
  engine->currentScene = marker;
  beginAdd(engine, &view);
  ASSERT_NE(engine->frameViews, nullptr);
  ASSERT_NE(engine->shadowViews, nullptr);
  EXPECT_EQ(engine->frameViews[0], view);
  EXPECT_EQ(engine->frameViewCount, 1u);
  EXPECT_EQ(engine->currentScene, nullptr);
  uint64_t header[2];
  // Reads the two 64-bit words just ahead of the shadow views; the test expects 16 and then 1.
  std::memcpy(header, reinterpret_cast<uint8_t*>(engine->shadowViews) - 16, sizeof(header));
  EXPECT_EQ(header[0], 16u);
  EXPECT_EQ(header[1], 1u);
  for (const hxRenderQueue& queue : engine->shadowViews->queues) {
    EXPECT_TRUE(queue.isInline());
    EXPECT_EQ(queue.heap, &engine->heapB);
  }

  // A 257th item moves the queue to heap B; the shadow view's queue grows too.
  for (uint32_t i = 0; i < 257; ++i) ASSERT_TRUE(hxRenderQueueAppend(&view->queues[3], item(i), 1000 + i));
  // Filling a shadow queue past 256 makes it grow as well, so endRender must give its array back
  // too.
  for (uint32_t i = 0; i < 300; ++i) hxRenderQueueAppend(&engine->shadowViews->queues[4], item(i), i);
  hxRenderQueueAppend(&view->queues[8], item(7), 7);
  EXPECT_FALSE(view->queues[3].isInline());
  // The 257th append doubles the capacity from 256 to 512. The item at index 256 carries key 1000
  // + 256 = 1256.
  EXPECT_EQ(view->queues[3].capacity, 512u);
  EXPECT_EQ(view->queues[3][256].key, 1256u);
  EXPECT_EQ(view->queues[3][256].subMesh, 256u);

  endRender(engine);
  EXPECT_EQ(engine->frameViews, nullptr);
  EXPECT_EQ(engine->shadowViews, nullptr);
  EXPECT_EQ(engine->frameViewCount, 0u);
  EXPECT_EQ(engine->currentScene, nullptr);
  for (const hxRenderQueue& queue : view->queues) {
    EXPECT_EQ(queue.size, 0u);
    EXPECT_EQ(queue.capacity, 256u);
    EXPECT_TRUE(queue.isInline());
  }
  // Clearing sets the size to 0 but leaves the inline slots as they were, so the last copied item,
  // key 1000 + 255, can still be read.
  EXPECT_EQ(view->queues[3].storage[255].key, 1255u) << "the first 256 items were copied back inline";
  EXPECT_EQ(heaps.freeB(), freeB) << "the frame's arrays and grown queues went back to heap B";
}

// No frame arrays exist here, so endRender has nothing to free and only resets the scene pointer
// and the count.
TEST_F(RenderView, EndRenderWithoutAFrameOnlyClearsTheState) {
  engine->currentScene = reinterpret_cast<hxRenderScene*>(0x40);
  engine->frameViewCount = 3;
  endRender(engine);
  EXPECT_EQ(engine->currentScene, nullptr);
  EXPECT_EQ(engine->frameViewCount, 0u);
}

// The second beginAdd logs and ends the first frame before it opens a new one.
TEST_F(RenderView, AFrameOpenedTwiceEndsTheFirst) {
  beginAdd(engine, &view);
  beginAdd(engine, &view);
  EXPECT_TRUE(log.contains("before the last one ended"));
  ASSERT_NE(engine->shadowViews, nullptr);
  endRender(engine);  // the heap check at the end shows the first frame's arrays were freed
}

TEST_F(RenderView, FailedAllocationsGiveNullAndDropNothingAlreadyHeld) {
  heaps.exhaust(&engine->heapA);
  EXPECT_EQ(createRenderView(engine), nullptr);
  EXPECT_TRUE(log.contains("out of memory for a view"));
  heaps.recover();

  // Heap B stays exhausted until the recover at the end of this test, including during the queue
  // growth below.
  heaps.exhaust(&engine->heapB);
  beginAdd(engine, &view);
  EXPECT_TRUE(log.contains("this frame collects nothing"));
  EXPECT_EQ(engine->frameViews, nullptr);
  EXPECT_EQ(engine->shadowViews, nullptr);
  EXPECT_EQ(engine->frameViewCount, 0u);
  endRender(engine);

  // A queue whose growth fails keeps its 256 items and drops the next one.
  for (uint32_t i = 0; i < 256; ++i) ASSERT_TRUE(hxRenderQueueAppend(&view->queues[0], item(i), i));
  // On top of the filled heap, the next virtual allocation is made to fail, so growing past the
  // 256 inline slots has nowhere to go.
  hxOsInjectFault(hxOsFaultVirtualAlloc, 1);
  EXPECT_FALSE(hxRenderQueueAppend(&view->queues[0], item(256), 256));
  EXPECT_TRUE(log.contains("render queue: no room for item 256"));
  EXPECT_EQ(view->queues[0].size, 256u);
  EXPECT_EQ(view->queues[0][255].key, 255u);
  view->queues[0].clear();
  // Frees the filler so that TearDown's free-byte check on heap B can match again.
  heaps.recover();
}

}  // namespace
