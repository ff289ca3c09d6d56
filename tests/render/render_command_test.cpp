/*
 * Tests three parts of the render command layer. The first is an allocator that moves a cursor
 * through a fixed byte region, with alignment, bounds checks and nested rewind marks. The second
 * is a command list that starts in inline storage and grows onto a heap. The third is the set of
 * executor functions, each of which replays one command's payload as calls on a device context.
 * The executor tests create objects on the software device, name them, and compare the context's
 * recorded call log with expected text, so a failure shows which call or argument changed. The
 * log-capture fixtures let failure paths be checked by the diagnostic they emit.
 */
#include "engine/render/render_command.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "engine/render/constant_buffer.h"
#include "engine/render/frame_allocator.h"
#include "engine/render/shader_cache.h"
#include "engine/render/vertex_format.h"
#include "tests/render/render_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/test_heap.h"

namespace {

// ---------------------------------------------------------------------------------------------
// Frame allocator

class FrameAllocator : public LogCaptureTest {
 protected:
  // Every test starts with the cursor at the region's base. The first test relies on this: its
  // opening allocation starts at offset 8.
  FrameAllocator() { allocator.init(region, sizeof(region)); }
  // Returns the base address as an integer, so cursors and expected starts can be written as
  // offsets from it.
  uint64_t base() const { return reinterpret_cast<uint64_t>(region); }

