// Presenting by a swap on the game's window: the back buffer is blitted into the window's own
// framebuffer and swapped. The context moves onto the window at its first present and stays
// there (it draws into textures only, whatever window it is current on): moving it there and
// back every frame costs the driver more than the read-back saves. When the window goes, SDL
// leaves no context current and the next operation takes the hidden window again. Where the
// window cannot take the context (made without GL, or the driver refuses) the frame goes the
// read-back way.
#include <SDL.h>

#include "platform/gfx/gl/gl_executor.h"
#include "platform/window/sdl_window.h"

bool hxGlExecutor::shownInWindow(hxGpuSwapChain* swapChain) {
  if (!presentBySwap_ || !ready()) return false;
  int width = 0, height = 0;
  SDL_Window* window = hxWndSdlWindow(swapChain->desc().outputWindow, &width, &height);
  if (!window || !(SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL) || refusedWindow_ == SDL_GetWindowID(window)) {
    return false;
  }
  hxGpuTexture2D* buffer = swapChain->backBuffer();
  const hxGlTexture* texture = take(buffer, kAllSubresources);
  if (!texture) return false;
  settleClear(texture);
  if (SDL_GL_GetCurrentWindow() != window && SDL_GL_MakeCurrent(window, context_) != 0) {
    refusedWindow_ = SDL_GetWindowID(window);
    if (!swapRefused_) {
      swapRefused_ = true;
      hxGpuLog("graphics: the game's window cannot take the OpenGL context (%s); frames are read back\n",
               SDL_GetError());
    }
    backToHiddenWindow();
    return false;
  }
  // The engine's own display wait is the only one: the swap never waits for a blank.
  if (swapIntervalWindow_ != SDL_GetWindowID(window)) {
    SDL_GL_SetSwapInterval(0);
    swapIntervalWindow_ = SDL_GetWindowID(window);
  }
  const hxGpuTexture2DDesc& b = buffer->desc();
  // A minimised window has nothing to draw into; the frame still counts as shown.
  if (width > 0 && height > 0) {
    if (!presentFramebuffer_) gl_.CreateFramebuffers(1, &presentFramebuffer_);
    gl_.NamedFramebufferTexture(presentFramebuffer_, GL_COLOR_ATTACHMENT0, texture->name, 0);
    // The bytes go to the window as they are, whole: no sRGB encoding, no scissor rectangle.
    const bool scissor = gl_.IsEnabled(GL_SCISSOR_TEST);
    if (scissor) gl_.Disable(GL_SCISSOR_TEST);
    gl_.Disable(GL_FRAMEBUFFER_SRGB);
    // The back buffer's row 0 is the top row; the window's framebuffer counts rows from the bottom.
    const bool scaled = int(b.width) != width || int(b.height) != height;
    gl_.BlitNamedFramebuffer(presentFramebuffer_, 0, 0, 0, GLint(b.width), GLint(b.height), 0, height, width, 0,
                             GL_COLOR_BUFFER_BIT, scaled ? GL_LINEAR : GL_NEAREST);
    gl_.Enable(GL_FRAMEBUFFER_SRGB);
    if (scissor) gl_.Enable(GL_SCISSOR_TEST);
  }
  SDL_GL_SwapWindow(window);
  return true;
}

void hxGlExecutor::backToHiddenWindow() {
  if (SDL_GL_MakeCurrent(static_cast<SDL_Window*>(window_), context_) != 0 && !lostContext_) {
    lostContext_ = true;
    hxGpuLog("graphics: the OpenGL context could not be made current (%s); its work is skipped\n", SDL_GetError());
  }
}
