// GameStateCombat: the six special-item constants, then the functions in registration order.
// The state is found by address in the game's active stack before anything reads it, so a stray
// pointer from a script is never dereferenced. Also the combat state's protected calls into the
// characters' scripts, which need Lua.
#include "action/script/game_state_combat.h"

#include "action/game_action.h"
#include "action/game_state_combat.h"
#include "action/game_state_combat_results.h"
#include "engine/core/engine_systems.h"
#include "engine/core/fourcc.h"
#include "engine/core/log.h"
#include "engine/framework/entity.h"
#include "engine/framework/game_state.h"
#include "engine/framework/save_loader.h"
#include "engine/framework/world.h"
#include "engine/script/script_object.h"
#include "engine/script/value_pools.h"
#include "engine/ui/ui_item.h"

namespace {

// The combat state self names when it stands in the game's active stack; null (logged) for
// anything else.
hxGameStateCombat* stateOf(lua_State* L, hxScriptUserData self, const char* function) {
  hxGameAction* game = hxScriptBinding::binder<hxScriptBindGameStateCombat>(L)->game;
  hxGameStateCombat* state = nullptr;
  // Only the active stack is searched, not the registered list as GameStateAction does, so a
  // registered combat state that is not active is refused; the cast happens only on an address
  // that was matched.
  if (self.pointer && game)
    for (hxGameState* s : game->stateManager.active)
      if (s == self.pointer) state = dynamic_cast<hxGameStateCombat*>(s);
  if (!state) {
    hxLogStub("script: GameStateCombat.%s without a combat state\n", function);
    hxScriptObjectRefusedAs(self, hxScriptKindState);
  }
  return state;
}

// Pushes a Lua boolean and returns the result count, so callers can return its value directly.
int pushBool(lua_State* L, bool value) {
  lua_pushboolean(L, value ? 1 : 0);
  return 1;
}

int chapterStart(lua_State* L, hxScriptUserData self, float startTime, float parTime) {
  if (hxGameStateCombat* state = stateOf(L, self, "gameChapterStart")) state->chapterStart(startTime, parTime);
  return 0;
}

int chapterEnd(lua_State* L, hxScriptUserData self, float time, bool showResult) {
  // The flag is passed on as an integer, 1 or 0.
  if (hxGameStateCombat* state = stateOf(L, self, "gameChapterEnd")) state->chapterEnd(time, showResult ? 1 : 0);
  return 0;
}

int areaStart(lua_State* L, hxScriptUserData self, float startTime, float parTime, float comboTarget) {
  if (hxGameStateCombat* state = stateOf(L, self, "gameAreaStart"))
    state->areaStart(startTime, parTime, comboTarget);
  return 0;
}

int areaEnd(lua_State* L, hxScriptUserData self, float time, bool showResult) {
  if (hxGameStateCombat* state = stateOf(L, self, "gameAreaEnd")) state->areaEnd(time, showResult ? 1 : 0);
  return 0;
}

int areaIsStarted(lua_State* L, hxScriptUserData self) {
  hxGameStateCombat* state = stateOf(L, self, "gameAreaIsStarted");
  // An area counts as started while the state has a current segment; a refused state reads as
  // false.
  return pushBool(L, state && state->currentSegment);
}

int isChapterEnd(lua_State* L, hxScriptUserData self) {
  hxGameStateCombat* state = stateOf(L, self, "gameIsChapterEnd");
  // Reads false for a refused state as well as for a chapter that has not ended.
  return pushBool(L, state && state->levelEnded);
}

int damageTaken(lua_State* L, hxScriptUserData self, float amount) {
  if (hxGameStateCombat* state = stateOf(L, self, "gameDamageTaken")) state->damageTaken(amount);
  return 0;
}

int comboPerformed(lua_State* L, hxScriptUserData self, float time, const Vector3* position,
                   const Vector3* direction) {
  if (hxGameStateCombat* state = stateOf(L, self, "gameComboPerformed"))
    state->comboPerformed(time, *position, *direction);
  return 0;
}

int useItem(lua_State* L, hxScriptUserData self) {
  // Clears the no-item flag in the running totals; nothing in this file sets it back to 1.
  if (hxGameStateCombat* state = stateOf(L, self, "gameUseItem")) state->totals.noItemUsed = 0;
  return 0;
}

int bossDefeated(lua_State* L, hxScriptUserData self) {
  // Only sets the flag; the value is never cleared here.
  if (hxGameStateCombat* state = stateOf(L, self, "gameBossDefeated")) state->totals.bossDefeated = 1;
  return 0;
}

// The total stays within 0..999999999 (a negative amount never wraps to the cap); the HUD
// counts the real difference.
int addSoul(lua_State* L, hxScriptUserData self, int32_t amount) {
  hxGameStateCombat* state = stateOf(L, self, "gameAddSoul");
  if (!state) return 0;
  // Keeps the old total, so the HUD can be shown the change that actually happened after clamping.
  const uint32_t old = state->souls;
  state->setSouls(hxCombatAddSouls(old, amount));
  // The difference is taken in int64_t, so a drop does not wrap as uint32_t; for example old
  // 999999990 plus 100 gives the cap and the HUD shows 9, while old 5 plus -10 gives 0 and the HUD
  // shows -5.
  hxHudCombat::addSouls(&state->hud, int32_t(int64_t(state->souls) - int64_t(old)));
  return 0;
}

int showBossHp(lua_State* L, hxScriptUserData self, hxScriptValue) {
  // Only the bar's target alpha changes; the extra script argument is ignored.
  if (hxGameStateCombat* state = stateOf(L, self, "gameShowBossHp")) state->hud.bossBar.alphaTarget = 1.0f;
  return 0;
}

int hideBossHp(lua_State* L, hxScriptUserData self, hxScriptValue) {
  if (hxGameStateCombat* state = stateOf(L, self, "gameHideBossHp")) state->hud.bossBar.alphaTarget = 0.0f;
  return 0;
}

// The first argument is ignored; the fraction is passed on unchecked.
int setBossHpBarPercentage(lua_State* L, hxScriptUserData self, int32_t, float fraction) {
  if (hxGameStateCombat* state = stateOf(L, self, "gameSetBossHpBarPercentage"))
    hxHudBossBar::setPercentage(&state->hud.bossBar, fraction);
  return 0;
}

// Items 0..3 and 4..5 packed a byte each, the first item lowest.
int32_t packedCounts(const hxPlayerProgress& p, uint32_t first, uint32_t count) {
  uint32_t word = 0;
  // Each count sits in its own byte, item first + i at bits 8*i; for example counts 2, 0, 5, 1
  // pack to 0x01050002, and a last count of 128 or more makes the int32_t result read negative in
  // the script.
  for (uint32_t i = 0; i < count; ++i) word |= uint32_t(p.itemCounts[first + i]) << (8 * i);
  return int32_t(word);
}

// A checkpoint replaces every earlier record of the store, then saves the player's components
// and the level's dynamic entities beside its own record.
int passCheckPoint(lua_State* L, hxScriptUserData self, const char* name) {
  hxGameStateCombat* state = stateOf(L, self, "passCheckPoint");
  if (!state) return 0;
  hxGameWorldSaveLoader* store = state->engineSystems ? state->engineSystems->saveLoader : nullptr;
  // Every piece is checked before the store is cleared, so a failed call leaves the earlier
  // checkpoint intact.
  if (!name || !store || !state->progress || !state->records) {
    hxLogStub("script: GameStateCombat.passCheckPoint without %s; nothing saved\n",
              !name ? "a name" : !store ? "a save-state store" : "the progress blocks");
    return 0;
  }
  store->clear();
  // Progress, totals and records are copied into the checkpoint slots in the same step that clears
  // the store, so the copies and the saved record describe the same moment.
  state->checkpointProgress = *state->progress;
  state->checkpointTotals = state->totals;
  state->checkpointRecords = *state->records;
  // If no entry can be made, the player and the level entities are still saved without the
  // checkpoint record.
  hxGameWorldSaveLoaderEntry* entry = store->createEntry(hxCombatCheckpointRecordName);
  if (entry) {
    const float worldTime = state->world ? state->world->timer.scaledTotalF32 : 0.0f;
    entry->addStr(hxFourCC("ckPt"), name);
    // Time since the start of the totals, taken from the world's scaled clock; with no world the
    // clock reads 0.
    entry->addF32(hxFourCC("time"), worldTime - state->totals.startTime);
    entry->addS32(hxFourCC("soul"), int32_t(state->souls));
    // The number of segments recorded so far is saved as the area count.
    entry->addS32(hxFourCC("area"), int32_t(state->segments.size));
    entry->addS32(hxFourCC("HPsl"), int32_t(state->hud.playerBars.hpSegmentCount));
    entry->addS32(hxFourCC("MPsl"), int32_t(state->hud.playerBars.mpSegmentCount));
    entry->addS32(hxFourCC("itm1"), packedCounts(*state->progress, 0, 4));
    // The second word holds only items 4 and 5, in its two low bytes.
    entry->addS32(hxFourCC("itm2"), packedCounts(*state->progress, 4, 2));
  }
  // The player saves into the same store, after the checkpoint record.
  if (state->player) state->player->saveState(store);
  state->saveLevelEntities();
  return 0;
}

int showLastAreaResult(lua_State* L, hxScriptUserData self) {
  if (hxGameStateCombat* state = stateOf(L, self, "gameShowLastAreaResult")) state->showLastAreaResult();
  return 0;
}

// Takes any argument and does nothing; it does not look up a state, so nothing is logged.
int setShowChr02Hat(lua_State*, void*, hxScriptValue) { return 0; }

int setShowHoldHandButton(lua_State* L, hxScriptUserData self, bool show) {
  if (hxGameStateCombat* state = stateOf(L, self, "gameSetShowChr02HoldHandButton"))
    state->hud.showHoldHandButton = show ? 1 : 0;
  return 0;
}

int setEnableHoldHandButton(lua_State* L, hxScriptUserData self, bool enable) {
  hxGameStateCombat* state = stateOf(L, self, "gameSetEnableChr02HoldHandButton");
  // Needs both the state and the HUD's hand button; the flag is stored as 1 or 0.
  if (state && state->hud.handButton) state->hud.handButton->inputFlag = enable ? 1 : 0;
  return 0;
}

int getGameWorld(lua_State* L, hxScriptUserData self) {
  hxGameStateCombat* state = stateOf(L, self, "getGameWorld");
  // Pushes light userdata, which is null for a refused state.
  lua_pushlightuserdata(L, state ? state->world : nullptr);
  return 1;
}

int getCanPlayerUseMP(lua_State* L, hxScriptUserData self) {
  hxGameStateCombat* state = stateOf(L, self, "getCanPlayerUseMP");
  return pushBool(L, state && state->playerHasMagic);
}

int getPlayerEntity(lua_State* L, hxScriptUserData self) {
  hxGameStateCombat* state = stateOf(L, self, "getPlayerEntity");
  // Pushes handle 0 when there is no state or no player.
  hxScriptBinding::push(L, state && state->player ? state->player->handle : 0u);
  return 1;
}

int setHudAlphaImmediate(lua_State* L, hxScriptUserData self, float alpha) {
  if (hxGameStateCombat* state = stateOf(L, self, "setHudAlphaImmediate"))
    state->hud.hudAlpha = state->hud.hudAlphaTarget = alpha;
  return 0;
}

// The combat HUD has no magic trigger button among its items: scripts get null.
int getHudTriggerMpButton(lua_State* L, hxScriptUserData self) {
  // The state is still looked up, so a bad self is logged and refused like in every other
  // function.
  if (stateOf(L, self, "getHudTriggerMpButton"))
    hxLogStub("script: GameStateCombat.getHudTriggerMpButton: the HUD has no magic trigger button\n");
  lua_pushlightuserdata(L, nullptr);
  return 1;
}

int setFadeOutDistance(lua_State* L, hxScriptUserData self, float distance) {
  if (hxGameStateCombat* state = stateOf(L, self, "setCameraCombatTargetFadeOutDistance"))
    state->combatTargetFadeDistance = distance;
  return 0;
}

int setEnableCombatCamera(lua_State* L, hxScriptUserData self, bool enable) {
  // Stored as 1 or 0 and read back by getEnableCombatCamera.
  if (hxGameStateCombat* state = stateOf(L, self, "setEnableCombatCamera")) state->combatCameraEnabled = enable ? 1 : 0;
  return 0;
}

int getEnableCombatCamera(lua_State* L, hxScriptUserData self) {
  hxGameStateCombat* state = stateOf(L, self, "getEnableCombatCamera");
  return pushBool(L, state && state->combatCameraEnabled);
}

int getSpecialItem(lua_State* L, hxScriptUserData self, int32_t kind) {
  // The kind is passed on unchecked, and nothing is pushed back to the script.
  if (hxGameStateCombat* state = stateOf(L, self, "gameGetSpecialItem")) state->getSpecialItem(kind);
  return 0;
}

// The level script's word that its area cannot be won (an enemy it waits for or a checkpoint it
// passes is missing): the state says why and leaves for the main menu.
int cannotBeWon(lua_State* L, hxScriptUserData self, const char* why) {
  // why is passed on as given.
  if (hxGameStateCombat* state = stateOf(L, self, "gameCannotBeWon")) state->leaveUnplayable(why);
  return 0;
}

// Exposes the Sp_ values to scripts under their own names.
const hxScriptConstant kConstants[] = {
    hxScriptConstantInt("Sp_HeroCrystal", Sp_HeroCrystal),
    hxScriptConstantInt("Sp_WitchCrystal", Sp_WitchCrystal),
    hxScriptConstantInt("Sp_AncientWitchHeart", Sp_AncientWitchHeart),
    hxScriptConstantInt("Sp_WeaponAxe", Sp_WeaponAxe),
    hxScriptConstantInt("Sp_WeaponScythe", Sp_WeaponScythe),
    hxScriptConstantInt("Sp_HoldHand", Sp_HoldHand),
};

constexpr bool kClosure = true;
// The names match the strings given to stateOf, except gameSetShowChr02Hat, which never calls it.
const hxScriptFunction kFunctions[] = {
    {"gameChapterStart", hxScriptFn<chapterStart>, kClosure},
    {"gameChapterEnd", hxScriptFn<chapterEnd>, kClosure},
    {"gameAreaStart", hxScriptFn<areaStart>, kClosure},
    {"gameAreaEnd", hxScriptFn<areaEnd>, kClosure},
    {"gameAreaIsStarted", hxScriptFn<areaIsStarted>, kClosure},
    {"gameIsChapterEnd", hxScriptFn<isChapterEnd>, kClosure},
    {"gameDamageTaken", hxScriptFn<damageTaken>, kClosure},
    {"gameComboPerformed", hxScriptFn<comboPerformed>, kClosure},
    {"gameUseItem", hxScriptFn<useItem>, kClosure},
    {"gameBossDefeated", hxScriptFn<bossDefeated>, kClosure},
    {"gameAddSoul", hxScriptFn<addSoul>, kClosure},
    {"gameShowBossHp", hxScriptFn<showBossHp>, kClosure},
    {"gameHideBossHp", hxScriptFn<hideBossHp>, kClosure},
    {"gameSetBossHpBarPercentage", hxScriptFn<setBossHpBarPercentage>, kClosure},
    {"passCheckPoint", hxScriptFn<passCheckPoint>, kClosure},
    {"gameShowLastAreaResult", hxScriptFn<showLastAreaResult>, kClosure},
    {"gameSetShowChr02Hat", hxScriptFn<setShowChr02Hat>, kClosure},
    {"gameSetShowChr02HoldHandButton", hxScriptFn<setShowHoldHandButton>, kClosure},
    {"gameSetEnableChr02HoldHandButton", hxScriptFn<setEnableHoldHandButton>, kClosure},
    {"getGameWorld", hxScriptFn<getGameWorld>, kClosure},
    {"getCanPlayerUseMP", hxScriptFn<getCanPlayerUseMP>, kClosure},
    {"getPlayerEntity", hxScriptFn<getPlayerEntity>, kClosure},
    {"setHudAlphaImmediate", hxScriptFn<setHudAlphaImmediate>, kClosure},
    {"getHudTriggerMpButton", hxScriptFn<getHudTriggerMpButton>, kClosure},
    {"setCameraCombatTargetFadeOutDistance", hxScriptFn<setFadeOutDistance>, kClosure},
    {"setEnableCombatCamera", hxScriptFn<setEnableCombatCamera>, kClosure},
    {"getEnableCombatCamera", hxScriptFn<getEnableCombatCamera>, kClosure},
    {"gameGetSpecialItem", hxScriptFn<getSpecialItem>, kClosure},
    {"gameCannotBeWon", hxScriptFn<cannotBeWon>, kClosure},
};
const hxScriptClassDesc kClass =
    hxScriptClassOf("GameStateCombat", kFunctions, kConstants, hxScriptClassDesc::ConstantsFirst);

}  // namespace

