/*
 * Checks the level table from the outside, one index at a time. For indices inside the table it
 * checks the kind, chapter and area, combat slot, file path and the state that playing the level
 * enters. For indices outside it, each lookup gives its empty answer, and playing one falls back
 * to the main menu with a log line. The last test checks how any pending unlock flag overrides the
 * next state kind.
 */
#include "action/data/level_table.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "action/data/game_data.h"
#include "tests/support/log_capture.h"

namespace {

using K = hxGameStateKind;

struct ChapterArea {
  int32_t chapter, area;
};

// The getter packs the pair into one 64-bit value: the low 32 bits hold the chapter and the high
// 32 bits hold the area. For level 7 the result is chapter 2, area 1, as checked at the end of the
// first test.
ChapterArea chapterAndArea(int32_t level) {
  hxGameProgress context{};
  context.levelIndex = level;
  const uint64_t packed = hxGameProgress::getChapterAndArea(&context);
  return {int32_t(uint32_t(packed)), int32_t(uint32_t(packed >> 32))};
}

// Only Combat rows have a chapter, an area and a slot; every other row reads -1 for all three.
// Slots count the combat rows 0 to 9 in table order.
TEST(LevelTable, RowsGiveKindChapterAreaAndSlot) {
  const struct {
    K kind;
    int32_t chapter, area, slot;
  } rows[hxLevelCount] = {
      {K::CutScene, -1, -1, -1}, {K::CombatTutorial, -1, -1, -1}, {K::Combat, 1, 1, 0}, {K::Combat, 1, 2, 1},
      {K::Combat, 1, 3, 2},      {K::Combat, 1, 4, 3},            {K::CutScene, -1, -1, -1}, {K::Combat, 2, 1, 4},
      {K::Combat, 2, 2, 5},      {K::Combat, 2, 3, 6},            {K::Combat, 2, 4, 7},      {K::CutScene, -1, -1, -1},
      {K::Combat, 3, 1, 8},      {K::Combat, 3, 2, 9},            {K::CutScene, -1, -1, -1}, {K::CutScene, -1, -1, -1},
  };
  for (int32_t i = 0; i < hxLevelCount; ++i) {
    SCOPED_TRACE(i);
    // Seeded with Unlock, which no row holds, so a true return that wrote nothing would fail the
    // comparison.
    K kind = K::Unlock;
    ASSERT_TRUE(hxGetLevelKind(i, &kind));
    EXPECT_EQ(kind, rows[i].kind);
    const ChapterArea ca = chapterAndArea(i);
    EXPECT_EQ(ca.chapter, rows[i].chapter);
    EXPECT_EQ(ca.area, rows[i].area);
    EXPECT_EQ(hxGetLevelAreaSlot(i), rows[i].slot);
  }
  EXPECT_EQ(chapterAndArea(7).chapter, 2);
  EXPECT_EQ(chapterAndArea(7).area, 1);
  EXPECT_EQ(hxGetLevelAreaSlot(13), 9);
}

TEST(LevelTable, IndicesOutsideTheTableReadNoRow) {
  LogCapture log;
  // 16 is one past the last row, 15. INT_MAX and INT_MIN check that the range test holds at the
  // ends of int32_t.
  for (int32_t index : {16, -1, hxTestLevelIndex, INT_MAX, INT_MIN}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(hxGetLevelRow(index), nullptr);
    EXPECT_EQ(chapterAndArea(index).chapter, 0);
    EXPECT_EQ(chapterAndArea(index).area, 0);
    EXPECT_EQ(hxGetLevelAreaSlot(index), -1);
    // Seeded with Upgrade so the check shows that a false return leaves the out value as it was.
    K kind = K::Upgrade;
    EXPECT_FALSE(hxGetLevelKind(index, &kind));
    EXPECT_EQ(kind, K::Upgrade);
    // Cleared so that the "no level" line must come from this index's call alone.
    log.clear();
    EXPECT_EQ(hxPlayLevelKind(index), K::MainMenu);
    EXPECT_TRUE(log.contains("no level"));
  }
}

TEST(LevelTable, PathsForTheTableAndTheTestLevelOnly) {
  const struct {
    int32_t index;
    const char* path;  // null: destination untouched
  } cases[] = {
      {0, "action/level/cutscene/opening/level/level.lvl"},
      {7, "action/level/level_2/level_2_1/level/level.lvl"},
      {15, "action/level/cutscene/ending/level_1/level_1.lvl"},
      {hxTestLevelIndex, "action/testLevel/combatLevel/combatLevel.lvl"},
      {16, nullptr},
      {-1, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    hxGameProgress context{};
    context.levelIndex = c.index;
    char destination[hxLevelPathCapacity] = "untouched";
    // The return is true only when a path was written; for the null cases the buffer must still
    // read "untouched".
    EXPECT_EQ(hxGetLevelPath(&context, destination, sizeof(destination)), c.path != nullptr);
    EXPECT_STREQ(destination, c.path ? c.path : "untouched");
  }
  // A destination too small for the path is left as it was.
  LogCapture log;
  // A default context has level index 0, whose 46-character path cannot fit 20 bytes with its
  // terminator.
  hxGameProgress context{};
  char small[20] = "untouched";
  EXPECT_FALSE(hxGetLevelPath(&context, small, sizeof(small)));
  EXPECT_STREQ(small, "untouched");
  // Size below capacity leaves room for the terminator in every row's path.
  for (int32_t i = 0; i < hxLevelCount; ++i) EXPECT_LT(std::string(hxGetLevelRow(i)->path).size(), hxLevelPathCapacity);
}

TEST(LevelTable, PlayingALevelEntersCombatThroughTheChapterStart) {
  for (int32_t i = 0; i < hxLevelCount; ++i) {
    SCOPED_TRACE(i);
    const K kind = hxGetLevelRow(i)->kind;
    // Combat levels enter through ChapterStart; every other kind is entered as it stands, e.g.
    // level 1 gives CombatTutorial.
    EXPECT_EQ(hxPlayLevelKind(i), kind == K::Combat ? K::ChapterStart : kind);
  }
  EXPECT_EQ(hxPlayLevelKind(1), K::CombatTutorial);
}

TEST(LevelTable, UnlockRuleReplacesEveryKindButMainMenuAndCutScene) {
  hxGameActionData game{};
  // With no flag set, the rule returns every kind unchanged.
  for (int32_t k = 0; k < hxGameStateKindCount; ++k) EXPECT_EQ(hxApplyUnlockRule(&game, K(k)), K(k));
  for (uint32_t flag = 0; flag < hxNewUnlockCount; ++flag) {
    SCOPED_TRACE(flag);
    game = hxGameActionData{};
    // A single set flag, whichever it is, is enough to turn every kind but MainMenu and CutScene
    // into Unlock.
    game.newUnlocks[flag] = 1;
    for (int32_t k = 0; k < hxGameStateKindCount; ++k) {
      const K expected = K(k) == K::MainMenu || K(k) == K::CutScene ? K(k) : K::Unlock;
      EXPECT_EQ(hxApplyUnlockRule(&game, K(k)), expected);
    }
  }
}

}  // namespace
