// hxGameBasic: the game with the render objects every game of this engine draws with: the
// window's swap chain, its back buffer and the back buffer's render-target view, the scene
// renderer, the render layer and the render view, held in a render context on the game heap.
// The derived game's init creates them (after hxGameBasic::init has allocated the context) and
// makes the swap chain and view the game's current ones; resize keeps them in step with the
// window; release frees whatever exists. Main thread.
#pragma once
#include "engine/shell/game.h"

struct hxGfxRenderLayer;
struct hxRenderView;

// A derived game may allocate a larger record that begins with these fields.
struct hxGameRenderContext {
  hxSwapChain* swapChain;
  hxGpuRenderTargetView* backBufferView;
  hxRenderer* sceneRenderer;
  hxGfxRenderLayer* renderLayer;
  hxGpuTexture2D* backBufferTexture;
  hxRenderView* renderView;
  void* gameBlock;  // the derived game's own, on the game heap
};

class hxGameBasic : public hxGame {
 public:
  // Allocates an empty render context. False (logged) when the game heap cannot hold it.
  bool init(const hxEngineConfig* config) override;
  void release() override;
  // Resizes the swap chain's buffers and remakes the back buffer's view.
  void resize(uint32_t width, uint32_t height) override;

  // The render-target view of the context's back-buffer texture, into the context.
  void createBackBufferView();
  // Takes buffer 0 of the context's swap chain as its back buffer and makes its view; both
  // become the game's current ones.
  void attachBackBuffer();

  hxGameRenderContext* renderContext = nullptr;
};
