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
// Forward scene: whole frames of the engine's own path at 1334 x 750 (collection, the shadow
// pass, the forward passes, the default bloom graph) over a floor and 200 lit boxes (100 of one
// model, drawn as instanced runs, and 100 of models of their own) under a casting sun and a sky
// light, against the same frames over the floor alone; both wait for GL at the end of each frame.
// Needs an OpenGL 4.5 core context: tools/bench.sh runs it with SDL_VIDEODRIVER=offscreen and
// LP_NUM_THREADS=2 (CI's two cores), unpinned (llvmpipe runs threads of its own).
#include "bench/bench_support.h"
#include "bench/gl_quad.h"
#include "engine/core/file_system.h"
#include "engine/core/heap.h"
#include "engine/core/log.h"
#include "engine/render/gfx_device.h"
#include "engine/render/gfx_engine.h"
#include "engine/render/light.h"
#include "engine/render/renderable.h"
#include "engine/render/renderer.h"
#include "engine/render/scene/forward_renderer.h"
#include "engine/render/scene/postprocess/post_process_graph.h"
#include "engine/render/scene/render_layer.h"
#include "engine/render/scene/render_queue.h"
#include "engine/render/scene/render_scene.h"
#include "engine/render/scene/render_view.h"
#include "engine/render/scene/scene_preparation.h"
#include "engine/render/scene/scene_render.h"
#include "tools/content/render_files.h"
#include "platform/gfx/context.h"
#include "platform/gfx/gl/gl_backend.h"
#include "platform/gfx/gl/gl_executor.h"
#include "platform/gfx/format.h"
#include "platform/gfx/gl/gl_format.h"
#include "platform/gfx/gpu.h"
#include "platform/gfx/shader_container.h"
#include "tests/platform/swap_chain_helper.h"
#include "tests/support/compiled_program.h"

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <initializer_list>
#include <vector>

#include <unistd.h>

namespace {

// The full-size target used by the clear-and-present runs, the quad scene's argument 0 and the
// forward scene's colour target and layer: 1334 x 750 RGBA8 is 4,002,000 bytes per read-back.
constexpr uint32_t kWidth = 1334, kHeight = 750;
// The clear colour shared by the device runs; the bare baseline clears with the bytes {64, 128,
// 191, 255}, which are these four values times 255 rounded (0.25 x 255 = 63.75 gives 64, 0.75 x
// 255 = 191.25 gives 191).
const float kColor[4] = {0.25f, 0.5f, 0.75f, 1.0f};

// A device and context with the GL back end, made for one benchmark run.
struct GlDevice {
  // Owned: released in the destructor, and only if creation filled it in.
  hxGpuDevice* device = nullptr;
  hxGpuContext* context = nullptr;
  // Not owned; it stays null when the device has no GL back end, which usable() turns into a
  // skipped run.
  hxGlExecutor* gl = nullptr;

  // Each benchmark builds its own GlDevice, so every run starts with fresh GL objects and no
  // bindings left by an earlier run.
  GlDevice() {
    hxGpuGlRegister();
    hxGpuCreateDevice(hxGpuDriverHardware, 0, nullptr, 0, hxGpuSdkVersion, &device, nullptr, &context);
    // Clearing the factory right after creation means no executor factory stays set for devices
    // created later in the process.
    hxGpuSetExecutorFactory(nullptr);
    // A null result here means no back end was attached, usually for lack of a 4.5 core context;
    // nothing below checks gl again, so callers must test usable() first.
    gl = hxGlExecutor::of(device);
  }
  // Whether the back end is there; else the run is skipped, saying why.
  bool usable(benchmark::State& state) const {
    // The skip reason suggests the offscreen SDL driver, because without a display that is the
    // usual reason the context is missing.
    if (!gl) state.SkipWithError("no OpenGL 4.5 core context (SDL_VIDEODRIVER=offscreen?)");
    // Callers return as soon as this is false, because every run below reaches through gl to the
    // GL functions.
    return gl != nullptr;
  }
  // Context before device, each only if created, so a failed creation leaves nothing to release.
  ~GlDevice() {
    if (context) context->release();
    if (device) device->release();
  }
};

// Only its address is used, as the window field of the swap-chain descriptions; its value is never
// read here.
int gWindow;  // the swap chain's window: only the presenter below sees it

// The presenter installed during present-timed runs: it takes the read-back pixels and reports
// success, so the timing covers the read-back but no copy or display.
bool takeFrame(void*, const void* pixels, uint32_t, uint32_t, uint32_t, uint32_t, uint64_t) {
  // Marks the pointer as used so the compiler cannot treat the presented bytes as dead.
  benchmark::DoNotOptimize(pixels);
  return true;
}

// Times one clear of the back buffer plus one present; the swap chain comes from the factory
// reached by walking display device, adapter and factory parents, not from the test helper.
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
  // The three parents are needed only to reach the factory; they are released once the chain
  // exists.
  for (hxGpuObject* o : std::initializer_list<hxGpuObject*>{factory, adapter, display}) o->release();
  hxGpuTexture2D* buffer = nullptr;
  chain->getBuffer(0, &buffer);
  const hxGpuRenderTargetViewDesc viewDesc = {hxGpuFormatR8G8B8A8Unorm, hxGpuRtvDimensionTexture2D, 0};
  hxGpuRenderTargetView* view = nullptr;
  d.device->createRenderTargetView(buffer, &viewDesc, &view);
  // Installed only for the timed loop and removed right after it, so no later run passes its
  // frames to takeFrame.
  hxGpuSetPresenter(takeFrame);
  for (auto _ : state) {
    d.context->clearRenderTargetView(view, kColor);
    // Sync interval 0, so present does not wait for a vertical blank; the time is the read-back
    // into bytes and the presenter.
    chain->present(0, 0);
  }
  hxGpuSetPresenter(nullptr);
  // Checked after timing: a back buffer that never got a GL texture would make the numbers
  // meaningless, so the run is reported as skipped instead.
  if (d.gl->textureName(buffer) == 0) state.SkipWithError("the back buffer has no GL storage");
  for (hxGpuObject* o : std::initializer_list<hxGpuObject*>{view, buffer, chain}) o->release();
  hxBenchPerItem(state, 1);
}
BENCHMARK(BM_GlClearPresent)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Times the bare-GL counterpart of clear plus present: glClearTexSubImage fills the texture and
// glGetTextureSubImage copies all 1334 x 750 x 4 bytes back into host memory.
void BM_GlClearReadBackBaseline(benchmark::State& state) {
  GlDevice d;
  if (!d.usable(state)) return;
  const hxGlFunctions& gl = d.gl->functions();
  GLuint texture = 0;
  gl.CreateTextures(GL_TEXTURE_2D, 1, &texture);
  gl.TextureStorage2D(texture, 1, GL_RGBA8, kWidth, kHeight);
  // Sized for the whole level, because glGetTextureSubImage refuses the copy when the buffer size
  // given is smaller than the image.
  std::vector<uint8_t> bytes(size_t(kWidth) * kHeight * 4);
  const uint8_t texel[4] = {64, 128, 191, 255};
  for (auto _ : state) {
    gl.ClearTexSubImage(texture, 0, 0, 0, 0, kWidth, kHeight, 1, GL_RGBA, GL_UNSIGNED_BYTE, texel);
    gl.GetTextureSubImage(texture, 0, 0, 0, 0, kWidth, kHeight, 1, GL_RGBA, GL_UNSIGNED_BYTE, GLsizei(bytes.size()),
                          bytes.data());
    // Keeps the read-back bytes observable so the copy is not dropped as dead.
    benchmark::DoNotOptimize(bytes.data());
  }
  gl.DeleteTextures(1, &texture);
  hxBenchPerItem(state, 1);
}
BENCHMARK(BM_GlClearReadBackBaseline)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Edge of the upload textures; each mip level takes the size hxGpuMipSize gives for it, down to a
// 1 x 1 level.
constexpr uint32_t kUploadSize = 1024;

// A kUploadSize texture of format with its full mip chain: the bytes of every mip, and the device
// texture made from them (immutable, for shaders), as each run makes it.
struct MipChain {
  // One byte vector per mip level, largest first; they live as long as the chain because data
  // points into them.
  std::vector<std::vector<uint8_t>> mips;
  // One subresource entry per mip, pointing at mips[m], with that level's row pitch for the
  // format.
  std::vector<hxGpuSubresourceData> data;
  hxGpuTexture2DDesc desc;

  // The descriptor's mip count is 0 while data holds an entry for every level down to 1 x 1.
  explicit MipChain(uint32_t format)
      : desc{kUploadSize, kUploadSize, 0, 1, format, {1, 0}, hxGpuUsageImmutable, hxGpuBindShaderResource, 0, 0} {
    // Stops only when a level of size 1 has been added, so the level count follows from
    // hxGpuMipSize and kUploadSize alone.
    for (uint32_t m = 0;; ++m) {
      const uint32_t size = hxGpuMipSize(kUploadSize, m);
      // The byte count comes from the format, so the same loop gives RGBA8 rows or BC3 blocks for
      // the same edge.
      std::vector<uint8_t> bytes(hxGpuFormatSubresourceSize(format, size, size));
      // Bytes vary by position and level, so no two levels hold the same contents; for BC3 they
      // are taken as block data as they stand.
      for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 131 + m);
      mips.push_back(std::move(bytes));
      if (size == 1) break;
    }
    // Built in a second pass over the finished mips, each entry pointing at that level's bytes
    // with the row pitch of its size.
    for (uint32_t m = 0; m < mips.size(); ++m) {
      const uint32_t size = hxGpuMipSize(kUploadSize, m);
      data.push_back({mips[m].data(), uint32_t(mips[m].size()), uint32_t(hxGpuFormatRowPitch(format, size)), 0});
    }
  }
  // Each call makes a new texture from the same bytes; the caller releases it.
  hxGpuTexture2D* create(hxGpuDevice* device) const {
    hxGpuTexture2D* texture = nullptr;
    device->createTexture2D(&desc, data.data(), &texture);
    return texture;
  }
};

