// Records and replays render commands the way a frame's draws issue them, through the engine's
// recorders and the real executors into the software device with its call log off. Per group of
// ten commands: a constant-block write, a shader program, a texture, a blend and a rasterizer
// state, the reflection-probe view, an input assembler, a dynamic draw (two commands) and the
// skin-palette view. The replay's argument is how many groups share one program, texture and
// blend state before they alternate: 1 changes the bindings every ten commands (the software
// device then takes and drops references), 16 is closer to a sorted render queue.
// Baselines: recording against a plain copy of a 208-byte record into the same list (2,000,
// 10,000 and 50,000 commands); replaying against the same commands through a plain switch that
// makes a null device call per context call, and through a switch calling the stand-in context.
// "per_item" is the time of one command.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/bench_support.h"

#include "engine/core/file_system.h"
#include "engine/render/constant_buffer.h"
#include "engine/render/gfx_device.h"
#include "engine/render/gfx_engine.h"
#include "engine/render/vertex_format.h"

namespace {

constexpr uint32_t kCommands = 50000;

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
  void record(uint32_t groups, uint32_t run) {
    hxGfxEngine& e = *engine;
    e.recordingList->size = 0;
    e.recordingAllocator->popMark();
    e.recordingAllocator->pushMark();
    hxConstantBuffer* skeleton = e.shared.constantBuffers[hxConstantsSkeletonIndex];
    const uint32_t stride = 36, offset = 0;
    for (uint32_t i = 0; i < groups; ++i) {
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

void BM_RecordCommands(benchmark::State& state) {
  const uint32_t commands = uint32_t(state.range(0));
  Frame frame;
  for (auto _ : state) {
    frame.record(commands / 10, 1);
    benchmark::DoNotOptimize(frame.engine->recordingList->data);
  }
  if (frame.engine->recordingList->size != commands) state.SkipWithError("a command was dropped");
  hxBenchPerItem(state, commands);
}
BENCHMARK(BM_RecordCommands)->Arg(2000)->Arg(10000)->Arg(50000);

// The baseline: one frame's group of ten commands copied whole, 208 bytes each, into the list.
void BM_RecordCopy(benchmark::State& state) {
  const uint32_t commands = uint32_t(state.range(0));
  Frame frame;
  frame.record(1, 1);
  hxRenderCommand group[10];
  for (uint32_t i = 0; i < 10; ++i) group[i] = frame.engine->recordingList->data[i];
  hxRenderCommandList* list = frame.engine->recordingList;
  for (auto _ : state) {
    list->size = 0;
    for (uint32_t i = 0; i < commands; ++i) {
      if (hxRenderCommand* command = list->append()) *command = group[i % 10];
      benchmark::ClobberMemory();
    }
    benchmark::DoNotOptimize(list->data);
  }
  list->size = 0;
  hxBenchPerItem(state, commands);
}
BENCHMARK(BM_RecordCopy)->Arg(2000)->Arg(10000)->Arg(50000);

void BM_ReplayCommands(benchmark::State& state) {
  Frame frame;
  hxGfxEngine& e = *frame.engine;
  for (auto _ : state) {
    state.PauseTiming();
    frame.record(kCommands / 10, uint32_t(state.range(0)));
    e.swapRenderCommandLists();
    state.ResumeTiming();
    e.flushRenderCommands();
  }
  if (e.context->context->failedDrawCount() + e.context->context->failedCallCount() != 0)
    state.SkipWithError(e.context->context->lastError());
  hxBenchPerItem(state, kCommands);
}
BENCHMARK(BM_ReplayCommands)->Arg(1)->Arg(16);

// A device call that does nothing, kept out of line as a device's entry point would be.
__attribute__((noinline)) void nullDeviceCall(const void* object, uint64_t value) {
  benchmark::DoNotOptimize(object);
  benchmark::DoNotOptimize(value);
}

// The recorded frame as (executor number, command) pairs for the switches.
struct Switched {
  std::vector<uint32_t> kinds;
  std::vector<const hxRenderCommand*> commands;
  explicit Switched(const hxRenderCommandList& list) {
    for (uint64_t i = 0; i < list.size; ++i) {
      uint32_t kind = hxExecNothing;
      for (uint32_t k = 0; k < hxRenderExecutorCount; ++k)
        if (hxRenderExecutors[k] == list.data[i].executor) kind = k;
      kinds.push_back(kind);
      commands.push_back(&list.data[i]);
    }
  }
};

// The baseline: the same commands through a plain switch, one null device call per context call
// the executor would make, reading the same payload words.
void BM_ReplaySwitchNullDevice(benchmark::State& state) {
  Frame frame;
  frame.record(kCommands / 10, uint32_t(state.range(0)));
  const Switched s(*frame.engine->recordingList);
  for (auto _ : state) {
    for (size_t i = 0; i < s.kinds.size(); ++i) {
      const hxRenderPayload& p = s.commands[i]->payload;
      switch (s.kinds[i]) {
        case hxExecUploadConstantBuffer:
          nullDeviceCall(p.upload.block, 0);
          nullDeviceCall(p.upload.contents, 16);
          nullDeviceCall(p.upload.block, 1);
          break;
        case hxExecSetShaderProgram:
          for (int stage = 0; stage < 5; ++stage) nullDeviceCall(p.program.program, uint64_t(stage));
          break;
        case hxExecSetPSShaderResources:
        case hxExecSetVSShaderResources:
          nullDeviceCall(p.shaderResources.views[0], p.shaderResources.startSlot);
          break;
        case hxExecSetBlendState:
          nullDeviceCall(p.blend.state, p.blend.sampleMask);
          break;
        case hxExecSetRasterizerState:
          nullDeviceCall(p.rasterizer.state, 0);
          break;
        case hxExecSetInputAssembler:
          nullDeviceCall(p.inputAssembler.vertexBuffers[0], p.inputAssembler.strides[0]);
          nullDeviceCall(p.inputAssembler.indexBuffer, p.inputAssembler.indexFormat);
          nullDeviceCall(p.inputAssembler.inputLayout, 0);
          nullDeviceCall(nullptr, p.inputAssembler.topology);
          break;
        case hxExecDraw:
          nullDeviceCall(nullptr, p.draw.vertexCount);
          break;
        default:
          nullDeviceCall(s.commands[i], s.kinds[i]);
          break;
      }
    }
  }
  hxBenchPerItem(state, kCommands);
}
BENCHMARK(BM_ReplaySwitchNullDevice)->Arg(1)->Arg(16);

// The same switch calling the stand-in context directly: what the context's own calls cost.
void BM_ReplaySwitchContext(benchmark::State& state) {
  Frame frame;
  hxGfxEngine& e = *frame.engine;
  for (auto _ : state) {
    state.PauseTiming();
    frame.record(kCommands / 10, uint32_t(state.range(0)));
    e.swapRenderCommandLists();
    const Switched s(*e.executingList);
    state.ResumeTiming();
    hxGpuContext* gpu = e.context->context;
    for (size_t i = 0; i < s.kinds.size(); ++i) {
      const hxRenderCommand* c = s.commands[i];
      const hxRenderPayload& p = c->payload;
      switch (s.kinds[i]) {
        case hxExecSetShaderProgram:
          gpu->setVertexShader(p.program.program->vertex);
          gpu->setHullShader(p.program.program->hull);
          gpu->setDomainShader(p.program.program->domain);
          gpu->setGeometryShader(p.program.program->geometry);
          gpu->setPixelShader(p.program.program->pixel);
          break;
        case hxExecSetPSShaderResources:
          gpu->setShaderResources(hxGpuStagePixel, p.shaderResources.startSlot, p.shaderResources.count,
                                  p.shaderResources.views);
          break;
        case hxExecSetBlendState:
          gpu->setBlendState(p.blend.state, p.blend.factor, p.blend.sampleMask);
          break;
        case hxExecSetRasterizerState:
          gpu->setRasterizerState(p.rasterizer.state);
          break;
        default:
          c->executor(e.device, e.context, c);
          break;
      }
    }
    state.PauseTiming();
    e.executingList->size = 0;
    e.executingAllocator->popMark();
    e.executingAllocator->pushMark();
    state.ResumeTiming();
  }
  hxBenchPerItem(state, kCommands);
}
BENCHMARK(BM_ReplaySwitchContext)->Arg(1)->Arg(16);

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
  hxBenchPerItem(state, kCommands);
}
BENCHMARK(BM_ReplayDispatch);

}  // namespace
