// The GL back end's costs beside the plain GL calls that do the same work on the same context.
// Clear and present: a 1334 x 750 RGBA8 back buffer cleared and presented through the graphics
// device with its back end (the clear on GL, the present's read-back into the bytes, a presenter
// that takes them), against glClearTexSubImage and glGetTextureSubImage on a bare GL texture.
// First-use upload: a 1024 x 1024 texture with its full mip chain (RGBA8, and BC3) made from its
// bytes by the back end at its first view, against glTextureStorage2D and one glTextureSubImage2D
// (or compressed) per mip of the same bytes; both wait for GL (glFinish).
// Buffer updates: a frame of 2,000 updates of 64 bytes each into one 4 MiB vertex buffer, each
// followed by a draw that reads the box (the back end uploads it then), against the same
// glNamedBufferSubData calls on a bare GL buffer.
// Textured quads: a frame of 10,000 draws of a quad into a 1 x 1 target, each after a 16-byte
// constant-buffer update, the texture changed every 10 draws and the pixel program every 100,
// through the device with its back end, against the same GL calls in a plain loop (the programs
// made from the same compiled containers, bound as their tables say); both wait for GL at the
// end of the frame. The 1 x 1 target leaves the CPU path.
// State changes: a frame of 10,000 draws of a small quad, each after changing one of two blend,
// two rasterizer and two depth-stencil states in turn, through the device (the back end applies
// what differs), against the same GL state calls and glDrawArrays made directly; both wait for GL
// at the end of the frame.
// Needs an OpenGL 4.5 core context: tools/bench.sh runs it with SDL_VIDEODRIVER=offscreen and
// LP_NUM_THREADS=2 (CI's two cores), unpinned (llvmpipe runs threads of its own).
#include "bench/bench_support.h"
#include "platform/gfx/context.h"
#include "platform/gfx/gl/gl_backend.h"
#include "platform/gfx/gl/gl_executor.h"
#include "platform/gfx/format.h"
#include "platform/gfx/gl/gl_format.h"
#include "platform/gfx/gpu.h"
#include "platform/gfx/shader_container.h"
#include "tests/support/compiled_program.h"

#include <cstdint>
#include <string>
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
  // Whether the back end is there; else the run is skipped, saying why.
  bool usable(benchmark::State& state) const {
    if (!gl) state.SkipWithError("no OpenGL 4.5 core context (SDL_VIDEODRIVER=offscreen?)");
    return gl != nullptr;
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
  if (!d.usable(state)) return;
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
  if (!d.usable(state)) return;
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

constexpr uint32_t kUploadSize = 1024;

// A kUploadSize texture of format with its full mip chain: the bytes of every mip, and the device
// texture made from them (immutable, for shaders), as each run makes it.
struct MipChain {
  std::vector<std::vector<uint8_t>> mips;
  std::vector<hxGpuSubresourceData> data;
  hxGpuTexture2DDesc desc;

  explicit MipChain(uint32_t format)
      : desc{kUploadSize, kUploadSize, 0, 1, format, {1, 0}, hxGpuUsageImmutable, hxGpuBindShaderResource, 0, 0} {
    for (uint32_t m = 0;; ++m) {
      const uint32_t size = hxGpuMipSize(kUploadSize, m);
      std::vector<uint8_t> bytes(hxGpuFormatSubresourceSize(format, size, size));
      for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 131 + m);
      mips.push_back(std::move(bytes));
      if (size == 1) break;
    }
    for (uint32_t m = 0; m < mips.size(); ++m) {
      const uint32_t size = hxGpuMipSize(kUploadSize, m);
      data.push_back({mips[m].data(), uint32_t(mips[m].size()), uint32_t(hxGpuFormatRowPitch(format, size)), 0});
    }
  }
  hxGpuTexture2D* create(hxGpuDevice* device) const {
    hxGpuTexture2D* texture = nullptr;
    device->createTexture2D(&desc, data.data(), &texture);
    return texture;
  }
};

