// The combat state's level end on a state that was never started (no world, no HUD built): the
// level grade with its demotions, the best record, the unlocks and new-unlock flags, the reports
// to the Steam stand-in, the areas-unlocked byte, and the chapter souls paid once, a level left
// before their panel included.
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>

#include "action/data/input_actions.h"
#include "action/game_action.h"
#include "action/game_state_combat.h"
#include "engine/core/folders.h"
#include "tests/action/steam_fixture.h"
#include "tests/support/game_saves.h"
#include "tests/support/test_heap.h"

namespace {

// endBossLevel's souls: from 100, its chapter souls combo 25 → 500; time 500; damage 500; mean
// grade 0 → 500; deaths 500; no item 2000; grade 0 → 15000; no death 3000; boss 5000.
constexpr uint32_t kStartSouls = 100;
constexpr uint32_t kChapterSouls = 500 + 500 + 500 + 500 + 500 + 2000 + 15000 + 3000 + 5000;

class CombatLevelEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    steam.start();
    game = std::make_unique<hxGameAction>();
    game->engineSystems.game = game.get();
    game->engineSystems.distributionManager = &steam.manager;
    game->context = &context;
    hxPlayerProgress::setDefaults(&context.progress);
    hxCrystalsAndRecords::setDefaults(&context.records);
    context.levelIndex = 2;  // area slot 0
    state.engineSystems = &game->engineSystems;
    state.context = &context;
    state.progress = &context.progress;
    state.records = &context.records;
    state.difficulty = Difficulty_Hard;
    state.segments.heap = testHeap.get();
  }
  void TearDown() override {
    state.segments.clear();
    steam.stop();
  }
  // A level from time 0 with par 100, one area per grade given (scored by its damage), ended at
  // 100 without the panel.
  void playLevel(std::initializer_list<float> areaDamage, uint32_t deaths = 0, uint32_t noItem = 1) {
    state.chapterStart(0, 100);
    float t = 0;
    for (float damage : areaDamage) {
      state.areaStart(t, 10, 1);
      state.currentSegment->damage = damage;
      state.totals.damage += damage;
      hxCombatOnComboEnd(&state, 1.0f, 1);
      state.areaEnd(t + 10, 0);
      t += 10;
    }
    state.totals.deaths = deaths;
    state.totals.noItemUsed = noItem;
    state.chapterEnd(100, 0);
  }
  // A perfect level of one area on PERFECT with its boss defeated, from kStartSouls, ended at 100
  // with the chapter panel or without it.
  void endBossLevel(int32_t showResult) {
    game->difficulty = Difficulty_Perfect;
    state.setSouls(kStartSouls);
    state.difficulty = Difficulty_Perfect;
    state.chapterStart(0, 100);
    state.areaStart(0, 10, 50);
    hxCombatOnComboEnd(&state, 3.0f, 3);
    state.areaEnd(10, 0);
    state.totals.bossDefeated = 1;
    state.chapterEnd(100, showResult);
  }
  const hxAreaRecord& record(int32_t difficulty, int32_t slot) const {
    return context.records.records[difficulty * 10 + slot];
  }

  TestHeap testHeap;
  SteamStatsFixture steam;
  hxGameProgress context{};
  std::unique_ptr<hxGameAction> game;
  hxGameStateCombat state;
};

