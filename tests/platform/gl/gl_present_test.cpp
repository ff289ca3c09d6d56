// Presenting by a GL swap on a real window of the window stand-in: what the window shows after the
// present (its front buffer, read through the back end's context) is the back buffer, flipped the
// right way up and scaled to the window's client size; the presenter is not handed the frame; a new
// back buffer nothing has drawn leaves the window's picture. Off by default: the read-back still
// reaches the presenter.
// GoogleTest (through the fixture) before Xlib, whose macros (None, Bool) would otherwise rewrite
// GoogleTest's names.
#include "tests/platform/gl/gl_fixture.h"

#include <GL/glcorearb.h>
#include <SDL_syswm.h>
#include <X11/Xutil.h>

#include "platform/window/sdl_window.h"
#include "platform/window/window.h"
#include "tests/support/wait.h"

namespace {

constexpr uint32_t kGameStyle = 0x10CF0000;  // overlapped window, visible

int64_t defaultProc(void* window, uint32_t message, uint64_t wParam, int64_t lParam) {
  return hxWndDefWindowProc(window, message, wParam, lParam);
}

void* createWindow(int32_t width, int32_t height) {
  static bool registered = false;
  if (!registered) {
    hxWndClass c{0x23, defaultProc, nullptr, hxWndLoadCursor(nullptr, hxWndCursorArrow), nullptr, "Swap Present"};
    registered = hxWndRegisterClass(&c);
  }
  hxWndRect r{40, 40, 40 + width, 40 + height};
  hxWndAdjustWindowRect(&r, kGameStyle, false, 0);
  return hxWndCreateWindow(0, "Swap Present", "", kGameStyle, r.left, r.top, r.right - r.left, r.bottom - r.top,
                           nullptr, nullptr, nullptr, nullptr);
}

// The four quadrants of the test picture, top-left, top-right, bottom-left, bottom-right, as RGBA.
constexpr uint8_t kQuadrants[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 64, 255}};

// The picture in the back buffer's byte order (B and R swapped for the BGRA formats).
std::vector<uint8_t> quadrantImage(uint32_t width, uint32_t height, bool bgra) {
  std::vector<uint8_t> image(size_t(width) * height * 4);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const uint8_t* c = kQuadrants[(y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0)];
      uint8_t* p = &image[(size_t(y) * width + x) * 4];
      p[0] = bgra ? c[2] : c[0];
      p[1] = c[1];
      p[2] = bgra ? c[0] : c[2];
      p[3] = c[3];
    }
  }
  return image;
}

// What the window shows, as RGBA rows from the top: on X11 the server's own pixels of the
// window; elsewhere (the offscreen driver) its front buffer, read with the back end's context made
// current on the window for the read and then given back to the window it was on.
std::vector<uint8_t> readWindow(SDL_Window* window, int width, int height) {
  std::vector<uint8_t> rows(size_t(width) * height * 4);
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) && info.subsystem == SDL_SYSWM_X11) {
    XImage* image = XGetImage(info.info.x11.display, info.info.x11.window, 0, 0, unsigned(width), unsigned(height),
                              AllPlanes, ZPixmap);
    if (!image) return {};
    const auto channel = [](unsigned long pixel, unsigned long mask) {
      return uint8_t((pixel & mask) / (mask & ~(mask << 1)));
    };
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const unsigned long pixel = XGetPixel(image, x, y);
        uint8_t* p = &rows[(size_t(y) * width + x) * 4];
        p[0] = channel(pixel, image->red_mask);
        p[1] = channel(pixel, image->green_mask);
        p[2] = channel(pixel, image->blue_mask);
        p[3] = 255;
      }
    }
    XDestroyImage(image);
    return rows;
  }
  SDL_Window* before = SDL_GL_GetCurrentWindow();
  SDL_GLContext context = SDL_GL_GetCurrentContext();
  if (SDL_GL_MakeCurrent(window, context) != 0) return {};
  auto bind = reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(SDL_GL_GetProcAddress("glBindFramebuffer"));
  auto readBuffer = reinterpret_cast<PFNGLREADBUFFERPROC>(SDL_GL_GetProcAddress("glReadBuffer"));
  auto readPixels = reinterpret_cast<PFNGLREADPIXELSPROC>(SDL_GL_GetProcAddress("glReadPixels"));
  bind(GL_READ_FRAMEBUFFER, 0);
  readBuffer(GL_FRONT);
  std::vector<uint8_t> bottomUp(rows.size());
  readPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
  readBuffer(GL_BACK);
  SDL_GL_MakeCurrent(before, context);
  const size_t row = size_t(width) * 4;
  for (int y = 0; y < height; ++y) std::memcpy(&rows[y * row], &bottomUp[(height - 1 - y) * row], row);
  return rows;
}

