/*
 * Reads the context level's chapter and area from the level table, and sends the flow to Unlock
 * while any new-unlock flag is set.
 */
#include "action/data/game_data.h"

uint64_t hxGameProgress::getChapterAndArea(const hxGameProgress* context) { return hxChapterAndArea(context->levelIndex); }

hxGameStateKind hxApplyUnlockRule(const hxGameActionData* game, hxGameStateKind next) {
  if (next == hxGameStateKind::MainMenu || next == hxGameStateKind::CutScene) return next;
  for (int32_t flag : game->newUnlocks)
    if (flag) return hxGameStateKind::Unlock;
  return next;
}
