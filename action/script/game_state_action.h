// hxScriptBindGameStateAction: the binder of the script class GameStateAction, through which the
// scripts of an action state drive its music, its dialog box and the sounds they load. Every
// function takes the state first; anything but an action state standing in the game's active
// stack or registered list reads as no state (logged) and the function does nothing. Allocated
// on the script heap; used by the thread that runs Lua.
#pragma once
#include "engine/scriptbind/binding.h"

class hxGameAction;
struct hxHudDialog;

struct hxScriptBindGameStateAction : hxScriptTableClass {
  hxGameAction* game;  // whose state manager holds the states the functions accept

  explicit hxScriptBindGameStateAction(hxGameAction* owner);
  void bind(hxScriptEngine* owner) override;
  void release() override;
};

// The binder for game on the host's heap; null (logged) when out of memory. Register it with
// hxScriptRegisterBinder.
hxScriptClass* hxScriptBindGameStateActionCreate(hxScriptEngine* host, hxGameAction* game);
// Releases the script end callback still set on box, if any (a state's exit); others stay.
void hxScriptGameStateActionReleaseEndCallback(hxHudDialog* box);
