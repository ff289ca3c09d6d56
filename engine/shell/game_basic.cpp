/*
 * Keeps the game's render context on the game heap. init allocates it and zeroes it, so every
 * pointer starts null. attachBackBuffer takes buffer 0 of the swap chain and builds its
 * render-target view, then copies both into the game's current fields. resize drops the old
 * texture and view, resizes the buffers, attaches again and resizes the render layer to the new
 * view. release tears down everything in the context and then frees the context itself.
 */
#include "engine/shell/game_basic.h"

#include "engine/core/log.h"
#include "engine/render/gfx_device.h"
#include "engine/render/renderer.h"
#include "engine/render/scene/render_layer.h"
#include "engine/render/scene/render_view.h"

namespace {
constexpr uint32_t kBackBufferFormat = hxGpuFormatR8G8B8A8Unorm;
// Passed to resizeBuffers as the swap chain's buffer count.
constexpr uint32_t kBufferCount = 2;

template <class T>
void releaseObject(T*& object) {
  // The pointer is nulled even when it was already null, so releasing twice does nothing the
  // second time.
  if (object) object->release();
  object = nullptr;
}
}  // namespace

bool hxGameBasic::init(const hxEngineConfig*) {
  renderContext = static_cast<hxGameRenderContext*>(hxAlloc(&gameHeap, sizeof(hxGameRenderContext)));
  if (!renderContext) {
    hxLogStub("game: out of memory for the render context\n");
    return false;
  }
  *renderContext = hxGameRenderContext{};
  return true;
}

void hxGameBasic::createBackBufferView() {
  hxGameRenderContext* c = renderContext;
  // With no back-buffer texture no view is made, and backBufferView keeps its old value (null
  // after resize's release).
  if (!c->backBufferTexture) return;
  const hxGpuRenderTargetViewDesc desc{kBackBufferFormat, hxGpuRtvDimensionTexture2D, 0};
  if (!hxGpuSucceeded(gfxEngine.device->device->createRenderTargetView(c->backBufferTexture, &desc,
                                                                        &c->backBufferView))) {
    hxLogStub("game: the back buffer's render-target view could not be made\n");
  }
}

void hxGameBasic::attachBackBuffer() {
  hxGameRenderContext* c = renderContext;
  if (c->swapChain && c->swapChain->swapChain) c->swapChain->swapChain->getBuffer(0, &c->backBufferTexture);
  createBackBufferView();
  swapChain = c->swapChain;
  backBufferView = c->backBufferView;
}

void hxGameBasic::resize(uint32_t width, uint32_t height) {
  hxGameRenderContext* c = renderContext;
  if (!c) return;
  // The view and texture refer to the old buffer, so the context releases both before the buffers
  // are resized.
  releaseObject(c->backBufferView);
  releaseObject(c->backBufferTexture);
  if (c->swapChain && c->swapChain->swapChain)
    c->swapChain->swapChain->resizeBuffers(kBufferCount, width, height, kBackBufferFormat, 0);
  attachBackBuffer();
  // The layer is given the new view, so it draws into the resized back buffer.
  if (c->renderLayer) resizeRenderLayer(&gfxEngine, c->renderLayer, &c->backBufferView, nullptr, width, height);
}

void hxGameBasic::release() {
  hxGameRenderContext* c = renderContext;
  if (!c) return;
  gfxEngine.destroyRenderer(c->sceneRenderer);
  c->sceneRenderer = nullptr;
  if (c->renderLayer) {
    destroyRenderLayer(&gfxEngine, c->renderLayer);
    hxFree(&gfxEngine.heapA, c->renderLayer);
    c->renderLayer = nullptr;
  }
  releaseObject(c->backBufferView);
  releaseObject(c->backBufferTexture);
  gfxEngine.destroySwapChain(c->swapChain);
  c->swapChain = nullptr;
  // The game's current copies are cleared too, so nothing still points at the destroyed swap chain
  // or the released view.
  swapChain = nullptr;
  backBufferView = nullptr;
  destroyRenderView(&gfxEngine, c->renderView);
  c->renderView = nullptr;
  // gameBlock is read from the context, so it must be freed before the context itself.
  hxFree(&gameHeap, c->gameBlock);
  hxFree(&gameHeap, c);
  renderContext = nullptr;
}
