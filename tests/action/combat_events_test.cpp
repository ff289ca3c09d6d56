// The combat state's events on a state that was never started (no world, no HUD built), its
// player a bare entity whose Script component holds a Lua table: damage and the MP it charges,
// combo hits and their end, item use, special pickups, and the pause menu's and dialog box's
// callbacks. Calls into the player's script that fail change nothing.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "action/game_action.h"
#include "action/game_state_combat.h"
#include "engine/core/fourcc.h"
#include "engine/framework/entity.h"
#include "engine/script/script_component.h"
#include "engine/script/script_object.h"
#include "tests/support/script_host.h"
#include "tests/action/steam_fixture.h"
#include "tests/support/test_heap.h"

namespace {

// Fixture for the combat-event tests. It wires a combat state to a game, the Steam stats fixture
// and a player entity whose Script component holds the Lua table `player`.
class CombatEventsTest : public ScriptHostTest {
 protected:
  // Steps that need context run only after it is attached. The segment heap is set before
  // chapterStart, and before the areaStart calls that add segments.
  void SetUp() override {
    ScriptHostTest::SetUp();
    hxPlayerProgress::setDefaults(&context.progress);
    hxCrystalsAndRecords::setDefaults(&context.records);
    game.context = &context;
    steam.start();
    game.engineSystems.game = &game;
    game.engineSystems.distributionManager = &steam.manager;
    context.levelIndex = 2;  // area slot 0
    state.engineSystems = &game.engineSystems;
    state.context = &context;
    state.progress = &context.progress;
    state.records = &context.records;
    state.difficulty = Difficulty_Extreme;  // no heal drops
    state.segments.heap = heap.get();
    // Every combo end goes through hxCombatOnComboEnd with this state. The tests see its effect in
    // totals.maxCombo.
    state.comboEndCallback = {hxCombatOnComboEnd, &state};
    state.chapterStart(0, 100);

    // The MaxMP field (30) and getMaxMP (40) disagree on purpose, so a test can tell which one a
    // path reads. Damage caps MP at the field's 30, while a witch crystal leaves MaxMP and MP at
    // 40.
    run("calls = {}\n"
        "player = {HP = 50, MP = 5, MaxMP = 30}\n"
        "function player:getMaxHP() calls[#calls + 1] = 'getMaxHP' return 100 end\n"
        "function player:getMaxMP() calls[#calls + 1] = 'getMaxMP' return 40 end");
    // The fixture stops here if the chunk left no `player` global.
    script = host.getGlobal("player");
    ASSERT_NE(script, nullptr);
    ASSERT_TRUE(entity.init(heap.get(), "player", 1));
    // The state reaches the player's script through this component, so tag, type and instance are
    // all set before it is pushed.
    component.tag = hxFourCC("scpt");
    component.type = TypeScript;
    component.instance = script;
    ASSERT_TRUE(entity.components.pushBack(&component));
    state.player = &entity;
  }
  // The component is emptied and detached before the script object is destroyed, so the entity
  // never points at a destroyed object. Segments are released before their heap goes.
  void TearDown() override {
    entity.components.clear();
    component.instance = nullptr;
    host.destroyObject(script);
    state.segments.clear();
    steam.stop();
    ScriptHostTest::TearDown();
  }

  // Returns the value as Lua formats it, for example "17.5", or "nil" for a field never set.
  std::string field(const char* name) { return run(std::string("return player.") + name); }

  hxGameProgress context{};
  // `game` is a reference into this object, so it must be declared before `game`; members are
  // built in declaration order.
  std::unique_ptr<hxGameAction> gameObject = std::make_unique<hxGameAction>();
  hxGameAction& game = *gameObject;
  // Declared before entity and state, so it outlives everything allocated from it.
  TestHeap heap;
  SteamStatsFixture steam;
  hxScriptObject* script = nullptr;
  hxGameEntity entity;
  hxGameEntityComponentScript component;
  hxGameStateCombat state;
};

// Each damage point charges 1.25 MP, but only the HP the player still had counts. For example, 20
// damage at HP 4 records 4 and charges 0 + 4 × 1.25 = 5. Totals accumulate over the cases: 10 + 10
// + 4 + 0 + 0 + 0 + 10.
TEST_F(CombatEventsTest, DamageRecordsWhatThePlayerHadAndChargesMagic) {
  struct Case {
    const char* name;
    const char* hp;
    bool superMode;
    float mp, amount;
    float recorded;
    const char* mpAfter;
  };
  const Case cases[] = {
      {"10 damage charges 12.5 MP", "50", false, 5, 10, 10, "17.5"},
      {"up to MaxMP", "50", false, 25, 10, 10, "30"},
      {"beyond HP counts only what was left", "4", false, 0, 20, 4, "5"},
      {"at HP 0 nothing", "0", false, 2, 10, 0, "2"},
      {"below HP 0 nothing", "-3", false, 2, 10, 0, "2"},
      {"an HP that is not a number reads 0", "'x'", false, 2, 10, 0, "2"},
      {"super mode charges nothing", "50", true, 1, 10, 10, "1"},
  };
  // Opens the area whose segment 0 must record the same damage as the totals.
  state.areaStart(0, 10, 5);
  float total = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A nil isInSuperMode clears the flag left by an earlier case. std::to_string writes the MP as
    // a decimal such as "5.000000", which Lua reads as a number.
    run(std::string("player.HP = ") + c.hp + " player.MP = " + std::to_string(c.mp) +
        " player.isInSuperMode = " + (c.superMode ? "true" : "nil"));
    // A live combo is restored on every pass, so each case shows that damage ends it: the count
    // drops to 0 and maxCombo stays 7.
    state.comboCount = 7;
    state.lastHitTime = 3;
    state.damageTaken(c.amount);
    total += c.recorded;
    EXPECT_EQ(state.totals.damage, total);
    EXPECT_EQ(state.segments[0].damage, total);
    EXPECT_EQ(field("MP"), c.mpAfter);
    EXPECT_EQ(state.comboCount, 0u);  // the combo ended
    EXPECT_EQ(state.lastHitTime, 0.0f);
    EXPECT_EQ(state.totals.maxCombo, 7.0f);
  }
  EXPECT_EQ(field("HP"), "50");  // the script lowers HP itself
}

