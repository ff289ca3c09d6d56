/*
 * Tests the render-target pool: how a requested format maps to a key, a texture and linear and
 * sRGB views, when a free entry is handed out again, how resize rebuilds entries, and how device
 * and heap failures are met. acquire returns an entry whose use count is set from the request.
 * Entries with a use count of zero and the same width, height and key can be returned by a later
 * acquire or findFree. The fixture destroys every entry at teardown, and several tests compare
 * live device-object counts to show nothing is left behind.
 */
#include "engine/render/scene/postprocess/render_target_pool.h"

#include <gtest/gtest.h>

#include "platform/os/fault.h"
#include "tests/render/render_fixture.h"
#include "tests/support/test_heap.h"

namespace {

// Owns one pool on the fixture's heap and device; the destructor empties it, so each test ends
// with no targets.
class RenderTargetPool : public RenderTest {
 protected:
  RenderTargetPool() : pool(heap, device) {}
  ~RenderTargetPool() override { pool.destroyTargets(); }

  // Defaults to one use and divisor 1. Width and height are passed already divided, as the divisor
  // test shows with 32 / 128.
  hxRenderTarget* acquire(uint32_t format, uint32_t width, uint32_t height, uint32_t useCount = 1,
                          uint32_t divisor = 1) {
    return pool.acquire({format, width, height}, useCount, divisor);
  }

  hxRenderTargetPool pool;
};

// A null view gives 0, so a row can use 0 for "no sRGB view".
uint32_t formatOf(const hxGpuShaderResourceView* view) { return view ? view->desc().format : 0; }
uint32_t formatOf(const hxGpuRenderTargetView* view) { return view ? view->desc().format : 0; }

}  // namespace

