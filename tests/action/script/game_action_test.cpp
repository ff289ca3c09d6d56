// GameAction: the game's constants, and every query against a table of progress blocks, levels
// and arguments, with the fallbacks for a first argument that is not the game.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "tests/action/script/script_fixture.h"

namespace {

using GameAction = ActionScriptTest;

// Checks sample constants, then walks the GameAction table and counts its numeric and function
// entries, so a binding that is added, dropped or of the wrong type changes one of the totals.
TEST_F(GameAction, PublishesTheGamesConstants) {
  expectAll({
      {"return GameAction.Skill_EnemyStep, GameAction.Skill_DoubleJump", "0,5"},
      {"return GameAction.Difficulty_Easy, GameAction.Difficulty_Perfect", "0,4"},
      {"return GameAction.Costume_KnightArmour, GameAction.Costume_DemonArmour", "0,3"},
      {"return GameAction.Input_Pause, GameAction.Input_AttackHeavy, GameAction.Input_WitchFollow", "0,14,20"},
      {"return GameAction.Input_Move", "0"},
      {"return GameAction.Achievement_clearCh_1_1, GameAction.Achievement_air30", "0,21"},
      {"return GameAction.Achievement_comoboWithAllWeapons", "27"},
  });
  // 6 skills, 5 difficulties, 4 costumes, 21 actions and the axis, 28 achievements; 12 functions.
  lua_State* L = host.L;
  // lua_next needs a nil key on the stack to start; each round it replaces the key with a key and
  // value pair. Popping only the value leaves the key for the next round, and when the table runs
  // out the key is popped too, so the pop after the loop removes the table.
  int numbers = 0, functions = 0;
  lua_getglobal(L, "GameAction");
  lua_pushnil(L);
  while (lua_next(L, -2)) {
    numbers += lua_type(L, -1) == LUA_TNUMBER;
    functions += lua_type(L, -1) == LUA_TFUNCTION;
    lua_pop(L, 1);
  }
  lua_pop(L, 1);
  // The 65 numbers are 6 skills, 5 difficulties, 4 costumes, 21 actions, the axis and 28
  // achievements: 6 + 5 + 4 + 21 + 1 + 28.
  EXPECT_EQ(numbers, 65);
  EXPECT_EQ(functions, 12);
}

// Each case changes the state through its setup and runs a chunk whose results are joined with
// commas.
TEST_F(GameAction, AnswersFromTheProgressBlockDifficultyAndLevel) {
  struct Case {
    const char* what;
    std::function<void(hxGameProgress&, hxGameActionData&)> setup;
    const char* chunk;
    const char* expected;
  };
  // Builds a setup that writes 1 into each given byte, counted from the start of the progress
  // block; an empty list leaves the block as the loop zeroed it.
  auto set = [](std::vector<uint32_t> offsets) {
    return [offsets](hxGameProgress& c, hxGameActionData&) {
      for (uint32_t offset : offsets) reinterpret_cast<uint8_t*>(&c.progress)[offset] = 1;
    };
  };
  // Gives every area slot the same hero and witch flags, so a false answer with flags set can only
  // come from the level index itself.
  auto level = [](int32_t index, bool hero, bool witch) {
    return [=](hxGameProgress& c, hxGameActionData&) {
      c.levelIndex = index;
      for (uint32_t slot = 0; slot < hxAreaSlotCount; ++slot) {
        c.records.heroCrystals[slot] = hero;
        c.records.witchCrystals[slot] = witch;
      }
    };
  };
  // Both crystal queries run in one chunk, so each level case gives a hero,witch pair.
  const char* crystals =
      "return GameAction.isCurrentLevelAlreadyGotCrystalHero(game), "
      "GameAction.isCurrentLevelAlreadyGotCrystalWitch(game)";
  // Charge bytes each add one to their weapon's level: 70 gives the sword 1, 102 and 104 give the
  // axe 2, and 144 gives the scythe 1. Slot counts add the bought slots to an item count, for
  // example 2 + 3 = 5 HP slots. The MP slot count stays 0 while canUseMagic is clear.
  const Case cases[] = {
      {"charge with all", set({}), "return GameAction.getChr01WeaponChargeLevel(game, true)", "3,3,3"},
      {"charge, nothing bought", set({}), "return GameAction.getChr01WeaponChargeLevel(game)", "0,0,0"},
      {"charge bytes counted on their own", set({70, 102, 104, 144}),
       "return GameAction.getChr01WeaponChargeLevel(game, false)", "1,2,1"},
      {"charge, every charge byte", set({68, 69, 70, 102, 103, 104, 144}),
       "return GameAction.getChr01WeaponChargeLevel(game, nil)", "3,3,1"},
      {"charge reads only its bytes", set({67, 71, 101, 105, 143, 145}),
       "return GameAction.getChr01WeaponChargeLevel(game, false)", "0,0,0"},
      {"HP slots", [](hxGameProgress& c, hxGameActionData&) { c.progress.extraHpSlots = 2, c.progress.itemCounts[6] = 3; },
       "return GameAction.getChr01NumExtraSlotHP(game)", "5"},
      {"MP slots without magic",
       [](hxGameProgress& c, hxGameActionData&) { c.progress.extraMpSlots = 2, c.progress.itemCounts[7] = 1; },
       "return GameAction.getChr01NumExtraSlotMP(game)", "0"},
      {"MP slots with magic",
       [](hxGameProgress& c, hxGameActionData&) {
         // The comma operator makes the three assignments one expression statement.
         c.progress.canUseMagic = 1, c.progress.extraMpSlots = 2, c.progress.itemCounts[7] = 1;
       },
       "return GameAction.getChr01NumExtraSlotMP(game)", "3"},
      {"MP use", set({}),
       "return GameAction.getChr01CanUseMP(game, true), GameAction.getChr01CanUseMP(game, false), "
       "GameAction.getChr01CanUseMP(game)",
       "true,false,false"},
      {"MP use from +4", set({4}), "return GameAction.getChr01CanUseMP(game, false)", "true"},
      {"axe and scythe", set({5}), "return GameAction.getChr01CanUseAxe(game), GameAction.getChr01CanUseScythe(game)",
       "true,false"},
      {"scythe", set({6}), "return GameAction.getChr01CanUseAxe(game), GameAction.getChr01CanUseScythe(game)",
       "false,true"},
      {"double jump reads +21", set({21}),
       "return GameAction.getChr01CanUseSkill(game, GameAction.Skill_DoubleJump), "
       "GameAction.getChr01CanUseSkill(game, GameAction.Skill_CombatFocus, false)",
       "true,false"},
      {"a skill number is truncated", set({18}), "return GameAction.getChr01CanUseSkill(game, 2.9, nil)", "true"},
      {"skills outside the constants", set({15, 16, 17, 18, 19, 20, 21, 22}),
       "return GameAction.getChr01CanUseSkill(game, 6), GameAction.getChr01CanUseSkill(game, -1, false), "
       "GameAction.getChr01CanUseSkill(game, 4294967296)",
       "false,false,true"},
      {"all answers every skill", set({}),
       "return GameAction.getChr01CanUseSkill(game, 0, true), GameAction.getChr01CanUseSkill(game, 6, 1)",
       "true,true"},
      {"costume", [](hxGameProgress& c, hxGameActionData&) { c.progress.costume = Costume_DemonArmour; },
       "return GameAction.getChr01Costume(game)", "3"},
      {"difficulty", [](hxGameProgress&, hxGameActionData& g) { g.difficulty = Difficulty_Extreme; },
       "return GameAction.getDifficulty(game)", "3"},
      {"crystals of the first area", level(2, true, false), crystals, "true,false"},
      {"crystals of the last area", level(13, false, true), crystals, "false,true"},
      {"crystals, none collected", level(7, false, false), crystals, "false,false"},
      {"opening", level(0, true, true), crystals, "false,false"},
      {"tutorial", level(1, true, true), crystals, "false,false"},
      {"a chapter end", level(6, true, true), crystals, "false,false"},
      {"ending", level(15, true, true), crystals, "false,false"},
      {"past the table", level(16, true, true), crystals, "false,false"},
      {"before the table", level(-1, true, true), crystals, "false,false"},
      {"the test level", level(hxTestLevelIndex, true, true), crystals, "false,false"},
  };
  // Each case starts from a zeroed progress block, level 3 with no crystals and Normal difficulty,
  // so a setup changes only what it names and nothing carries over from the previous case.
  for (const Case& c : cases) {
    std::memset(&context.progress, 0, sizeof context.progress);
    level(3, false, false)(context, game);
    game.difficulty = Difficulty_Normal;
    c.setup(context, game);
    log.clear();
    EXPECT_EQ(run(c.chunk), c.expected) << c.what;
    // Only the case with skill numbers outside the constants may log something that mentions a
    // skill; any other case must log nothing of the kind.
    EXPECT_EQ(log.contains("skill"), std::string(c.what) == "skills outside the constants") << c.what;
  }
}

// Anything but the game this binder was made for is no game: the queries give false or 0, the
// tree build raises an error the script can catch.
TEST_F(GameAction, AnythingButItsGameReadsAsNoGame) {
  // With every byte at 0xFF the real game would answer true or nonzero, so a false or 0 below can
  // only come from the argument being turned down.
  std::memset(&context.progress, 0xFF, sizeof context.progress);
  // The game's data record is part of the game object but not the object scripts are given.
  hxGameActionData other = static_cast<const hxGameActionData&>(game);
  lua_pushlightuserdata(host.L, &other);
  lua_setglobal(host.L, "other");
  struct Query {
    const char* function;
    const char* rest;  // the arguments after the game
    const char* fallback;
  } queries[] = {
      {"getChr01WeaponChargeLevel", ", true", "0,0,0"}, {"getChr01NumExtraSlotHP", "", "0"},
      {"getChr01NumExtraSlotMP", "", "0"},              {"getChr01CanUseMP", ", true", "false"},
      {"getChr01CanUseAxe", "", "false"},               {"getChr01CanUseScythe", "", "false"},
      {"getChr01CanUseSkill", ", 0, true", "false"},    {"getChr01Costume", "", "0"},
      {"getDifficulty", "", "0"},                       {"isCurrentLevelAlreadyGotCrystalHero", "", "false"},
      {"isCurrentLevelAlreadyGotCrystalWitch", "", "false"},
  };
  // Five kinds of non-game first argument: a pointer to the copied record, nil, a number, a string
  // and an empty table.
  for (const std::string argument : {"other", "nil", "1", "'game'", "{}"}) {
    for (const Query& q : queries) {
      const std::string f = q.function;
      log.clear();
      EXPECT_EQ(run("return GameAction." + f + "(" + argument + q.rest + ")"), q.fallback) << f << " " << argument;
      // Each fallback must also leave a log line that names the function.
      EXPECT_TRUE(log.contains("GameAction." + f)) << f << " " << argument;
    }
    // The tree build raises an error instead of returning a fallback, and the message is checked
    // word for word.
    EXPECT_EQ(run("local ok, e = pcall(GameAction.createChr01WeaponComboTree, " + argument + ", true) return ok, e"),
              "false,GameAction.createChr01WeaponComboTree: bad argument #1 (the game object expected)");
  }
  // None of the rejected builds created a tree.
  EXPECT_EQ(run("return counts.trees"), "0");
  // A game without its context record yet is no game either.
  game.context = nullptr;
  EXPECT_EQ(run("return GameAction.getChr01CanUseAxe(game)"), "false");
  game.context = &context;
  EXPECT_EQ(run("return GameAction.getChr01CanUseAxe(game)"), "true");
}

}  // namespace
