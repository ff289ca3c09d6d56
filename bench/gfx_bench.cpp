// Replays 100,000 context calls the way a frame's render commands issue them: per draw a
// shader pair, a constant block, a texture, the input assembler (vertex and index buffer,
// layout, topology), now and then a blend or rasterizer state, and an indexed draw of a
// 36-index box. Objects alternate so that most calls really change a binding. Reports the
// time per call with the call log off. The baseline makes the same calls on a plain record of
// the bindings: stores only, no validation and no reference counts. A third case replays on a
// device with a back end whose operations are all empty: the seam's own cost per draw.
#include "bench/bench_support.h"
#include "platform/gfx/context.h"
#include "platform/gfx/executor.h"
#include "platform/gfx/gpu.h"
#include "platform/os/clock.h"
#include "tests/platform/swap_chain_helper.h"

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// A back end that does nothing in any operation.
class EmptyExecutor final : public hxGpuExecutor {
 public:
  const char* name() const override { return "empty"; }
};

struct Scene {
  hxGpuDevice* device = nullptr;
  hxGpuContext* context = nullptr;
  hxGpuVertexShader* vs[2] = {};
  hxGpuPixelShader* ps[2] = {};
  hxGpuBuffer* constants[4] = {};
  hxGpuShaderResourceView* views[8] = {};
  hxGpuBuffer* vertices[2] = {};
  hxGpuBuffer* indices = nullptr;
  hxGpuInputLayout* layout = nullptr;
  hxGpuBlendState* blend[2] = {};
  hxGpuRasterizerState* raster[2] = {};
  std::vector<hxGpuObject*> owned;

  explicit Scene(hxGpuExecutorFactory backEnd = nullptr) {
    hxGpuSetExecutorFactory(backEnd);
    hxGpuCreateDevice(hxGpuDriverHardware, 0, nullptr, 0, hxGpuSdkVersion, &device, nullptr, &context);
    hxGpuSetExecutorFactory(nullptr);
    const uint8_t code[16] = {};
    for (int i = 0; i < 2; ++i) {
      device->createVertexShader(code, sizeof(code), &vs[i]);
      device->createPixelShader(code, sizeof(code), &ps[i]);
      keep(vs[i]);
      keep(ps[i]);
    }
    for (hxGpuBuffer*& b : constants) {
      hxGpuBufferDesc d = {384, hxGpuUsageDynamic, hxGpuBindConstantBuffer, hxGpuCpuAccessWrite, 0, 0};
      device->createBuffer(&d, nullptr, &b);
      keep(b);
    }
    for (hxGpuShaderResourceView*& v : views) {
      hxGpuTexture2DDesc t = {16, 16, 1, 1, 28, {1, 0}, hxGpuUsageDefault, hxGpuBindShaderResource, 0, 0};
      hxGpuTexture2D* texture = nullptr;
      device->createTexture2D(&t, nullptr, &texture);
      hxGpuShaderResourceViewDesc d = {28, hxGpuSrvDimensionTexture2D, 0, 1};
      device->createShaderResourceView(texture, &d, &v);
      texture->release();
      keep(v);
    }
    for (hxGpuBuffer*& b : vertices) {
      hxGpuBufferDesc d = {24 * 32, hxGpuUsageDefault, hxGpuBindVertexBuffer, 0, 0, 0};
      device->createBuffer(&d, nullptr, &b);
      keep(b);
    }
    std::vector<uint16_t> box(36);
    for (size_t i = 0; i < box.size(); ++i) box[i] = uint16_t(i % 24);
    hxGpuBufferDesc id = {72, hxGpuUsageImmutable, hxGpuBindIndexBuffer, 0, 0, 0};
    hxGpuSubresourceData data = {box.data(), 72, 0, 0};
    device->createBuffer(&id, &data, &indices);
    keep(indices);
    const std::string signature =
        "struct VS_IN{\nfloat3 P0:HX_POSITION0;\nfloat3 N0:HX_NORMAL0;\nfloat2 U0:HX_UV0;\n};"
        "float4 main(VS_IN i):SV_POSITION0{return float4(i.P0, 1.0);}";
    hxGpuBlob* blob = nullptr;
    hxGpuCompile(signature.data(), signature.size(), nullptr, "main", "vs_5_0", 0x8002, 0, &blob, nullptr);
    const hxGpuInputElementDesc elements[3] = {{"HX_POSITION", 0, 6, 0, 0, 0, 0},
                                               {"HX_NORMAL", 0, 6, 0, 12, 0, 0},
                                               {"HX_UV", 0, 16, 0, 24, 0, 0}};
    device->createInputLayout(elements, 3, blob->bufferPointer(), blob->bufferSize(), &layout);
    blob->release();
    keep(layout);
    for (int i = 0; i < 2; ++i) {
      hxGpuBlendDesc b = {};
      b.renderTarget[0] = {uint32_t(i), hxGpuBlendSrcAlpha, hxGpuBlendInvSrcAlpha, hxGpuBlendOpAdd,
                           hxGpuBlendSrcAlpha, hxGpuBlendInvSrcAlpha, hxGpuBlendOpAdd, hxGpuColorWriteAll};
      device->createBlendState(&b, &blend[i]);
      keep(blend[i]);
      hxGpuRasterizerDesc r = {hxGpuFillSolid, i ? uint32_t(hxGpuCullBack) : uint32_t(hxGpuCullNone), 1, 0, 0, 0, 1, 0, 0, 0};
      device->createRasterizerState(&r, &raster[i]);
      keep(raster[i]);
    }
  }
  ~Scene() {
    context->clearState();
    for (hxGpuObject* o : owned) o->release();
    context->release();
    device->release();
  }
  void keep(hxGpuObject* o) { owned.push_back(o); }
};

