// GameStateCombat on a combat state that was never started: the constants and function order,
// the self check against the game's active stack, the result-tracking flags, the boss bar's
// fractions, the souls' clamp and the checkpoint record.
#include <gtest/gtest.h>

#include "action/game_state_combat.h"
#include "action/script/game_state_combat.h"
#include "engine/core/engine_systems.h"
#include "engine/core/fourcc.h"
#include "engine/framework/save_loader.h"
#include "engine/ui/ui_kinds.h"
#include "tests/action/script/script_fixture.h"

namespace {

// Builds one combat state wired by hand: a save store acts as the engine's save loader, a context
// supplies progress and records, and two progress bars back the boss bar. registeredOnly and stray
// stay off the active stack.
class GameStateCombatTest : public ActionScriptTest {
 protected:
  void SetUp() override {
    ActionScriptTest::SetUp();
    // The store and the segment list need the host heap before passCheckPoint and gameAreaEnd can
    // add to them.
    store.setHeap(&host.heap);
    // passCheckPoint writes through the engine systems' save loader, which is this store, so the
    // test can read the entries back.
    systems.saveLoader = &store;
    state.engineSystems = &systems;
    state.context = &context;
    state.progress = &context.progress;
    state.records = &context.records;
    state.segments.heap = &host.heap;
    // Both bars start empty so the fraction checks start from 0.
    for (hxUIItemProgressBar& bar : bars) bar.start = bar.end = 0.0f;
    state.hud.bossBar.hpBar = &bars[0];
    state.hud.bossBar.damageBar = &bars[1];
    ASSERT_TRUE(hxScriptRegisterBinder(&host, hxScriptBindGameStateCombatCreate(&host, &game)));
    // Only state is on the active stack, so it is the only combat state the binding accepts.
    ASSERT_TRUE(game.stateManager.active.pushBack(&state));
    ASSERT_TRUE(game.stateManager.registered.pushBack(&registeredOnly));
    lua_State* L = host.L;
    lua_pushlightuserdata(L, static_cast<hxGameState*>(&state));
    lua_setglobal(L, "state");
    lua_pushlightuserdata(L, static_cast<hxGameState*>(&registeredOnly));
    lua_setglobal(L, "registered");
    lua_pushlightuserdata(L, static_cast<hxGameState*>(&stray));
    lua_setglobal(L, "stray");
  }
  void TearDown() override {
    // Segments and store entries are freed while the host heap still exists, before the base
    // TearDown.
    state.segments.clear();
    store.clear();
    game.stateManager.active.clear();
    game.stateManager.registered.clear();
    ActionScriptTest::TearDown();
  }

