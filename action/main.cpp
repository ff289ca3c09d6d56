// Dun Marrow: the game program. The one game object is handed to the application entry, which
// starts the engine, opens the window, runs the game from its main menu and shuts down in order
// when the last window has closed. The device draws through the GL back end where the machine
// has OpenGL 4.5, else on the stand-in alone, and presents by a GL swap on the game's window
// (HX_GFX_PRESENT=read-back: by reading each frame back into the window's surface). The game's
// start-up line names the back end with the quality level and the scene scale.
#include "action/game_action.h"
#include "engine/shell/app_main.h"
#include "platform/gfx/gl/gl_backend.h"

namespace {
hxGameAction gGame;
}  // namespace

int main() {
  hxGpuGlRegister();
  hxGpuGlPresentBySwap(true);
  hxGpuGlLogBackEnd(false);
  return hxAppMain(&gGame);
}
