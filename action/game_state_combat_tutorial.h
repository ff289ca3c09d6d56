// hxGameStateCombatTutorial: the combat state on the tutorial level. It starts with the HUD
// hidden until the tutorial's "start" sequence finishes, offers neither restart in the pause
// menu, drops no heal items, and when its "end" sequence finishes it covers the screen, saves
// the progress with area 1-1 next and changes to that area's chapter start at once, without the
// level results. Threads as the combat state.
#pragma once
#include "action/game_state_combat.h"

class hxGameStateCombatTutorial : public hxGameStateCombat {
 public:
  void init(hxHeap* heap, void* request) override;
  // "start" fades the HUD in; "end" leaves for the next area's chapter start; other names do
  // nothing (names compare whole).
  void onSequenceFinished(hxGameWorld* world, hxSequence* sequence, const char* name) override;
};