TEST_F(RenderTargetPool, CreatesEachFormatUnderItsKeyWithItsTextureAndViews) {
  struct Case {
    uint32_t format, key, textureFormat, linearFormat, srgbFormat;  // srgbFormat 0: no sRGB views
  };
  // Columns are the request, key, texture format, linear view format and sRGB view format. 28 and
  // 29 both map to key 27 with a texture of 27 and views of each; the other formats have no sRGB
  // views.
  const Case cases[] = {
      {28, 27, 27, 28, 29}, {29, 27, 27, 28, 29}, {85, 85, 28, 28, 0},
      {86, 86, 28, 28, 0},  {10, 10, 10, 10, 0},  {41, 41, 41, 41, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    // Use count 2 keeps every entry busy, so no request reuses an earlier one.
    hxRenderTarget* target = acquire(c.format, 64, 32, 2, 4);
    ASSERT_NE(target, nullptr);
    EXPECT_EQ(target->formatKey, c.key);
    EXPECT_EQ(target->width, 64u);
    EXPECT_EQ(target->height, 32u);
    EXPECT_EQ(target->divisor, 4u);
    EXPECT_EQ(target->useCount, 2u);
    ASSERT_NE(target->texture, nullptr);
    const hxGpuTexture2DDesc& t = target->texture->desc();
    EXPECT_EQ(t.format, c.textureFormat);
    EXPECT_EQ(t.width, 64u);
    EXPECT_EQ(t.height, 32u);
    EXPECT_EQ(t.mipLevels, 1u);
    EXPECT_EQ(t.arraySize, 1u);
    EXPECT_EQ(t.usage, uint32_t(hxGpuUsageDefault));
    EXPECT_EQ(t.bindFlags, 0x28u);
    EXPECT_EQ(t.cpuAccessFlags | t.miscFlags, 0u);
    EXPECT_EQ(formatOf(target->linearView), c.linearFormat);
    EXPECT_EQ(formatOf(target->linearTarget), c.linearFormat);
    EXPECT_EQ(formatOf(target->srgbView), c.srgbFormat);
    EXPECT_EQ(formatOf(target->srgbTarget), c.srgbFormat);
    for (const hxGpuView* view :
         {static_cast<const hxGpuView*>(target->linearView), static_cast<const hxGpuView*>(target->linearTarget)})
      EXPECT_EQ(view->texture(), target->texture);
    EXPECT_EQ(target->linearView->desc().dimension, uint32_t(hxGpuSrvDimensionTexture2D));
    EXPECT_EQ(target->linearView->desc().mipLevels, 1u);
    EXPECT_EQ(target->linearTarget->desc().dimension, uint32_t(hxGpuRtvDimensionTexture2D));
  }
  EXPECT_EQ(pool.targets.size, 6u) << "every request was in use, so each made its own entry";
}

TEST_F(RenderTargetPool, RefusesAFormatOutsideTheTableCreatingNothing) {
  // 27 is refused as a request even though it is the key of 28 and 29.
  for (uint32_t format : {0u, 2u, 27u, 87u, 91u}) {
    SCOPED_TRACE(format);
    log.clear();
    EXPECT_EQ(hxRenderTargetFormatKey(format), 0u);
    EXPECT_EQ(acquire(format, 64, 64), nullptr);
    EXPECT_EQ(log.count(), 1u);
  }
  EXPECT_EQ(pool.targets.size, 0u);
  EXPECT_EQ(hxGpuLiveObjectCount(hxGpuKindTexture2D), 0u);
}

TEST_F(RenderTargetPool, AFreeEntrySharesOnlyWithItsSizeAndKey) {
  struct Case {
    const char* what;
    uint32_t firstFormat;
    uint32_t firstUseCount;  // left on the first entry; 0 = free
    uint32_t format, width, height;
    bool shares;
  };
  // A free entry (first use count 0) is shared only on equal width, height and key: 28 and 29
  // share key 27, while 85, 86, 10 and 41 each key only themselves.
  const Case cases[] = {
      {"29 takes a free 28", 28, 0, 29, 64, 64, true},
      {"28 takes a free 29", 29, 0, 28, 64, 64, true},
      {"85 never takes key 27 although both are R8G8B8A8_UNORM", 28, 0, 85, 64, 64, false},
      {"86 is not 85", 85, 0, 86, 64, 64, false},
      {"41 is not 10", 10, 0, 41, 64, 64, false},
      {"an entry in use is never returned", 28, 1, 28, 64, 64, false},
      {"another width", 28, 0, 28, 32, 64, false},
      {"another height", 28, 0, 28, 64, 32, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hxRenderTarget* first = acquire(c.firstFormat, 64, 64, c.firstUseCount);
    ASSERT_NE(first, nullptr);
    hxRenderTarget* second = acquire(c.format, c.width, c.height, 3);
    EXPECT_EQ(second == first, c.shares);
    // A shared entry takes the new request's use count.
    EXPECT_EQ(second->useCount, 3u);
    EXPECT_EQ(pool.targets.size, c.shares ? 1u : 2u);
    // Emptied per case, so the next row starts with a new first entry.
    pool.destroyTargets();
  }
}

TEST_F(RenderTargetPool, TheFirstCreatedOfTwoFreeMatchesIsTaken) {
  hxRenderTarget* a = acquire(28, 16, 16);
  hxRenderTarget* b = acquire(28, 16, 16);
  ASSERT_NE(a, b);
  a->useCount = 0;
  b->useCount = 0;
  // findFree scans in creation order and takes what it returns out of the free set, so repeated
  // calls give a, then b, then nothing.
  EXPECT_EQ(pool.findFree({29, 16, 16}, 1), a);
  EXPECT_EQ(pool.findFree({29, 16, 16}, 1), b);
  EXPECT_EQ(pool.findFree({29, 16, 16}, 1), nullptr);
}

TEST_F(RenderTargetPool, ADivisorAboveTheSizeStoresZeroAndMakesOnePixel) {
  // A 32 x 32 graph with a node at a divisor of 128.
  hxRenderTarget* target = acquire(85, 32 / 128, 32 / 128, 1, 128);
  ASSERT_NE(target, nullptr);
  // 32 / 128 is stored as 0, while the texture is made 1 x 1.
  EXPECT_EQ(target->width, 0u);
  EXPECT_EQ(target->height, 0u);
  EXPECT_EQ(target->texture->desc().width, 1u);
  EXPECT_EQ(target->texture->desc().height, 1u);
  target->useCount = 0;
  // A later 0 x 0 request of the same key matches the stored zero size.
  EXPECT_EQ(acquire(85, 0, 0), target) << "a later 0-size request of the key matches as stored";

  // Resize divides by 128 again: 64 / 128 = 0, so the width stays 0 and the texture stays 1 pixel.
  pool.resize(64, 48);
  EXPECT_EQ(target->width, 0u);
  EXPECT_EQ(target->texture->desc().width, 1u);
}

TEST_F(RenderTargetPool, ResizeRecreatesEveryEntryInPlace) {
  hxRenderTarget* typeless = acquire(29, 640, 360, 2, 1);
  hxRenderTarget* plain = acquire(10, 160, 90, 0, 4);
  hxGpuTexture2D* oldTextures[] = {typeless->texture, plain->texture};
  // An extra reference on each old texture lets the test see the pool's own references drop after
  // resize.
  for (hxGpuTexture2D* texture : oldTextures) texture->addRef();
  const uint32_t liveBefore = hxGpuLiveObjectTotal();

  // 1280 x 720 over divisors 1 and 4 gives 1280 x 720 and 320 x 180. Entries keep their address,
  // order, divisor and use count.
  pool.resize(1280, 720);
  for (hxGpuTexture2D* texture : oldTextures) {
    EXPECT_EQ(texture->refCount(), 1u) << "the old views and texture were released";
    texture->release();
  }
  EXPECT_EQ(hxGpuLiveObjectTotal(), liveBefore) << "new ones in their place";
  ASSERT_EQ(pool.targets.size, 2u);
  EXPECT_EQ(pool.targets[0], typeless);
  EXPECT_EQ(pool.targets[1], plain);
  EXPECT_EQ(typeless->width, 1280u);
  EXPECT_EQ(typeless->height, 720u);
  EXPECT_EQ(typeless->useCount, 2u);
  EXPECT_EQ(typeless->texture->desc().format, 27u);
  EXPECT_EQ(typeless->texture->desc().width, 1280u);
  EXPECT_EQ(formatOf(typeless->srgbTarget), 29u);
  EXPECT_EQ(typeless->srgbView->texture(), typeless->texture);
  EXPECT_EQ(plain->width, 320u);
  EXPECT_EQ(plain->height, 180u);
  EXPECT_EQ(plain->divisor, 4u);
  EXPECT_EQ(plain->useCount, 0u);
  EXPECT_EQ(plain->texture->desc().format, 10u);
  EXPECT_EQ(plain->texture->desc().height, 180u);
  EXPECT_EQ(plain->srgbView, nullptr);
  EXPECT_EQ(plain->linearTarget->texture(), plain->texture);
}

TEST_F(RenderTargetPool, AnEmptyPoolFindsNothingAndResizesNothing) {
  EXPECT_EQ(pool.findFree({28, 64, 64}, 1), nullptr);
  pool.resize(64, 64);
  pool.destroyTargets();
  EXPECT_EQ(pool.targets.size, 0u);
  EXPECT_EQ(hxGpuLiveObjectCount(hxGpuKindTexture2D), 0u);
}

TEST_F(RenderTargetPool, GrowsPastSixteenEntriesAndDestroysThemAll) {
  // Seventeen entries, all in use, with alternating formats and widths 8 to 24, pass sixteen.
  for (uint32_t i = 0; i < 17; ++i) ASSERT_NE(acquire(i % 2 ? 41 : 28, 8 + i, 8), nullptr);
  EXPECT_FALSE(pool.targets.isInline());
  EXPECT_EQ(hxGpuLiveObjectCount(hxGpuKindTexture2D), 17u);
  pool.destroyTargets();
  // Destroying every entry returns the list to inline storage.
  EXPECT_TRUE(pool.targets.isInline());
  EXPECT_EQ(pool.targets.size, 0u);
  EXPECT_EQ(hxGpuLiveObjectTotal(), 2u) << "only the device and its context";
}

TEST_F(RenderTargetPool, ARefusedTextureLeavesItsSlotsNull) {
  // The next texture creation fails, yet acquire still returns an entry, with its texture and
  // views null.
  hxGpuInjectFault(hxGpuFaultCreateTexture2D, 1);
  hxRenderTarget* target = acquire(28, 64, 64);
  ASSERT_NE(target, nullptr);
  EXPECT_EQ(target->texture, nullptr);
  EXPECT_EQ(target->linearView, nullptr);
  EXPECT_EQ(target->srgbTarget, nullptr);
  hxGpuInjectFault(hxGpuFaultCreateRenderTargetView, 2);
  pool.resize(32, 32);  // the second view refused: only that slot stays empty
  // Resize creates the missing texture and views again, so an entry whose texture was refused
  // recovers.
  EXPECT_NE(target->texture, nullptr);
  EXPECT_NE(target->linearTarget, nullptr);
  EXPECT_EQ(target->srgbTarget, nullptr);
  EXPECT_NE(target->srgbView, nullptr);
  hxGpuClearFaults();
}

TEST(RenderTargetPoolMemory, AnEntryTheHeapCannotHoldCreatesNothing) {
  LogCapture log;
  hxGpuDevice* gpu = nullptr;
  ASSERT_TRUE(
      hxGpuSucceeded(hxGpuCreateDevice(hxGpuDriverHardware, 0, nullptr, 0, hxGpuSdkVersion, &gpu, nullptr, nullptr)));
  // Uses its own device and heap rather than the fixture's.
  hxGfxDevice device = {nullptr, gpu};
  {
    TestHeap small(4096);
    // Fill the region so that the entry needs system memory, which is then refused.
    void* filler = hxAlloc(small.get(), small.freeBytes() - 64);
    ASSERT_NE(filler, nullptr);
    hxRenderTargetPool pool(small.get(), &device);
    // Refuses the heap's request for more system memory once, so the pool cannot allocate its
    // entry.
    hxOsInjectFault(hxOsFaultVirtualAlloc, 1);
    EXPECT_EQ(pool.acquire({28, 64, 64}, 1, 1), nullptr);
    hxOsClearFaults();
    EXPECT_TRUE(log.contains("render-target pool: out of memory"));
    // No entry is added and no texture made when the entry can't be allocated.
    EXPECT_EQ(pool.targets.size, 0u);
    EXPECT_EQ(hxGpuLiveObjectCount(hxGpuKindTexture2D), 0u);
    hxFree(small.get(), filler);
  }
  // Releasing the test's own device brings the live count to zero.
  gpu->release();
  EXPECT_EQ(hxGpuLiveObjectTotal(), 0u);
}
