// The combat state's script-driven events: damage taken, combo hits and their bonus drops, the
// combo end, special pickups, item use, and the pause menu's and dialog box's callbacks. Every
// call into a character's script is protected: a failed call gives no value and changes nothing.
#include <cmath>

#include "action/data/entity_names.h"
#include "action/data/game_data.h"
#include "action/data/input_actions.h"
#include "action/data/level_table.h"
#include "action/data/steam_stats.h"
#include "action/game_action.h"
#include "action/game_state_combat.h"
#include "action/game_state_combat_results.h"
#include "action/ui/pause_menu.h"
#include "engine/core/engine_systems.h"
#include "engine/core/fourcc.h"
#include "engine/core/log.h"
#include "engine/core/steam_player_stat.h"
#include "engine/framework/entity.h"
#include "engine/framework/entity_template.h"
#include "engine/framework/level_resource_cache.h"
#include "engine/framework/world.h"
#include "engine/framework/world_systems.h"
#include "engine/anim/components/sequence_player.h"
#include "engine/script/script_component.h"
#include "engine/script/script_object.h"
#include "engine/ui/ui_kinds.h"

namespace {

constexpr const char* kHealDropPath = "action/util/ItemDropHeal/ItemDropHeal.ent";
constexpr const char* kMagicDropPath = "action/util/ItemDropMP/ItemDropMP.ent";
constexpr uint32_t kUsableItemCount = 6;
constexpr float kItemFractions[3] = {0.25f, 0.5f, 1.0f};

// Callers may pass any `void*` registered as user data; it is assumed to point at a
// `hxGameStateCombat`.
hxGameStateCombat* combatOf(void* state) { return static_cast<hxGameStateCombat*>(state); }

// Returns the entity's script object through its "scpt" component, or null when the entity or
// component is missing, so callers can pass a null entity.
hxScriptObject* scriptOf(hxGameEntity* entity) {
  hxGameEntityComponent* component = entity ? entity->getComponent(hxFourCC("scpt")) : nullptr;
  return component ? hxScriptComponentInstance(component) : nullptr;
}

// Gives 0 when there is no script, so a missing player reads as having no HP or MP.
float fieldOf(const hxScriptObject* script, const char* name) {
  float value = 0.0f;
  if (script) script->getFloat(name, &value);
  return value;
}

hxDistributionSteamPlayerStat* statsOf(const hxGameStateCombat* state) {
  return state->engineSystems ? state->engineSystems->distributionManager : nullptr;
}

// An achievement request that does nothing when the engine has no stat manager.
void unlock(const hxGameStateCombat* state, uint32_t achievement) {
  if (hxDistributionSteamPlayerStat* stats = statsOf(state))
    hxDistributionSteamPlayerStat::unlockAchievement(stats, achievement);
}

// One draw of the world's generator.
uint32_t draw(uint32_t* seed) {
  *seed = *seed * 214013u + 2531011u;
  // Keeps bits 16 to 30 of the new seed, so each draw lies in 0..32767; the seed advances in
  // place, shifting every later draw from the same world.
  return (*seed >> 16) & 0x7FFFu;
}

// Every playing world sequence stops where it is: its playing flag cleared.
void stopSequences(hxGameStateCombat* state) {
  hxSequencePlayer* player = state->world ? state->world->sequencePlayer : nullptr;
  if (!player) return;
  for (hxSequence* sequence : player->sequences)
    if (sequence) sequence->flags &= ~uint32_t(SequencePlaying);
}

// Rolls progress and records back to the copies taken at level start, dropping what this attempt
// gained; either pointer may be null.
void restoreLevelStart(hxGameStateCombat* state) {
  if (state->progress) *state->progress = state->levelStartProgress;
  if (state->records) *state->records = state->levelStartRecords;
}

// One bonus drop of template at position, handed the player and direction.
void spawnDrop(hxGameStateCombat* state, const hxEntityPreload& drop, const char* path, const Vector3& position,
               const Vector3& direction) {
  hxGameEntityManager* manager = state->engineSystems ? state->engineSystems->entityManager : nullptr;
  if (!manager || !state->world) return;
  // On a failed entity creation the file taken here is released again, so no reference is left
  // held.
  hxEntityTemplate* file = manager->getEntityFile(path, drop.hash);
  if (!file) return;  // logged by the cache
  hxGameEntity* entity = manager->createEntity("bonusItemDrop", file->dynamic);
  if (!entity) {
    manager->releaseEntityFile(drop.hash);
    return;
  }
  entity->fileHash = drop.hash;
  manager->instantiateEntityFile(file, entity, nullptr, nullptr, nullptr);
  // Only translation is set: elements 12 to 14 of the identity take the position, with no rotation
  // or scale.
  Matrix4x4 at = hxMatrix4x4Identity();
  at.m[12] = position.x;
  at.m[13] = position.y;
  at.m[14] = position.z;
  state->world->addEntity(entity, at);
  // Without a player the drop is attached with handle 0xFFFFFFFF.
  const uint32_t handle = state->player ? state->player->handle : 0xFFFFFFFFu;
  hxCombatCallAttach(scriptOf(entity), handle, position, direction);
}

}  // namespace

