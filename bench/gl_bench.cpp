// The GL back end's costs beside the plain GL calls that do the same work on the same context.
// Clear and present: a 1334 x 750 RGBA8 back buffer cleared and presented through the graphics
// device with its back end (the clear on GL, the present's read-back into the bytes, a presenter
// that takes them), against glClearTexSubImage and glGetTextureSubImage on a bare GL texture.
// Needs an OpenGL 4.5 core context: tools/bench.sh runs it with SDL_VIDEODRIVER=offscreen and
// LP_NUM_THREADS=2 (CI's two cores), unpinned (llvmpipe runs threads of its own).
#include "bench/bench_support.h"
#include "platform/gfx/context.h"
#include "platform/gfx/gl/gl_backend.h"
#include "platform/gfx/gl/gl_executor.h"
#include "platform/gfx/gpu.h"

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace {

constexpr uint32_t kWidth = 1334, kHeight = 750;
const float kColor[4] = {0.25f, 0.5f, 0.75f, 1.0f};

// A device and context with the GL back end, made for one benchmark run.
struct GlDevice {
  hxGpuDevice* device = nullptr;
  hxGpuContext* context = nullptr;
  hxGlExecutor* gl = nullptr;

  GlDevice() {
    hxGpuGlRegister();
    hxGpuCreateDevice(hxGpuDriverHardware, 0, nullptr, 0, hxGpuSdkVersion, &device, nullptr, &context);
    hxGpuSetExecutorFactory(nullptr);
    gl = hxGlExecutor::of(device);
  }
  ~GlDevice() {
    if (context) context->release();
    if (device) device->release();
  }
};

int gWindow;  // the swap chain's window: only the presenter below sees it

bool takeFrame(void*, const void* pixels, uint32_t, uint32_t, uint32_t, uint32_t) {
  benchmark::DoNotOptimize(pixels);
  return true;
}

void BM_GlClearPresent(benchmark::State& state) {
  GlDevice d;
  if (!d.gl) {
    state.SkipWithError("no OpenGL 4.5 core context (SDL_VIDEODRIVER=offscreen?)");
    return;
  }
  hxGpuDisplayDevice* display = nullptr;
  hxGpuAdapter* adapter = nullptr;
  hxGpuFactory* factory = nullptr;
  d.device->queryDisplayDevice(&display);
  display->getParent(&adapter);
  adapter->getParent(&factory);
  const hxGpuSwapChainDesc desc = {{kWidth, kHeight, {60, 1}, hxGpuFormatR8G8B8A8Unorm, 0, 0}, {1, 0}, 0x20, 1,
                                   &gWindow, 1, 0, 0};
  hxGpuSwapChain* chain = nullptr;
  factory->createSwapChain(d.device, &desc, &chain);
  for (hxGpuObject* o : std::initializer_list<hxGpuObject*>{factory, adapter, display}) o->release();
  hxGpuTexture2D* buffer = nullptr;
  chain->getBuffer(0, &buffer);
  const hxGpuRenderTargetViewDesc viewDesc = {hxGpuFormatR8G8B8A8Unorm, hxGpuRtvDimensionTexture2D, 0};
  hxGpuRenderTargetView* view = nullptr;
  d.device->createRenderTargetView(buffer, &viewDesc, &view);
  hxGpuSetPresenter(takeFrame);
  for (auto _ : state) {
    d.context->clearRenderTargetView(view, kColor);
    chain->present(0, 0);
  }
  hxGpuSetPresenter(nullptr);
  if (d.gl->textureName(buffer) == 0) state.SkipWithError("the back buffer has no GL storage");
  for (hxGpuObject* o : std::initializer_list<hxGpuObject*>{view, buffer, chain}) o->release();
  hxBenchPerItem(state, 1);
}
BENCHMARK(BM_GlClearPresent)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_GlClearReadBackBaseline(benchmark::State& state) {
  GlDevice d;
  if (!d.gl) {
    state.SkipWithError("no OpenGL 4.5 core context (SDL_VIDEODRIVER=offscreen?)");
    return;
  }
  const hxGlFunctions& gl = d.gl->functions();
  GLuint texture = 0;
  gl.CreateTextures(GL_TEXTURE_2D, 1, &texture);
  gl.TextureStorage2D(texture, 1, GL_RGBA8, kWidth, kHeight);
  std::vector<uint8_t> bytes(size_t(kWidth) * kHeight * 4);
  const uint8_t texel[4] = {64, 128, 191, 255};
  for (auto _ : state) {
    gl.ClearTexSubImage(texture, 0, 0, 0, 0, kWidth, kHeight, 1, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    gl.GetTextureSubImage(texture, 0, 0, 0, 0, kWidth, kHeight, 1, GL_RGBA, GL_UNSIGNED_BYTE, GLsizei(bytes.size()),
                          bytes.data());
    benchmark::DoNotOptimize(bytes.data());
  }
  gl.DeleteTextures(1, &texture);
  hxBenchPerItem(state, 1);
}
BENCHMARK(BM_GlClearReadBackBaseline)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace
