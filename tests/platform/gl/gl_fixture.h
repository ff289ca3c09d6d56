// The GL back end's test fixture: each case picks SDL's video driver before it starts video,
// captures the device's log, and ends with every object released, the factory removed, video
// quit and no high-severity GL message in the log (unless the case provokes one). A case that
// needs GL is skipped on a machine without an OpenGL 4.5 core context, with the fall-back's
// reason, unless HX_PIXELS_REQUIRED=1 (CI), which fails it instead.
#pragma once
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <string>
#include <vector>

#include "platform/gfx/context.h"
#include "platform/gfx/gl/gl_backend.h"
#include "platform/gfx/gl/gl_executor.h"
#include "platform/gfx/gpu.h"
#include "tests/platform/swap_chain_helper.h"

// What the presenter was last given: the frame as rows of minimal pitch.
struct PresentedFrame {
  std::vector<uint8_t> bytes;
  uint32_t width = 0, height = 0, format = 0;
  uint32_t count = 0;
};

class GlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(hxGpuLiveObjectTotal(), 0u);
    ASSERT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    // CI's machine has 2 cores; llvmpipe reads this when it starts.
    setenv("LP_NUM_THREADS", "2", 0);
    gCurrent = this;
    hxGpuSetLog(capture, this);
    hxGpuSetPresenter(record);
    hxGpuGlRegister();
  }

  void TearDown() override {
    closeDevice();
    hxGpuSetExecutorFactory(nullptr);
    hxGpuSetPresenter(nullptr);
    hxGpuSetLog(nullptr, nullptr);
    hxGpuClearFaults();
    gCurrent = nullptr;
    EXPECT_EQ(hxGpuLiveObjectTotal(), 0u);
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u) << "the back end's close quits video";
    if (!allowHighSeverity) {
      for (const std::string& line : lines()) EXPECT_EQ(line.find("(high)"), std::string::npos) << line;
    }
  }

  static bool pixelsRequired() {
    const char* v = std::getenv("HX_PIXELS_REQUIRED");
    return v && std::strcmp(v, "1") == 0;
  }

  // A device and context made with SDL's video driver `driver`.
  void createDevice(const char* driver) {
    setenv("SDL_VIDEODRIVER", driver, 1);
    ASSERT_EQ(hxGpuCreateDevice(hxGpuDriverHardware, 0, nullptr, 0, hxGpuSdkVersion, &device, nullptr, &context),
              hxGpuOk);
  }
  hxGlExecutor* gl() const { return hxGlExecutor::of(device); }
  // Releases what the case kept, the context and the device: the back end closes.
  void closeDevice() {
    for (hxGpuObject* o : held_) o->release();
    held_.clear();
    if (context) context->release();
    if (device) device->release();
    context = nullptr;
    device = nullptr;
  }

  std::vector<std::string> lines() const {
    std::lock_guard<std::mutex> l(lock_);
    return lines_;
  }
  // Lines holding text.
  std::vector<std::string> linesWith(const std::string& text) const {
    std::vector<std::string> found;
    for (const std::string& line : lines()) {
      if (line.find(text) != std::string::npos) found.push_back(line);
    }
    return found;
  }
  void clearLog() {
    std::lock_guard<std::mutex> l(lock_);
    lines_.clear();
  }
  std::string log() const {
    std::string all;
    for (const std::string& line : lines()) all += line;
    return all;
  }

  // Objects released at the end of the case.
  template <class T>
  T* keep(T* object) {
    EXPECT_NE(object, nullptr);
    if (object) held_.push_back(object);
    return object;
  }
  hxGpuSwapChain* swapChain(uint32_t width, uint32_t height, uint32_t format) {
    const hxGpuSwapChainDesc desc = {{width, height, {60, 1}, format, 0, 0}, {1, 0}, 0x20, 1, &window_, 1, 0, 0};
    hxGpuSwapChain* chain = nullptr;
    EXPECT_EQ(hxTestCreateSwapChain(device, desc, &chain), hxGpuOk);
    return keep(chain);
  }
  hxGpuRenderTargetView* targetView(hxGpuTexture2D* texture, uint32_t format, uint32_t mip = 0) {
    hxGpuRenderTargetViewDesc desc = {format, hxGpuRtvDimensionTexture2D, mip};
    hxGpuRenderTargetView* view = nullptr;
    EXPECT_EQ(device->createRenderTargetView(texture, &desc, &view), hxGpuOk);
    return keep(view);
  }
  hxGpuRenderTargetView* backBufferView(hxGpuSwapChain* chain) {
    hxGpuTexture2D* buffer = nullptr;
    chain->getBuffer(0, &buffer);
    hxGpuRenderTargetView* view = targetView(buffer, buffer->desc().format);
    buffer->release();
    return view;
  }
  hxGpuTexture2D* texture(uint32_t width, uint32_t height, uint32_t format, uint32_t mips, uint32_t usage,
                          uint32_t bind, uint32_t cpu = 0) {
    hxGpuTexture2DDesc desc = {width, height, mips, 1, format, {1, 0}, usage, bind, cpu, 0};
    hxGpuTexture2D* t = nullptr;
    EXPECT_EQ(device->createTexture2D(&desc, nullptr, &t), hxGpuOk);
    return keep(t);
  }

  hxGpuBuffer* buffer(uint32_t bytes, uint32_t usage, uint32_t bind, uint32_t cpu = 0, const void* init = nullptr) {
    const hxGpuBufferDesc desc = {bytes, usage, bind, cpu, 0, 0};
    const hxGpuSubresourceData data = {init, bytes, 0, 0};
    hxGpuBuffer* b = nullptr;
    EXPECT_EQ(device->createBuffer(&desc, init ? &data : nullptr, &b), hxGpuOk);
    return keep(b);
  }

  // The bytes the stand-in's own clear writes into a width x height texture of format, on a
  // device without back end.
  static std::vector<uint8_t> standInClear(uint32_t format, uint32_t width, uint32_t height, const float color[4]) {
    hxGpuSetExecutorFactory(nullptr);
    hxGpuDevice* d = nullptr;
    hxGpuContext* c = nullptr;
    hxGpuCreateDevice(hxGpuDriverHardware, 0, nullptr, 0, hxGpuSdkVersion, &d, nullptr, &c);
    hxGpuTexture2DDesc desc = {width, height, 1, 1, format, {1, 0}, hxGpuUsageDefault, hxGpuBindRenderTarget, 0, 0};
    hxGpuTexture2D* t = nullptr;
    d->createTexture2D(&desc, nullptr, &t);
    hxGpuRenderTargetViewDesc viewDesc = {format, hxGpuRtvDimensionTexture2D, 0};
    hxGpuRenderTargetView* v = nullptr;
    d->createRenderTargetView(t, &viewDesc, &v);
    c->clearRenderTargetView(v, color);
    const hxGpuTexture2D* bytes = t;
    std::vector<uint8_t> cleared(bytes->subresourceData(0), bytes->subresourceData(0) + bytes->subresourceSize(0));
    for (hxGpuObject* o : std::initializer_list<hxGpuObject*>{v, t, c, d}) o->release();
    hxGpuGlRegister();
    return cleared;
  }

  // Releases an object the case kept, before the case ends.
  void drop(hxGpuObject* object) {
    for (hxGpuObject*& o : held_) {
      if (o == object) {
        o->release();
        o = held_.back();
        held_.pop_back();
        return;
      }
    }
  }

  // Mip 0 of the GL texture holding a texture, as the device lays out its bytes.
  std::vector<uint8_t> glBytes(const hxGpuTexture2D* texture) {
    const hxGlFormat* row = hxGlFormatLookup(texture->desc().format);
    std::vector<uint8_t> bytes(texture->subresourceSize(0));
    const GLuint name = gl()->textureName(texture);
    EXPECT_NE(name, 0u);
    if (!row || !name) return {};
    gl()->functions().GetTextureSubImage(name, 0, 0, 0, 0, GLsizei(texture->desc().width),
                                         GLsizei(texture->desc().height), 1, row->format, row->type,
                                         GLsizei(bytes.size()), bytes.data());
    return bytes;
  }

  static std::vector<uint8_t> bytesOf(const hxGpuTexture2D* texture, uint32_t subresource = 0) {
    const uint8_t* at = texture->subresourceData(subresource);
    return {at, at + texture->subresourceSize(subresource)};
  }

  hxGpuDevice* device = nullptr;
  hxGpuContext* context = nullptr;
  PresentedFrame presented;
  // Runs inside the presenter, after it took the frame.
  std::function<void()> duringPresent;
  bool allowHighSeverity = false;

 private:
  static void capture(void* user, const char* message) {
    GlTest* self = static_cast<GlTest*>(user);
    std::lock_guard<std::mutex> l(self->lock_);
    self->lines_.push_back(message);
  }
  static bool record(void*, const void* pixels, uint32_t width, uint32_t height, uint32_t rowPitch, uint32_t format,
                     uint64_t) {
    PresentedFrame& frame = gCurrent->presented;
    frame.width = width;
    frame.height = height;
    frame.format = format;
    frame.bytes.clear();
    for (uint32_t y = 0; y < height; ++y) {
      const uint8_t* row = static_cast<const uint8_t*>(pixels) + uint64_t(y) * rowPitch;
      frame.bytes.insert(frame.bytes.end(), row, row + width * 4);
    }
    ++frame.count;
    if (gCurrent->duringPresent) gCurrent->duringPresent();
    return true;
  }

  static inline GlTest* gCurrent = nullptr;
  mutable std::mutex lock_;
  std::vector<std::string> lines_;
  std::vector<hxGpuObject*> held_;
  int window_ = 0;  // the swap chains' window: only the recording presenter sees it
};

// Makes the case's device on SDL's offscreen driver (EGL); without an OpenGL 4.5 core context
// the case is skipped, or fails where pixels are required.
#define HX_GL_DEVICE()                                                                           \
  do {                                                                                           \
    createDevice("offscreen");                                                                   \
    if (!gl()) {                                                                                 \
      if (pixelsRequired()) FAIL() << "HX_PIXELS_REQUIRED=1 but the device has no GL: " << log(); \
      GTEST_SKIP() << "no OpenGL 4.5 core context on this machine: " << log();                  \
    }                                                                                            \
  } while (0)