// Keeps the state's count and the progress copy in step; the progress field stores it as a signed
// 32-bit value.
void hxGameStateCombat::setSouls(uint32_t value) {
  souls = value;
  if (progress) progress->souls = int32_t(value);
}

void hxGameStateCombat::endCombo() {
  // The callback runs before the reset so it sees the finished combo's length, passed both as a
  // float and as an integer.
  if (comboEndCallback.function) comboEndCallback.function(comboEndCallback.user, float(comboCount), comboCount);
  comboCount = 0;
  lastHitTime = 0.0f;
}

void hxGameStateCombat::damageTaken(float amount) {
  hxScriptObject* script = scriptOf(player);
  // The damage recorded is capped at the HP left: with HP 30 and a hit of 50, d is 30.
  const float hp = fieldOf(script, "HP");
  float d = hp < amount ? hp : amount;
  if (!(d > 0.0f)) d = 0.0f;  // HP already gone (or a NaN amount) records nothing
  totals.damage += d;
  if (currentSegment) currentSegment->damage += d;
  // Any hit taken breaks the running combo, even one that records no damage.
  endCombo();
  if (!script) return;
  uint8_t superMode = 0;
  script->getBool("isInSuperMode", &superMode);
  // In super mode taking damage yields no MP.
  if (superMode) return;
  const float mp = fieldOf(script, "MP"), maxMP = fieldOf(script, "MaxMP");
  // MP rises by 1.25 per point recorded, capped at MaxMP: d 30 on MP 10 gives 47.5, or MaxMP if
  // that is lower.
  script->setFloat("MP", std::fmin(d * 1.25f + mp, maxMP));
}

void hxGameStateCombat::comboPerformed(float time, const Vector3& position, const Vector3& direction) {
  comboCount += 1;
  lastHitTime = time;
  // Reached only when the counter wraps around to zero.
  if (comboCount == 0) return;
  if (hud.hitNumber) hxUIItemNumber::setValue(hud.hitNumber, int32_t(comboCount));
  // While the counter is flying out after a combo end, its alpha is left to fade rather than
  // raised.
  if (!hud.flying) hud.hitAlpha = hud.hitAlphaTarget = 1.0f;
  hud.hitNumberScale = 1.5f;
  // Every fifth hit drops items. Multiples of 10 drop heals, and only while heal drops are enabled
  // and difficulty is below Extreme. Other multiples of 5 drop magic, and only if the player has
  // magic.
  if (comboCount % 5 == 0) {
    const bool heal = comboCount % 10 == 0;
    const bool due = heal ? (healDropsEnabled && difficulty < Difficulty_Extreme) : playerHasMagic != 0;
    if (due && world) {
      // The drop count grows by one every ten hits and is capped at 10. Hits 5 and 10 give 1, hits
      // 15 and 20 give 2, and hit 95 or later gives 10.
      const uint32_t k = (comboCount - 1) / 10 + 1 < 10u ? (comboCount - 1) / 10 + 1 : 10u;
      for (uint32_t i = 0; i < k; ++i) {
        // Three draws per drop are each scaled to an offset in [-0.5, 0.5] around the hit. The
        // first draw goes to z and the third to x, so this order fixes where drops land for a
        // given seed.
        const float r1 = float(draw(&world->randSeed)), r2 = float(draw(&world->randSeed)),
                    r3 = float(draw(&world->randSeed));
        const Vector3 at = {position.x + (r3 / 32767.0f - 0.5f), position.y + (r2 / 32767.0f - 0.5f),
                            position.z + (r1 / 32767.0f - 0.5f)};
        spawnDrop(this, heal ? healDropTemplate : magicDropTemplate, heal ? kHealDropPath : kMagicDropPath, at,
                  direction);
      }
    }
  }
  // Requested again on every later hit of the same combo.
  if (comboCount >= 100) unlock(this, Achievement_combo100);
}