constexpr int kDraws = 10000;
constexpr int kCallsPerDraw = 10;

void replay(benchmark::State& state, Scene& s) {
  hxGpuContext* c = s.context;
  const float factor[4] = {0, 0, 0, 0};
  const uint32_t stride = 32, offset = 0;
  for (auto _ : state) {
    for (int d = 0; d < kDraws; ++d) {
      c->setVertexShader(s.vs[d & 1]);
      c->setPixelShader(s.ps[(d >> 1) & 1]);
      c->setConstantBuffers(hxGpuStagePixel, 10, 1, &s.constants[d & 3]);
      c->setShaderResources(hxGpuStagePixel, 15, 1, &s.views[d & 7]);
      c->setVertexBuffers(0, 1, &s.vertices[(d >> 2) & 1], &stride, &offset);
      c->setIndexBuffer(s.indices, hxGpuFormatR16Uint, 0);
      c->setInputLayout(s.layout);
      c->setPrimitiveTopology(hxGpuTopologyTriangleList);
      if (d & 8) {
        c->setBlendState(s.blend[(d >> 4) & 1], factor, 0xFFFFFFFFu);
      } else {
        c->setRasterizerState(s.raster[(d >> 4) & 1]);
      }
      c->drawIndexed(36, 0, 0);
    }
  }
  if (c->failedDrawCount() != 0 || c->failedCallCount() != 0) state.SkipWithError("a replayed call was refused");
  hxBenchPerItem(state, kDraws * kCallsPerDraw);
}

void BM_ContextCallReplay(benchmark::State& state) {
  Scene s;
  replay(state, s);
}
BENCHMARK(BM_ContextCallReplay)->Unit(benchmark::kMicrosecond);

void BM_ContextCallReplayEmptyBackEnd(benchmark::State& state) {
  Scene s([](hxGpuDevice*, hxGpuContext*) -> hxGpuExecutor* { return new EmptyExecutor; });
  if (std::string(s.device->backendName()) != "empty") state.SkipWithError("no back end attached");
  replay(state, s);
}
BENCHMARK(BM_ContextCallReplayEmptyBackEnd)->Unit(benchmark::kMicrosecond);

// The baseline's context: each call stores its arguments, out of line as a device call is.
struct PlainContext {
  const void* bindings[12] = {};
  uint64_t draws = 0;
  __attribute__((noinline)) void set(int slot, const void* object) { bindings[slot] = object; }
  __attribute__((noinline)) void drawIndexed(uint32_t count) { draws += count; }
};