// Twelve hits leave the counter at 12, with lastHitTime equal to the last hit's time. A second
// combo of the same length uploads nothing. A hundred hits without an end unlock the combo100
// achievement.
TEST_F(CombatEventsTest, CombosPopTheCounterAndUploadTheirLengthOnce) {
  const Vector3 at{1, 2, 3}, dir{0, 0, 1};
  for (int i = 1; i <= 12; ++i) state.comboPerformed(float(i), at, dir);
  EXPECT_EQ(state.comboCount, 12u);
  EXPECT_EQ(state.lastHitTime, 12.0f);
  EXPECT_EQ(state.hud.hitAlphaTarget, 1.0f);
  EXPECT_EQ(state.hud.hitNumberScale, 1.5f);
  state.endCombo();
  EXPECT_EQ(state.totals.maxCombo, 12.0f);
  EXPECT_EQ(state.bestComboUploaded, 12u);
  EXPECT_EQ(state.hud.flying, 1u);  // the visible counter flies off
  EXPECT_EQ(state.hud.hitAlphaTarget, 0.0f);
  EXPECT_EQ(SteamStatsFixture::board("maxCombo"), 12);
  // The call count starts from zero here, so the check below sees only the second combo's calls.
  hxSteamTestReset();
  hxSteamTestRecord(true);
  for (int i = 1; i <= 12; ++i) state.comboPerformed(float(i), at, dir);
  state.endCombo();  // no longer than the last upload: nothing sent
  EXPECT_EQ(hxSteamTestCallCount(), 0u);
  EXPECT_EQ(state.bestComboUploaded, 12u);
  EXPECT_EQ(steam.manager.unlocked[Achievement_combo100], 0u);
  for (int i = 1; i <= 100; ++i) state.comboPerformed(float(i), at, dir);
  EXPECT_EQ(steam.manager.unlocked[Achievement_combo100], 1u);
  // No drops: no heal drops on difficulty 3, no magic drops without magic, and no world here.
}

// The cases share state and run in order. Slot 3 starts with 2 uses, and each success adds MaxMP /
// 4 = 40 / 4 = 10 MP and takes one use. Refusals return 0 and leave both MP and the count
// untouched.
TEST_F(CombatEventsTest, ItemsCannotReviveAndNeedACount) {
  context.progress.itemCounts[3] = 2;
  context.progress.itemCounts[4] = 0;
  struct Case {
    const char* name;
    const char* hp;
    int32_t slot;
    int32_t result;
    const char* mpAfter;
    uint8_t countAfter;
  };
  const Case cases[] = {
      {"HP 0", "0", 3, 0, "0", 2},
      {"none left", "50", 4, 0, "0", 2},
      {"a slot past the six", "50", 9, 0, "0", 2},
      {"a quarter of MaxMP", "50", 3, 1, "10", 1},
      {"again, up to MaxMP", "50", 3, 1, "20", 0},
  };
  // A MaxMP of 40 makes a quarter exactly 10.
  run("player.MaxMP = 40 player.MP = 0");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    run(std::string("player.HP = ") + c.hp);
    EXPECT_EQ(hxCombatPauseUseItem(c.slot, &state), c.result);
    EXPECT_EQ(field("MP"), c.mpAfter);
    EXPECT_EQ(context.progress.itemCounts[3], c.countAfter);
  }
  EXPECT_EQ(state.totals.noItemUsed, 0u);
}