void hxCombatOnComboEnd(void* user, float count, uint32_t) {
  hxGameStateCombat* state = combatOf(user);
  // Folds the finished combo into the chapter maximum and, if an area is running, the area
  // maximum.
  state->totals.maxCombo = std::fmax(state->totals.maxCombo, count);
  if (state->currentSegment) state->currentSegment->maxCombo = std::fmax(state->currentSegment->maxCombo, count);
  // The counter flies out only if it is visible; comboPerformed stops raising its alpha while
  // flying is set.
  if (state->hud.hitAlpha != 0.0f) {
    state->hud.flying = 1;
    state->hud.hitAlphaTarget = 0.0f;
  }
  // A score is sent only when this combo beats the best already sent, so shorter combos cause no
  // upload; the float count is truncated.
  if (count > float(state->bestComboUploaded)) {
    if (hxDistributionSteamPlayerStat* stats = statsOf(state))
      hxDistributionSteamPlayerStat::uploadLeaderboardScore(stats, Leaderboard_maxCombo, int32_t(count));
    state->bestComboUploaded = uint32_t(count);
  }
}

void hxGameStateCombat::getSpecialItem(int32_t type) {
  // Pauses and opens the pause menu on the page for this item type before applying the item.
  paused = 1;
  pauseChanged();
  hxHudPauseMenu::openAtPage(&hud.pauseMenu, type);
  // Is -1 when there is no context or the level has no area slot; crystal records are then not
  // written.
  const int32_t slot = context ? hxGetLevelAreaSlot(context->levelIndex) : -1;
  hxScriptObject* script = scriptOf(player);
  switch (type) {
    case Sp_HeroCrystal: {
      if (progress) progress->extraHpSlots += 1;
      hxHudCombat::addHpSlot(&hud, 1.0f);
      float maxHP = 0.0f;
      // HP is refilled to the new maximum only when the script's getMaxHP call succeeds.
      if (hxCombatCallNumberMethod(script, "getMaxHP", &maxHP)) script->setFloat("HP", maxHP);
      if (records && slot >= 0) records->heroCrystals[slot] = 1;
      // Needs at least six extra HP slots and a count of at least 2 at item index 6.
      if (progress && progress->extraHpSlots >= 6 && progress->itemCounts[6] >= 2) unlock(this, Achievement_maxHP);
      break;
    }
    case Sp_WitchCrystal: {
      if (progress) progress->extraMpSlots += 1;
      hxHudCombat::addMpSlot(&hud, 1.0f);
      float maxMP = 0.0f;
      // MaxMP and MP change only when getMaxMP succeeds; unlike HP, the maximum itself is stored
      // in the script here.
      if (hxCombatCallNumberMethod(script, "getMaxMP", &maxMP)) {
        script->setFloat("MaxMP", maxMP);
        script->setFloat("MP", maxMP);
      }
      if (records && slot >= 0) records->witchCrystals[slot] = 1;
      if (progress && progress->extraMpSlots >= 6 && progress->itemCounts[7] >= 2) unlock(this, Achievement_maxMP);
      break;
    }
    case Sp_AncientWitchHeart:
      if (progress) progress->canUseMagic = 1;
      break;
    case Sp_WeaponAxe:
    case Sp_WeaponScythe:
      // Both progress and the script learn the weapon, then the HUD refreshes its weapon buttons.
      if (progress) (type == Sp_WeaponAxe ? progress->canUseAxe : progress->canUseScythe) = 1;
      if (script) script->setBool(type == Sp_WeaponAxe ? "CanUseAxe" : "CanUseScythe");
      if (progress) hxHudCombat::setWeaponButtonsVisible(&hud, progress, hasFollowPath());
      break;
    default:
      break;
  }
}

