/*
 * Starts the engine in each test and checks what it creates on the device: 2D textures and swap
 * chains, whose requested formats may be replaced, constant buffers with one named member, and
 * renderers chosen by type. Injected faults make creation fail, so the refusal paths and their log
 * lines are checked. Every created object is released or freed, so the fixture finds no device
 * object alive at teardown.
 */
#include <gtest/gtest.h>

#include "engine/core/hash.h"
#include "engine/render/constant_buffer.h"
#include "engine/render/renderer.h"
#include "tests/render/engine_fixture.h"

namespace {

class DeviceObjects : public EngineTest {
 protected:
  DeviceObjects() { EXPECT_TRUE(start()); }

  // Verifies heap A and returns its free bytes, so a call can be shown to allocate nothing.
  uint64_t heapAFree() {
    hxHeapStats stats{};
    EXPECT_TRUE(hxHeapVerify(&engine->heapA, &stats));
    return stats.freeBytes;
  }
};

TEST_F(DeviceObjects, TexturesTakeTheDescriptionWithTwoFormatsMadeRgba) {
  struct Case {
    uint32_t format, created;
  };
  // Requests for 85 and 86 are created as 28; 87, 28 and 2 are kept as asked.
  for (const Case& c : {Case{85, 28}, Case{86, 28}, Case{87, 87}, Case{28, 28}, Case{2, 2}}) {
    const hxGpuTexture2DDesc desc = {64, 32, 1, 1, c.format, {1, 0}, hxGpuUsageDefault,
                                     hxGpuBindShaderResource | hxGpuBindRenderTarget, 0, 0};
    hxGpuTexture2D* texture = engine->createTexture2D(desc);
    ASSERT_NE(texture, nullptr) << c.format;
    EXPECT_EQ(texture->desc().format, c.created) << c.format;
    EXPECT_EQ(texture->desc().width, 64u);
    EXPECT_EQ(texture->desc().height, 32u);
    EXPECT_EQ(texture->desc().bindFlags, desc.bindFlags);
    texture->release();
  }
  // The armed fault makes the next texture creation fail: null comes back and the log names the
  // refused size.
  hxGpuInjectFault(hxGpuFaultCreateTexture2D, 1);
  EXPECT_EQ(engine->createTexture2D({4, 4, 1, 1, 28, {1, 0}, hxGpuUsageDefault, hxGpuBindShaderResource, 0, 0}),
            nullptr);
  EXPECT_TRUE(log.contains("refused a 4x4 texture"));
}

TEST_F(DeviceObjects, SwapChainsAreWindowedDiscardChainsAtSixtyHertz) {
  struct Case {
    uint32_t format, created;
  };
  // Unlike textures, 86 is kept here; only 85 becomes 28.
  for (const Case& c : {Case{85, 28}, Case{86, 86}, Case{28, 28}}) {
    hxSwapChain* holder = engine->createSwapChain(nullptr, 1334, 750, 2, c.format);
    ASSERT_NE(holder, nullptr);
    ASSERT_NE(holder->swapChain, nullptr) << c.format;
    const hxGpuSwapChainDesc& d = holder->swapChain->desc();
    EXPECT_EQ(d.bufferDesc.format, c.created) << c.format;
    EXPECT_EQ(d.bufferDesc.width, 1334u);
    EXPECT_EQ(d.bufferDesc.height, 750u);
    EXPECT_EQ(d.bufferDesc.refreshRate.numerator, 60u);
    EXPECT_EQ(d.bufferDesc.refreshRate.denominator, 1u);
    EXPECT_EQ(d.sampleDesc.count, 1u);
    EXPECT_EQ(d.sampleDesc.quality, 0u);
    EXPECT_EQ(d.bufferUsage, uint32_t(hxGpuDisplayUsageRenderTargetOutput));
    EXPECT_EQ(d.bufferCount, 2u);
    EXPECT_EQ(d.windowed, 1u);
    EXPECT_EQ(d.swapEffect, uint32_t(hxGpuSwapEffectDiscard));
    EXPECT_EQ(d.flags, 0u);
    // The display chain used to reach the factory is let go.
    EXPECT_EQ(hxGpuLiveObjectCount(hxGpuKindDisplayDevice) + hxGpuLiveObjectCount(hxGpuKindAdapter) +
                  hxGpuLiveObjectCount(hxGpuKindFactory),
              0u);
    holder->swapChain->release();
    hxFree(&engine->heapA, holder);
  }
  // A refused chain still returns its holder from heap A, with a null swapChain, and the holder
  // must still be freed. The log names format 28, the replacement for the requested 85.
  hxGpuInjectFault(hxGpuFaultCreateSwapChain, 1);
  hxSwapChain* refused = engine->createSwapChain(nullptr, 1334, 750, 2, 85);
  ASSERT_NE(refused, nullptr);
  EXPECT_EQ(refused->swapChain, nullptr);
  EXPECT_TRUE(log.contains("swap chain of 1334x750, format 28 could not be created"));
  hxFree(&engine->heapA, refused);
}

TEST_F(DeviceObjects, ConstantBuffersHoldOneNamedMemberInSixteenBytes) {
  // Both buffers take 16 bytes whatever the member's type, count or offset. A member keeps only
  // the FNV-1a hash of its name, so equal names give equal hashes.
  hxConstantBuffer* first = engine->createConstantBuffer({"quadColor", hxConstantFloat4, 1, 0});
  hxConstantBuffer* second = engine->createConstantBuffer({"quadColor", hxConstantFloat2, 2, 8});
  ASSERT_TRUE(first && second);
  EXPECT_EQ(first->size, 16u);
  EXPECT_EQ(first->count, 1u);
  EXPECT_EQ(first->members[0].nameHash, hxHashFnv1a("quadColor"));
  EXPECT_EQ(second->members[0].nameHash, first->members[0].nameHash);
  EXPECT_EQ(second->members[0].type, uint32_t(hxConstantFloat2));
  EXPECT_EQ(second->members[0].elementCount, 2u);
  EXPECT_EQ(second->members[0].offset, 8u);
  const hxGpuBufferDesc& d = first->buffer->desc();
  EXPECT_EQ(d.byteWidth, 16u);
  EXPECT_EQ(d.usage, uint32_t(hxGpuUsageDynamic));
  EXPECT_EQ(d.bindFlags, uint32_t(hxGpuBindConstantBuffer));
  EXPECT_EQ(d.cpuAccessFlags, uint32_t(hxGpuCpuAccessWrite));
  hxReleaseConstantBuffer(&engine->heapA, first);
  hxReleaseConstantBuffer(&engine->heapA, second);
}

TEST_F(DeviceObjects, OnlyTheForwardRendererTypeMakesARenderer) {
  const uint64_t before = heapAFree();
  // Type 1 is refused before anything is taken from heap A. The forward type gets the forward ops,
  // a zero state, wire-frame off and a pointer to the engine's shared resources, and it is freed
  // from heap A.
  EXPECT_EQ(engine->createRenderer(1), nullptr);
  EXPECT_EQ(heapAFree(), before) << "an unknown type allocates nothing";
  hxRenderer* renderer = engine->createRenderer(RendererTypeForward);
  ASSERT_NE(renderer, nullptr);
  EXPECT_EQ(renderer->ops, &hxForwardRendererOps);
  EXPECT_EQ(renderer->state, 0u);
  EXPECT_EQ(renderer->flags & hxRendererWireFrame, 0u);
  EXPECT_EQ(renderer->shared, &engine->shared);
  hxFree(&engine->heapA, renderer);
}

}  // namespace