void BM_PlainRecordReplay(benchmark::State& state) {
  Scene s;
  PlainContext c;
  for (auto _ : state) {
    for (int d = 0; d < kDraws; ++d) {
      c.set(0, s.vs[d & 1]);
      c.set(1, s.ps[(d >> 1) & 1]);
      c.set(2, s.constants[d & 3]);
      c.set(3, s.views[d & 7]);
      c.set(4, s.vertices[(d >> 2) & 1]);
      c.set(5, s.indices);
      c.set(6, s.layout);
      c.set(7, nullptr);
      if (d & 8) {
        c.set(8, s.blend[(d >> 4) & 1]);
      } else {
        c.set(9, s.raster[(d >> 4) & 1]);
      }
      c.drawIndexed(36);
    }
    benchmark::DoNotOptimize(c.bindings);
  }
  hxBenchPerItem(state, kDraws * kCallsPerDraw);
}
BENCHMARK(BM_PlainRecordReplay)->Unit(benchmark::kMicrosecond);

}  // namespace

// ---------------------------------------------------------------------------------------------
// The wait for the vertical blank: presents with sync interval 1 to a presenter that does nothing,
// so each frame is the wait alone. Reports the CPU the calling thread spends per frame
// ("cpu_per_frame") and how far each frame's interval strays from the 60 Hz period at most and on
// average ("jitter_max", "jitter_mean"). The baseline polls the clock over the last stretch of
// each wait, as the swap chain once did.
namespace {

bool presentNothing(void*, const void*, uint32_t, uint32_t, uint32_t, uint32_t, uint64_t) { return true; }

uint64_t threadCpuNanoseconds() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return uint64_t(ts.tv_sec) * 1000000000ull + uint64_t(ts.tv_nsec);
}

void pollingWait(uint64_t* lastPresent) {
  const uint64_t period = hxOsQueryFrequency() / 60u;
  const uint64_t now = hxOsQueryCounter();
  if (*lastPresent != 0 && now - *lastPresent < period) {
    const uint64_t due = *lastPresent + period;
    for (uint64_t t = now; t < due; t = hxOsQueryCounter()) {
      const uint64_t left = due - t;
      if (left > 2000000u) hxOsSleep(uint32_t((left - 1000000u) / 1000000u));
    }
    *lastPresent = due;
  } else {
    *lastPresent = now;
  }
}

template <typename Frame>
void waitFrames(benchmark::State& state, Frame frame) {
  const double period = 1e9 / 60.0;
  frame();
  uint64_t last = hxOsQueryCounter();
  const uint64_t cpu0 = threadCpuNanoseconds();
  double strayMax = 0.0, straySum = 0.0;
  for (auto _ : state) {
    frame();
    const uint64_t now = hxOsQueryCounter();
    const double stray = std::fabs(double(now - last) - period);
    strayMax = std::max(strayMax, stray);
    straySum += stray;
    last = now;
  }
  const double frames = double(state.iterations());
  state.counters["cpu_per_frame"] = double(threadCpuNanoseconds() - cpu0) * 1e-9 / frames;
  state.counters["jitter_max"] = strayMax * 1e-9;
  state.counters["jitter_mean"] = straySum * 1e-9 / frames;
}

void BM_VerticalBlankWait(benchmark::State& state) {
  hxGpuDevice* device = nullptr;
  hxGpuContext* context = nullptr;
  hxGpuCreateDevice(hxGpuDriverHardware, 0, nullptr, 0, hxGpuSdkVersion, &device, nullptr, &context);
  int window = 0;
  hxGpuSwapChainDesc desc = {{4, 2, {60, 1}, 28, 0, 0}, {1, 0}, 0x20, 2, &window, 1, 0, 0};
  hxGpuSwapChain* chain = nullptr;
  hxTestCreateSwapChain(device, desc, &chain);
  hxGpuSetPresenter(presentNothing);
  waitFrames(state, [&] { chain->present(1, 0); });
  hxGpuSetPresenter(nullptr);
  chain->release();
  context->release();
  device->release();
}

void BM_VerticalBlankWaitPollingBaseline(benchmark::State& state) {
  uint64_t lastPresent = 0;
  waitFrames(state, [&] { pollingWait(&lastPresent); });
}

BENCHMARK(BM_VerticalBlankWait)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);
BENCHMARK(BM_VerticalBlankWaitPollingBaseline)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