void BM_GlFirstUseUpload(benchmark::State& state) {
  const uint32_t format = uint32_t(state.range(0));
  GlDevice d;
  if (!d.usable(state)) return;
  const MipChain chain(format);
  const hxGpuShaderResourceViewDesc viewDesc = {format, hxGpuSrvDimensionTexture2D, 0, hxGpuAllMips};
  // Any operation on the device's thread destroys what was released: a clear of a small target.
  const hxGpuTexture2DDesc smallDesc = {1, 1, 1, 1, hxGpuFormatR8G8B8A8Unorm, {1, 0}, hxGpuUsageDefault,
                                        hxGpuBindRenderTarget, 0, 0};
  hxGpuTexture2D* small = nullptr;
  d.device->createTexture2D(&smallDesc, nullptr, &small);
  const hxGpuRenderTargetViewDesc smallView = {hxGpuFormatR8G8B8A8Unorm, hxGpuRtvDimensionTexture2D, 0};
  hxGpuRenderTargetView* drain = nullptr;
  d.device->createRenderTargetView(small, &smallView, &drain);
  bool held = true;
  for (auto _ : state) {
    state.PauseTiming();
    hxGpuTexture2D* texture = chain.create(d.device);
    hxGpuShaderResourceView* view = nullptr;
    d.device->createShaderResourceView(texture, &viewDesc, &view);
    state.ResumeTiming();
    held = held && d.gl->shaderView(view) != 0;
    d.gl->functions().Finish();
    state.PauseTiming();
    view->release();
    texture->release();
    d.context->clearRenderTargetView(drain, kColor);
    state.ResumeTiming();
  }
  if (!held) state.SkipWithError("the texture has no GL storage");
  drain->release();
  small->release();
  hxBenchPerItem(state, 1);
}
BENCHMARK(BM_GlFirstUseUpload)->Arg(hxGpuFormatR8G8B8A8Unorm)->Arg(hxGpuFormatBc3Unorm)
    ->Unit(benchmark::kMillisecond)->UseRealTime();

// The same device texture made the same way, its bytes moved by the bare calls.
void BM_GlUploadBaseline(benchmark::State& state) {
  const uint32_t format = uint32_t(state.range(0));
  GlDevice d;
  if (!d.usable(state)) return;
  const MipChain chain(format);
  const hxGlFunctions& gl = d.gl->functions();
  const hxGlFormat* row = hxGlFormatLookup(format);
  const bool compressed = row->flags & hxGlFormatCompressed;
  const GLsizei mips = GLsizei(chain.mips.size());
  for (auto _ : state) {
    state.PauseTiming();
    hxGpuTexture2D* source = chain.create(d.device);
    const hxGpuTexture2D* bytes = source;
    state.ResumeTiming();
    GLuint texture = 0;
    gl.CreateTextures(GL_TEXTURE_2D, 1, &texture);
    gl.TextureStorage2D(texture, mips, row->internalFormat, kUploadSize, kUploadSize);
    for (GLsizei m = 0; m < mips; ++m) {
      const GLsizei size = GLsizei(hxGpuMipSize(kUploadSize, uint32_t(m)));
      if (compressed) {
        gl.CompressedTextureSubImage2D(texture, m, 0, 0, size, size, row->internalFormat,
                                       GLsizei(bytes->subresourceSize(uint32_t(m))),
                                       bytes->subresourceData(uint32_t(m)));
      } else {
        gl.TextureSubImage2D(texture, m, 0, 0, size, size, row->format, row->type, bytes->subresourceData(uint32_t(m)));
      }
    }
    gl.Finish();
    state.PauseTiming();
    gl.DeleteTextures(1, &texture);
    source->release();
    state.ResumeTiming();
  }
  hxBenchPerItem(state, 1);
}
BENCHMARK(BM_GlUploadBaseline)->Arg(hxGpuFormatR8G8B8A8Unorm)->Arg(hxGpuFormatBc3Unorm)
    ->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr uint32_t kBufferSize = 4u << 20, kUpdates = 2000, kUpdateBytes = 64;

