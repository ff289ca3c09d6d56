// GameAction: the game's enumerations as constants, then the progress queries and the combo-tree
// build. The functions are closures over their binder, which names the game they answer for:
// any other first argument is no game (logged), and the queries answer false or 0 while the
// tree build raises a Lua error. Used by the thread that runs Lua.
#include "action/script/game_action.h"

#include "action/data/input_actions.h"
#include "action/data/level_table.h"
#include "action/data/steam_stats.h"
#include "action/game_action.h"
#include "action/script/combo_tree_builder.h"
#include "engine/core/log.h"

namespace {

// The data of the binder's game when object is that game as scripts hold it (the application
// object's address, which GameEngineSystems.getGame gives); null (logged) for anything else.
const hxGameActionData* gameOf(lua_State* L, hxScriptUserData object, const char* function) {
  // The running closure's binder names the one game this binding answers for. A binder without a
  // game refuses every call, whatever object the script passes.
  const hxGameAction* game = hxScriptBinding::binder<hxScriptBindGameAction>(L)->game;
  // The match is by address, against the game seen as its hxGame base, the address scripts hold. A
  // game without a context is refused too, since every query reads its progress and records
  // through game->context.
  if (object.pointer && game && object.pointer == static_cast<const hxGame*>(game) && game->context) return game;
  // A null pointer, another object's address and a context-less game are all logged and refused
  // alike, so callers need to test only the returned pointer.
  hxLogStub("script: GameAction.%s without the game object\n", function);
  hxScriptObjectRefusedAs(object, hxScriptKindGame);
  return nullptr;
}

// Safe to dereference only with a game that gameOf returned, whose context it has checked to be
// non-null.
const hxPlayerProgress* progressOf(const hxGameActionData* game) { return &game->context->progress; }

int createChr01WeaponComboTree(lua_State* L, hxScriptUserData object, bool all) {
  const hxGameActionData* game = gameOf(L, object, "createChr01WeaponComboTree");
  // This is the one function here that raises instead of answering false or 0. luaL_error does not
  // return, so the build below never sees a null game.
  if (!game) return luaL_error(L, "GameAction.createChr01WeaponComboTree: bad argument #1 (the game object expected)");
  // The binder's host is the engine whose state runs the build. The result is either three trees
  // pushed on L with 3 returned, or an error raised again in L.
  return hxBuildChr01ComboTree(L, hxScriptBinding::binder<hxScriptBindGameAction>(L)->host, progressOf(game), all);
}

int getChr01WeaponChargeLevel(lua_State* L, hxScriptUserData object, bool all) {
  const hxGameActionData* game = gameOf(L, object, "getChr01WeaponChargeLevel");
  int32_t sword = 0, axe = 0, scythe = 0;
  // With all, every weapon reports 3, the same as the most the sword or axe loop can count. The
  // scythe counts at most 1 without all.
  if (game && all) {
    sword = axe = scythe = 3;
  } else if (game) {
    // Sword nodes 38..40, axe nodes 26..28 and scythe node 35, each counted on its own.
    const hxPlayerProgress* p = progressOf(game);
    // Each set byte adds one, whatever its value. For example, swordNodes[38] = 1, [39] = 0 and
    // [40] = 5 give a sword level of 2.
    for (uint32_t node = 38; node <= 40; ++node) sword += p->swordNodes[node] != 0;
    for (uint32_t node = 26; node <= 28; ++node) axe += p->axeNodes[node] != 0;
    scythe = p->scytheNodes[35] != 0;
  }
  // All three results are pushed even when the game was refused, then as 0, 0, 0, so scripts
  // always receive three numbers.
  hxScriptPushInt(L, sword);
  hxScriptPushInt(L, axe);
  hxScriptPushInt(L, scythe);
  return 3;
}

int getChr01NumExtraSlotHP(lua_State* L, hxScriptUserData object) {
  const hxGameActionData* game = gameOf(L, object, "getChr01NumExtraSlotHP");
  const hxPlayerProgress* p = game ? progressOf(game) : nullptr;
  // The permanent slots and the stock in item slot 6 are summed. For example, 2 extra slots plus 1
  // item answer 3. A refused game answers 0.
  hxScriptPushInt(L, p ? p->extraHpSlots + p->itemCounts[6] : 0);
  return 1;
}

int getChr01NumExtraSlotMP(lua_State* L, hxScriptUserData object) {
  const hxGameActionData* game = gameOf(L, object, "getChr01NumExtraSlotMP");
  const hxPlayerProgress* p = game ? progressOf(game) : nullptr;
  // While canUseMagic is false this answers 0, whatever slots or items are recorded. This query
  // takes no all argument, unlike getChr01CanUseMP.
  hxScriptPushInt(L, p && p->canUseMagic ? p->extraMpSlots + p->itemCounts[7] : 0);
  return 1;
}

int getChr01CanUseMP(lua_State* L, hxScriptUserData object, bool all) {
  const hxGameActionData* game = gameOf(L, object, "getChr01CanUseMP");
  // all lifts only the magic flag. A refused game still answers false through the short-circuit,
  // before any progress is read.
  lua_pushboolean(L, game && (all || progressOf(game)->canUseMagic));
  return 1;
}

int getChr01CanUseAxe(lua_State* L, hxScriptUserData object) {
  const hxGameActionData* game = gameOf(L, object, "getChr01CanUseAxe");
  // Only the progress flag decides; there is no all override for the axe or the scythe.
  lua_pushboolean(L, game && progressOf(game)->canUseAxe);
  return 1;
}

int getChr01CanUseScythe(lua_State* L, hxScriptUserData object) {
  const hxGameActionData* game = gameOf(L, object, "getChr01CanUseScythe");
  lua_pushboolean(L, game && progressOf(game)->canUseScythe);
  return 1;
}

// With all every skill answers true, as scripts expect; without it a number outside the skill
// constants would read past the skill bytes, so it answers false (logged).
int getChr01CanUseSkill(lua_State* L, hxScriptUserData object, int32_t skill, bool all) {
  const hxGameActionData* game = gameOf(L, object, "getChr01CanUseSkill");
  bool can = false;
  // all is tested before the range, so an out-of-range skill such as -1 still answers true when
  // all is set.
  if (game && all) {
    can = true;
  } else if (game && (skill < 0 || skill >= int32_t(hxSkillCount))) {
    hxLogStub("script: GameAction.getChr01CanUseSkill of skill %d, which does not exist\n", skill);
  } else if (game) {
    can = progressOf(game)->skills[skill] != 0;
  }
  lua_pushboolean(L, can);
  return 1;
}

int getChr01Costume(lua_State* L, hxScriptUserData object) {
  const hxGameActionData* game = gameOf(L, object, "getChr01Costume");
  // The recorded costume is passed through unchecked. A refused game answers 0.
  hxScriptPushInt(L, game ? progressOf(game)->costume : 0);
  return 1;
}

int getDifficulty(lua_State* L, hxScriptUserData object) {
  const hxGameActionData* game = gameOf(L, object, "getDifficulty");
  // Difficulty is read from the game's own data, not from the context's progress.
  hxScriptPushInt(L, game ? game->difficulty : 0);
  return 1;
}

// Whether the crystal of the current level's area slot was collected; false on levels without
// an area and for a level index outside the table.
bool crystalCollected(const hxGameActionData* game, const int32_t* crystals) {
  if (!game) return false;
  // The level index maps to an area slot. A level without an area, or an index outside the table,
  // gives a slot that the bounds below reject.
  const int32_t slot = hxGetLevelAreaSlot(game->context->levelIndex);
  // Both bounds are checked before crystals is indexed. The short-circuit also keeps a null
  // crystals pointer from being read when the game is null.
  return slot >= 0 && slot < int32_t(hxAreaSlotCount) && crystals[slot] != 0;
}

int isCurrentLevelAlreadyGotCrystalHero(lua_State* L, hxScriptUserData object) {
  const hxGameActionData* game = gameOf(L, object, "isCurrentLevelAlreadyGotCrystalHero");
  // With no game, null is passed as crystals. crystalCollected returns false before using it.
  lua_pushboolean(L, crystalCollected(game, game ? game->context->records.heroCrystals : nullptr));
  return 1;
}

int isCurrentLevelAlreadyGotCrystalWitch(lua_State* L, hxScriptUserData object) {
  const hxGameActionData* game = gameOf(L, object, "isCurrentLevelAlreadyGotCrystalWitch");
  lua_pushboolean(L, crystalCollected(game, game ? game->context->records.witchCrystals : nullptr));
  return 1;
}

// Names and values both from the game's enumerations.
#define HX_CONSTANT(name) hxScriptConstantInt(#name, int32_t(name))
// Each entry takes its name string and its value from the same enumerator, so a renamed enumerator
// renames the script constant as well.
const hxScriptConstant kConstants[] = {
    HX_CONSTANT(Skill_EnemyStep),
    HX_CONSTANT(Skill_Dash),
    HX_CONSTANT(Skill_AirDodge),
    HX_CONSTANT(Skill_AirDodge2),
    HX_CONSTANT(Skill_CombatFocus),
    HX_CONSTANT(Skill_DoubleJump),
    HX_CONSTANT(Difficulty_Easy),
    HX_CONSTANT(Difficulty_Normal),
    HX_CONSTANT(Difficulty_Hard),
    HX_CONSTANT(Difficulty_Extreme),
    HX_CONSTANT(Difficulty_Perfect),
    HX_CONSTANT(Costume_KnightArmour),
    HX_CONSTANT(Costume_VillagerCostume),
    HX_CONSTANT(Costume_WitchCostume),
    HX_CONSTANT(Costume_DemonArmour),
    HX_CONSTANT(Input_Pause),
    HX_CONSTANT(Input_MenuUp),
    HX_CONSTANT(Input_MenuDown),
    HX_CONSTANT(Input_MenuLeft),
    HX_CONSTANT(Input_MenuRight),
    HX_CONSTANT(Input_MenuConfirm),
    HX_CONSTANT(Input_MenuCancel),
    HX_CONSTANT(Input_MoveUp),
    HX_CONSTANT(Input_MoveDown),
    HX_CONSTANT(Input_MoveLeft),
    HX_CONSTANT(Input_MoveRight),
    HX_CONSTANT(Input_Jump),
    HX_CONSTANT(Input_Dodge),
    HX_CONSTANT(Input_AttackLight),
    HX_CONSTANT(Input_AttackHeavy),
    HX_CONSTANT(Input_SlowMotion),
    HX_CONSTANT(Input_FastForward),
    HX_CONSTANT(Input_ChangeWeaponNext),
    HX_CONSTANT(Input_ChangeWeaponPrev),
    HX_CONSTANT(Input_ActivateWitchPower),
    HX_CONSTANT(Input_WitchFollow),
    HX_CONSTANT(Input_Move),
    HX_CONSTANT(Achievement_clearCh_1_1),
    HX_CONSTANT(Achievement_clearCh_1_2),
    HX_CONSTANT(Achievement_clearCh_1_3),
    HX_CONSTANT(Achievement_clearCh_1_4),
    HX_CONSTANT(Achievement_clearCh_2_1),
    HX_CONSTANT(Achievement_clearCh_2_2),
    HX_CONSTANT(Achievement_clearCh_2_3),
    HX_CONSTANT(Achievement_clearCh_2_4),
    HX_CONSTANT(Achievement_clearCh_3_1),
    HX_CONSTANT(Achievement_clearCh_3_2),
    HX_CONSTANT(Achievement_maxHP),
    HX_CONSTANT(Achievement_maxMP),
    HX_CONSTANT(Achievement_allSkills),
    HX_CONSTANT(Achievement_allComboSword),
    HX_CONSTANT(Achievement_allComboAxe),
    HX_CONSTANT(Achievement_allComboScythe),
    HX_CONSTANT(Achievement_clearAllDifficulty),
    HX_CONSTANT(Achievement_allLevelS),
    HX_CONSTANT(Achievement_clearChWithoutContinue),
    HX_CONSTANT(Achievement_clearChWithoutDamage),
    HX_CONSTANT(Achievement_combo100),
    HX_CONSTANT(Achievement_air30),
    HX_CONSTANT(Achievement_knockDownBoss01),
    HX_CONSTANT(Achievement_headShotBoss01b),
    HX_CONSTANT(Achievement_defeatBoss02WithoutStatue),
    HX_CONSTANT(Achievement_breakAllBoss03Armor),
    HX_CONSTANT(Achievement_clearPath_ch_2_2),
    HX_CONSTANT(Achievement_comoboWithAllWeapons),
};
#undef HX_CONSTANT

// Every function is bound as a closure, which is what lets gameOf find the binder and its game
// from inside the call.
constexpr bool kClosure = true;
const hxScriptFunction kFunctions[] = {
    {"createChr01WeaponComboTree", hxScriptFn<createChr01WeaponComboTree>, kClosure},
    {"getChr01WeaponChargeLevel", hxScriptFn<getChr01WeaponChargeLevel>, kClosure},
    {"getChr01NumExtraSlotHP", hxScriptFn<getChr01NumExtraSlotHP>, kClosure},
    {"getChr01NumExtraSlotMP", hxScriptFn<getChr01NumExtraSlotMP>, kClosure},
    {"getChr01CanUseMP", hxScriptFn<getChr01CanUseMP>, kClosure},
    {"getChr01CanUseAxe", hxScriptFn<getChr01CanUseAxe>, kClosure},
    {"getChr01CanUseScythe", hxScriptFn<getChr01CanUseScythe>, kClosure},
    {"getChr01CanUseSkill", hxScriptFn<getChr01CanUseSkill>, kClosure},
    {"getChr01Costume", hxScriptFn<getChr01Costume>, kClosure},
    {"getDifficulty", hxScriptFn<getDifficulty>, kClosure},
    {"isCurrentLevelAlreadyGotCrystalHero", hxScriptFn<isCurrentLevelAlreadyGotCrystalHero>, kClosure},
    {"isCurrentLevelAlreadyGotCrystalWitch", hxScriptFn<isCurrentLevelAlreadyGotCrystalWitch>, kClosure},
};
// The class joins the twelve functions and the constants under the name GameAction.
const hxScriptClassDesc kClass =
    hxScriptClassOf("GameAction", kFunctions, kConstants, hxScriptClassDesc::ConstantsFirst);

}  // namespace

// The binder stores the owning game, and gameOf compares each script's first argument against it.
hxScriptBindGameAction::hxScriptBindGameAction(hxGameAction* owner) : hxScriptTableClass(&kClass), game(owner) {}

// The host engine given here is the one the combo-tree build later runs its script calls on.
hxScriptClass* hxScriptBindGameActionCreate(hxScriptEngine* host, hxGameAction* game) {
  return hxScriptNewBinder<hxScriptBindGameAction>(host, game);
}