TEST_F(CombatLevelEndTest, LevelGradesAndTheRecordTheyLeave) {
  struct Case {
    const char* name;
    std::initializer_list<float> damage;
    uint32_t deaths, noItem;
    int32_t grade;
  };
  const Case cases[] = {
      {"perfect", {0, 0}, 0, 1, 0},
      {"an item used", {0, 0}, 0, 0, 1},
      {"one death", {0, 0}, 1, 1, 1},
      {"one area below grade 0", {0, 30}, 0, 1, 1},
      {"zero areas", {}, 0, 1, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hxCrystalsAndRecords::setDefaults(&context.records);
    playLevel(c.damage, c.deaths, c.noItem);
    EXPECT_EQ(state.totals.grade, c.grade);
    EXPECT_EQ(state.levelEnded, 1u);
    EXPECT_EQ(state.totals.endTime, 100.0f);
    const hxAreaRecord& r = record(Difficulty_Hard, 0);
    EXPECT_EQ(r.grade, c.grade);  // an empty record always takes the first result
    EXPECT_EQ(r.deaths, c.deaths);
    EXPECT_EQ(r.noItem, int32_t(c.noItem));
    EXPECT_EQ(r.timeTaken, 100.0f);
    EXPECT_EQ(r.longestCombo, c.damage.size() ? 1.0f : 0.0f);
    uint32_t i = 0;
    for (float d : c.damage) EXPECT_EQ(r.segmentGrades[i++], d == 0 ? 0 : 2);
    for (; i < hxSegmentGradeCount; ++i) EXPECT_EQ(r.segmentGrades[i], hxGradeNone);
    EXPECT_EQ(state.actionSet, int32_t(MenuControls));
    EXPECT_EQ(state.hud.hudAlpha, 0.0f);  // hidden at once without the result
  }
}

TEST_F(CombatLevelEndTest, AMoreDamagedRunWithLowerAreaGradesReplacesTheRecord) {
  hxAreaRecord& stored = context.records.records[Difficulty_Hard * 10 + 0];
  hxAreaRecord::setEmpty(&stored);
  stored.grade = 1;
  stored.noItem = 1;
  stored.damageTaken = 5;
  stored.segmentGrades[0] = 2;
  stored.segmentGrades[1] = 1;  // sum 3
  playLevel({0, 30});           // grades 0 and 2: sum 2, damage 30
  EXPECT_EQ(state.totals.grade, 1);
  EXPECT_EQ(stored.damageTaken, 30.0f);
  EXPECT_EQ(stored.segmentGrades[0], 0);
  EXPECT_EQ(stored.segmentGrades[1], 2);

  stored.segmentGrades[0] = 1;
  stored.segmentGrades[1] = 1;  // sum 2: the same run no longer beats it
  stored.damageTaken = 5;
  playLevel({0, 30});
  EXPECT_EQ(stored.damageTaken, 5.0f);
}

TEST_F(CombatLevelEndTest, ClearingAllTenAreasOfDifficulty0Unlocks) {
  state.difficulty = Difficulty_Easy;
  for (int32_t s = 1; s < 10; ++s) context.records.records[s].grade = 0;
  playLevel({0});
  EXPECT_EQ(state.totals.grade, 0);
  const int32_t expected[hxNewUnlockCount] = {1, 0, 1, 0, 0, 1, 1};  // difficulty 3, costume 1, both speeds
  for (uint32_t i = 0; i < hxNewUnlockCount; ++i) EXPECT_EQ(game->newUnlocks[i], expected[i]) << i;
  EXPECT_EQ(context.progress.difficultiesOffered, 3);
  EXPECT_EQ(context.progress.costumesAvailable[Costume_VillagerCostume], 1);
  EXPECT_EQ(context.progress.newCostume, 1);
  EXPECT_EQ(steam.manager.unlocked[Achievement_allLevelS], 1u);
  EXPECT_EQ(steam.manager.unlocked[Achievement_clearAllDifficulty], 0u);
  EXPECT_EQ(steam.manager.unlocked[Achievement_clearCh_1_1], 1u);
  EXPECT_EQ(steam.manager.unlocked[Achievement_clearChWithoutContinue], 1u);
  EXPECT_EQ(steam.manager.unlocked[Achievement_clearChWithoutDamage], 1u);

  // The next level end finds them granted: every flag is overwritten clear.
  playLevel({0});
  for (uint32_t i = 0; i < hxNewUnlockCount; ++i) EXPECT_EQ(game->newUnlocks[i], 0) << i;
}

TEST_F(CombatLevelEndTest, FastestTimeOnlyOnDifficulty3WithoutCostume3) {
  struct Case {
    int32_t difficulty;
    uint8_t costume;
    int32_t levelIndex;
    const char* board;
    int32_t score;
  };
  const Case cases[] = {
      {Difficulty_Hard, 0, 3, "fastestTimeCh_1_2", -1},
      {Difficulty_Extreme, 3, 4, "fastestTimeCh_1_3", -1},
      {Difficulty_Extreme, 1, 5, "fastestTimeCh_1_4", 99},
      {Difficulty_Perfect, 0, 7, "fastestTimeCh_2_1", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.board);
    state.difficulty = c.difficulty;
    context.progress.costume = c.costume;
    context.levelIndex = c.levelIndex;
    state.chapterStart(0.5f, 100);
    state.chapterEnd(100, 0);
    EXPECT_EQ(SteamStatsFixture::board(c.board), c.score);
  }
}

TEST_F(CombatLevelEndTest, AreasUnlockedFromTheNextLevelWithASlot) {
  struct Case {
    int32_t levelIndex;
    uint8_t before, after;
    bool recorded;
  };
  const Case cases[] = {
      {5, 2, 5, true},        // the cut-scene after it has no slot; 2-1 has slot 4
      {2, 7, 7, true},        // never lowered
      {13, 9, 9, true},       // nothing after the last area
      {99999999, 3, 3, false} // the test level: no slot, no record
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.levelIndex);
    hxCrystalsAndRecords::setDefaults(&context.records);
    context.levelIndex = c.levelIndex;
    context.progress.areasReached = c.before;
    steam.manager.unlocked[Achievement_clearChWithoutContinue] = 0;
    playLevel({0});
    EXPECT_EQ(context.progress.areasReached, c.after);
    bool any = false;
    for (const hxAreaRecord& r : context.records.records) any = any || r.grade != hxGradeNone;
    EXPECT_EQ(any, c.recorded);
    EXPECT_EQ(steam.manager.unlocked[Achievement_clearChWithoutContinue], 1u);
  }
}

