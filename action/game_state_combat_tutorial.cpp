/*
 * Runs the combat state on the tutorial level with the HUD, player bars and soul counter faded
 * out, no checkpoint or level restart and no heal drops. A finished "start" sequence fades the HUD
 * in; a finished "end" sequence holds the screen black, points the context at area 1-1's chapter
 * start, saves and changes state at once.
 */
#include "action/game_state_combat_tutorial.h"

#include <cstring>

#include "action/data/game_data.h"
#include "action/data/level_table.h"
#include "action/data/save_game.h"
#include "action/game_action.h"
#include "engine/core/engine_systems.h"
#include "engine/core/log.h"
#include "engine/framework/game_state.h"

namespace {

constexpr int32_t kFirstAreaLevel = 2;  // area 1-1

}  // namespace

void hxGameStateCombatTutorial::init(hxHeap* heap, void* request) {
  hxGameStateCombat::init(heap, request);
  hud.hudAlpha = hud.hudAlphaTarget = 0.0f;
  hud.playerBars.alphaTarget = 0.0f;
  hud.soulCounter.alpha = hud.soulCounter.alphaTarget = 0.0f;
  checkpointRestartEnabled = 0;
  levelRestartEnabled = 0;
  healDropsEnabled = 0;
}

void hxGameStateCombatTutorial::onSequenceFinished(hxGameWorld*, hxSequence*, const char* name) {
  if (!name) return;
  if (std::strcmp(name, "start") == 0) {
    hud.hudAlphaTarget = 1.0f;
    return;
  }
  if (std::strcmp(name, "end") != 0) return;
  hxGameAction* owner = game();
  if (owner) {
    owner->fadeValue = 1.0f;
    owner->quadColor[3] = 1.0f;
    owner->fadeActive = 0;
  }
  if (context) {
    context->nextKind = hxGameStateKind::ChapterStart;
    context->levelIndex = kFirstAreaLevel;
    // areasReached only ever rises to area 1-1's slot plus one, so replaying the tutorial keeps
    // any progress already reached further on.
    const int32_t reached = hxGetLevelAreaSlot(kFirstAreaLevel) + 1;
    if (int32_t(context->progress.areasReached) < reached) context->progress.areasReached = uint8_t(reached);
  }
  if (owner) hxWriteGameSaveFor(owner, "tutorial");
  hxGameStateManager* states = engineSystems ? engineSystems->gameStateManager : nullptr;
  if (states) states->changeState(context);
}
