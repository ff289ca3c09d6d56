// The game's context record and the data part of the game object. hxGameProgress is the one
// record every game state keeps a pointer to and hands the state manager as its change request:
// it begins with the shell's render context (whose last field holds the audio listener record),
// so the shell's release and resize work on it as they are, and goes on with the flow (next
// kind, level index) and the saved progress. hxGameActionData holds the fields of the game object
// that screens, states and script classes read. The game object owns both (the context on the
// game heap); one thread at a time, no locks.
#pragma once
#include <cstddef>
#include <cstdint>

#include "action/data/level_table.h"
#include "action/data/progress.h"
#include "engine/shell/game_basic.h"

constexpr uint32_t hxNewUnlockCount = 7;

struct hxGameProgress {
  hxGameRenderContext render;
  uint32_t platformWords[3];  // copied from the engine configuration
  hxGameStateKind nextKind;
  int32_t levelIndex;         // 0..15, or the test level
  hxPlayerProgress progress;
  hxCrystalsAndRecords records;

  // The chapter (low 32 bits) and area (high 32 bits) of the context's level: -1/-1 for a
  // level without an area, 0/0 for an index outside 0..15.
  static uint64_t getChapterAndArea(const hxGameProgress* context);
};
static_assert(offsetof(hxGameProgress, render) == 0);

enum hxLanguage : int32_t {
  Language_English = 0,
  Language_Chinese = 1,
  Language_Third = 2,  // file code "ca"
};
constexpr int32_t hxLanguageCount = 3;

struct hxGameActionData {
  hxGameProgress* context;
  int32_t language;    // hxLanguage
  int32_t difficulty;  // hxDifficulty
  int32_t newUnlocks[hxNewUnlockCount];  // set by a level end, cleared by the unlock screen
  float startupMarker;     // 1.0 until the main menu is first left, then 0
  int32_t languageChanged; // the main menu's language choice, consumed at the end of the frame
};

// The unlock rule: with any new-unlock flag set, next becomes Unlock unless it is MainMenu or
// CutScene.
hxGameStateKind hxApplyUnlockRule(const hxGameActionData* game, hxGameStateKind next);
