/*
 * Looks up levels in one constant table indexed by level index. Every public function goes through
 * hxGetLevelRow, so an index outside 0..15, the test level included, finds no row. Only
 * hxGetLevelPath knows the test level, through its separate path.
 */
#include "action/data/level_table.h"

#include <cstring>

#include "action/data/game_data.h"
#include "engine/core/log.h"

namespace {
using K = hxGameStateKind;

const hxLevelRow kLevels[hxLevelCount] = {
    {"action/level/cutscene/opening/level/level.lvl", K::CutScene, -1, -1, -1},
    {"action/level/cutscene/tutorial/level/level.lvl", K::CombatTutorial, -1, -1, -1},
    {"action/level/level_1/level_1_1/level/level.lvl", K::Combat, 1, 1, 0},
    {"action/level/level_1/level_1_2/level/level.lvl", K::Combat, 1, 2, 1},
    {"action/level/level_1/level_1_3/level/level.lvl", K::Combat, 1, 3, 2},
    {"action/level/level_1/level_1_4/level/level.lvl", K::Combat, 1, 4, 3},
    {"action/level/cutscene/ch1_end/level/level.lvl", K::CutScene, -1, -1, -1},
    {"action/level/level_2/level_2_1/level/level.lvl", K::Combat, 2, 1, 4},
    {"action/level/level_2/level_2_2/level/level.lvl", K::Combat, 2, 2, 5},
    {"action/level/level_2/level_2_3/level/level.lvl", K::Combat, 2, 3, 6},
    {"action/level/level_2/level_2_4/level/level.lvl", K::Combat, 2, 4, 7},
    {"action/level/cutscene/ch2_end/level/level.lvl", K::CutScene, -1, -1, -1},
    {"action/level/level_3/level_3_1/level/level.lvl", K::Combat, 3, 1, 8},
    {"action/level/level_3/level_3_2/level/level.lvl", K::Combat, 3, 2, 9},
    {"action/level/cutscene/ending/level_0/level_0.lvl", K::CutScene, -1, -1, -1},
    {"action/level/cutscene/ending/level_1/level_1.lvl", K::CutScene, -1, -1, -1},
};
const char kTestLevelPath[] = "action/testLevel/combatLevel/combatLevel.lvl";

// Each half is cast to uint32_t first, so a negative low value does not spill into the high word:
// pack(-1, 1) gives 0x00000001FFFFFFFF, and pack(-1, -1) sets all 64 bits.
uint64_t pack(int32_t low, int32_t high) { return uint64_t(uint32_t(low)) | uint64_t(uint32_t(high)) << 32; }
}  // namespace

const hxLevelRow* hxGetLevelRow(int32_t levelIndex) {
  return levelIndex >= 0 && levelIndex < hxLevelCount ? &kLevels[levelIndex] : nullptr;
}

bool hxGetLevelPath(const hxGameProgress* context, char* destination, uint32_t capacity) {
  const hxLevelRow* row = hxGetLevelRow(context->levelIndex);
  const char* path = row ? row->path : context->levelIndex == hxTestLevelIndex ? kTestLevelPath : nullptr;
  if (!path) return false;
  const size_t length = strlen(path);
  // The terminator needs a byte too: the longest row path has 48 characters, so capacity must be
  // at least 49. An unknown index has already returned false above without logging; only a null or
  // short destination logs.
  if (!destination || length >= capacity) {
    hxLogStub("level table: no room for the path of level %d\n", context->levelIndex);
    return false;
  }
  memcpy(destination, path, length + 1);
  return true;
}

int32_t hxGetLevelAreaSlot(int32_t levelIndex) {
  const hxLevelRow* row = hxGetLevelRow(levelIndex);
  return row ? row->areaSlot : -1;
}

bool hxGetLevelKind(int32_t levelIndex, hxGameStateKind* kind) {
  const hxLevelRow* row = hxGetLevelRow(levelIndex);
  if (row) *kind = row->kind;
  return row != nullptr;
}

hxGameStateKind hxPlayLevelKind(int32_t levelIndex) {
  hxGameStateKind kind;
  if (!hxGetLevelKind(levelIndex, &kind)) {
    hxLogStub("level table: no level %d to play; going to the main menu\n", levelIndex);
    return K::MainMenu;
  }
  // Index 2 gives ChapterStart, index 0 gives CutScene, and index 1 gives CombatTutorial as
  // stored.
  return kind == K::Combat ? K::ChapterStart : kind;
}

// Index 12 (chapter 3, area 1) gives 0x0000000100000003; a cutscene row gives -1/-1.
uint64_t hxChapterAndArea(int32_t levelIndex) {
  const hxLevelRow* row = hxGetLevelRow(levelIndex);
  return row ? pack(row->chapter, row->area) : pack(0, 0);
}