// owner may be null, in which case stateOf refuses every state.
hxScriptBindGameStateCombat::hxScriptBindGameStateCombat(hxGameAction* owner)
    : hxScriptTableClass(&kClass), game(owner) {}

hxScriptClass* hxScriptBindGameStateCombatCreate(hxScriptEngine* host, hxGameAction* game) {
  return hxScriptNewBinder<hxScriptBindGameStateCombat>(host, game);
}

// ---- the combat state's calls into the characters' scripts

bool hxCombatCallNumberMethod(const hxScriptObject* object, const char* method, float* out) {
  // Returns false without touching the Lua stack when there is no object or host, and nothing is
  // logged in that case.
  if (!object || !object->host) return false;
  hxScriptEngine* host = object->host;
  lua_State* L = host->L;
  host->pushMethod(object, method);
  // Asks for one result. The top slot is read and popped before either check, so both the success
  // and the failure path pop that one slot.
  const bool called = host->call(1);
  int isNumber = 0;
  // lua_tonumberx leaves isNumber at 0 for a value that is not a number and does not convert to
  // one, such as nil or a table.
  const double value = lua_tonumberx(L, -1, &isNumber);
  lua_pop(L, 1);
  if (!called || !isNumber) {
    hxLogStub("combat: the script method %s gave no number; nothing changes\n", method);
    return false;
  }
  *out = float(value);
  return true;
}

bool hxCombatCallAttach(const hxScriptObject* drop, uint32_t handle, const Vector3& position,
                        const Vector3& direction) {
  if (!drop || !drop->host) {
    hxLogStub("combat: a bonus drop without a script is not attached\n");
    return false;
  }
  hxScriptEngine* host = drop->host;
  Vector3* at = hxScriptTakeVector3(host);
  // The second vector is taken only when the first one was granted.
  Vector3* towards = at ? hxScriptTakeVector3(host) : nullptr;
  if (!towards) return false;  // logged by the pool
  *at = position;
  *towards = direction;
  // The method name must match the name the script defines, exactly as written.
  host->pushMethod(drop, "attactToEntity");
  // The handle goes to the script as a Lua number; a double holds every 32-bit value exactly.
  host->pushArgumentNumber(double(handle));
  // The script receives pointers to the pooled vectors, not to the caller's arguments, which were
  // copied into them.
  host->pushArgumentPointer(at);
  host->pushArgumentPointer(towards);
  // Expects no results and returns whether the call succeeded.
  return host->call(0);  // an error is logged by the call
}
