// Dun Marrow: the game program. Until the game object exists it runs a minimal game of its own:
// the engine starts, the window opens with its swap chain and frames run with no game state;
// closing the window shuts everything down in order.
#include "engine/core/log.h"
#include "engine/shell/app_main.h"
#include "engine/shell/game_basic.h"

namespace {

constexpr uint32_t kSwapChainFormat = 85;  // B8G8R8A8, which the graphics engine makes R8G8B8A8

class hxGameMinimal final : public hxGameBasic {
 public:
  bool init(const hxEngineConfig* config) override {
    if (!hxGameBasic::init(config)) return false;
    renderContext->swapChain = gfxEngine.createSwapChain(window, windowWidth, windowHeight, 2, kSwapChainFormat);
    attachBackBuffer();
    if (!backBufferView) {
      hxLogStub("dunmarrow: the window's swap chain could not be made\n");
      return false;
    }
    return true;
  }
};

hxGameMinimal gGame;

}  // namespace

int main() { return hxAppMain(&gGame); }