TEST_F(CombatLevelEndTest, ChapterSoulsArePaidOnce) {
  endBossLevel(1);
  EXPECT_EQ(state.souls, kStartSouls + kChapterSouls);
  EXPECT_EQ(context.progress.souls, int32_t(kStartSouls + kChapterSouls));
  EXPECT_EQ(state.chapterSoulsAwarded, 1u);
  EXPECT_EQ(state.hud.pauseButtonAlphaTarget, 0.0f);
  hxCombatOnAreaResultClosed(&state);  // after the level ended: the chapter souls, already paid
  state.awardChapterSouls();
  state.onLeave();
  EXPECT_EQ(state.souls, kStartSouls + kChapterSouls);
}

// A level that ended without its chapter panel (a figure fell after the last area) and is left
// before the area's panel closes (the quit question, the window's close, a signal): the chapter's
// souls are paid as it is left, before game.sav is written, unseen and once.
TEST_F(CombatLevelEndTest, ChapterSoulsAreKeptWhenTheLevelIsLeftBeforeTheirPanel) {
  endBossLevel(0);
  ASSERT_EQ(state.souls, kStartSouls) << "paid before the level was left";
  const float pauseButtonTarget = state.hud.pauseButtonAlphaTarget;
  state.onLeave();
  EXPECT_EQ(state.souls, kStartSouls + kChapterSouls);
  EXPECT_EQ(context.progress.souls, int32_t(kStartSouls + kChapterSouls));
  const SavedPayload<hxSaveGame> saved = readGameSave(std::string(hxSaveFolder()) + hxGameSaveFileName);
  ASSERT_TRUE(saved.read()) << saved.problem;
  EXPECT_EQ(saved.payload.progress.souls, int32_t(kStartSouls + kChapterSouls));
  EXPECT_EQ(saved.payload.levelIndex, 3);
  EXPECT_EQ(state.hud.chapterResult.shown, 0u) << "the chapter panel shown as the level is left";
  EXPECT_EQ(state.hud.pauseButtonAlphaTarget, pauseButtonTarget) << "the pause button hidden";
  hxCombatOnAreaResultClosed(&state);
  state.release();
  EXPECT_EQ(state.souls, kStartSouls + kChapterSouls) << "paid again";
  EXPECT_EQ(state.hud.chapterResult.shown, 0u);
}

}  // namespace