// Presents the chain until the window shows the quadrant picture (or, with uniform set, that one
// colour), away from the seams between quadrants (where a scaled blit blends), alpha aside (the
// window may have none). A busy X server may map a new window only after the first frames, and
// what is put into an unmapped window is dropped: the frame is presented again until the window
// shows it, a wait that fails after the tests' wait limit. Returns the count of wrong pixels of
// the last try (-1 when a present or the read-back failed); first names the first of them.
int presentUntilShown(hxGpuSwapChain* chain, SDL_Window* sdl, int width, int height, const uint8_t* uniform,
                      std::string* first) {
  int wrong = 0;
  waitUntil("the window to show the presented picture", [&] {
    wrong = -1;  // until the picture is read back
    if (chain->present(0, 0) != hxGpuOk) return true;
    const std::vector<uint8_t> shown = readWindow(sdl, width, height);
    if (shown.size() != size_t(width) * height * 4) return true;
    wrong = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        if (std::abs(2 * x + 1 - width) <= 2 || std::abs(2 * y + 1 - height) <= 2) continue;
        const uint8_t* want = uniform ? uniform : kQuadrants[(y >= height / 2 ? 2 : 0) + (x >= width / 2 ? 1 : 0)];
        const uint8_t* got = &shown[(size_t(y) * width + x) * 4];
        if (got[0] != want[0] || got[1] != want[1] || got[2] != want[2]) {
          if (wrong++ == 0) {
            *first = "(" + std::to_string(x) + ", " + std::to_string(y) + "): " + std::to_string(got[0]) + " " +
                     std::to_string(got[1]) + " " + std::to_string(got[2]);
          }
        }
      }
    }
    SDL_PumpEvents();
    return wrong == 0;
  });
  return wrong;
}

struct SwapCase {
  const char* name;
  const char* driver;
  uint32_t format;
  uint32_t bufferWidth, bufferHeight;
  int windowWidth, windowHeight;  // the client area the blit scales to
};

class GlSwapPresent : public GlTest, public ::testing::WithParamInterface<SwapCase> {};