// A hero crystal adds an HP slot (5 → 6), refills HP from getMaxHP (12 → 100), marks area slot 0's
// crystal and pauses. A witch crystal does the same for MP through getMaxMP's 40.
TEST_F(CombatEventsTest, SpecialItemsRaiseTheProgressAndPause) {
  context.progress.extraHpSlots = 5;
  context.progress.itemCounts[6] = 2;
  run("player.HP = 12");
  state.getSpecialItem(Sp_HeroCrystal);
  EXPECT_EQ(state.paused, 1u);
  EXPECT_EQ(context.progress.extraHpSlots, 6);
  EXPECT_EQ(field("HP"), "100");
  EXPECT_EQ(context.records.heroCrystals[0], 1);
  EXPECT_EQ(steam.manager.unlocked[Achievement_maxHP], 1u);  // the sixth crystal with two bought upgrades

  context.progress.extraMpSlots = 5;
  context.progress.itemCounts[7] = 1;
  state.getSpecialItem(Sp_WitchCrystal);
  EXPECT_EQ(context.progress.extraMpSlots, 6);
  EXPECT_EQ(field("MaxMP") + " " + field("MP"), "40 40");
  EXPECT_EQ(context.records.witchCrystals[0], 1);
  EXPECT_EQ(steam.manager.unlocked[Achievement_maxMP], 0u);

  state.getSpecialItem(Sp_AncientWitchHeart);
  state.getSpecialItem(Sp_WeaponAxe);
  EXPECT_EQ(context.progress.canUseMagic, 1);
  EXPECT_EQ(context.progress.canUseAxe, 1);
  EXPECT_EQ(context.progress.canUseScythe, 0);
  // Only the axe has been picked, so the scythe field is still unset.
  EXPECT_EQ(field("CanUseAxe") + " " + field("CanUseScythe"), "true nil");
  state.getSpecialItem(Sp_WeaponScythe);
  EXPECT_EQ(field("CanUseScythe"), "true");

  // A failing getMaxHP gives no value: HP stays.
  run("function player:getMaxHP() error('broken') end player.HP = 3");
  // Cleared so that the check below sees only this pickup's messages.
  log.clear();
  state.getSpecialItem(Sp_HeroCrystal);
  EXPECT_EQ(field("HP"), "3");
  EXPECT_TRUE(log.contains("getMaxHP gave no number"));
}

// The level-start snapshot holds 5000 souls and no crystal, while the live progress has 9000 and
// one crystal. Restart and an early quit both bring the snapshot back.
TEST_F(CombatEventsTest, PauseMenuChoicesBeforeAndAfterTheLevelEnd) {
  context.progress.souls = 5000;
  state.levelStartProgress = context.progress;
  state.levelStartRecords = context.records;
  context.progress.souls = 9000;  // earned in the level
  context.records.heroCrystals[0] = 1;
  state.levelRestartEnabled = 1;  // as init leaves it

  // Entry 3 depends on levelRestartEnabled and levelEnded, entry 2 stays off, and entry 0 is on.
  EXPECT_EQ(hxCombatPauseEntryEnabled(2, &state), 0);  // no checkpoint restart offered yet
  EXPECT_EQ(hxCombatPauseEntryEnabled(3, &state), 1);
  EXPECT_EQ(hxCombatPauseEntryEnabled(0, &state), 1);
  state.levelRestartEnabled = 0;
  EXPECT_EQ(hxCombatPauseEntryEnabled(3, &state), 0);
  // With restart disabled the call returns 0 and keeps the 9000 earned souls.
  EXPECT_EQ(hxCombatPauseRestartLevel(&state), 0);
  EXPECT_EQ(context.progress.souls, 9000);
  state.levelRestartEnabled = 1;

  // Restart: back to the level start, leaving for the same kind and index.
  context.nextKind = hxGameStateKind::Combat;
  EXPECT_EQ(hxCombatPauseRestartLevel(&state), 1);
  EXPECT_EQ(context.progress.souls, 5000);
  EXPECT_EQ(context.records.heroCrystals[0], 0);
  EXPECT_EQ(state.leaving, 1);
  EXPECT_EQ(state.bgmFadeDirection, -1.0f);
  EXPECT_EQ(context.nextKind, hxGameStateKind::Combat);

  // Quit before the level end: the same restore; after it the results stay.
  const struct {
    bool ended;
    int32_t souls;
  } quits[] = {{false, 5000}, {true, 9000}};
  for (const auto& q : quits) {
    // Reset on every pass because a quit while already leaving does nothing, as checked below.
    state.leaving = 0;
    state.levelEnded = q.ended ? 1 : 0;
    context.progress.souls = 9000;
    // Before the level end this restores the 5000 from the snapshot. After it, the 9000 stays.
    // Both cases head for the main menu.
    hxCombatPauseQuitToMenu(&state);
    EXPECT_EQ(context.progress.souls, q.souls);
    EXPECT_EQ(context.nextKind, hxGameStateKind::MainMenu);
    EXPECT_EQ(state.leaving, 1);
  }
  // Already leaving: nothing more.
  context.progress.souls = 1;
  state.levelEnded = 0;
  hxCombatPauseQuitToMenu(&state);
  EXPECT_EQ(context.progress.souls, 1);
  // After the level end neither restart is offered.
  state.levelEnded = 1;
  EXPECT_EQ(hxCombatPauseEntryEnabled(3, &state), 0);
  EXPECT_EQ(hxCombatPauseRestartLevel(&state), 0);
}

}  // namespace