  // The 16-byte alignment makes an offset's alignment match its address's alignment. Without it,
  // offset 16 would not be a 16-aligned address and the expected starts would be wrong.
  alignas(16) uint8_t region[256];
  hxFrameAllocator allocator;
};

TEST_F(FrameAllocator, AllocationsStartStrictlyPastTheCursorAtTheirAlignment) {
  struct Case {
    uint64_t cursor;  // from the base
    bool sixteen;
    uint64_t bytes;
    uint64_t start;  // expected, from the base
  };
  // Each start is the next multiple of the alignment strictly above the cursor. For example,
  // cursor 3 at 8 rounds to 8, cursor 17 at 16 gives 32, and an aligned cursor 16 still moves on
  // to 32. The cursor then ends at start plus bytes, so {17, true, 32} leaves it at offset 64.
  const Case cases[] = {
      {0, false, 0, 8},    // a zero-byte allocation still advances
      {8, false, 0, 16},   // an aligned cursor moves a whole step
      {3, false, 5, 8},    {15, false, 1, 16}, {0, true, 0, 16},
      {16, true, 4, 32},   {17, true, 32, 32}, {31, true, 1, 32},
  };
  for (const Case& c : cases) {
    // Writing the cursor directly lets each case start anywhere without replaying earlier
    // allocations.
    allocator.cursor = base() + c.cursor;
    void* p = c.sixteen ? allocator.allocate16(c.bytes) : allocator.allocate8(c.bytes);
    EXPECT_EQ(reinterpret_cast<uint64_t>(p), base() + c.start) << "cursor " << c.cursor << " bytes " << c.bytes;
    EXPECT_EQ(allocator.cursor, base() + c.start + c.bytes);
  }
}

TEST_F(FrameAllocator, RefusesWhatWouldEndPastTheHalf) {
  // From the base the start is 8, so 248 bytes end at 256, the last byte of the region.
  EXPECT_NE(allocator.allocate8(sizeof(region) - 8), nullptr);  // ends exactly at the end
  allocator.cursor = base();
  const uint64_t before = allocator.cursor;
  // One byte more would end at 257, one past the region, so the request is refused.
  EXPECT_EQ(allocator.allocate8(sizeof(region) - 7), nullptr);
  EXPECT_EQ(allocator.allocate16(UINT64_MAX), nullptr);  // no wrap-around
  // Refused requests leave the cursor where it was, including the one whose size would overflow
  // when added.
  EXPECT_EQ(allocator.cursor, before);
  EXPECT_TRUE(log.contains("do not fit"));
  // With the cursor at the very end, even a zero-byte request would start at 264.
  allocator.cursor = base() + sizeof(region);
  EXPECT_EQ(allocator.allocate8(0), nullptr);  // the next boundary is past the end
}

TEST_F(FrameAllocator, MarksNestAndExcessMarksStayPaired) {
  allocator.pushMark();
  allocator.allocate8(10);
  // The first allocation starts at offset 8, so afterFirst is base plus 18. The 31 marks pushed
  // next all record this position.
  const uint64_t afterFirst = allocator.cursor;
  // This brings the count to exactly kMarkCapacity, which is 32 going by the log text. Reaching
  // the limit must not log.
  for (uint32_t i = 1; i < hxFrameAllocator::kMarkCapacity; ++i) allocator.pushMark();
  EXPECT_FALSE(log.contains("marks"));
  allocator.pushMark();  // the 33rd is not kept
  EXPECT_TRUE(log.contains("more than 32 marks"));
  // This allocation happens after the excess push, so only the unkept mark covers it.
  allocator.allocate8(10);
  const uint64_t afterExcess = allocator.cursor;
  allocator.popMark();  // pairs with the 33rd push: nothing to rewind to
  EXPECT_EQ(allocator.cursor, afterExcess);
  // These 31 pops rewind to marks that were all pushed at afterFirst. The cursor therefore lands
  // there and not at the base.
  for (uint32_t i = 1; i < hxFrameAllocator::kMarkCapacity; ++i) allocator.popMark();
  EXPECT_EQ(allocator.cursor, afterFirst);
  // The last kept mark was pushed before any allocation, so popping it returns the cursor to the
  // base.
  allocator.popMark();
  EXPECT_EQ(allocator.cursor, base());
  EXPECT_EQ(allocator.markCount, 0u);
  // A pop with no mark left logs and changes neither the cursor nor the count.
  allocator.popMark();
  EXPECT_TRUE(log.contains("pop without a mark"));
  EXPECT_EQ(allocator.cursor, base());
  EXPECT_EQ(allocator.markCount, 0u);
}

// ---------------------------------------------------------------------------------------------
// Command list

class CommandList : public LogCaptureTest {
 protected:
  // This one-megabyte heap backs both the command list's grown storage and the executors' constant
  // buffer.
  TestHeap heap{1u << 20};
};

TEST_F(CommandList, GrowsByDoublingPastItsInlineRoomAndClearsBackToIt) {
  auto list = std::make_unique<hxRenderCommandList>(heap.get());
  // Appending one command past the inline room forces exactly one doubling. Each draw's
  // vertexCount holds its index, so the reads below can tell whether commands survived the move.
  // The check at index 1000 assumes the inline room holds more than 1000 commands.
  for (uint32_t i = 0; i <= hxCommandListInlineCapacity; ++i) {
    hxRenderCommand* command = list->append();
    ASSERT_NE(command, nullptr);
    command->payload.draw = {i, 0};
    command->executor = execDraw;
  }
  EXPECT_EQ(list->capacity, 2 * hxCommandListInlineCapacity);
  EXPECT_FALSE(list->isInline());
  for (uint32_t i : {0u, 1000u, uint32_t(hxCommandListInlineCapacity)})
    EXPECT_EQ((*list)[i].payload.draw.vertexCount, i);
  // Clearing drops the grown storage as well as the commands, as the checks on capacity and
  // isInline show.
  list->clear();
  EXPECT_TRUE(list->isInline());
  EXPECT_EQ(list->capacity, hxCommandListInlineCapacity);
  EXPECT_EQ(list->size, 0u);
}

TEST_F(CommandList, AFailedGrowthDropsTheCommandAndLogs) {
  auto list = std::make_unique<hxRenderCommandList>(heap.get());
  // A list so full that doubling cannot be allocated.
  list->capacity = list->size = UINT64_MAX / sizeof(hxRenderCommand);
  // Growth fails, so append returns null instead of a slot, and the size keeps the forged value.
  EXPECT_EQ(list->append(), nullptr);
  EXPECT_EQ(list->size, UINT64_MAX / sizeof(hxRenderCommand));
  EXPECT_TRUE(log.contains("cannot grow"));
  // Puts back the capacity and size that clear() leaves, so the list is destroyed with its real
  // inline values and not the forged ones.
  list->capacity = hxCommandListInlineCapacity;
  list->size = 0;
}

// ---------------------------------------------------------------------------------------------
// Executors against the software device's call log

class Executors : public RenderTest {
 protected:
  // Builds one of each object kind that an executor can bind: buffers, layout, views, states,
  // shaders and a 16-byte constant block. Then it turns on call logging for the test.
  Executors() {
    const hxGpuBufferDesc vertexDesc = {256, hxGpuUsageDefault, hxGpuBindVertexBuffer, 0, 0, 0};
    device->device->createBuffer(&vertexDesc, nullptr, &vb);
    const hxGpuBufferDesc indexDesc = {256, hxGpuUsageDefault, hxGpuBindIndexBuffer, 0, 0, 0};
    device->device->createBuffer(&indexDesc, nullptr, &ib);
    const hxVertexFormat format = {{1, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
    layout = hxCreateInputLayout(device, format);
    const hxGpuTexture2DDesc colorDesc = {4, 4, 1, 1, hxGpuFormatR8G8B8A8Unorm, {1, 0}, hxGpuUsageDefault,
                                          hxGpuBindShaderResource | hxGpuBindRenderTarget, 0, 0};
    device->device->createTexture2D(&colorDesc, nullptr, &colorTexture);
    const hxGpuShaderResourceViewDesc srvDesc = {hxGpuFormatR8G8B8A8Unorm, hxGpuSrvDimensionTexture2D, 0, 1};
    device->device->createShaderResourceView(colorTexture, &srvDesc, &srv);
    const hxGpuRenderTargetViewDesc rtvDesc = {hxGpuFormatR8G8B8A8Unorm, hxGpuRtvDimensionTexture2D, 0};
    device->device->createRenderTargetView(colorTexture, &rtvDesc, &rtv);
    const hxGpuTexture2DDesc depthDesc = {4, 4, 1, 1, hxGpuFormatD24UnormS8Uint, {1, 0}, hxGpuUsageDefault,
                                          hxGpuBindDepthStencil, 0, 0};
    device->device->createTexture2D(&depthDesc, nullptr, &depthTexture);
    const hxGpuDepthStencilViewDesc dsvDesc = {hxGpuFormatD24UnormS8Uint, hxGpuDsvDimensionTexture2D, 0, 0};
    device->device->createDepthStencilView(depthTexture, &dsvDesc, &dsv);
    hxGpuBlendDesc blendDesc = {};
    // Every render-target slot gets the same one/zero add settings.
    for (hxGpuRenderTargetBlendDesc& target : blendDesc.renderTarget)
      target = {0, hxGpuBlendOne, hxGpuBlendZero, hxGpuBlendOpAdd, hxGpuBlendOne, hxGpuBlendZero, hxGpuBlendOpAdd, 0xF};
    device->device->createBlendState(&blendDesc, &blend);
    const hxGpuDepthStencilDesc dsDesc = {1, 1, hxGpuCompareLessEqual, 0, 0, 0, {1, 1, 1, 8}, {1, 1, 1, 8}};
    device->device->createDepthStencilState(&dsDesc, &depthState);
    const hxGpuRasterizerDesc rsDesc = {hxGpuFillSolid, hxGpuCullBack, 1, 0, 0, 0, 1, 0, 0, 0};
    device->device->createRasterizerState(&rsDesc, &raster);
    const hxGpuSamplerDesc samplerDesc = {hxGpuFilterMinMagMipLinear, 1, 1, 1, 0, 0, 8, {}, 0, 1};
    device->device->createSamplerState(&samplerDesc, &sampler);
    const uint8_t code[4] = {1, 2, 3, 4};
    device->device->createVertexShader(code, sizeof(code), &vs);
    device->device->createPixelShader(code, sizeof(code), &ps);
    const hxConstantBufferMemberDesc member = {"value", hxConstantFloat4, 1, 0};
    block = hxCreateConstantBuffer(device, heap, 16, &member, 1);
    // The call log prints these names, so the two arrays must line up index by index. The layout
    // prints as "il" through layout->layout and the block as "cb" through block->buffer. Empty
    // slots print as "-".
    hxGpuObject* named[] = {vb, ib, layout->layout, srv, rtv, dsv, blend, depthState, raster, sampler, vs, ps, block->buffer};
    const char* names[] = {"vb", "ib", "il", "srv", "rtv", "dsv", "blend", "ds", "rs", "smp", "vs", "ps", "cb"};
    for (size_t i = 0; i < sizeof(names) / sizeof(names[0]); ++i) named[i]->setName(names[i]);
    // Only the vertex and pixel stages are set, so the "program" case logs "-" for the hull,
    // domain and geometry shaders.
    program = {vs, nullptr, nullptr, nullptr, ps};
    context->setCallLog(true);
  }

  ~Executors() override {
    // Bindings left by a test are cleared before the objects they name are released.
    context->clearState();
    // The layout's and block's device objects are left out of this list. They are released through
    // hxReleaseInputLayout and hxReleaseConstantBuffer below instead.
    hxGpuObject* owned[] = {vb, ib, srv, rtv, dsv, colorTexture, depthTexture, blend, depthState, raster, sampler, vs, ps};
    for (hxGpuObject* o : owned) o->release();
    hxReleaseInputLayout(device, layout);
    hxReleaseConstantBuffer(heap, block);
  }

  // The log of replaying one command.
  std::string replay(const hxRenderCommand& command) {
    // Clearing first makes the returned string hold only this command's calls.
    context->clearCallLog();
    // Each replay wraps the raw context the way executors expect to receive it.
    hxGfxContext wrapper = {context};
    command.executor(device, &wrapper, &command);
    return context->callLog();
  }

  hxGpuBuffer* vb = nullptr;
  hxGpuBuffer* ib = nullptr;
  hxInputLayout* layout = nullptr;
  hxGpuTexture2D* colorTexture = nullptr;
  hxGpuTexture2D* depthTexture = nullptr;
  hxGpuShaderResourceView* srv = nullptr;
  hxGpuRenderTargetView* rtv = nullptr;
  hxGpuDepthStencilView* dsv = nullptr;
  hxGpuBlendState* blend = nullptr;
  hxGpuDepthStencilState* depthState = nullptr;
  hxGpuRasterizerState* raster = nullptr;
  hxGpuSamplerState* sampler = nullptr;
  hxGpuVertexShader* vs = nullptr;
  hxGpuPixelShader* ps = nullptr;
  hxConstantBuffer* block = nullptr;
  hxShaderProgram program = {};
};

TEST_F(Executors, EachReplaysItsContextCallsInOrder) {
  const float data[4] = {1, 2, 3, 4};
  const hxGpuBox box = {0, 0, 0, 16, 1, 1};
  // Shared by four cases. Slot 0 has stride 12 and offset 4, the start slot is 0, two slots are
  // set, and the index buffer offset is 6. Each case's expected log shows which of these fields
  // its executor reads.
  const auto inputAssembler = [&](hxRenderCommand& c) {
    c.payload.inputAssembler = {{vb, nullptr, nullptr, nullptr}, {12, 0, 0, 0}, {4, 0, 0, 0}, 0, 2, layout, ib,
                                hxGpuFormatR16Uint, 6, hxGpuTopologyTriangleList};
  };
  const auto constants = [&](hxRenderCommand& c) { c.payload.constantBuffers = {{block, nullptr}, 2, 2}; };
  const auto views = [&](hxRenderCommand& c) { c.payload.shaderResources = {{srv, nullptr}, 3, 2}; };
  struct Case {
    const char* name;
    hxRenderExecutor executor;
    std::function<void(hxRenderCommand&)> fill;
    const char* log;
  };
  // The cases run in order on one context, so the buffers, layout, shaders and targets bound by
  // earlier cases are still in place when the three draw cases run. The all-stage cases set stages
  // in the order vs, ds, hs, gs, ps, while the program sets vs, hs, ds, gs, ps.
  const Case cases[] = {
      {"input assembler", execSetInputAssembler, inputAssembler,
       "setVertexBuffers(0,2,[vb,-],[12,0],[4,0])\nsetIndexBuffer(ib,57,6)\nsetInputLayout(il)\n"
       "setPrimitiveTopology(4)\n"},
      {"vertex buffers", execSetVertexBuffers, inputAssembler, "setVertexBuffers(0,2,[vb,-],[12,0],[4,0])\n"},
      {"no input layout", execSetInputLayout, [](hxRenderCommand& c) { c.payload.inputAssembler.inputLayout = nullptr; },
       "setInputLayout(-)\n"},
      {"input layout", execSetInputLayout, inputAssembler, "setInputLayout(il)\n"},
      {"topology", execSetPrimitiveTopology, inputAssembler, "setPrimitiveTopology(4)\n"},
      {"blend", execSetBlendState, [&](hxRenderCommand& c) { c.payload.blend = {{0.5f, 0, 0, 1}, blend, 0xFF}; },
       "setBlendState(blend,[0.5,0,0,1],0xff)\n"},
      {"depth-stencil", execSetDepthStencilState,
       [&](hxRenderCommand& c) { c.payload.depthStencil = {depthState, 7}; }, "setDepthStencilState(ds,0x7)\n"},
      {"render targets", execSetRenderTargets, [&](hxRenderCommand& c) { c.payload.renderTargets = {{rtv}, dsv, 1}; },
       "setRenderTargets(1,[rtv],dsv)\n"},
      {"rasterizer", execSetRasterizerState, [&](hxRenderCommand& c) { c.payload.rasterizer = {raster}; },
       "setRasterizerState(rs)\n"},
      {"viewports", execSetViewports,
       [&](hxRenderCommand& c) { c.payload.viewports = {{{0, 0, 640, 360, 0, 1}, {1, 2, 3, 4, 0.5f, 1}}, 2}; },
       "setViewports(2,[0,0,640,360,0,1],[1,2,3,4,0.5,1])\n"},
      {"vertex constants", execSetVSConstantBuffers, constants, "setConstantBuffers(vs,2,2,[cb,-])\n"},
      {"vertex resources", execSetVSShaderResources, views, "setShaderResources(vs,3,2,[srv,-])\n"},
      {"pixel constants", execSetPSConstantBuffers, constants, "setConstantBuffers(ps,2,2,[cb,-])\n"},
      {"pixel resources", execSetPSShaderResources, views, "setShaderResources(ps,3,2,[srv,-])\n"},
      {"all-stage constants", execSetConstantBuffers, constants,
       "setConstantBuffers(vs,2,2,[cb,-])\nsetConstantBuffers(ds,2,2,[cb,-])\nsetConstantBuffers(hs,2,2,[cb,-])\n"
       "setConstantBuffers(gs,2,2,[cb,-])\nsetConstantBuffers(ps,2,2,[cb,-])\n"},
      {"all-stage samplers", execSetSamplers, [&](hxRenderCommand& c) { c.payload.samplers = {{sampler}, 0, 1}; },
       "setSamplers(vs,0,1,[smp])\nsetSamplers(ds,0,1,[smp])\nsetSamplers(hs,0,1,[smp])\nsetSamplers(gs,0,1,[smp])\n"
       "setSamplers(ps,0,1,[smp])\n"},
      {"all-stage resources", execSetShaderResources, views,
       "setShaderResources(vs,3,2,[srv,-])\nsetShaderResources(ds,3,2,[srv,-])\nsetShaderResources(hs,3,2,[srv,-])\n"
       "setShaderResources(gs,3,2,[srv,-])\nsetShaderResources(ps,3,2,[srv,-])\n"},
      {"no program", execSetShaderProgram, [&](hxRenderCommand& c) { c.payload.program = {nullptr}; },
       "setVertexShader(-)\nsetHullShader(-)\nsetDomainShader(-)\nsetGeometryShader(-)\nsetPixelShader(-)\n"},
      {"program", execSetShaderProgram, [&](hxRenderCommand& c) { c.payload.program = {&program}; },
       "setVertexShader(vs)\nsetHullShader(-)\nsetDomainShader(-)\nsetGeometryShader(-)\nsetPixelShader(ps)\n"},
      {"draw", execDraw, [](hxRenderCommand& c) { c.payload.draw = {6, 3}; },
"draw(6,3)\n"},
      {"draw indexed", execDrawIndexed, [](hxRenderCommand& c) { c.payload.drawIndexed = {36, 6, 2}; },
       "drawIndexed(36,6,2)\n"},
      {"draw indexed instanced", execDrawIndexedInstanced,
       [](hxRenderCommand& c) { c.payload.drawIndexedInstanced = {36, 4, 6, 2, 1}; },
       "drawIndexedInstanced(36,4,6,2,1)\n"},
      {"update", execUpdateSubresource, [&](hxRenderCommand& c) { c.payload.update = {vb, &box, data, 0, 0, 0}; },
       "updateSubresource(vb,0,[0,0,0,16,1,1],0,0)\n"},
      {"upload", execUploadConstantBuffer, [&](hxRenderCommand& c) { c.payload.upload = {block, data}; },
       "map(cb,0,4,0x0)\nunmap(cb,0)\n"},
      {"clear depth-stencil", execClearDepthStencil,
       [&](hxRenderCommand& c) { c.payload.clearDepthStencil = {dsv, 3, 1.0f, 0x80}; },
       "clearDepthStencilView(dsv,3,1,128)\n"},
      {"clear render target", execClearRenderTarget,
       [&](hxRenderCommand& c) { c.payload.clearRenderTarget = {rtv, {0, 0.25f, 0.5f, 1}}; },
       "clearRenderTargetView(rtv,[0,0.25,0.5,1])\n"},
      {"nothing", execNothing, [](hxRenderCommand&) {}, ""},
  };
  for (const Case& c : cases) {
    hxRenderCommand command;
    std::memset(&command, 0xCD, sizeof(command));  // unread words mean nothing
    c.fill(command);
    command.executor = c.executor;
    // Memory filled with 0xCD would corrupt the log if read, so a matching log shows the executor
    // reads only the fields the fill wrote.
    EXPECT_EQ(replay(command), c.log) << c.name;
  }
  // The draws passed validation against what the earlier commands bound.
  EXPECT_EQ(context->drawCount(), 3u);
  // The upload wrote the block's bytes; the update the buffer's first 16.
  EXPECT_EQ(std::memcmp(block->buffer->data(), data, 16), 0);
  EXPECT_EQ(std::memcmp(vb->data(), data, 16), 0);
}

// The table must have a distinct, non-null executor in every slot. Indexing by id then dispatches
// each command to its own function.
TEST(ExecutorTable, HoldsEveryExecutorOnceUnderItsId) {
  for (uint32_t i = 0; i < hxRenderExecutorCount; ++i) {
    EXPECT_NE(hxRenderExecutors[i], nullptr) << i;
    for (uint32_t j = 0; j < i; ++j) EXPECT_NE(hxRenderExecutors[i], hxRenderExecutors[j]) << i << " and " << j;
  }
  // Spot checks at the first id, one in the middle and the last confirm that ids map to the
  // matching executor, not just to some executor.
  EXPECT_EQ(hxRenderExecutors[hxExecSetInputAssembler], execSetInputAssembler);
  EXPECT_EQ(hxRenderExecutors[hxExecUploadConstantBuffer], execUploadConstantBuffer);
  EXPECT_EQ(hxRenderExecutors[hxExecNothing], execNothing);
}

TEST_F(Executors, AnUploadWhoseMapFailsCopiesNothing) {
  // The block's bytes are prefilled with 0x11 so that any copy after a failed map would show in
  // the first byte.
  std::memset(block->buffer->data(), 0x11, 16);
  const float data[4] = {1, 2, 3, 4};
  hxRenderCommand command;
  command.payload.upload = {block, data};
  command.executor = execUploadConstantBuffer;
  // Makes the software device fail the next map call.
  hxGpuInjectFault(hxGpuFaultMap, 1);
  // The log shows the map attempt followed by its failure, and no unmap.
  EXPECT_EQ(replay(command), "map(cb,0,4,0x0) ! map failure injected\n");
  EXPECT_EQ(block->buffer->data()[0], 0x11);
  EXPECT_TRUE(log.contains("could not be mapped"));
  // A block whose buffer the device refused maps nothing either.
  hxConstantBuffer orphan = {block->members, nullptr, 16, 1};
  command.payload.upload = {&orphan, data};
  // With no buffer, the map call prints "-" for its resource and fails on the device side as well.
  EXPECT_EQ(replay(command), "map(-,0,4,0x0) ! map without resource, output or subresource\n");
  // Removes the injected faults so they cannot affect later tests.
  hxGpuClearFaults();
}

}  // namespace
