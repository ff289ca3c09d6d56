// hxScriptBindGameAction: the binder of the script class GameAction, the game's constants
// (skills, difficulties, costumes, input actions, achievements) and twelve functions that read
// the player's progress and the difficulty and build the weapon combo trees. The game object
// creates it and registers it with the script engine at start-up; every function takes the game
// object first, and anything but the game this binder was made for reads as no game. Allocated
// on the script heap; used by the thread that runs Lua.
#pragma once
#include "engine/scriptbind/binding.h"

class hxGameAction;

struct hxScriptBindGameAction : hxScriptTableClass {
  hxGameAction* game;  // the one game object the functions answer for

  explicit hxScriptBindGameAction(hxGameAction* owner);
};

// The binder for game on the host's heap; null (logged) when out of memory. Register it with
// hxScriptRegisterBinder.
hxScriptClass* hxScriptBindGameActionCreate(hxScriptEngine* host, hxGameAction* game);
