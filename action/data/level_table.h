// The game's state kinds and its level table: the sixteen levels in play order, each with the
// file it loads, the state kind that plays it, its chapter and area (1-based, -1 for levels
// outside the combat areas) and its area slot (the index of the per-area crystals and
// records). Every look-up takes any index and answers for the table's rows only. Constant
// data; any thread.
#pragma once
#include <cstdint>

struct hxGameProgress;

// The kind of state the flow asks for next; stored as an i32 in the game context record.
enum class hxGameStateKind : int32_t {
  MainMenu = 0,
  Combat = 1,
  CombatTutorial = 2,
  CutScene = 3,
  Upgrade = 4,
  ChapterStart = 5,
  Unlock = 6,
};
constexpr int32_t hxGameStateKindCount = 7;

constexpr int32_t hxLevelCount = 16;
constexpr int32_t hxTestLevelIndex = 99999999;  // a combat test level outside the play order
constexpr uint32_t hxLevelPathCapacity = 64;    // holds every level path with its terminator

struct hxLevelRow {
  const char* path;
  hxGameStateKind kind;
  int32_t chapter;   // 1..3, -1 for a level without an area
  int32_t area;      // 1..4, -1 likewise
  int32_t areaSlot;  // 0..9, -1 likewise
};

// The row of a level index 0..15; null for any other index, the test level included.
const hxLevelRow* hxGetLevelRow(int32_t levelIndex);
// The file of the context's level into destination (capacity bytes, hxLevelPathCapacity is
// enough): rows 0..15 and the test level. Any other index, or a destination too small, leaves
// destination untouched and answers false.
bool hxGetLevelPath(const hxGameProgress* context, char* destination, uint32_t capacity);
// The area slot of a level index; -1 for levels without one and for indices outside 0..15.
int32_t hxGetLevelAreaSlot(int32_t levelIndex);
// The kind that plays a level index 0..15; false (kind untouched) for any other index.
bool hxGetLevelKind(int32_t levelIndex, hxGameStateKind* kind);
// "Play level i": the level's kind with Combat replaced by ChapterStart, so a combat area is
// always entered through its chapter-start screen. An index outside 0..15 has no level to
// play: MainMenu, logged.
hxGameStateKind hxPlayLevelKind(int32_t levelIndex);
// The chapter in the low 32 bits and the area in the high 32 bits, each an i32: -1/-1 for a
// level without an area, 0/0 for an index outside 0..15.
uint64_t hxChapterAndArea(int32_t levelIndex);
