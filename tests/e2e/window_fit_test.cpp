// The picture fits the window on an X display without a window manager, as tools/run-tests.sh
// runs the tests (Xvfb alone): the game asks for full screen at start-up, cannot have it, stays
// in its window and draws at the client area the X server gives that window. The back buffer,
// the render layer, the 2D context's screen size and the game's window size all equal the
// server's geometry, after start-up and again after the window is resized from outside (what a
// window manager or the player does). The game runs on the graphics stand-in: sizes, not pixels.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_syswm.h>

#include <cstdlib>
#include <string>

#include "engine/render/scene/render_layer.h"
#include "tests/e2e/e2e_driver.h"
#include "tests/support/temp_dir.h"

namespace e2e {
E2eGame gGame;
}  // namespace e2e

namespace {

using namespace e2e;

struct Sizes {
  int clientWidth = 0, clientHeight = 0;  // as the X server has the window
  uint32_t windowWidth = 0, windowHeight = 0;
  uint32_t backBufferWidth = 0, backBufferHeight = 0;
  uint32_t layerWidth = 0, layerHeight = 0;
  float uiWidth = 0, uiHeight = 0;
};

bool xWindowOf(E2eGame& game, SDL_SysWMinfo* info) {
  SDL_VERSION(&info->version);
  SDL_Window* sdl = SDL_GetWindowFromID(hxWndBackendId(game.window));
  return sdl && SDL_GetWindowWMInfo(sdl, info) == SDL_TRUE && info->subsystem == SDL_SYSWM_X11;
}

Sizes sizesOf(E2eGame& game) {
  Sizes s;
  SDL_SysWMinfo info;
  XWindowAttributes attributes{};
  if (xWindowOf(game, &info) && XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes)) {
    s.clientWidth = attributes.width;
    s.clientHeight = attributes.height;
  }
  s.windowWidth = game.windowWidth;
  s.windowHeight = game.windowHeight;
  if (game.swapChain && game.swapChain->swapChain) {
    s.backBufferWidth = game.swapChain->swapChain->backBuffer()->desc().width;
    s.backBufferHeight = game.swapChain->swapChain->backBuffer()->desc().height;
  }
  if (game.renderContext && game.renderContext->renderLayer) {
    s.layerWidth = game.renderContext->renderLayer->width;
    s.layerHeight = game.renderContext->renderLayer->height;
  }
  s.uiWidth = game.uiContext.screenSize.x;
  s.uiHeight = game.uiContext.screenSize.y;
  return s;
}

Sizes gAtStart, gAfterResize;
constexpr int kResizedWidth = 1000, kResizedHeight = 600;

// A few frames after start-up (the full-screen request came last in the game's start-up).
bool atStart(E2eGame& game, int n, std::string* waiting) {
  *waiting = "the third frame";
  if (n < 3) return false;
  gAtStart = sizesOf(game);
  SDL_SysWMinfo info;
  if (xWindowOf(game, &info)) {
    XResizeWindow(info.info.x11.display, info.info.x11.window, kResizedWidth, kResizedHeight);
    XSync(info.info.x11.display, False);
  }
  return true;
}

bool afterResize(E2eGame& game, int n, std::string* waiting) {
  *waiting = "the third frame after the resize";
  if (n < 3) return false;
  gAfterResize = sizesOf(game);
  hxAppCloseAllWindows();
  return true;
}

const Step kFitSteps[] = {{"start-up", 30, atStart}, {"resized", 30, afterResize}};

void expectFits(const Sizes& s, int width, int height, const char* when) {
  SCOPED_TRACE(when);
  EXPECT_EQ(s.clientWidth, width);
  EXPECT_EQ(s.clientHeight, height);
  EXPECT_EQ(s.windowWidth, uint32_t(width));
  EXPECT_EQ(s.windowHeight, uint32_t(height));
  EXPECT_EQ(s.backBufferWidth, uint32_t(width));
  EXPECT_EQ(s.backBufferHeight, uint32_t(height));
  EXPECT_EQ(s.layerWidth, uint32_t(width));
  EXPECT_EQ(s.layerHeight, uint32_t(height));
  EXPECT_EQ(s.uiWidth, float(width));
  EXPECT_EQ(s.uiHeight, float(height));
}

TEST(WindowFit, DrawnSizeIsTheClientSizeWithoutAWindowManager) {
  const char* display = std::getenv("DISPLAY");
  if (!display || !display[0]) GTEST_SKIP() << "no X display";
  setenv("SDL_VIDEODRIVER", "x11", 1);
  gGame.steps = kFitSteps;
  gGame.stepCount = std::size(kFitSteps);
  TempDir saves;
  LogCapture log;
  int exitCode = -1;
  ASSERT_EQ(runGame(saves.path(), log, kRunLimit, &exitCode), "");
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(gGame.failure, "");
  // The window the program asks for, 1334 x 750, kept: no window manager makes it full screen.
  expectFits(gAtStart, 1334, 750, "after start-up");
  expectFits(gAfterResize, kResizedWidth, kResizedHeight, "after the resize");
  EXPECT_TRUE(log.contains("full screen is not available"));
}

}  // namespace
