// Dun Marrow: the game program. The one game object is handed to the application entry, which
// starts the engine, opens the window, runs the game from its main menu and shuts down in order
// when the last window has closed.
#include "action/game_action.h"
#include "engine/shell/app_main.h"

namespace {
hxGameAction gGame;
}  // namespace

int main() { return hxAppMain(&gGame); }