// range(0) is the format. Only the view's first use and the wait for GL are timed: texture and
// view are created with timing paused, so the time is what the back end spends giving the view GL
// storage from the bytes.
void BM_GlFirstUseUpload(benchmark::State& state) {
  const uint32_t format = uint32_t(state.range(0));
  GlDevice d;
  if (!d.usable(state)) return;
  const MipChain chain(format);
  const hxGpuShaderResourceViewDesc viewDesc = {format, hxGpuSrvDimensionTexture2D, 0, hxGpuAllMips};
  // Any operation on the device's thread destroys what was released: a clear of a small target.
  const hxGpuTexture2DDesc smallDesc = {1, 1, 1, 1, hxGpuFormatR8G8B8A8Unorm, {1, 0}, hxGpuUsageDefault,
                                        hxGpuBindRenderTarget, 0, 0};
  // A 1 x 1 render target whose clear is used only to make the device run an operation on its
  // thread after each release.
  hxGpuTexture2D* small = nullptr;
  d.device->createTexture2D(&smallDesc, nullptr, &small);
  const hxGpuRenderTargetViewDesc smallView = {hxGpuFormatR8G8B8A8Unorm, hxGpuRtvDimensionTexture2D, 0};
  hxGpuRenderTargetView* drain = nullptr;
  d.device->createRenderTargetView(small, &smallView, &drain);
  // Becomes false once a view has no GL texture; because of the short-circuit, shaderView is then
  // no longer called in later iterations, and the run is reported as skipped at the end.
  bool held = true;
  for (auto _ : state) {
    state.PauseTiming();
    hxGpuTexture2D* texture = chain.create(d.device);
    hxGpuShaderResourceView* view = nullptr;
    d.device->createShaderResourceView(texture, &viewDesc, &view);
    state.ResumeTiming();
    held = held && d.gl->shaderView(view) != 0;
    // Waits for GL so the upload is counted fully, not only the time to queue it.
    d.gl->functions().Finish();
    state.PauseTiming();
    view->release();
    texture->release();
    // The clear runs while paused, so destroying the released texture is not counted in the next
    // iteration's upload.
    d.context->clearRenderTargetView(drain, kColor);
    state.ResumeTiming();
  }
  if (!held) state.SkipWithError("the texture has no GL storage");
  drain->release();
  small->release();
  hxBenchPerItem(state, 1);
}
// Two runs, RGBA8 and BC3, of the same 1024 edge with all mips.
BENCHMARK(BM_GlFirstUseUpload)->Arg(hxGpuFormatR8G8B8A8Unorm)->Arg(hxGpuFormatBc3Unorm)
    ->Unit(benchmark::kMillisecond)->UseRealTime();

// The same device texture made the same way, its bytes moved by the bare calls.
void BM_GlUploadBaseline(benchmark::State& state) {
  // Creates the same device texture as the upload run, but only to read its bytes back with
  // subresourceData; the GL texture is made and filled by the timed bare calls.
  const uint32_t format = uint32_t(state.range(0));
  GlDevice d;
  if (!d.usable(state)) return;
  const MipChain chain(format);
  const hxGlFunctions& gl = d.gl->functions();
  // The format's GL row gives the internal format, the upload format and type, and whether the
  // data is compressed.
  const hxGlFormat* row = hxGlFormatLookup(format);
  const bool compressed = row->flags & hxGlFormatCompressed;
  const GLsizei mips = GLsizei(chain.mips.size());
  for (auto _ : state) {
    state.PauseTiming();
    // Created while paused, so making the device texture is never part of the baseline's time.
    hxGpuTexture2D* source = chain.create(d.device);
    const hxGpuTexture2D* bytes = source;
    state.ResumeTiming();
    GLuint texture = 0;
    gl.CreateTextures(GL_TEXTURE_2D, 1, &texture);
    // Immutable storage for every level at once, as the back end's first-use path would need.
    gl.TextureStorage2D(texture, mips, row->internalFormat, kUploadSize, kUploadSize);
    for (GLsizei m = 0; m < mips; ++m) {
      const GLsizei size = GLsizei(hxGpuMipSize(kUploadSize, uint32_t(m)));
      if (compressed) {
        // Compressed levels pass the byte count of each level, which GL requires to match the
        // block data of that size.
        gl.CompressedTextureSubImage2D(texture, m, 0, 0, size, size, row->internalFormat,
                                       GLsizei(bytes->subresourceSize(uint32_t(m))),
                                       bytes->subresourceData(uint32_t(m)));
      } else {
        // Uncompressed levels are read using the format and type from the lookup row; the source
        // rows are taken as tightly packed.
        gl.TextureSubImage2D(texture, m, 0, 0, size, size, row->format, row->type, bytes->subresourceData(uint32_t(m)));
      }
    }
    // The same wait for GL as the upload run, so both times end at the same point.
    gl.Finish();
    // The GL texture and the device texture are deleted outside the timing.
    state.PauseTiming();
    gl.DeleteTextures(1, &texture);
    source->release();
    state.ResumeTiming();
  }
  hxBenchPerItem(state, 1);
}
BENCHMARK(BM_GlUploadBaseline)->Arg(hxGpuFormatR8G8B8A8Unorm)->Arg(hxGpuFormatBc3Unorm)
    ->Unit(benchmark::kMillisecond)->UseRealTime();

// A 4 MiB buffer, of which the 2,000 updates of 64 bytes touch only the first 128,000 bytes.
constexpr uint32_t kBufferSize = 4u << 20, kUpdates = 2000, kUpdateBytes = 64;