  hxGameWorldSaveLoader store;
  hxGameEngineSystems systems{};
  hxUIItemProgressBar bars[2];  // fill and trail; only their fractions are read
  hxGameStateCombat state;
  hxGameStateCombat registeredOnly;  // registered, not on the active stack
  hxGameStateCombat stray;           // in no list
};

TEST_F(GameStateCombatTest, PublishesTheConstantsThenTheFunctionsInOrder) {
  expectAll({
      {"return GameStateCombat.Sp_HeroCrystal, GameStateCombat.Sp_WitchCrystal, "
       "GameStateCombat.Sp_AncientWitchHeart, GameStateCombat.Sp_WeaponAxe, GameStateCombat.Sp_WeaponScythe, "
       "GameStateCombat.Sp_HoldHand",
       "0,1,2,3,4,5"},
  });
  const char* names[] = {"gameChapterStart", "gameChapterEnd", "gameAreaStart", "gameAreaEnd", "gameAreaIsStarted",
                         "gameIsChapterEnd", "gameDamageTaken", "gameComboPerformed", "gameUseItem",
                         "gameBossDefeated", "gameAddSoul", "gameShowBossHp", "gameHideBossHp",
                         "gameSetBossHpBarPercentage", "passCheckPoint", "gameShowLastAreaResult",
                         "gameSetShowChr02Hat", "gameSetShowChr02HoldHandButton",
                         "gameSetEnableChr02HoldHandButton", "getGameWorld", "getCanPlayerUseMP", "getPlayerEntity",
                         "setHudAlphaImmediate", "getHudTriggerMpButton", "setCameraCombatTargetFadeOutDistance",
                         "setEnableCombatCamera", "getEnableCombatCamera", "gameGetSpecialItem",
                         "gameCannotBeWon"};
  for (const char* name : names)
    EXPECT_EQ(run(std::string("return GameStateCombat.") + name), "function") << name;
}

TEST_F(GameStateCombatTest, AnythingButACombatStateOnTheStackIsNoState) {
  // Five selves are rejected: a combat state in no list, one that is only registered, nil, the
  // global game, and a number. Each function returns its empty value (nothing, false or 0) and
  // logs.
  const char* selves[] = {"stray", "registered", "nil", "game", "12"};
  for (const char* self : selves) {
    SCOPED_TRACE(self);
    log.clear();
    const std::string s = self;
    EXPECT_EQ(run("GameStateCombat.gameChapterStart(" + s + ", 5, 100)"), "");
    EXPECT_EQ(run("return GameStateCombat.gameAreaIsStarted(" + s + ")"), "false");
    EXPECT_EQ(run("return GameStateCombat.getPlayerEntity(" + s + ")"), "0");
    EXPECT_EQ(run("GameStateCombat.passCheckPoint(" + s + ", 'cp')"), "");
    EXPECT_EQ(run("GameStateCombat.gameAddSoul(" + s + ", 100)"), "");
    EXPECT_TRUE(log.contains("without a combat state"));
  }
  // The rejected calls changed neither state's fields nor the store.
  EXPECT_EQ(stray.totals.startTime, 0.0f);
  EXPECT_EQ(registeredOnly.souls, 0u);
  EXPECT_EQ(store.entries.size, 0u);
}

TEST_F(GameStateCombatTest, ResultTrackingFlagsFollowTheCalls) {
  // gameAreaIsStarted is true only between gameAreaStart and gameAreaEnd; a chapter start alone
  // starts no area.
  expectAll({
      {"GameStateCombat.gameChapterStart(state, 5, 300)", ""},
      {"return GameStateCombat.gameAreaIsStarted(state)", "false"},
      {"return GameStateCombat.gameIsChapterEnd(state)", "false"},
      {"GameStateCombat.gameAreaStart(state, 6, 60, 10)", ""},
      {"return GameStateCombat.gameAreaIsStarted(state)", "true"},
      {"GameStateCombat.gameAreaEnd(state, 66, false)", ""},
      {"return GameStateCombat.gameAreaIsStarted(state)", "false"},
      {"GameStateCombat.gameUseItem(state)", ""},
      {"GameStateCombat.gameBossDefeated(state)", ""},
  });
  EXPECT_EQ(state.totals.startTime, 5.0f);
  EXPECT_EQ(state.totals.parTime, 300.0f);
  // endTime -1 and no grade, because the chapter never ended.
  EXPECT_EQ(state.totals.endTime, -1.0f);
  EXPECT_EQ(state.totals.grade, hxGradeNone);
  // gameUseItem cleared the no-item flag, and the next chapter start sets it back to 1.
  EXPECT_EQ(state.totals.noItemUsed, 0u);
  EXPECT_EQ(state.totals.bossDefeated, 1u);
  EXPECT_EQ(state.checkpointTotals.startTime, 5.0f);  // a restore without a checkpoint goes back here
  ASSERT_EQ(state.segments.size, 1u);
  // The area started at 6 with par 60 and ended at 66, so it took exactly its par time.
  EXPECT_EQ(state.segments[0].endTime, 66.0f);
  EXPECT_EQ(state.segments[0].grade, 1);  // at par, no damage, no combo: 0.35 + 0.5 = 0.85
  // A second chapter start empties the areas.
  EXPECT_EQ(run("GameStateCombat.gameChapterStart(state, 1, 2)"), "");
  EXPECT_EQ(state.segments.size, 0u);
  EXPECT_EQ(state.totals.noItemUsed, 1u);
}

// The level script's word that its level cannot be won: the state says why once and leaves for
// the main menu, saving nothing (the level has not ended); a level already won is not left.
TEST_F(GameStateCombatTest, ALevelThatCannotBeWonIsLeftForTheMainMenu) {
  // Each case calls twice. In a running level the single expected log line shows the second call
  // says nothing, and leaving stays 1.
  struct Case {
    const char* what;
    uint32_t levelEnded;
    hxGameStateKind next;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"running", 0, hxGameStateKind::MainMenu,
       {"combat: level 5 cannot be played (area 1-4 cannot be won: no boss); back to the main menu\n"}},
      {"won", 1, hxGameStateKind::ChapterStart, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    log.clear();
    // nextKind starts as ChapterStart in each case, so a change to MainMenu can only come from the
    // state leaving.
    context.levelIndex = 5;
    context.nextKind = hxGameStateKind::ChapterStart;
    // leaving is cleared so the first case's departure does not carry into the won case.
    state.leaving = 0;
    state.levelEnded = c.levelEnded;
    for (int call = 0; call < 2; ++call)
      EXPECT_EQ(run("GameStateCombat.gameCannotBeWon(state, 'area 1-4 cannot be won: no boss')"), "");
    EXPECT_EQ(state.leaving, c.levelEnded ? 0u : 1u);
    EXPECT_EQ(context.nextKind, c.next);
    EXPECT_EQ(log.messages(), c.lines);
  }
}

TEST_F(GameStateCombatTest, BossBarFractionsAndFlags) {
  EXPECT_EQ(run("GameStateCombat.gameShowBossHp(state, 0)"), "");
  EXPECT_EQ(state.hud.bossBar.alphaTarget, 1.0f);
  // 0.7, then 0.4 leaves the trail's end at 0.7; 0.9 raises it.
  run("GameStateCombat.gameSetBossHpBarPercentage(state, 0, 0.7)");
  run("GameStateCombat.gameSetBossHpBarPercentage(state, 0, 0.4)");
  // bars[0] is the fill and bars[1] the trail. The fill's end and the trail's start both take the
  // newest value. The trail's end keeps the earlier value when the new one is lower and rises with
  // a higher one.
  EXPECT_FLOAT_EQ(bars[0].end, 0.4f);
  EXPECT_FLOAT_EQ(bars[1].start, 0.4f);
  EXPECT_FLOAT_EQ(bars[1].end, 0.7f);
  run("GameStateCombat.gameSetBossHpBarPercentage(state, 0, 0.9)");
  EXPECT_FLOAT_EQ(bars[0].end, 0.9f);
  EXPECT_FLOAT_EQ(bars[1].start, 0.9f);
  EXPECT_FLOAT_EQ(bars[1].end, 0.9f);
  EXPECT_EQ(run("GameStateCombat.gameHideBossHp(state, 0)"), "");
  EXPECT_EQ(state.hud.bossBar.alphaTarget, 0.0f);

  // The camera flag takes 1 as true, since any Lua value but nil or false counts. On a state never
  // started, getCanPlayerUseMP gives false.
  expectAll({
      {"GameStateCombat.setEnableCombatCamera(state, false)", ""},
      {"return GameStateCombat.getEnableCombatCamera(state)", "false"},
      {"GameStateCombat.setEnableCombatCamera(state, 1)", ""},
      {"return GameStateCombat.getEnableCombatCamera(state)", "true"},
      {"GameStateCombat.setCameraCombatTargetFadeOutDistance(state, 12.5)", ""},
      {"GameStateCombat.setHudAlphaImmediate(state, 0.25)", ""},
      {"GameStateCombat.gameSetShowChr02HoldHandButton(state, true)", ""},
      {"GameStateCombat.gameSetShowChr02Hat(state, true)", ""},
      {"return GameStateCombat.getCanPlayerUseMP(state)", "false"},
  });
  EXPECT_EQ(state.combatTargetFadeDistance, 12.5f);
  // setHudAlphaImmediate writes both the alpha and its target, so no fade follows.
  EXPECT_EQ(state.hud.hudAlpha, 0.25f);
  EXPECT_EQ(state.hud.hudAlphaTarget, 0.25f);
  EXPECT_EQ(state.hud.showHoldHandButton, 1u);
}

TEST_F(GameStateCombatTest, SoulsStayWithinZeroAndTheCap) {
  const struct {
    uint32_t start;
    const char* amount;
    uint32_t total;
  } cases[] = {{999999000, "5000", 999999999}, {3000, "-5000", 0}, {3000, "'250'", 3250}, {10, "{}", 10}};
  for (const auto& c : cases) {
    state.setSouls(c.start);
    run(std::string("GameStateCombat.gameAddSoul(state, ") + c.amount + ")");
    EXPECT_EQ(state.souls, c.total) << c.amount;
    // The context's progress block mirrors the state's souls as a signed value.
    EXPECT_EQ(context.progress.souls, int32_t(c.total)) << c.amount;
  }
}

TEST_F(GameStateCombatTest, PassCheckPointKeepsOneRecordWithTheLatestValues) {
  // The six counts end up packed one per byte, lowest first. itm1 = 3 + 1×256 + 0×65536 +
  // 2×16777216 = 33554691, and itm2 = 1 + 0×256 = 1.
  const uint8_t counts[6] = {3, 1, 0, 2, 1, 0};
  for (uint32_t i = 0; i < 6; ++i) context.progress.itemCounts[i] = counts[i];
  context.progress.itemCounts[6] = 9;  // the crystals are not part of the record
  // These segment counts become the HPsl and MPsl values.
  state.hud.playerBars.hpSegmentCount = 6;
  state.hud.playerBars.mpSegmentCount = 3;
  state.setSouls(1234);
  store.createEntry("_player:scpt");  // an older component record the checkpoint replaces
  run("GameStateCombat.gameChapterStart(state, -2, 300)");
  run("GameStateCombat.passCheckPoint(state, 'first')");
  run("GameStateCombat.gameAreaStart(state, 6, 60, 10)");
  state.setSouls(4321);
  context.progress.souls = 7;  // the live block is copied as it stands
  run("GameStateCombat.passCheckPoint(state, 'second')");

  // There is a single entry in all: the older component record and the first checkpoint are both
  // gone.
  ASSERT_EQ(store.entries.size, 1u);
  EXPECT_STREQ(store.names[0], hxCombatCheckpointRecordName);
  const hxGameWorldSaveLoaderEntry* e = store.entries[0];
  const char* keys[] = {"ckPt", "time", "soul", "area", "HPsl", "MPsl", "itm1", "itm2"};
  // Keys are written in this order with these value types; the loop checks position as well as
  // presence.
  const uint32_t types[] = {hxSaveValueStr, hxSaveValueF32, hxSaveValueS32, hxSaveValueS32,
                            hxSaveValueS32, hxSaveValueS32, hxSaveValueS32, hxSaveValueS32};
  ASSERT_EQ(e->keys.size, 8u);
  for (uint32_t i = 0; i < 8; ++i) {
    EXPECT_EQ(e->keys[i], hxFourCC(keys[i])) << keys[i];
    EXPECT_EQ(e->types[i], types[i]) << keys[i];
  }
  EXPECT_STREQ(e->getStr(hxFourCC("ckPt")), "second");
  EXPECT_EQ(e->getF32(hxFourCC("time")), 2.0f);  // no world: time 0, since the start at -2
  // soul comes from state.souls (4321), while checkpointProgress copies the live progress block,
  // whose souls were set to 7 by hand.
  EXPECT_EQ(e->getS32(hxFourCC("soul")), 4321);
  // This counts the one area started since the chapter start.
  EXPECT_EQ(e->getS32(hxFourCC("area")), 1);
  EXPECT_EQ(e->getS32(hxFourCC("HPsl")), 6);
  EXPECT_EQ(e->getS32(hxFourCC("MPsl")), 3);
  EXPECT_EQ(e->getS32(hxFourCC("itm1")), 33554691);
  EXPECT_EQ(e->getS32(hxFourCC("itm2")), 1);
  EXPECT_EQ(state.checkpointProgress.souls, 7);
  // The checkpoint's totals keep the chapter start at -2.
  EXPECT_EQ(state.checkpointTotals.startTime, -2.0f);

  // A name must be a string or a number; anything else leaves the store as it was.
  EXPECT_EQ(run("GameStateCombat.passCheckPoint(state, 42)"), "");
  EXPECT_STREQ(store.entries[0]->getStr(hxFourCC("ckPt")), "42");
  log.clear();
  EXPECT_EQ(run("GameStateCombat.passCheckPoint(state, {})"), "");
  EXPECT_TRUE(log.contains("passCheckPoint without a name"));
  ASSERT_EQ(store.entries.size, 1u);
  EXPECT_STREQ(store.entries[0]->getStr(hxFourCC("ckPt")), "42");
}

}  // namespace
