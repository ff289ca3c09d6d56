// hxScriptBindGameStateCombat: the binder of the script class GameStateCombat, through which a
// combat level's scripts drive the combat state: the level's and areas' result tracking, damage,
// combo hits and pickups, souls, the boss bar, checkpoints, a few of the state's flags, and the
// word that the level cannot be won (gameCannotBeWon, registered last). Every
// function takes the state first; anything but a combat state standing in the game's active stack
// reads as no state (logged) and the function does nothing. Allocated on the script heap; used by
// the thread that runs Lua.
#pragma once
#include "engine/scriptbind/binding.h"

class hxGameAction;

struct hxScriptBindGameStateCombat : hxScriptTableClass {
  hxGameAction* game;  // whose state manager holds the states the functions accept

  explicit hxScriptBindGameStateCombat(hxGameAction* owner);
};

// The binder for game on the host's heap; null (logged) when out of memory. Register it with
// hxScriptRegisterBinder.
hxScriptClass* hxScriptBindGameStateCombatCreate(hxScriptEngine* host, hxGameAction* game);
