// The area a test adds to the package of its own: the first combat area of the game's level
// table after the sample's last record, a slot the sample leaves free whatever areas it holds.
#pragma once
#include <cstdint>

#include "action/data/level_table.h"
#include "tools/sample/sample_areas.h"

struct FreeArea {
  int32_t levelIndex = -1;  // -1: the sample holds every combat area of the table
  int chapter = 0, number = 0;
  int slot = -1;
};

inline FreeArea freeArea() {
  FreeArea free;
  if (hxSampleAreas().empty()) return free;
  for (int32_t index = hxSampleAreaLevelIndex(hxSampleAreas().back()) + 1; index < hxLevelCount; ++index) {
    const hxLevelRow* row = hxGetLevelRow(index);
    if (row->kind != hxGameStateKind::Combat) continue;
    free.levelIndex = index;
    free.chapter = row->chapter;
    free.number = row->area;
    free.slot = row->areaSlot;
    return free;
  }
  return free;
}

// The record from's layout and segments as the free area's: its chapter and number, and the name
// the package already gives its slot.
inline hxSampleArea recordAt(const FreeArea& free, hxSampleArea from) {
  from.chapter = free.chapter;
  from.number = free.number;
  from.name = hxSampleAreaName(free.slot);
  return from;
}
