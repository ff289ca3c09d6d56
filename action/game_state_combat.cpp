#include "action/game_state_combat.h"

hxGameStateCombat::hxGameStateCombat() {}

void hxGameStateCombat::init(hxHeap*, void*) {}
void hxGameStateCombat::release() {}
void hxGameStateCombat::update(const hxTimer*) {}
void hxGameStateCombat::render(const hxTimer*) {}
void hxGameStateCombat::resize(uint32_t, uint32_t) {}
hxUIGroup* hxGameStateCombat::getUIGroup() { return hud.mainGroup; }
void hxGameStateCombat::onSequenceFinished(hxGameWorld*, hxSequence*, const char*) {}
void hxGameStateCombat::loadLevel() {}
void hxGameStateCombat::stepWorld(hxTimer*, hxGfxCamera*) {}
void hxGameStateCombat::pauseChanged() {}
void hxGameStateCombat::prepareFrame() {}
hxHudDialog* hxGameStateCombat::getDialogBox() { return &hud.dialog; }
void hxGameStateCombat::pause() { pauseShared(); }
void hxGameStateCombat::resume() { resumeShared(); }
void hxGameStateCombat::onLeave() {}
void hxGameStateCombat::advanceToNextLevel() {}
void hxGameStateCombat::setActionSet(int32_t) {}
void hxGameStateCombat::fixedStepUpdate(hxTimer*) {}
void hxGameStateCombat::setBlenderFocus(hxGameCameraBlender*, hxGameEntity*) {}

void hxCombatOnWorldPreStep(hxGameWorld*, hxTimer*, hxGfxCamera*, void*) {}
void hxCombatOnWorldSteppedFrame(hxGameWorld*, hxTimer*, hxGfxCamera*, void*) {}
hxGfxCamera* hxCombatObjectCameraSource(void* state) { return static_cast<hxGameStateCombat*>(state)->objectCamera; }