TEST_P(GlSwapPresent, TheWindowShowsTheBackBufferAndThePresenterGetsNothing) {
  const SwapCase& c = GetParam();
  // An X server resets when its last client leaves and refuses connections meanwhile: a
  // connection kept for the process keeps the server up between cases.
  static Display* const keepServerUp = [] {
    Display* d = nullptr;
    for (int i = 0; i < 100 && !d; ++i) {
      d = XOpenDisplay(nullptr);
      if (!d) SDL_Delay(10);
    }
    return d;
  }();
  // Without an X display (ctest run outside xvfb-run) there is no window to swap into, nor GL:
  // skipped as every case without GL is.
  if (!keepServerUp && std::strcmp(c.driver, "x11") == 0) {
    if (pixelsRequired()) FAIL() << "HX_PIXELS_REQUIRED=1 but there is no X display";
    GTEST_SKIP() << "no X display for SDL's x11 driver";
  }
  setenv("SDL_VIDEODRIVER", c.driver, 1);
  hxGpuGlPresentBySwap(true);
  void* window = createWindow(c.windowWidth, c.windowHeight);
  ASSERT_NE(window, nullptr) << SDL_GetError();
  createDevice(c.driver);
  if (!gl()) {
    hxWndDestroyWindow(window);
    hxGpuGlPresentBySwap(false);
    if (pixelsRequired()) FAIL() << "HX_PIXELS_REQUIRED=1 but the device has no GL: " << log();
    GTEST_SKIP() << "no OpenGL 4.5 core context on this machine: " << log();
  }
  const hxGpuSwapChainDesc desc = {
      {c.bufferWidth, c.bufferHeight, {60, 1}, c.format, 0, 0}, {1, 0}, 0x20, 1, window, 1, 0, 0};
  hxGpuSwapChain* chain = nullptr;
  ASSERT_EQ(hxTestCreateSwapChain(device, desc, &chain), hxGpuOk);
  keep(chain);
  // A GL clear first: the back buffer's bytes are stale, as after a frame drawn on the GPU.
  const float grey[4] = {0.5f, 0.5f, 0.5f, 1};
  context->clearRenderTargetView(backBufferView(chain), grey);
  const bool bgra = c.format == hxGpuFormatB8G8R8A8Unorm || c.format == hxGpuFormatB8G8R8A8UnormSrgb;
  const std::vector<uint8_t> image = quadrantImage(c.bufferWidth, c.bufferHeight, bgra);
  context->updateSubresource(chain->backBuffer(), 0, nullptr, image.data(), c.bufferWidth * 4, 0);
  int width = 0, height = 0;
  SDL_Window* sdl = hxWndSdlWindow(window, &width, &height);
  ASSERT_NE(sdl, nullptr);
  ASSERT_EQ(width, c.windowWidth);
  ASSERT_EQ(height, c.windowHeight);
  std::string first;
  EXPECT_EQ(presentUntilShown(chain, sdl, width, height, nullptr, &first), 0) << "first wrong pixel " << first;
  // A new back buffer that nothing has drawn yet (the frame after a resize) leaves the window's
  // picture as it is rather than showing black; the first frame drawn into it shows.
  ASSERT_EQ(chain->resizeBuffers(0, 0, 0, 0, 0), hxGpuOk);
  EXPECT_EQ(presentUntilShown(chain, sdl, width, height, nullptr, &first), 0)
      << "after a resize, first wrong pixel " << first;
  const float magenta[4] = {1, 0, 1, 1};
  const uint8_t shownMagenta[4] = {255, 0, 255, 255};
  context->clearRenderTargetView(backBufferView(chain), magenta);
  EXPECT_EQ(presentUntilShown(chain, sdl, width, height, shownMagenta, &first), 0)
      << "the first drawn frame after a resize, first wrong pixel " << first;
  EXPECT_EQ(presented.count, 0u) << "a swap present hands the presenter nothing";
  closeDevice();
  hxWndDestroyWindow(window);
  hxGpuGlPresentBySwap(false);
}

INSTANTIATE_TEST_SUITE_P(
    Windows, GlSwapPresent,
    ::testing::Values(SwapCase{"Rgba", "x11", hxGpuFormatR8G8B8A8Unorm, 64, 32, 64, 32},
                      SwapCase{"RgbaSrgbKeepsItsBytes", "x11", hxGpuFormatR8G8B8A8UnormSrgb, 64, 32, 64, 32},
                      SwapCase{"Bgra", "x11", hxGpuFormatB8G8R8A8Unorm, 64, 32, 64, 32},
                      SwapCase{"ScaledUpToTheWindow", "x11", hxGpuFormatR8G8B8A8Unorm, 32, 16, 96, 48},
                      SwapCase{"ScaledDownToTheWindow", "x11", hxGpuFormatB8G8R8A8UnormSrgb, 120, 60, 40, 20},
                      SwapCase{"Offscreen", "offscreen", hxGpuFormatR8G8B8A8Unorm, 64, 32, 64, 32}),
    [](const ::testing::TestParamInfo<SwapCase>& info) { return std::string(info.param.name); });

}  // namespace