int32_t hxGameStateCombat::useItem(int32_t slot) {
  // A NaN HP also fails this test.
  if (!(fieldOf(scriptOf(player), "HP") > 0.0f)) return 0;  // items cannot revive
  if (!progress || slot < 0 || uint32_t(slot) >= kUsableItemCount) return 0;
  uint8_t& count = progress->itemCounts[slot];
  if (count == 0) return 0;
  count -= 1;
  // For example, slot 4 restores half of MaxMP, and slot 0 restores a quarter of maximum HP to
  // both player and companion.
  const float fraction = kItemFractions[slot % 3];
  if (slot < 3) {
    healEntity(hxPlayerEntityName, fraction);
    healEntity(hxCompanionEntityName, fraction);
  } else {
    restorePlayerMagic(fraction);
  }
  // Any successful use clears the chapter's no-item flag, which removes the item souls and blocks
  // the top level grade.
  totals.noItemUsed = 0;
  hxHudPauseMenu::setItemCount(&hud.pauseMenu, slot, count);
  return 1;
}

// Each entity is looked up by name; one missing or failing getMaxHP is skipped without affecting
// the other.
void hxGameStateCombat::healEntity(const char* name, float fraction) {
  hxGameEntity* entity = world ? world->getDynamicEntity(name) : nullptr;
  hxScriptObject* script = scriptOf(entity);
  float maxHP = 0.0f;
  if (!script || !hxCombatCallNumberMethod(script, "getMaxHP", &maxHP)) return;
  // Adds a fraction of the maximum, then caps: max 100, HP 60 and fraction 0.5 give 100, not 110.
  script->setFloat("HP", std::fmin(maxHP, maxHP * fraction + fieldOf(script, "HP")));
}

void hxGameStateCombat::restorePlayerMagic(float fraction) {
  hxScriptObject* script = scriptOf(player);
  if (!script) return;
  // MaxMP is read from the script field, not through a method as HP's maximum is.
  const float maxMP = fieldOf(script, "MaxMP");
  script->setFloat("MP", std::fmin(maxMP, maxMP * fraction + fieldOf(script, "MP")));
}

// ---- the pause menu

void hxCombatPauseResume(void* user) {
  hxGameStateCombat* state = combatOf(user);
  state->paused = 0;
  state->pauseChanged();
}

int32_t hxCombatPauseRestartLevel(void* user) {
  hxGameStateCombat* state = combatOf(user);
  // Refused once the level has ended, so finished results are not rolled back; 0 tells the menu
  // nothing happened.
  if (!state->levelRestartEnabled || state->levelEnded) return 0;
  stopSequences(state);
  restoreLevelStart(state);
  // startLeaving runs at most once even if restart is chosen twice.
  if (!state->leaving) state->startLeaving();
  return 1;
}

void hxCombatPauseQuitToMenu(void* user) {
  hxGameStateCombat* state = combatOf(user);
  // A second quit while already leaving does nothing.
  if (state->leaving) return;
  stopSequences(state);
  // The next state kind is set before startLeaving begins the exit.
  if (state->context) state->context->nextKind = hxGameStateKind::MainMenu;
  if (!state->levelEnded) restoreLevelStart(state);  // a finished level keeps its results
  state->startLeaving();
}

int32_t hxCombatPauseUseItem(int32_t itemId, void* user) { return combatOf(user)->useItem(itemId); }

int32_t hxCombatPauseEntryEnabled(int32_t row, void* user) {
  const hxGameStateCombat* state = combatOf(user);
  switch (row) {
    // Both restart rows are disabled after the level ends; every other row stays enabled.
    case PauseOptionRestartCheckpoint: return state->checkpointRestartEnabled && !state->levelEnded ? 1 : 0;
    case PauseOptionRestartLevel: return state->levelRestartEnabled && !state->levelEnded ? 1 : 0;
    default: return 1;
  }
}

// ---- the dialog box

void hxCombatOnDialogOpened(void* user) {
  hxGameStateCombat* state = combatOf(user);
  // The field and the engine's action set change together, so later reads of actionSet match.
  state->actionSet = MenuControls;
  state->setActionSet(MenuControls);
}

void hxCombatOnDialogClosed(void* user) {
  hxGameStateCombat* state = combatOf(user);
  // Returns to driving controls on a follow path, otherwise to character controls.
  state->actionSet = state->hasFollowPath() ? DrivingControls : CharacterControls;
  state->setActionSet(state->actionSet);
}
