// Records and replays 50,000 render commands the way a frame's draws issue them, through the
// engine's recorders and the real executors into the software device with its call log off.
// Per group of ten commands: a constant-block write, a shader program, a texture, a blend and a
// rasterizer state, the reflection-probe view, an input assembler, a dynamic draw (two commands)
// and the skin-palette view. The argument is how many groups share one program, texture and
// blend state before they alternate: 1 makes nearly every replayed call change a binding (the
// software device then takes and drops references), 16 is closer to a sorted render queue.
// "per_command" is the time of one command.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "engine/core/file_system.h"
#include "engine/render/constant_buffer.h"
#include "engine/render/gfx_device.h"
#include "engine/render/gfx_engine.h"
#include "engine/render/vertex_format.h"

namespace {

constexpr uint32_t kCommands = 50000;
constexpr uint32_t kGroups = kCommands / 10;

struct Frame {
  static constexpr uint64_t kHeapA = 16u << 20, kHeapB = 2u << 20, kFrame = 16u << 20;
  std::unique_ptr<hxGfxEngine> engine{new hxGfxEngine};
  hxFileSystem files;
  std::unique_ptr<uint8_t[]> fileRegion{new uint8_t[1u << 20]};
  void* regions[3] = {std::aligned_alloc(64, kHeapA), std::aligned_alloc(64, kHeapB), std::aligned_alloc(64, kFrame)};
  hxGpuVertexShader* vs[2] = {};
  hxGpuPixelShader* ps[2] = {};
  hxShaderProgram programs[2] = {};
  hxGpuTexture2D* texture = nullptr;
  hxGpuShaderResourceView* views[2] = {};
  hxGpuBuffer* vertices = nullptr;
  hxGpuBuffer* indices = nullptr;
  hxInputLayout* layout = nullptr;
  uint8_t constants[16] = {};

  Frame() {
    files.startup(fileRegion.get(), 1u << 20, nullptr, nullptr);
    engine->init(nullptr, &files, regions[0], kHeapA, regions[1], kHeapB, regions[2], kFrame, 2);
    hxGpuDevice* device = engine->device->device;
    const uint8_t code[16] = {};
    for (int i = 0; i < 2; ++i) {
      device->createVertexShader(code, sizeof(code), &vs[i]);
      device->createPixelShader(code, sizeof(code), &ps[i]);
      programs[i] = {vs[i], nullptr, nullptr, nullptr, ps[i]};
    }
    const hxGpuTexture2DDesc t = {16, 16, 1, 1, 28, {1, 0}, hxGpuUsageDefault, hxGpuBindShaderResource, 0, 0};
    device->createTexture2D(&t, nullptr, &texture);
    const hxGpuShaderResourceViewDesc v = {28, hxGpuSrvDimensionTexture2D, 0, 1};
    for (hxGpuShaderResourceView*& view : views) device->createShaderResourceView(texture, &v, &view);
    const hxGpuBufferDesc vb = {36 * 64, hxGpuUsageDefault, hxGpuBindVertexBuffer, 0, 0, 0};
    device->createBuffer(&vb, nullptr, &vertices);
    const hxGpuBufferDesc ib = {2 * 64, hxGpuUsageDefault, hxGpuBindIndexBuffer, 0, 0, 0};
    device->createBuffer(&ib, nullptr, &indices);
    const hxVertexFormat position = {{1, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}};
    layout = hxCreateInputLayout(engine->device, position);
  }

  ~Frame() {
    engine->drainRenderCommands();
    hxReleaseInputLayout(engine->device, layout);
    hxGpuObject* owned[] = {vs[0], vs[1], ps[0], ps[1], views[0], views[1], texture, vertices, indices};
    for (hxGpuObject* o : owned) o->release();
    engine->shutdown();
    files.shutdown();
    for (void* r : regions) std::free(r);
  }

  // One frame's commands into the recording list; rewinds the recording side first.
  void record(uint32_t run) {
    hxGfxEngine& e = *engine;
    e.recordingList->size = 0;
    e.recordingAllocator->popMark();
    e.recordingAllocator->pushMark();
    hxConstantBuffer* skeleton = e.shared.constantBuffers[hxConstantsSkeletonIndex];
    const uint32_t stride = 36, offset = 0;
    for (uint32_t i = 0; i < kGroups; ++i) {
      const uint32_t k = (i / run) & 1;
      hxRecordBufferWrite(constants, sizeof(constants), skeleton, e.recordingAllocator, e.recordingList);
      e.recordSetShaderProgram(&programs[k]);
      e.recordSetShaderResource(views[k]);
      e.recordSetBlendState(e.shared.blendStates[k ? 2 : 0], 0, 0, 0, 0);
      e.recordSetRasterizerState();
      hxRecordBindPixelTexture5(views[k ^ 1], e.recordingList);
      e.recordSetInputAssembler(&vertices, &stride, &offset, 1, indices, hxGpuFormatR16Uint, 0, layout,
                                hxGpuTopologyTriangleList);
      e.recordDrawDynamic(&e.dynamicVertexBuffer, layout, 36 * 6 * k, 6);
      e.shared.recordBindVertexTexture(e.recordingList);
    }
  }
};

void perCommand(benchmark::State& state) {
  state.counters["per_command"] =
      benchmark::Counter(double(state.iterations()) * kCommands, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_RecordCommands(benchmark::State& state) {
  Frame frame;
  for (auto _ : state) {
    frame.record(uint32_t(state.range(0)));
    benchmark::DoNotOptimize(frame.engine->recordingList->data);
  }
  if (frame.engine->recordingList->size != kCommands) state.SkipWithError("a command was dropped");
  perCommand(state);
}
BENCHMARK(BM_RecordCommands)->Arg(1)->Arg(16);

void BM_ReplayCommands(benchmark::State& state) {
  Frame frame;
  hxGfxEngine& e = *frame.engine;
  for (auto _ : state) {
    state.PauseTiming();
    frame.record(uint32_t(state.range(0)));
    e.swapRenderCommandLists();
    state.ResumeTiming();
    e.flushRenderCommands();
  }
  if (e.context->context->failedDrawCount() + e.context->context->failedCallCount() != 0)
    state.SkipWithError(e.context->context->lastError());
  perCommand(state);
}
BENCHMARK(BM_ReplayCommands)->Arg(1)->Arg(16);

// The replay loop alone: 50,000 placeholder commands, no context call.
void BM_ReplayDispatch(benchmark::State& state) {
  Frame frame;
  hxGfxEngine& e = *frame.engine;
  for (auto _ : state) {
    state.PauseTiming();
    for (uint32_t i = 0; i < kCommands; ++i) e.recordingList->append()->executor = execNothing;
    e.swapRenderCommandLists();
    state.ResumeTiming();
    e.flushRenderCommands();
  }
  perCommand(state);
}
BENCHMARK(BM_ReplayDispatch);

}  // namespace