void BM_GlBufferUpdates(benchmark::State& state) {
  GlDevice d;
  if (!d.usable(state)) return;
  static const char kSignature[] =
      "struct VS_IN{\nfloat4 P0:HX_POSITION0;\n};float4 main(VS_IN i):SV_POSITION0{return i.P0;}";
  hxGpuBlob* signature = nullptr;
  hxGpuCompile(kSignature, sizeof(kSignature) - 1, nullptr, "main", "vs_5_0", 0, 0, &signature, nullptr);
  const hxGpuInputElementDesc element = {"HX_POSITION", 0, hxGpuFormatR32G32B32A32Float, 0, 0, hxGpuInputPerVertex, 0};
  hxGpuInputLayout* layout = nullptr;
  d.device->createInputLayout(&element, 1, signature->bufferPointer(), signature->bufferSize(), &layout);
  signature->release();
  const uint8_t code[4] = {1, 2, 3, 4};
  hxGpuVertexShader* shader = nullptr;
  d.device->createVertexShader(code, 4, &shader);
  const hxGpuBufferDesc desc = {kBufferSize, hxGpuUsageDefault, hxGpuBindVertexBuffer, 0, 0, 0};
  hxGpuBuffer* buffer = nullptr;
  d.device->createBuffer(&desc, nullptr, &buffer);
  d.context->setInputLayout(layout);
  d.context->setVertexShader(shader);
  d.context->setPrimitiveTopology(hxGpuTopologyTriangleStrip);
  uint8_t bytes[kUpdateBytes];
  for (uint32_t i = 0; i < kUpdateBytes; ++i) bytes[i] = uint8_t(i);
  const uint32_t stride = 16, zero = 0;
  // The buffer's storage is made before the runs: they time the updates alone.
  d.context->setVertexBuffers(0, 1, &buffer, &stride, &zero);
  d.context->draw(4, 0);
  for (auto _ : state) {
    for (uint32_t u = 0; u < kUpdates; ++u) {
      const uint32_t offset = u * kUpdateBytes;
      const hxGpuBox box = {offset, 0, 0, offset + kUpdateBytes, 1, 1};
      d.context->updateSubresource(buffer, 0, &box, bytes, 0, 0);
      d.context->setVertexBuffers(0, 1, &buffer, &stride, &offset);
      d.context->draw(kUpdateBytes / stride, 0);
    }
  }
  if (d.gl->bufferName(buffer) == 0 || d.context->drawCount() == 0) state.SkipWithError("the buffer has no GL storage");
  d.context->clearState();
  for (hxGpuObject* o : std::initializer_list<hxGpuObject*>{buffer, shader, layout}) o->release();
  hxBenchPerItem(state, kUpdates);
}
BENCHMARK(BM_GlBufferUpdates)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_GlBufferUpdatesBaseline(benchmark::State& state) {
  GlDevice d;
  if (!d.usable(state)) return;
  const hxGlFunctions& gl = d.gl->functions();
  GLuint buffer = 0;
  gl.CreateBuffers(1, &buffer);
  std::vector<uint8_t> zeros(kBufferSize, 0);
  gl.NamedBufferStorage(buffer, kBufferSize, zeros.data(), GL_DYNAMIC_STORAGE_BIT);
  uint8_t bytes[kUpdateBytes];
  for (uint32_t i = 0; i < kUpdateBytes; ++i) bytes[i] = uint8_t(i);
  for (auto _ : state) {
    for (uint32_t u = 0; u < kUpdates; ++u) {
      gl.NamedBufferSubData(buffer, GLintptr(u * kUpdateBytes), kUpdateBytes, bytes);
    }
  }
  gl.DeleteBuffers(1, &buffer);
  hxBenchPerItem(state, kUpdates);
}
BENCHMARK(BM_GlBufferUpdatesBaseline)->Unit(benchmark::kMicrosecond)->UseRealTime();

constexpr uint32_t kQuads = 10000, kTextureEvery = 10, kProgramEvery = 100;

// The quad's strip (position, uv) and the compiled programs, shared by both loops.
struct QuadFrame {
  static constexpr float kVertices[16] = {-1, 1, 0, 0, -1, -1, 0, 1, 1, 1, 1, 0, 1, -1, 1, 1};
  std::vector<uint8_t> vertexProgram = program("vsQuad.vso");
  std::vector<uint8_t> pixelPrograms[2] = {program("psQuad.pso"), program("psQuadInverted.pso")};
  uint8_t texels[2][16] = {{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255},
                           {0, 0, 0, 255, 64, 64, 64, 255, 128, 128, 128, 255, 255, 255, 255, 255}};