// Times, per frame, 2,000 small buffer updates each followed by a draw that reads them, so the
// back end must carry each update to GL before that draw.
void BM_GlBufferUpdates(benchmark::State& state) {
  GlDevice d;
  if (!d.usable(state)) return;
  // HLSL text compiled only to give the input layout a vertex signature with one float4 position.
  static const char kSignature[] =
      "struct VS_IN{\nfloat4 P0:HX_POSITION0;\n};float4 main(VS_IN i):SV_POSITION0{return i.P0;}";
  hxGpuBlob* signature = nullptr;
  // The length excludes the terminating null of the array.
  hxGpuCompile(kSignature, sizeof(kSignature) - 1, nullptr, "main", "vs_5_0", 0, 0, &signature, nullptr);
  const hxGpuInputElementDesc element = {"HX_POSITION", 0, hxGpuFormatR32G32B32A32Float, 0, 0, hxGpuInputPerVertex, 0};
  hxGpuInputLayout* layout = nullptr;
  d.device->createInputLayout(&element, 1, signature->bufferPointer(), signature->bufferSize(), &layout);
  signature->release();
  // The vertex shader is made from these four bytes; the draws here serve to make the back end
  // upload, not to draw anything visible.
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
  // A draw before the runs makes the buffer's GL storage, so creating it is not timed with the
  // first update.
  d.context->draw(4, 0);
  for (auto _ : state) {
    for (uint32_t u = 0; u < kUpdates; ++u) {
      // Update u covers bytes [u x 64, u x 64 + 64); the last, u = 1999, ends at 128,000, inside
      // the 4 MiB buffer.
      const uint32_t offset = u * kUpdateBytes;
      const hxGpuBox box = {offset, 0, 0, offset + kUpdateBytes, 1, 1};
      d.context->updateSubresource(buffer, 0, &box, bytes, 0, 0);
      // The buffer is bound again at the update's offset so the next draw reads exactly the bytes
      // just written.
      d.context->setVertexBuffers(0, 1, &buffer, &stride, &offset);
      // 64 bytes at a 16-byte stride is 4 vertices, one full strip per update.
      d.context->draw(kUpdateBytes / stride, 0);
    }
  }
  // Checked after timing: a buffer without a GL name or no counted draws means nothing was really
  // uploaded.
  if (d.gl->bufferName(buffer) == 0 || d.context->drawCount() == 0) state.SkipWithError("the buffer has no GL storage");
  // Bindings are cleared before release so the context no longer refers to the objects.
  d.context->clearState();
  for (hxGpuObject* o : std::initializer_list<hxGpuObject*>{buffer, shader, layout}) o->release();
  hxBenchPerItem(state, kUpdates);
}
BENCHMARK(BM_GlBufferUpdates)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same 2,000 glNamedBufferSubData calls of 64 bytes on a bare buffer, without the draws.
void BM_GlBufferUpdatesBaseline(benchmark::State& state) {
  GlDevice d;
  if (!d.usable(state)) return;
  const hxGlFunctions& gl = d.gl->functions();
  GLuint buffer = 0;
  gl.CreateBuffers(1, &buffer);
  std::vector<uint8_t> zeros(kBufferSize, 0);
  // GL_DYNAMIC_STORAGE_BIT is needed, because glNamedBufferSubData on immutable storage without it
  // is an error; the zeros give it defined contents.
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

// Per 10,000-draw frame the texture changes 1,000 times and the pixel program 100 times.
constexpr uint32_t kQuads = 10000, kTextureEvery = 10, kProgramEvery = 100;

// The quad's strip (position, uv) and the compiled programs, shared by both loops.
struct QuadFrame {
  // Four vertices of (x, y, u, v): 16 floats, 64 bytes, a 16-byte stride; in strip order they
  // cover clip space from -1 to 1.
  static constexpr float kVertices[16] = {-1, 1, 0, 0, -1, -1, 0, 1, 1, 1, 1, 0, 1, -1, 1, 1};
  // An empty vector means the compiled program was not found, which loaded() reports.
  std::vector<uint8_t> vertexProgram = program("vsQuad.vso");
  std::vector<uint8_t> pixelPrograms[2] = {program("psQuad.pso"), program("psQuadInverted.pso")};
  // Two 2 x 2 RGBA8 images of 16 bytes each, with an 8-byte row pitch.
  uint8_t texels[2][16] = {{255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255},
                           {0, 0, 0, 255, 64, 64, 64, 255, 128, 128, 128, 255, 255, 255, 255, 255}};

  // Programs are read from the benchmark program folder under bench/, with "_hlsl" added to the
  // name.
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

// A quad frame's programs as a plain GL program makes them: separable programs from the same
// compiled containers, one pipeline bound with the vertex program; deleted with the struct.
struct PlainPrograms {
  // Borrowed: the functions belong to the GlDevice, which must outlive this struct.
  const hxGlFunctions& gl;
  // Tables parsed from the compiled containers: the GLSL text, blocks, texture-sampler pairs and
  // inputs read by the baselines.
  hxGpuShaderContainer vsTables, psTables[2];
  GLuint vs = 0, ps[2] = {}, pipeline = 0;
  // The destructor deletes GL objects only when this is true, since nothing is created when
  // parsing fails.
  bool parsed = false;

  PlainPrograms(const hxGlFunctions& functions, const std::vector<uint8_t>& vertex, const QuadFrame& frame)
      : gl(functions) {
    // Each parse must succeed in turn; the first failure makes the rest short-circuit.
    parsed = hxGpuShaderContainer::parse(vertex.data(), vertex.size(), hxGpuStageVertex, vsTables);
    for (int i = 0; i < 2; ++i) {
      parsed = parsed && hxGpuShaderContainer::parse(frame.pixelPrograms[i].data(), frame.pixelPrograms[i].size(),
                                                     hxGpuStagePixel, psTables[i]);
    }
    // The baselines read blocks[0] and pairs[0], so exactly one of each is required before
    // anything is made.
    parsed = parsed && vsTables.blockCount == 1 && psTables[0].pairCount == 1;
    if (!parsed) return;
    // Separable programs from the containers' GLSL, so stages can be swapped in one pipeline like
    // the device's shader changes.
    vs = gl.CreateShaderProgramv(GL_VERTEX_SHADER, 1, &vsTables.glsl);
    for (int i = 0; i < 2; ++i) ps[i] = gl.CreateShaderProgramv(GL_FRAGMENT_SHADER, 1, &psTables[i].glsl);
    gl.CreateProgramPipelines(1, &pipeline);
    gl.BindProgramPipeline(pipeline);
    // The vertex stage is set once; drawQuads changes only the fragment stage.
    gl.UseProgramStages(pipeline, GL_VERTEX_SHADER_BIT, vs);
  }
  // The frame's draws as plain GL calls, as drawQuads makes them through the device.
  void drawQuads(GLuint unit, const GLuint textures[2], GLuint constants, uint32_t step) const {
    for (uint32_t i = 0; i < kQuads; ++i) {
      if (i % kProgramEvery == 0) gl.UseProgramStages(pipeline, GL_FRAGMENT_SHADER_BIT, ps[(i / kProgramEvery) & 1]);
      if (i % kTextureEvery == 0) gl.BindTextureUnit(unit, textures[(i / kTextureEvery) & 1]);
      float offset[4];
      QuadFrame::offset(i, offset);
      // The whole 16-byte block is rewritten before each draw, as the device run updates its
      // constant buffer.
      gl.NamedBufferSubData(constants, 0, 16, offset);
      // Step 0 draws the same quad each time; step 4 makes draw i start at vertex 4 x i.
      gl.DrawArrays(GL_TRIANGLE_STRIP, GLint(i * step), 4);
    }
  }
  // Deletes the pipeline and the three programs; an unparsed struct made none of them.
  ~PlainPrograms() {
    if (!parsed) return;
    gl.DeleteProgramPipelines(1, &pipeline);
    gl.DeleteProgram(vs);
    gl.DeleteProgram(ps[0]);
    gl.DeleteProgram(ps[1]);
  }
};

// A quad frame's shaders made through the device: the vertex program given and the two pixel
// programs, kept for release.
template <class Keep>
hxGpuVertexShader* quadShaders(hxGpuDevice* device, const std::vector<uint8_t>& vertex, const QuadFrame& frame,
                               hxGpuPixelShader* ps[2], Keep keep) {
  // Shared by both device quad runs; the vertex program is an argument so the scene can pass its
  // own, while both pixel programs come from the frame.
  hxGpuVertexShader* vs = nullptr;
  device->createVertexShader(vertex.data(), vertex.size(), &vs);
  // Each result goes to keep, which skips nulls and collects the rest for release by the run.
  keep(vs);
  for (int i = 0; i < 2; ++i) {
    device->createPixelShader(frame.pixelPrograms[i].data(), frame.pixelPrograms[i].size(), &ps[i]);
    keep(ps[i]);
  }
  return vs;
}

// What both quad frames bind besides their shaders and vertices: the input layout of their two
// elements, the 16-byte constant buffer and the sampler, kept for release.
struct QuadBindings {
  // All three are also given to keep; the struct does not release them itself.
  hxGpuInputLayout* layout = nullptr;
  hxGpuBuffer* constants = nullptr;
  hxGpuSamplerState* sampler = nullptr;

  // N is the size of the signature array, so N - 1 is the text length without the terminating
  // null.
  template <class Keep, size_t N>
  QuadBindings(hxGpuDevice* device, const hxGpuInputElementDesc (&elements)[2], const char (&signature)[N],
               const hxGpuSamplerDesc& samplerDesc, Keep keep) {
    device->createInputLayout(elements, 2, signature, N - 1, &layout);
    keep(layout);
    // Exactly 16 bytes, the size of one float4 offset written by updateSubresource before each
    // draw.
    const hxGpuBufferDesc cbDesc = {16, hxGpuUsageDefault, hxGpuBindConstantBuffer, 0, 0, 0};
    device->createBuffer(&cbDesc, nullptr, &constants);
    keep(constants);
    device->createSamplerState(&samplerDesc, &sampler);
    keep(sampler);
  }
};

// A quad frame's draws through the device: the pixel program changed every 100 draws, the texture
// every 10, the constant updated before each; draw i reads 4 vertices from i x step.
void drawQuads(hxGpuContext* context, hxGpuPixelShader* const ps[2], hxGpuShaderResourceView* const views[2],
               hxGpuBuffer* constants, uint32_t step) {
  // Draw 0 sets ps[0] and views[0]; draw 100 switches to ps[1]; draw 10 switches to views[1], draw
  // 20 back to views[0].
  for (uint32_t i = 0; i < kQuads; ++i) {
    if (i % kProgramEvery == 0) context->setPixelShader(ps[(i / kProgramEvery) & 1]);
    if (i % kTextureEvery == 0) context->setShaderResources(hxGpuStagePixel, 0, 1, &views[(i / kTextureEvery) & 1]);
    float offset[4];
    QuadFrame::offset(i, offset);
    // No box is given; the source is the 16 bytes of offset, the constant buffer's full size.
    context->updateSubresource(constants, 0, nullptr, offset, 0, 0);
    // With step 4, draw 9,999 reads vertices 39,996 to 39,999, the last of the scene's 40,000.
    context->draw(4, i * step);
  }
}

// Times 10,000 textured quads through the device into a 1 x 1 target; with so few pixels, the time
// is mostly the CPU path of the calls.
void BM_GlTexturedQuads(benchmark::State& state) {
  GlDevice d;
  if (!d.usable(state)) return;
  const QuadFrame frame;
  if (!frame.loaded()) return state.SkipWithError("the compiled programs are missing");
  hxGpuDevice* device = d.device;
  hxGpuContext* context = d.context;
  std::vector<hxGpuObject*> made;
  // Null results are skipped, so a failed creation is not released later.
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
    // 16 bytes with a row pitch of 8: two RGBA8 texels per row.
    const hxGpuSubresourceData data = {frame.texels[i], 16, 8, 0};
    hxGpuTexture2D* t = nullptr;
    device->createTexture2D(&desc, &data, &t);
    keep(t);
    const hxGpuShaderResourceViewDesc viewDesc = {hxGpuFormatR8G8B8A8Unorm, hxGpuSrvDimensionTexture2D, 0, 1};
    device->createShaderResourceView(t, &viewDesc, &views[i]);
    keep(views[i]);
  }
  hxGpuPixelShader* ps[2] = {};
  hxGpuVertexShader* vs = quadShaders(device, frame.vertexProgram, frame, ps, keep);
  const hxGpuInputElementDesc elements[2] = {
      {"HX_POSITION", 0, hxGpuFormatR32G32Float, 0, 0, hxGpuInputPerVertex, 0},
      {"HX_UV", 0, hxGpuFormatR32G32Float, 0, 8, hxGpuInputPerVertex, 0},
  };
  const hxGpuBufferDesc vbDesc = {sizeof(QuadFrame::kVertices), hxGpuUsageImmutable, hxGpuBindVertexBuffer, 0, 0, 0};
  const hxGpuSubresourceData vbData = {QuadFrame::kVertices, sizeof(QuadFrame::kVertices), 0, 0};
  hxGpuBuffer* vertices = nullptr;
  device->createBuffer(&vbDesc, &vbData, &vertices);
  keep(vertices);
  // Point sampling with clamping on all three axes.
  const hxGpuSamplerDesc point = {hxGpuFilterMinMagMipPoint, hxGpuAddressClamp, hxGpuAddressClamp, hxGpuAddressClamp,
                                  0, 1, 8, {0, 0, 0, 0}, 0, 1000};
  // The string's text is passed as the input signature; its length is taken from the array's size.
  const QuadBindings bindings(device, elements, "float2 p : HX_POSITION0; float2 t : HX_UV0;", point, keep);
  hxGpuInputLayout* layout = bindings.layout;
  hxGpuBuffer* constants = bindings.constants;
  hxGpuSamplerState* sampler = bindings.sampler;
  const hxGpuRasterizerDesc noCulling = {3, hxGpuCullNone, 0, 0, 0, 0, 1, 0, 0, 0};
  hxGpuRasterizerState* rasterizer = nullptr;
  device->createRasterizerState(&noCulling, &rasterizer);
  keep(rasterizer);

  // Everything other than the pixel shader, texture and constant contents is bound once here,
  // outside the timing.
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
  // Draws already counted before the runs are excluded from the check below.
  const uint64_t drawsBefore = context->drawCount();
  for (auto _ : state) {
    drawQuads(context, ps, views, constants, 0);
    d.gl->functions().Finish();
  }
  // Every timed draw must be counted, iterations times 10,000, and the target must have GL
  // storage; otherwise the run is reported as skipped.
  if (context->drawCount() - drawsBefore != uint64_t(state.iterations()) * kQuads ||
      d.gl->textureName(target) == 0) {
    state.SkipWithError("the draws were refused or the target has no GL storage");
  }
  // Bindings are cleared before the objects in made are released.
  context->clearState();
  for (hxGpuObject* o : made) o->release();
  hxBenchPerItem(state, kQuads);
}
BENCHMARK(BM_GlTexturedQuads)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same frame as plain GL calls: separable programs from the same containers, one pipeline,
// one vertex array, the constant block and texture unit the tables name.
void BM_GlTexturedQuadsBaseline(benchmark::State& state) {
  // Builds the same frame with bare GL objects and runs PlainPrograms::drawQuads, which mirrors
  // the device loop call for call.
  GlDevice d;
  if (!d.usable(state)) return;
  const QuadFrame frame;
  if (!frame.loaded()) return state.SkipWithError("the compiled programs are missing");
  const hxGlFunctions& gl = d.gl->functions();
  const PlainPrograms programs(gl, frame.vertexProgram, frame);
  if (!programs.parsed) return state.SkipWithError("the compiled programs do not hold the tables expected");
  const hxGpuShaderContainer& vsTables = programs.vsTables;
  const hxGpuShaderContainer* psTables = programs.psTables;
  GLuint vertexArray = 0, buffers[2] = {}, textures[2] = {}, sampler = 0, target = 0, framebuffer = 0;
  gl.CreateBuffers(2, buffers);
  // The vertices get immutable storage with no flags, since they never change; the constant buffer
  // below needs dynamic storage for its per-draw updates.
  gl.NamedBufferStorage(buffers[0], sizeof(QuadFrame::kVertices), QuadFrame::kVertices, 0);
  gl.NamedBufferStorage(buffers[1], 16, nullptr, GL_DYNAMIC_STORAGE_BIT);
  gl.CreateVertexArrays(1, &vertexArray);
  gl.BindVertexArray(vertexArray);
  // Attributes 0 and 1 take two floats each, at offsets 0 and 8 of a 16-byte vertex, matching the
  // device layout; here the locations are fixed, not read from the tables.
  for (GLuint location = 0; location < 2; ++location) {
    gl.VertexArrayAttribFormat(vertexArray, location, 2, GL_FLOAT, GL_FALSE, location * 8);
    gl.VertexArrayAttribBinding(vertexArray, location, 0);
    gl.EnableVertexArrayAttrib(vertexArray, location);
  }
  gl.VertexArrayVertexBuffer(vertexArray, 0, buffers[0], 0, 16);
  // The constant block goes to the binding the vertex program's table names, so the program reads
  // buffers[1].
  gl.BindBufferBase(GL_UNIFORM_BUFFER, vsTables.blocks[0].binding, buffers[1]);
  gl.CreateTextures(GL_TEXTURE_2D, 2, textures);
  for (int i = 0; i < 2; ++i) {
    gl.TextureStorage2D(textures[i], 1, GL_RGBA8, 2, 2);
    gl.TextureSubImage2D(textures[i], 0, 0, 0, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, frame.texels[i]);
  }
  // The first pair of the first pixel program gives the unit for textures and sampler; it is used
  // for both pixel programs.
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
  // Matches the device run's rasterizer state with no culling.
  gl.Disable(GL_CULL_FACE);
  for (auto _ : state) {
    programs.drawQuads(unit, textures, buffers[1], 0);
    gl.Finish();
  }
  // The framebuffer is unbound before deletion so the context does not keep drawing into it.
  gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  gl.DeleteFramebuffers(1, &framebuffer);
  gl.DeleteTextures(1, &target);
  gl.DeleteTextures(2, textures);
  gl.DeleteSamplers(1, &sampler);
  gl.DeleteBuffers(2, buffers);
  gl.DeleteVertexArrays(1, &vertexArray);
  hxBenchPerItem(state, kQuads);
}
BENCHMARK(BM_GlTexturedQuadsBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

// The quad scene: a frame of 10,000 textured, alpha-blended, depth-tested quads of 8 to 48 pixels
// (about 9.2 M fragments at 1334 x 750) from a dynamic vertex buffer refilled each frame, one
// constant-buffer update per draw, two mipmapped textures changed every 10 draws and two pixel
// programs every 100, the target and depth cleared first and the frame presented by read-back.
// Arguments: 0 draws into 1334 x 750, 1 into 1 x 1 (the same clip-space quads: the CPU path).
constexpr uint32_t kSceneTexture = 64, kSceneStride = 20;

// Builds the quad scene's data on the CPU once per run: the scene's vertex program, 40,000
// vertices and the mips of two 64 x 64 textures.
struct QuadScene {
  QuadFrame frame;
  std::vector<uint8_t> sceneProgram = QuadFrame::program("vsScene.vso");
  // 10,000 quads x 4 vertices x 5 floats = 200,000 floats, 800,000 bytes, rewritten into the GPU
  // buffer each frame.
  std::vector<float> vertices;             // kQuads strips of 4 (x, y, z, u, v)
  // Two images of seven levels each, 64 down to 1.
  std::vector<std::vector<uint8_t>> mips[2];  // RGBA8, alpha 96..255
  uint32_t width, height;

  // A non-zero argument gives a 1 x 1 target; the vertices below are the same either way.
  explicit QuadScene(int64_t size) : width(size ? 1 : kWidth), height(size ? 1 : kHeight) {
    for (uint32_t i = 0; i < kQuads; ++i) {
      // (i x 37) % 41 is 0 to 40, so sides run from 8 to 48; quad 1 is 45 pixels wide.
      const float side = float(8 + (i * 37) % 41);  // pixels of the 1334 x 750 target
      // Centres stay 24 pixels from each edge: x from 24 to 1309 and y from 24 to 725, so even a
      // 48-pixel quad stays on the target.
      const float x = float(24 + (i * 7919) % (kWidth - 48)), y = float(24 + (i * 104729) % (kHeight - 48));
      // Depth from 0 to 96/97, less than 1, so every quad passes a less-or-equal test against a
      // depth cleared to 1.
      const float z = float((i * 31) % 97) / 97.0f;
      // Pixels to clip space: a 48-pixel quad centred at x = 24 has left = 0 / 1334 x 2 - 1 = -1,
      // the target's left edge.
      const float left = (x - side / 2) / kWidth * 2 - 1, right = (x + side / 2) / kWidth * 2 - 1;
      // y is flipped, so pixel row 0 is clip-space +1 at the top.
      const float top = 1 - (y - side / 2) / kHeight * 2, bottom = 1 - (y + side / 2) / kHeight * 2;
      // Strip order: top-left, bottom-left, top-right, bottom-right, each with its (u, v) corner.
      const float strip[4][5] = {{left, top, z, 0, 0}, {left, bottom, z, 0, 1}, {right, top, z, 1, 0},
                                 {right, bottom, z, 1, 1}};
      vertices.insert(vertices.end(), &strip[0][0], &strip[0][0] + 20);
    }
    for (uint32_t t = 0; t < 2; ++t) {
      // Levels halve until side / 2 reaches 0: 64, 32, 16, 8, 4, 2, 1, seven in all.
      for (uint32_t side = kSceneTexture, m = 0; side; side /= 2, ++m) {
        std::vector<uint8_t> bytes(size_t(side) * side * 4);
        // Every fourth byte is alpha, 96 + (i x 7 + m) % 160, from 96 to 255; colour bytes vary
        // with texture and level.
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i % 4 == 3 ? 96 + (i * 7 + m) % 160 : i * (t + 3) + m * 40);
        mips[t].push_back(std::move(bytes));
      }
    }
  }
  // Both the frame's programs and the scene's vertex program must have loaded.
  bool loaded() const { return frame.loaded() && !sceneProgram.empty(); }
  uint32_t mipCount() const { return uint32_t(mips[0].size()); }
  // 800,000 bytes for 10,000 quads.
  size_t vertexBytes() const { return vertices.size() * sizeof(float); }
};

// Runs frame() once outside the timing (the first frame: llvmpipe compiles each program's machine
// code at its first draw; reported apart, as first_frame_ms), then once per iteration.
template <class Frame>
void runFrames(benchmark::State& state, Frame frame) {
  // The first frame is timed by hand with a steady clock and reported as a counter, not in the
  // benchmark's own time.
  const auto start = std::chrono::steady_clock::now();
  frame();
  state.counters["first_frame_ms"] =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  // Each timed iteration is one whole frame.
  for (auto _ : state) frame();
  hxBenchPerItem(state, 1);
}

// Times whole frames through the device: clears, a vertex buffer mapped and refilled, 10,000 draws
// and a present that reads the target back.
void BM_GlQuadScene(benchmark::State& state) {
  GlDevice d;
  if (!d.usable(state)) return;
  const QuadScene scene(state.range(0));
  if (!scene.loaded()) return state.SkipWithError("the compiled programs are missing");
  hxGpuDevice* device = d.device;
  hxGpuContext* context = d.context;
  std::vector<hxGpuObject*> made;
  auto keep = [&made](hxGpuObject* o) { if (o) made.push_back(o); };
  // The chain, and so its back buffer, is the scene's size: 1334 x 750 for argument 0, 1 x 1 for
  // argument 1.
  const hxGpuSwapChainDesc chainDesc = {{scene.width, scene.height, {60, 1}, hxGpuFormatR8G8B8A8Unorm, 0, 0}, {1, 0},
                                        0x20, 1, &gWindow, 1, 0, 0};
  hxGpuSwapChain* chain = nullptr;
  // Made with the test helper rather than through the factory as in the clear-and-present run.
  hxTestCreateSwapChain(device, chainDesc, &chain);
  keep(chain);
  hxGpuTexture2D* backBuffer = nullptr;
  chain->getBuffer(0, &backBuffer);
  keep(backBuffer);
  const hxGpuRenderTargetViewDesc rtvDesc = {hxGpuFormatR8G8B8A8Unorm, hxGpuRtvDimensionTexture2D, 0};
  hxGpuRenderTargetView* rtv = nullptr;
  device->createRenderTargetView(backBuffer, &rtvDesc, &rtv);
  keep(rtv);
  // A depth-stencil texture of the same size, for the less-or-equal depth test set below.
  const hxGpuTexture2DDesc depthDesc = {scene.width, scene.height, 1, 1, hxGpuFormatD24UnormS8Uint, {1, 0},
                                        hxGpuUsageDefault, hxGpuBindDepthStencil, 0, 0};
  hxGpuTexture2D* depth = nullptr;
  device->createTexture2D(&depthDesc, nullptr, &depth);
  keep(depth);
  const hxGpuDepthStencilViewDesc dsvDesc = {hxGpuFormatD24UnormS8Uint, hxGpuDsvDimensionTexture2D, 0, 0};
  hxGpuDepthStencilView* dsv = nullptr;
  device->createDepthStencilView(depth, &dsvDesc, &dsv);
  keep(dsv);
  hxGpuShaderResourceView* views[2] = {};
  for (int t = 0; t < 2; ++t) {
    std::vector<hxGpuSubresourceData> data;
    for (uint32_t m = 0; m < scene.mipCount(); ++m) {
      // Row pitch for level m is (64 >> m) x 4 bytes: 256 at level 0, 4 at level 6.
      data.push_back({scene.mips[t][m].data(), uint32_t(scene.mips[t][m].size()), (kSceneTexture >> m) * 4, 0});
    }
    const hxGpuTexture2DDesc desc = {kSceneTexture, kSceneTexture, scene.mipCount(), 1, hxGpuFormatR8G8B8A8Unorm,
                                     {1, 0}, hxGpuUsageImmutable, hxGpuBindShaderResource, 0, 0};
    hxGpuTexture2D* texture = nullptr;
    device->createTexture2D(&desc, data.data(), &texture);
    keep(texture);
    const hxGpuShaderResourceViewDesc viewDesc = {hxGpuFormatR8G8B8A8Unorm, hxGpuSrvDimensionTexture2D, 0, hxGpuAllMips};
    device->createShaderResourceView(texture, &viewDesc, &views[t]);
    keep(views[t]);
  }
  hxGpuPixelShader* ps[2] = {};
  hxGpuVertexShader* vs = quadShaders(device, scene.sceneProgram, scene.frame, ps, keep);
  const hxGpuInputElementDesc elements[2] = {
      {"HX_POSITION", 0, hxGpuFormatR32G32B32Float, 0, 0, hxGpuInputPerVertex, 0},
      {"HX_UV", 0, hxGpuFormatR32G32Float, 0, 12, hxGpuInputPerVertex, 0},
  };
  // Dynamic with CPU write, because the frame refills it through map with write-discard.
  const hxGpuBufferDesc vbDesc = {uint32_t(scene.vertexBytes()), hxGpuUsageDynamic, hxGpuBindVertexBuffer,
                                  hxGpuCpuAccessWrite, 0, 0};
  hxGpuBuffer* vertices = nullptr;
  device->createBuffer(&vbDesc, nullptr, &vertices);
  keep(vertices);
  const hxGpuSamplerDesc trilinear = {hxGpuFilterMinMagMipLinear, hxGpuAddressClamp, hxGpuAddressClamp,
                                      hxGpuAddressClamp, 0, 1, 8, {0, 0, 0, 0}, 0, 1000};
  // The position is three floats here, with the uv at byte 12 of a 20-byte vertex.
  const QuadBindings bindings(device, elements, "float3 p : HX_POSITION0; float2 t : HX_UV0;", trilinear, keep);
  hxGpuInputLayout* layout = bindings.layout;
  hxGpuBuffer* constants = bindings.constants;
  hxGpuSamplerState* sampler = bindings.sampler;
  // No culling, so the order of each quad's corners does not matter.
  const hxGpuRasterizerDesc noCulling = {hxGpuFillSolid, hxGpuCullNone, 0, 0, 0, 0, 1, 0, 0, 0};
  hxGpuRasterizerState* rasterizer = nullptr;
  device->createRasterizerState(&noCulling, &rasterizer);
  keep(rasterizer);
  hxGpuBlendDesc blendDesc = {};
  // Every render target gets the same blending: colour by source alpha, alpha as one plus the
  // destination times inverse source alpha, as the baseline's glBlendFuncSeparate sets.
  for (hxGpuRenderTargetBlendDesc& t : blendDesc.renderTarget) {
    t = {1, hxGpuBlendSrcAlpha, hxGpuBlendInvSrcAlpha, hxGpuBlendOpAdd, hxGpuBlendOne, hxGpuBlendInvSrcAlpha,
         hxGpuBlendOpAdd, hxGpuColorWriteAll};
  }
  hxGpuBlendState* blend = nullptr;
  device->createBlendState(&blendDesc, &blend);
  keep(blend);
  const hxGpuStencilOpDesc face = {hxGpuStencilKeep, hxGpuStencilKeep, hxGpuStencilKeep, hxGpuCompareAlways};
  // Depth is tested less-or-equal and written; stencil ops keep and always pass.
  const hxGpuDepthStencilDesc depthTest = {1, hxGpuDepthWriteAll, hxGpuCompareLessEqual, 0, 0, 0, face, face};
  hxGpuDepthStencilState* depthState = nullptr;
  device->createDepthStencilState(&depthTest, &depthState);
  keep(depthState);

  context->setRenderTargets(1, &rtv, dsv);
  const hxGpuViewport viewport = {0, 0, float(scene.width), float(scene.height), 0, 1};
  context->setViewports(1, &viewport);
  context->setRasterizerState(rasterizer);
  // No blend factor is passed with a full sample mask.
  context->setBlendState(blend, nullptr, 0xFFFFFFFF);
  context->setDepthStencilState(depthState, 0);
  context->setInputLayout(layout);
  const uint32_t stride = kSceneStride, zero = 0;
  context->setVertexBuffers(0, 1, &vertices, &stride, &zero);
  context->setPrimitiveTopology(hxGpuTopologyTriangleStrip);
  context->setVertexShader(vs);
  context->setConstantBuffers(hxGpuStageVertex, 0, 1, &constants);
  context->setSamplers(hxGpuStagePixel, 0, 1, &sampler);
  // Set before the first untimed frame, since that frame also presents; removed after the runs.
  hxGpuSetPresenter(takeFrame);
  // Draws counted before the first frame are excluded from the check below.
  const uint64_t drawsBefore = context->drawCount();
  runFrames(state, [&] {
    context->clearRenderTargetView(rtv, kColor);
    context->clearDepthStencilView(dsv, hxGpuClearDepth, 1, 0);
    hxGpuMappedSubresource mapped = {};
    // If the map fails, the copy is skipped and the draws read whatever the buffer held.
    if (context->map(vertices, 0, hxGpuMapWriteDiscard, 0, &mapped) == hxGpuOk) {
      std::memcpy(mapped.data, scene.vertices.data(), scene.vertexBytes());
      context->unmap(vertices, 0);
    }
    // Step 4, so draw i uses the i-th quad written above.
    drawQuads(context, ps, views, constants, 4);
    // Interval 0: the present reads the target back and hands the pixels to takeFrame without
    // waiting.
    chain->present(0, 0);
  });
  hxGpuSetPresenter(nullptr);
  // runFrames also draws one untimed first frame, so the expected count is iterations + 1 times
  // 10,000.
  if (context->drawCount() - drawsBefore != uint64_t(state.iterations() + 1) * kQuads ||
      d.gl->textureName(backBuffer) == 0) {
    state.SkipWithError("the draws were refused or the target has no GL storage");
  }
  context->clearState();
  // Released in reverse order of creation, views before their textures and the chain last.
  for (auto o = made.rbegin(); o != made.rend(); ++o) (*o)->release();
}
BENCHMARK(BM_GlQuadScene)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same frame as plain GL calls on the same context: the programs made from the same
// containers, the states set once, glNamedBufferSubData for the vertices and each constant, the
// read-back by glGetTextureSubImage.
void BM_GlQuadSceneBaseline(benchmark::State& state) {
  // Same frame with bare GL: the vertices refilled by glNamedBufferSubData and the picture read
  // back by glGetTextureSubImage in place of present.
  GlDevice d;
  if (!d.usable(state)) return;
  const QuadScene scene(state.range(0));
  if (!scene.loaded()) return state.SkipWithError("the compiled programs are missing");
  const hxGlFunctions& gl = d.gl->functions();
  const PlainPrograms programs(gl, scene.sceneProgram, scene.frame);
  // The vertex program must have exactly two inputs, since the loop below makes one attribute for
  // each.
  if (!programs.parsed || programs.vsTables.inputCount != 2) {
    return state.SkipWithError("the compiled programs do not hold the tables expected");
  }
  const hxGpuShaderContainer& vsTables = programs.vsTables;
  const hxGpuShaderContainer* psTables = programs.psTables;
  GLuint vertexArray = 0, buffers[2] = {}, textures[2] = {}, sampler = 0, targets[2] = {}, framebuffer = 0;
  gl.CreateBuffers(2, buffers);
  gl.NamedBufferStorage(buffers[0], GLsizeiptr(scene.vertexBytes()), nullptr, GL_DYNAMIC_STORAGE_BIT);
  gl.NamedBufferStorage(buffers[1], 16, nullptr, GL_DYNAMIC_STORAGE_BIT);
  gl.CreateVertexArrays(1, &vertexArray);
  gl.BindVertexArray(vertexArray);
  // Locations come from the table; the HX_POSITION input gets three floats at offset 0, the other
  // two floats at offset 12, in the 20-byte vertex set below.
  for (uint32_t i = 0; i < vsTables.inputCount; ++i) {
    const GLuint location = vsTables.inputs[i].location;
    const bool position = std::strcmp(vsTables.inputs[i].semantic, "HX_POSITION") == 0;
    gl.VertexArrayAttribFormat(vertexArray, location, position ? 3 : 2, GL_FLOAT, GL_FALSE, position ? 0 : 12);
    gl.VertexArrayAttribBinding(vertexArray, location, 0);
    gl.EnableVertexArrayAttrib(vertexArray, location);
  }
  gl.VertexArrayVertexBuffer(vertexArray, 0, buffers[0], 0, kSceneStride);
  // The constant block's binding comes from the vertex program's table, as in the textured-quads
  // baseline.
  gl.BindBufferBase(GL_UNIFORM_BUFFER, vsTables.blocks[0].binding, buffers[1]);
  gl.CreateTextures(GL_TEXTURE_2D, 2, textures);
  for (int t = 0; t < 2; ++t) {
    gl.TextureStorage2D(textures[t], GLsizei(scene.mipCount()), GL_RGBA8, kSceneTexture, kSceneTexture);
    for (uint32_t m = 0; m < scene.mipCount(); ++m) {
      // Level m is 64 >> m texels square, the same bytes the device run uploads.
      gl.TextureSubImage2D(textures[t], GLint(m), 0, 0, kSceneTexture >> m, kSceneTexture >> m, GL_RGBA,
                           GL_UNSIGNED_BYTE, scene.mips[t][m].data());
    }
  }
  // The first pixel program's first pair gives the unit that drawQuads binds textures to and the
  // sampler sits on.
  const GLuint unit = psTables[0].pairs[0].unit;
  gl.CreateSamplers(1, &sampler);
  // Trilinear, matching the device run's sampler.
  gl.SamplerParameteri(sampler, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  gl.SamplerParameteri(sampler, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  gl.BindSampler(unit, sampler);
  // targets[0] is the colour target and targets[1] the depth-stencil, both the scene's size.
  gl.CreateTextures(GL_TEXTURE_2D, 2, targets);
  gl.TextureStorage2D(targets[0], 1, GL_RGBA8, GLsizei(scene.width), GLsizei(scene.height));
  gl.TextureStorage2D(targets[1], 1, GL_DEPTH24_STENCIL8, GLsizei(scene.width), GLsizei(scene.height));
  gl.CreateFramebuffers(1, &framebuffer);
  gl.NamedFramebufferTexture(framebuffer, GL_COLOR_ATTACHMENT0, targets[0], 0);
  gl.NamedFramebufferTexture(framebuffer, GL_DEPTH_STENCIL_ATTACHMENT, targets[1], 0);
  gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
  gl.ViewportIndexedf(0, 0, 0, float(scene.width), float(scene.height));
  gl.Disable(GL_CULL_FACE);
  // Blending, depth test and depth writes as the device run's states set them, set once since they
  // never change.
  gl.Enable(GL_BLEND);
  gl.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  gl.Enable(GL_DEPTH_TEST);
  gl.DepthFunc(GL_LEQUAL);
  gl.DepthMask(GL_TRUE);
  // Sized for the whole image, so the read-back is not refused for lack of room.
  std::vector<uint8_t> picture(size_t(scene.width) * scene.height * 4);
  runFrames(state, [&] {
    // The colour is cleared to kColor and the depth to 1 with stencil 0, as the device run's
    // clears.
    gl.ClearNamedFramebufferfv(framebuffer, GL_COLOR, 0, kColor);
    gl.ClearNamedFramebufferfi(framebuffer, GL_DEPTH_STENCIL, 0, 1.0f, 0);
    // All 800,000 vertex bytes are rewritten each frame, as the device run does through map.
    gl.NamedBufferSubData(buffers[0], 0, GLsizeiptr(scene.vertexBytes()), scene.vertices.data());
    programs.drawQuads(unit, textures, buffers[1], 4);
    // Copies the whole target back into host memory, in place of the device run's present.
    gl.GetTextureSubImage(targets[0], 0, 0, 0, 0, GLsizei(scene.width), GLsizei(scene.height), 1, GL_RGBA,
                          GL_UNSIGNED_BYTE, GLsizei(picture.size()), picture.data());
    benchmark::DoNotOptimize(picture.data());
  });
  gl.BindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
  gl.DeleteFramebuffers(1, &framebuffer);
  gl.DeleteTextures(2, targets);
  gl.DeleteTextures(2, textures);
  gl.DeleteSamplers(1, &sampler);
  gl.DeleteBuffers(2, buffers);
  gl.DeleteVertexArrays(1, &vertexArray);
}
BENCHMARK(BM_GlQuadSceneBaseline)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// 10,000 draws per frame into a 16 x 16 target.
constexpr uint32_t kStateDraws = 10000, kStateSide = 16;

// A compiled program of the engine's.
std::vector<uint8_t> engineProgram(const char* name) {
  return hxTestCompiledProgram(std::string(HX_SHADER_DIR) + "/engine/shaders/postprocess/" + name + "_hlsl");
}

// The post-process programs drawing a quad into a small target with a depth buffer, and the two
// states of each kind the runs alternate: alpha blending and adding; no bias and the engine's
// biased row; depth written and not.
struct StateScene {
  // Everything the scene made, released by release(); hold() keeps nulls out.
  std::vector<hxGpuObject*> objects;
  hxGpuBlendState* blends[2] = {};
  hxGpuRasterizerState* rasterizers[2] = {};
  // Index 0 of each array is the first state and index 1 the other; the constructor draws with all
  // three at 0.
  hxGpuDepthStencilState* depths[2] = {};
  bool ready = false;

  // Returns its argument so a creation can be held and tested in one condition.
  template <class T>
  T* hold(T* object) {
    if (object) objects.push_back(object);
    return object;
  }
  explicit StateScene(hxGpuDevice* device, hxGpuContext* context) {
    const std::vector<uint8_t> vs = engineProgram("postprocess.vso"), ps = engineProgram("none.pso");
    hxGpuVertexShader* vertex = nullptr;
    hxGpuPixelShader* pixel = nullptr;
    // Missing programs or a refused shader end the setup before anything is held, leaving ready
    // false.
    if (vs.empty() || ps.empty() || device->createVertexShader(vs.data(), vs.size(), &vertex) != hxGpuOk ||
        device->createPixelShader(ps.data(), ps.size(), &pixel) != hxGpuOk)
      return;
    hold(vertex);
    hold(pixel);
    // The bench's full-screen quad, its layout and vertices held below with the rest.
    const hxBenchFullScreenQuad quad = hxBenchMakeFullScreenQuad(device);
    hxGpuInputLayout* layout = quad.layout;
    hxGpuBuffer* vertices = quad.vertices;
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
    // Held only if non-null; any missing object ends setup with ready false.
    if (!hold(layout) || !hold(vertices) || !hold(color) || !hold(depth)) return;
    device->createRenderTargetView(color, &colorView, &target);
    device->createDepthStencilView(depth, &depthView, &depthTarget);
    if (!hold(target) || !hold(depthTarget)) return;
    for (uint32_t i = 0; i < 2; ++i) {
      hxGpuBlendDesc blend = {};
      for (hxGpuRenderTargetBlendDesc& t : blend.renderTarget) {
        // Index 1 adds (one, one); index 0 blends by source alpha.
        t = i ? hxGpuRenderTargetBlendDesc{1, hxGpuBlendOne, hxGpuBlendOne, hxGpuBlendOpAdd, hxGpuBlendOne, hxGpuBlendOne,
                                           hxGpuBlendOpAdd, hxGpuColorWriteAll}
              : hxGpuRenderTargetBlendDesc{1, hxGpuBlendSrcAlpha, hxGpuBlendInvSrcAlpha, hxGpuBlendOpAdd, hxGpuBlendSrcAlpha,
                                           hxGpuBlendInvSrcAlpha, hxGpuBlendOpAdd, hxGpuColorWriteAll};
      }
      device->createBlendState(&blend, &blends[i]);
      // The two rows differ only in three bias fields, zero in row 0.
      const hxGpuRasterizerDesc rasterizer = {hxGpuFillSolid, hxGpuCullNone, 1, i ? 1 : 0, i ? 1.0f : 0.0f,
                                              i ? 4.0f : 0.0f, 1, 0, 0, 0};
      device->createRasterizerState(&rasterizer, &rasterizers[i]);
      const hxGpuStencilOpDesc face = {hxGpuStencilKeep, hxGpuStencilKeep, hxGpuStencilKeep, hxGpuCompareAlways};
      // Row 1 tests depth but does not write it; row 0 writes.
      const hxGpuDepthStencilDesc depthStencil = {1, i ? hxGpuDepthWriteZero : hxGpuDepthWriteAll, hxGpuCompareLessEqual,
                                                  0, 0, 0, face, face};
      device->createDepthStencilState(&depthStencil, &depths[i]);
      if (!hold(blends[i]) || !hold(rasterizers[i]) || !hold(depths[i])) return;
    }
    // A 20-byte stride, which must match the layout the full-screen quad helper makes.
    const uint32_t stride = 20, offset = 0;
    context->setVertexBuffers(0, 1, &vertices, &stride, &offset);
    context->setInputLayout(layout);
    context->setPrimitiveTopology(hxGpuTopologyTriangleStrip);
    context->setVertexShader(vertex);
    context->setPixelShader(pixel);
    context->setRenderTargets(1, &target, depthTarget);
    const hxGpuViewport viewport = {0, 0, float(kStateSide), float(kStateSide), 0, 1};
    context->setViewports(1, &viewport);
    // All three states at index 0 before the first draw, so the first timed change always differs
    // from what is bound.
    setStates(context, 0, 0, 0);
    context->draw(4, 0);
    // Ready only if this one draw was counted, so a refused draw becomes a skipped run rather than
    // timed, refused draws.
    ready = context->drawCount() == 1;
  }
  // Sets one blend, rasterizer and depth-stencil state by index; no blend factor, a full sample
  // mask and stencil reference 0.
  void setStates(hxGpuContext* context, uint32_t blend, uint32_t rasterizer, uint32_t depth) {
    context->setBlendState(blends[blend], nullptr, 0xFFFFFFFF);
    context->setRasterizerState(rasterizers[rasterizer]);
    context->setDepthStencilState(depths[depth], 0);
  }
  // Bindings are cleared before the objects are released.
  void release(hxGpuContext* context) {
    context->clearState();
    for (hxGpuObject* o : objects) o->release();
  }
};

// Times 10,000 draws per frame, each after one state change through the device, then waits for GL.
void BM_GlStateChanges(benchmark::State& state) {
  GlDevice d;
  if (!d.usable(state)) return;
  StateScene scene(d.device, d.context);
  // The loop below also breaks when the scene is not ready, so nothing is drawn in that case.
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
    // Waits for GL once per frame, so the draws' GPU work is inside the time.
    d.gl->functions().Finish();
  }
  scene.release(d.context);
  hxBenchPerItem(state, kStateDraws);
}
BENCHMARK(BM_GlStateChanges)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same scene set up through the device, then the calls the back end makes for each change
// (written out here) and the draws, on GL directly.
void BM_GlStateChangesBaseline(benchmark::State& state) {
  // Builds the same scene through the device, which leaves the programs, vertices, targets and
  // states at index 0 bound in GL, then issues the per-change GL calls and draws directly on that
  // context.
  GlDevice d;
  if (!d.usable(state)) return;
  StateScene scene(d.device, d.context);
  if (!scene.ready) state.SkipWithError("the engine's post-process programs did not draw (hx_shaders built?)");
  const hxGlFunctions& gl = d.gl->functions();
  // Turns all three polygon-offset modes on or off together, the change between the two rasterizer
  // rows.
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
      // Same six-phase order as the device run: additive blend, offsets on, depth writes off, then
      // alpha blend, offsets off, depth writes on.
      switch (i % 6) {
        case 0: gl.BlendFuncSeparate(GL_ONE, GL_ONE, GL_ONE, GL_ONE); break;
        case 1: offsets(true); break;
        case 2: gl.DepthMask(GL_FALSE); break;
        case 3: gl.BlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); break;
        case 4: offsets(false); break;
        default: gl.DepthMask(GL_TRUE); break;
      }
      // The same four-vertex strip from vertex 0 that the device run draws.
      gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
    // Waits for GL once per frame, as the device run does.
    gl.Finish();
  }
  scene.release(d.context);
  hxBenchPerItem(state, kStateDraws);
}
BENCHMARK(BM_GlStateChangesBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

// The forward scene: an engine over a content folder of the build's programs and fabricated
// models and sets, its GL device, a scene, a view and a 1334 x 750 layer with the default bloom.
struct ForwardSceneFrame {
  // 64 MiB and 16 MiB for the two heaps and 32 MiB per frame, each a multiple of the 64-byte
  // alignment, as std::aligned_alloc requires.
  static constexpr uint64_t kHeapA = 64u << 20, kHeapB = 16u << 20, kFrame = 32u << 20;
  // A per-process temporary content folder, removed in the destructor.
  std::filesystem::path root;
  std::unique_ptr<hxGfxEngine> engine{new hxGfxEngine};
  hxFileSystem files;
  // 1 MiB of working memory handed to the file system at startup.
  std::unique_ptr<uint8_t[]> fileRegion{new uint8_t[1u << 20]};
  // The three regions are given to the engine and freed only after its shutdown.
  void* regions[3] = {std::aligned_alloc(64, kHeapA), std::aligned_alloc(64, kHeapB), std::aligned_alloc(64, kFrame)};
  // True only when the whole scene was built; runForwardScene skips the run otherwise.
  bool ready = false;
  hxRenderer* renderer = nullptr;
  hxRenderScene* scene = nullptr;
  hxRenderView* view = nullptr;
  hxGfxRenderLayer* layer = nullptr;
  hxGpuTexture2D* colorTexture = nullptr;
  hxGpuRenderTargetView* colorView = nullptr;
  hxGfxCamera camera, screenCamera;
  // Loaded LOD tables, released one by one before the engine shuts down.
  std::vector<std::unique_ptr<hxMeshLods>> tables;
  // The scene's list holds raw pointers to these; the vector frees them only after the destructor
  // body has destroyed the scene.
  std::vector<std::unique_ptr<hxSceneNode>> nodes;
  // Frame counter used for the time passed to render.
  uint32_t frameNumber = 0;

  // Creates missing directories first, since models, renderables and tables go into separate
  // subfolders.
  void write(const std::string& name, const std::vector<uint8_t>& bytes) {
    const std::filesystem::path path = root / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  // Writes a chain of three files for one model (model, then a renderable naming it with the given
  // set, then a LOD table naming the renderable), loads the table and returns it, or null if
  // loading fails.
  hxMeshLods* model(const std::string& name, const std::string& set) {
    ModelFile m;
    // One unit box with its base at y = 0, since it is centred at y = 0.5 with height 1.
    m.meshes = {boxMesh({0, 0.5f, 0}, {1, 1, 1})};
    write("engine/m/" + name + ".mdl", m.bytes());
    RenderableFile r;
    r.model = "engine/m/" + name + ".mdl";
    r.entries = {{0, 0, set}};
    write("engine/r/" + name + ".rnd", r.bytes());
    MeshLodFile lods;
    lods.flags = 0;
    // A single level shown from distance 0 to 1e6, so the box is always drawn with this
    // renderable.
    lods.entries = {{0, 1e6f, "engine/r/" + name + ".rnd"}};
    write("engine/l/" + name + ".lod", lods.bytes());
    // The entry is added before loading, so it stays in tables even when the load fails.
    tables.emplace_back(new hxMeshLods{});
    const std::string table = "engine/l/" + name + ".lod";
    if (!hxRenderable::load(&engine->lodTables, table.c_str(), tables.back().get())) return nullptr;
    return tables.back().get();
  }
  // A rotation of turn radians about the vertical axis followed by a move to (x, 0, z); the
  // translation is in elements 12 to 14.
  void node(hxMeshLods* lods, float x, float z, float turn = 0) {
    nodes.emplace_back(new hxSceneNode{
        {{std::cos(turn), 0, -std::sin(turn), 0, 0, 1, 0, 0, std::sin(turn), 0, std::cos(turn), 0, x, 0, z, 1}},
        lods, hxSceneNodeShown});
    scene->staticObjects.pushBack(nodes.back().get());
  }
  void light(Vector3 direction, Vector3 colour, uint16_t flags) {
    // Allocated from the engine's first heap.
    auto* l = static_cast<hxLight*>(hxAlloc(&engine->heapA, sizeof(hxLight)));
    *l = hxLight{};
    l->world = hxMatrix4x4Identity();
    // The direction is written into the third row of the light's world matrix.
    l->world.m[8] = direction.x, l->world.m[9] = direction.y, l->world.m[10] = direction.z;
    l->color[0] = colour.x, l->color[1] = colour.y, l->color[2] = colour.z;
    l->shadowDistance = 40;
    l->flags = flags;
    scene->lightManager.addLight(l);
  }

  // Builds the content folder, engine, GL device, renderer, scene, view and layer in that order;
  // any failure returns early and leaves ready false.
  explicit ForwardSceneFrame(bool boxes) {
    namespace fs = std::filesystem;
    // The process id keeps concurrent runs from sharing or deleting each other's folder.
    root = fs::temp_directory_path() / ("hx_forward_bench_" + std::to_string(::getpid()));
    fs::create_directories(root);
    for (const char* drive : {"engine", "action"}) {
      // The built engine and action programs are copied so the file system finds them under the
      // new root.
      fs::copy(fs::path(HX_SHADER_DIR) / drive, root / drive,
               fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    }
    // Log output is dropped during the run; the destructor removes this sink.
    hxLogSetSink([](const char*, void*) {}, nullptr);
    files.startup(fileRegion.get(), 1u << 20, nullptr, (root.string() + "/engine/").c_str());
    files.mount(files.createFileDrive((root.string() + "/action").c_str(), 1, 1));
    hxGpuGlRegister();
    // Startup needs the GL back end registered just above; the factory is cleared right after.
    const bool started = engine->init(nullptr, &files, regions[0], kHeapA, regions[1], kHeapB, regions[2], kFrame, 2);
    hxGpuSetExecutorFactory(nullptr);
    // No executor on the engine's context means no GL back end, so the run is skipped.
    if (!started || !engine->context->context->executor()) return;
    hxRegisterForwardRenderer(engine.get());
    renderer = engine->createRenderer(RendererTypeForward);
    scene = createScene(engine.get());
    view = createRenderView(engine.get());
    const hxGpuTexture2DDesc desc = {kWidth, kHeight, 1, 1, hxGpuFormatR8G8B8A8Unorm, {1, 0}, hxGpuUsageDefault,
                                     hxGpuBindRenderTarget | hxGpuBindShaderResource, 0, 0};
    const hxGpuRenderTargetViewDesc rtv = {hxGpuFormatR8G8B8A8Unorm, hxGpuRtvDimensionTexture2D, 0};
    hxGpuDevice* device = engine->device->device;
    if (!renderer || !scene || !view || device->createTexture2D(&desc, nullptr, &colorTexture) != hxGpuOk ||
        device->createRenderTargetView(colorTexture, &rtv, &colorView) != hxGpuOk)
      return;
    layer = createRenderLayer(engine.get(), &colorView, nullptr, kWidth, kHeight, 0, 0, kWidth, kHeight, 7, 1.0f, 1.0f);
    if (!layer || !layer->postProcess) return;
    layer->postProcess->buildDefaultBloom();
    // Temporal anti-aliasing is turned off for the layer.
    layer->mode &= ~uint32_t(RenderLayerModeTemporalAA);
    layer->setupScreenCamera(&screenCamera);
    // Eye at (0, 14, 18) looking at the origin, above and in front of the box grid.
    camera.setLookAt({0, 14, 18}, {0, 0, 0}, {0, 1, 0});
    // Aspect 1334 / 750, about 1.78, with near and far planes at 0.5 and 200.
    camera.setPerspectiveProjection(0.9f, float(kWidth) / float(kHeight), 0.5f, 200.0f);

    SetDescription set;
    set.flags = 0x1;
    set.baseName = "action/shaders/sample/sampleLit";
    write("engine/s/lit.shs", set.bytes());
    // Each model uses the lit set written just above.
    hxMeshLods* floor = model("floor", "engine/s/lit.shs");
    if (!floor) return;
    // The floor: the unit box scaled to 24 x 0.1 x 24, its top at 0.
    nodes.emplace_back(
        new hxSceneNode{{{24, 0, 0, 0, 0, 0.1f, 0, 0, 0, 0, 24, 0, 0, -0.1f, 0, 1}}, floor, hxSceneNodeShown});
    scene->staticObjects.pushBack(nodes.back().get());
    if (boxes) {
      hxMeshLods* shared = model("box", "engine/s/lit.shs");
      if (!shared) return;
      // A 20 x 10 grid: x from -10.5 to 10.4 in steps of 1.1, z from -10.5 to 8.4 in steps of 2.1,
      // all within the floor's ±12.
      for (uint32_t i = 0; i < 200; ++i) {
        const float x = -10.5f + float(i % 20) * 1.1f, z = -10.5f + float(i / 20) * 2.1f;
        // Even boxes share one model, 100 in all; odd boxes each get a model file of their own.
        if (i % 2 == 0) {
          node(shared, x, z, 0.1f * float(i % 7));
        } else {
          hxMeshLods* own = model("box" + std::to_string(i), "engine/s/lit.shs");
          if (!own) return;
          node(own, x, z, 0.1f * float(i % 5));
        }
      }
    }
    // The sun, which casts a shadow; the second light shines straight down without shadow.
    light({-0.36f, -0.8f, -0.48f}, {0.8f, 0.75f, 0.7f}, hxLightCastsShadow);
    light({0, -1, 0}, {0.2f, 0.3f, 0.5f}, 0);
    // Reached only when every step above succeeded.
    ready = true;
  }

  // One whole frame, recorded, replayed and waited for (the output read back).
  void frame() {
    hxGfxEngine* e = engine.get();
    // The view gets this frame's camera before collection.
    setRenderView(e, view, camera, camera);
    hxRenderView* views[1] = {view};
    // Collection: the scene's objects are gathered for the one view between beginAdd and endAdd.
    beginAdd(e, views);
    addScene(e, scene);
    endAdd(e);
    beginRender(e);
    beginRenderLayer(e, layer);
    recordClearColor(e, layer, 0, 0, 0, 1);
    clearDepthStencil(e, layer, 1.0f, 0);
    // The frame time is frameNumber / 60 seconds with a 1/60 step.
    render(e, renderer, float(frameNumber) / 60.0f, 1.0f / 60.0f, nullptr, nullptr, nullptr, nullptr);
    endRenderLayer(e);
    beginRenderLayer2D(e, layer, &screenCamera, 0);
    layer->recordOverlayEnd(e->recordingList);
    e->currentCamera = nullptr;
    endRender(e);
    // The lists are swapped and flushed in the same frame, so the commands recorded above run
    // before the read-back.
    e->swapRenderCommandLists();
    e->flushRenderCommands();
    // Reading back the colour target makes the frame wait for GL's output.
    e->context->context->readBack(colorTexture, 0);
    ++frameNumber;
  }

  // Teardown in reverse: commands drained first, then the layer, renderer, bindings, views, scene
  // and tables, the engine shutdown, and only then the file system, the memory regions, the log
  // sink and the folder.
  ~ForwardSceneFrame() {
    hxGfxEngine* e = engine.get();
    // Drained first, so no queued command refers to the objects freed below.
    if (e->device) e->drainRenderCommands();
    if (layer) {
      destroyRenderLayer(e, layer);
      hxFree(&e->heapA, layer);
    }
    if (renderer) hxFree(&e->heapA, renderer);
    if (e->context) e->context->context->clearState();
    if (colorView) colorView->release();
    if (colorTexture) colorTexture->release();
    if (view) destroyRenderView(e, view);
    if (scene) hxRenderScene::destroy(scene);
    // Tables are released while the engine is still up, before its shutdown.
    for (auto& table : tables) hxReleaseMeshLods(&e->renderables, table.get());
    e->shutdown();
    files.shutdown();
    // Freed only after shutdown, because the engine's heaps live in these regions.
    for (void* r : regions) std::free(r);
    hxLogSetSink(nullptr, nullptr);
    std::error_code error;
    // The error_code overload keeps a failure to remove the folder from throwing in a destructor.
    std::filesystem::remove_all(root, error);
  }
};

// Builds the whole scene, once with the boxes and once with the floor alone.
void runForwardScene(benchmark::State& state, bool boxes) {
  ForwardSceneFrame f(boxes);
  if (!f.ready) {
    state.SkipWithError("no OpenGL 4.5 core context or no scene (SDL_VIDEODRIVER=offscreen?)");
    return;
  }
  // Three untimed frames first, so the first draws with each program and target are not counted.
  for (int i = 0; i < 3; ++i) f.frame();  // first use of the programs and targets
  for (auto _ : state) f.frame();
  // Each item is one whole frame.
  hxBenchPerItem(state, 1);  // one frame
}

// The floor with its 200 lit boxes.
void BM_GlForwardScene(benchmark::State& state) { runForwardScene(state, true); }
BENCHMARK(BM_GlForwardScene)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same frames over the floor alone.
void BM_GlForwardSceneBaseline(benchmark::State& state) { runForwardScene(state, false); }
BENCHMARK(BM_GlForwardSceneBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
