// Dun Marrow: the game program. Until the game object exists it runs a minimal game of its own:
// the engine starts, the window opens and frames run with no game state, and closing the window
// shuts everything down in order.
#include "engine/framework/app_main.h"
#include "engine/framework/game.h"

namespace {

class hxGameMinimal final : public hxGame {
 public:
  bool init(const hxEngineConfig*) override { return true; }
  void release() override {}
  void resize(uint32_t, uint32_t) override {}
};

hxGameMinimal gGame;

}  // namespace

int main() { return hxAppMain(&gGame); }