  static std::vector<uint8_t> program(const char* name) {
    return hxTestCompiledProgram(std::string(HX_BENCH_PROGRAMS) + "/bench/" + name + "_hlsl");
  }
  bool loaded() const { return !vertexProgram.empty() && !pixelPrograms[0].empty() && !pixelPrograms[1].empty(); }
  // The constant of draw i: the quad moved a little each draw.
  static void offset(uint32_t i, float out[4]) {
    out[0] = float(i % 7) * 0.01f;
    out[1] = float(i % 5) * 0.01f;
    out[2] = out[3] = 0;
  }
};

void BM_GlTexturedQuads(benchmark::State& state) {
  GlDevice d;
  if (!d.usable(state)) return;
  const QuadFrame frame;
  if (!frame.loaded()) return state.SkipWithError("the compiled programs are missing");
  hxGpuDevice* device = d.device;
  hxGpuContext* context = d.context;
  std::vector<hxGpuObject*> made;
  auto keep = [&made](hxGpuObject* o) { if (o) made.push_back(o); };
  const hxGpuTexture2DDesc targetDesc = {1, 1, 1, 1, hxGpuFormatR8G8B8A8Unorm, {1, 0}, hxGpuUsageDefault,
                                         hxGpuBindRenderTarget, 0, 0};
  hxGpuTexture2D* target = nullptr;
  device->createTexture2D(&targetDesc, nullptr, &target);
  keep(target);
  const hxGpuRenderTargetViewDesc rtvDesc = {hxGpuFormatR8G8B8A8Unorm, hxGpuRtvDimensionTexture2D, 0};
  hxGpuRenderTargetView* rtv = nullptr;
  device->createRenderTargetView(target, &rtvDesc, &rtv);
  keep(rtv);
  hxGpuShaderResourceView* views[2] = {};
  for (int i = 0; i < 2; ++i) {
    const hxGpuTexture2DDesc desc = {2, 2, 1, 1, hxGpuFormatR8G8B8A8Unorm, {1, 0}, hxGpuUsageImmutable,
                                     hxGpuBindShaderResource, 0, 0};
    const hxGpuSubresourceData data = {frame.texels[i], 16, 8, 0};
    hxGpuTexture2D* t = nullptr;
    device->createTexture2D(&desc, &data, &t);
    keep(t);
    const hxGpuShaderResourceViewDesc viewDesc = {hxGpuFormatR8G8B8A8Unorm, hxGpuSrvDimensionTexture2D, 0, 1};
    device->createShaderResourceView(t, &viewDesc, &views[i]);
    keep(views[i]);
  }
  hxGpuVertexShader* vs = nullptr;
  device->createVertexShader(frame.vertexProgram.data(), frame.vertexProgram.size(), &vs);
  keep(vs);
  hxGpuPixelShader* ps[2] = {};
  for (int i = 0; i < 2; ++i) {
    device->createPixelShader(frame.pixelPrograms[i].data(), frame.pixelPrograms[i].size(), &ps[i]);
    keep(ps[i]);
  }
  const hxGpuInputElementDesc elements[2] = {
      {"HX_POSITION", 0, hxGpuFormatR32G32Float, 0, 0, hxGpuInputPerVertex, 0},
      {"HX_UV", 0, hxGpuFormatR32G32Float, 0, 8, hxGpuInputPerVertex, 0},
  };
  static const char kSignature[] = "float2 p : HX_POSITION0; float2 t : HX_UV0;";
  hxGpuInputLayout* layout = nullptr;
  device->createInputLayout(elements, 2, kSignature, sizeof(kSignature) - 1, &layout);
  keep(layout);
  const hxGpuBufferDesc vbDesc = {sizeof(QuadFrame::kVertices), hxGpuUsageImmutable, hxGpuBindVertexBuffer, 0, 0, 0};
  const hxGpuSubresourceData vbData = {QuadFrame::kVertices, sizeof(QuadFrame::kVertices), 0, 0};
  hxGpuBuffer* vertices = nullptr;
  device->createBuffer(&vbDesc, &vbData, &vertices);
  keep(vertices);
  const hxGpuBufferDesc cbDesc = {16, hxGpuUsageDefault, hxGpuBindConstantBuffer, 0, 0, 0};
  hxGpuBuffer* constants = nullptr;
  device->createBuffer(&cbDesc, nullptr, &constants);
  keep(constants);
  const hxGpuSamplerDesc point = {hxGpuFilterMinMagMipPoint, hxGpuAddressClamp, hxGpuAddressClamp, hxGpuAddressClamp,
                                  0, 1, 8, {0, 0, 0, 0}, 0, 1000};
  hxGpuSamplerState* sampler = nullptr;
  device->createSamplerState(&point, &sampler);
  keep(sampler);
  const hxGpuRasterizerDesc noCulling = {3, hxGpuCullNone, 0, 0, 0, 0, 1, 0, 0, 0};
  hxGpuRasterizerState* rasterizer = nullptr;
  device->createRasterizerState(&noCulling, &rasterizer);
  keep(rasterizer);

  context->setRenderTargets(1, &rtv, nullptr);
  const hxGpuViewport viewport = {0, 0, 1, 1, 0, 1};
  context->setViewports(1, &viewport);
  context->setRasterizerState(rasterizer);
  context->setInputLayout(layout);
  const uint32_t stride = 16, zero = 0;
  context->setVertexBuffers(0, 1, &vertices, &stride, &zero);
  context->setPrimitiveTopology(hxGpuTopologyTriangleStrip);
  context->setVertexShader(vs);
  context->setConstantBuffers(hxGpuStageVertex, 0, 1, &constants);
  context->setSamplers(hxGpuStagePixel, 0, 1, &sampler);
  const uint64_t drawsBefore = context->drawCount();
  for (auto _ : state) {
    for (uint32_t i = 0; i < kQuads; ++i) {
      if (i % kProgramEvery == 0) context->setPixelShader(ps[(i / kProgramEvery) & 1]);
      if (i % kTextureEvery == 0) context->setShaderResources(hxGpuStagePixel, 0, 1, &views[(i / kTextureEvery) & 1]);
      float offset[4];
      QuadFrame::offset(i, offset);
      context->updateSubresource(constants, 0, nullptr, offset, 0, 0);
      context->draw(4, 0);
    }
    d.gl->functions().Finish();
  }
  if (context->drawCount() - drawsBefore != uint64_t(state.iterations()) * kQuads ||
      d.gl->textureName(target) == 0) {
    state.SkipWithError("the draws were refused or the target has no GL storage");
  }
  context->clearState();
  for (hxGpuObject* o : made) o->release();
  hxBenchPerItem(state, kQuads);
}
BENCHMARK(BM_GlTexturedQuads)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same frame as plain GL calls: separable programs from the same containers, one pipeline,
// one vertex array, the constant block and texture unit the tables name.
void BM_GlTexturedQuadsBaseline(benchmark::State& state) {
  GlDevice d;
  if (!d.usable(state)) return;
  const QuadFrame frame;
  if (!frame.loaded()) return state.SkipWithError("the compiled programs are missing");
  const hxGlFunctions& gl = d.gl->functions();
  hxGpuShaderContainer vsTables, psTables[2];
  bool parsed = hxGpuShaderContainer::parse(frame.vertexProgram.data(), frame.vertexProgram.size(), hxGpuStageVertex,
                                            vsTables);
  for (int i = 0; i < 2; ++i) {
    parsed = parsed && hxGpuShaderContainer::parse(frame.pixelPrograms[i].data(), frame.pixelPrograms[i].size(),
                                                   hxGpuStagePixel, psTables[i]);
  }
  if (!parsed || vsTables.blockCount != 1 || psTables[0].pairCount != 1) {
    return state.SkipWithError("the compiled programs do not hold the tables expected");
  }
  GLuint vs = gl.CreateShaderProgramv(GL_VERTEX_SHADER, 1, &vsTables.glsl);
  GLuint ps[2];
  for (int i = 0; i < 2; ++i) ps[i] = gl.CreateShaderProgramv(GL_FRAGMENT_SHADER, 1, &psTables[i].glsl);
  GLuint pipeline = 0, vertexArray = 0, buffers[2] = {}, textures[2] = {}, sampler = 0, target = 0, framebuffer = 0;
  gl.CreateProgramPipelines(1, &pipeline);
  gl.BindProgramPipeline(pipeline);
  gl.UseProgramStages(pipeline, GL_VERTEX_SHADER_BIT, vs);
  gl.CreateBuffers(2, buffers);
  gl.NamedBufferStorage(buffers[0], sizeof(QuadFrame::kVertices), QuadFrame::kVertices, 0);
  gl.NamedBufferStorage(buffers[1], 16, nullptr, GL_DYNAMIC_STORAGE_BIT);
  gl.CreateVertexArrays(1, &vertexArray);
  gl.BindVertexArray(vertexArray);
  for (GLuint location = 0; location < 2; ++location) {
    gl.VertexArrayAttribFormat(vertexArray, location, 2, GL_FLOAT, GL_FALSE, location * 8);
    gl.VertexArrayAttribBinding(vertexArray, location, 0);
    gl.EnableVertexArrayAttrib(vertexArray, location);
  }
  gl.VertexArrayVertexBuffer(vertexArray, 0, buffers[0], 0, 16);
  gl.BindBufferBase(GL_UNIFORM_BUFFER, vsTables.blocks[0].binding, buffers[1]);
  gl.CreateTextures(GL_TEXTURE_2D, 2, textures);
  for (int i = 0; i < 2; ++i) {
    gl.TextureStorage2D(textures[i], 1, GL_RGBA8, 2, 2);
    gl.TextureSubImage2D(textures[i], 0, 0, 0, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, frame.texels[i]);
  }
  const GLuint unit = psTables[0].pairs[0].unit;
  gl.CreateSamplers(1, &sampler);
  gl.SamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GL_NEAREST_MIPMAP_NEAREST);
  gl.SamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  gl.BindSampler(unit, sampler);
  gl.CreateTextures(GL_TEXTURE_2D, 1, &target);
  gl.TextureStorage2D(target, 1, GL_RGBA8, 1, 1);
  gl.CreateFramebuffers(1, &framebuffer);
  gl.NamedFramebufferTexture(framebuffer, GL_COLOR_ATTACHMENT0, target, 0);
  gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
  gl.ViewportIndexedf(0, 0, 0, 1, 1);
  gl.Disable(GL_CULL_FACE);
  for (auto _ : state) {
    for (uint32_t i = 0; i < kQuads; ++i) {
      if (i % kProgramEvery == 0) gl.UseProgramStages(pipeline, GL_FRAGMENT_SHADER_BIT, ps[(i / kProgramEvery) & 1]);
      if (i % kTextureEvery == 0) gl.BindTextureUnit(unit, textures[(i / kTextureEvery) & 1]);
      float offset[4];
      QuadFrame::offset(i, offset);
      gl.NamedBufferSubData(buffers[1], 0, 16, offset);
      gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
    gl.Finish();
  }
  gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  gl.DeleteFramebuffers(1, &framebuffer);
  gl.DeleteTextures(1, &target);
  gl.DeleteTextures(2, textures);
  gl.DeleteSamplers(1, &sampler);
  gl.DeleteBuffers(2, buffers);
  gl.DeleteVertexArrays(1, &vertexArray);
  gl.DeleteProgramPipelines(1, &pipeline);
  gl.DeleteProgram(vs);
  gl.DeleteProgram(ps[0]);
  gl.DeleteProgram(ps[1]);
  hxBenchPerItem(state, kQuads);
}
BENCHMARK(BM_GlTexturedQuadsBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

constexpr uint32_t kStateDraws = 10000, kStateSide = 16;

// A compiled program of the engine's.
std::vector<uint8_t> engineProgram(const char* name) {
  return hxTestCompiledProgram(std::string(HX_SHADER_DIR) + "/engine/shaders/postprocess/" + name + "_hlsl");
}

// The post-process programs drawing a quad into a small target with a depth buffer, and the two
// states of each kind the runs alternate: alpha blending and adding; no bias and the engine's
// biased row; depth written and not.
struct StateScene {
  std::vector<hxGpuObject*> objects;
  hxGpuBlendState* blends[2] = {};
  hxGpuRasterizerState* rasterizers[2] = {};
  hxGpuDepthStencilState* depths[2] = {};
  bool ready = false;

  template <class T>
  T* hold(T* object) {
    if (object) objects.push_back(object);
    return object;
  }
  explicit StateScene(hxGpuDevice* device, hxGpuContext* context) {
    const std::vector<uint8_t> vs = engineProgram("postprocess.vso"), ps = engineProgram("none.pso");
    hxGpuVertexShader* vertex = nullptr;
    hxGpuPixelShader* pixel = nullptr;
    if (vs.empty() || ps.empty() || device->createVertexShader(vs.data(), vs.size(), &vertex) != hxGpuOk ||
        device->createPixelShader(ps.data(), ps.size(), &pixel) != hxGpuOk)
      return;
    hold(vertex);
    hold(pixel);
    const hxGpuInputElementDesc elements[2] = {
        {"HX_POSITION", 0, hxGpuFormatR32G32B32Float, 0, 0, hxGpuInputPerVertex, 0},
        {"HX_UV", 0, hxGpuFormatR32G32Float, 0, 12, hxGpuInputPerVertex, 0}};
    static const char kSignature[] = "float3 p : HX_POSITION0; float2 t : HX_UV0;";
    hxGpuInputLayout* layout = nullptr;
    device->createInputLayout(elements, 2, kSignature, sizeof(kSignature) - 1, &layout);
    const float quad[4][5] = {{-1, 1, 0.5f, 0, 0}, {-1, -1, 0.5f, 0, 1}, {1, 1, 0.5f, 1, 0}, {1, -1, 0.5f, 1, 1}};
    const hxGpuBufferDesc bufferDesc = {sizeof(quad), hxGpuUsageImmutable, hxGpuBindVertexBuffer, 0, 0, 0};
    const hxGpuSubresourceData data = {quad, sizeof(quad), 0, 0};
    hxGpuBuffer* vertices = nullptr;
    device->createBuffer(&bufferDesc, &data, &vertices);
    const hxGpuTexture2DDesc colorDesc = {kStateSide, kStateSide, 1, 1, hxGpuFormatR8G8B8A8Unorm, {1, 0}, hxGpuUsageDefault,
                                          hxGpuBindRenderTarget, 0, 0};
    const hxGpuTexture2DDesc depthDesc = {kStateSide, kStateSide, 1, 1, hxGpuFormatD24UnormS8Uint, {1, 0}, hxGpuUsageDefault,
                                          hxGpuBindDepthStencil, 0, 0};
    hxGpuTexture2D* color = nullptr;
    hxGpuTexture2D* depth = nullptr;
    device->createTexture2D(&colorDesc, nullptr, &color);
    device->createTexture2D(&depthDesc, nullptr, &depth);
    const hxGpuRenderTargetViewDesc colorView = {hxGpuFormatR8G8B8A8Unorm, hxGpuRtvDimensionTexture2D, 0};
    const hxGpuDepthStencilViewDesc depthView = {hxGpuFormatD24UnormS8Uint, hxGpuDsvDimensionTexture2D, 0, 0};
    hxGpuRenderTargetView* target = nullptr;
    hxGpuDepthStencilView* depthTarget = nullptr;
    if (!hold(layout) || !hold(vertices) || !hold(color) || !hold(depth)) return;
    device->createRenderTargetView(color, &colorView, &target);
    device->createDepthStencilView(depth, &depthView, &depthTarget);
    if (!hold(target) || !hold(depthTarget)) return;
    for (uint32_t i = 0; i < 2; ++i) {
      hxGpuBlendDesc blend = {};
      for (hxGpuRenderTargetBlendDesc& t : blend.renderTarget) {
        t = i ? hxGpuRenderTargetBlendDesc{1, hxGpuBlendOne, hxGpuBlendOne, hxGpuBlendOpAdd, hxGpuBlendOne, hxGpuBlendOne,
                                           hxGpuBlendOpAdd, hxGpuColorWriteAll}
              : hxGpuRenderTargetBlendDesc{1, hxGpuBlendSrcAlpha, hxGpuBlendInvSrcAlpha, hxGpuBlendOpAdd, hxGpuBlendSrcAlpha,
                                           hxGpuBlendInvSrcAlpha, hxGpuBlendOpAdd, hxGpuColorWriteAll};
      }
      device->createBlendState(&blend, &blends[i]);
      const hxGpuRasterizerDesc rasterizer = {hxGpuFillSolid, hxGpuCullNone, 1, i ? 1 : 0, i ? 1.0f : 0.0f,
                                              i ? 4.0f : 0.0f, 1, 0, 0, 0};
      device->createRasterizerState(&rasterizer, &rasterizers[i]);
      const hxGpuStencilOpDesc face = {hxGpuStencilKeep, hxGpuStencilKeep, hxGpuStencilKeep, hxGpuCompareAlways};
      const hxGpuDepthStencilDesc depthStencil = {1, i ? hxGpuDepthWriteZero : hxGpuDepthWriteAll, hxGpuCompareLessEqual,
                                                  0, 0, 0, face, face};
      device->createDepthStencilState(&depthStencil, &depths[i]);
      if (!hold(blends[i]) || !hold(rasterizers[i]) || !hold(depths[i])) return;
    }
    const uint32_t stride = 20, offset = 0;
    context->setVertexBuffers(0, 1, &vertices, &stride, &offset);
    context->setInputLayout(layout);
    context->setPrimitiveTopology(hxGpuTopologyTriangleStrip);
    context->setVertexShader(vertex);
    context->setPixelShader(pixel);
    context->setRenderTargets(1, &target, depthTarget);
    const hxGpuViewport viewport = {0, 0, float(kStateSide), float(kStateSide), 0, 1};
    context->setViewports(1, &viewport);
    setStates(context, 0, 0, 0);
    context->draw(4, 0);
    ready = context->drawCount() == 1;
  }
  void setStates(hxGpuContext* context, uint32_t blend, uint32_t rasterizer, uint32_t depth) {
    context->setBlendState(blends[blend], nullptr, 0xFFFFFFFF);
    context->setRasterizerState(rasterizers[rasterizer]);
    context->setDepthStencilState(depths[depth], 0);
  }
  void release(hxGpuContext* context) {
    context->clearState();
    for (hxGpuObject* o : objects) o->release();
  }
};

void BM_GlStateChanges(benchmark::State& state) {
  GlDevice d;
  if (!d.usable(state)) return;
  StateScene scene(d.device, d.context);
  if (!scene.ready) state.SkipWithError("the engine's post-process programs did not draw (hx_shaders built?)");
  for (auto _ : state) {
    if (!scene.ready) break;
    for (uint32_t i = 0; i < kStateDraws; ++i) {
      // Each draw changes one kind, in turn: blend, rasterizer, depth-stencil, each to the other
      // of its two and back every six draws.
      const uint32_t phase = i % 6, to = phase < 3 ? 1 : 0;
      switch (phase % 3) {
        case 0: d.context->setBlendState(scene.blends[to], nullptr, 0xFFFFFFFF); break;
        case 1: d.context->setRasterizerState(scene.rasterizers[to]); break;
        default: d.context->setDepthStencilState(scene.depths[to], 0); break;
      }
      d.context->draw(4, 0);
    }
    d.gl->functions().Finish();
  }
  scene.release(d.context);
  hxBenchPerItem(state, kStateDraws);
}
BENCHMARK(BM_GlStateChanges)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same scene set up through the device, then the calls the back end makes for each change
// (written out here) and the draws, on GL directly.
void BM_GlStateChangesBaseline(benchmark::State& state) {
  GlDevice d;
  if (!d.usable(state)) return;
  StateScene scene(d.device, d.context);
  if (!scene.ready) state.SkipWithError("the engine's post-process programs did not draw (hx_shaders built?)");
  const hxGlFunctions& gl = d.gl->functions();
  auto offsets = [&](bool on) {
    for (GLenum cap : {GL_POLYGON_OFFSET_FILL, GL_POLYGON_OFFSET_LINE, GL_POLYGON_OFFSET_POINT}) {
      if (on) {
        gl.Enable(cap);
      } else {
        gl.Disable(cap);
      }
    }
  };
  // The biased row's offsets stay set while its bias is off: the back end sets them once.
  if (gl.PolygonOffsetClamp) {
    gl.PolygonOffsetClamp(4, 1, 1);
  } else {
    gl.PolygonOffset(4, 1);
  }
  for (auto _ : state) {
    if (!scene.ready) break;
    for (uint32_t i = 0; i < kStateDraws; ++i) {
      switch (i % 6) {
        case 0: gl.BlendFuncSeparate(GL_ONE, GL_ONE, GL_ONE, GL_ONE); break;
        case 1: offsets(true); break;
        case 2: gl.DepthMask(GL_FALSE); break;
        case 3: gl.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); break;
        case 4: offsets(false); break;
        default: gl.DepthMask(GL_TRUE); break;
      }
      gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
    gl.Finish();
  }
  scene.release(d.context);
  hxBenchPerItem(state, kStateDraws);
}
BENCHMARK(BM_GlStateChangesBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
