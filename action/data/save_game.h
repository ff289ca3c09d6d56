// The game's two save files, setting.sav and game.sav, as payloads inside the engine's save
// framing. A payload read from disk is untrusted: it is used only when its size is exact and
// every value that the game later uses as an index or a range lies in that range; a damaged
// current copy gives way to the backup, checked the same way, and only when both fail does the
// caller fall back to the defaults (game.sav's loader writes them at once). Writers refuse a
// payload that their own check would reject. Main thread (start-up, state changes).
#pragma once
#include <cstddef>
#include <cstdint>

#include "action/data/progress.h"

struct hxGameActionData;
struct hxLockedHeap;

constexpr char hxSettingsFileName[] = "setting.sav";
constexpr char hxGameSaveFileName[] = "game.sav";

// setting.sav's payload.
struct hxSettings {
  int32_t language;    // hxLanguage 0..2
  float masterVolume;  // 0..2 (the options page goes up to 2.0); 1.0 at first start
};
static_assert(sizeof(hxSettings) == 8);
static_assert(offsetof(hxSettings, masterVolume) == 4);

// game.sav's payload.
struct hxSaveGame {
  int32_t difficulty;  // hxDifficulty 0..4
  int32_t levelIndex;  // 0..15
  hxPlayerProgress progress;
  hxCrystalsAndRecords records;
};
static_assert(sizeof(hxSaveGame) == 2244);
static_assert(offsetof(hxSaveGame, levelIndex) == 4);
static_assert(offsetof(hxSaveGame, progress) == 8);
static_assert(offsetof(hxSaveGame, records) == 164);

// ---- setting.sav: one read-and-check / write pair for start-up and the main menu
// The payload into settings when it is a good one; false (logged, settings untouched) otherwise.
bool hxCheckSettings(const void* bytes, uint32_t size, hxSettings* settings);
// The current copy, else the backup, each checked; false when neither holds good settings (the
// caller then chooses the first-start values and writes them). When a copy existed and the
// current one was not used, one line says what was found and what is used instead.
bool hxReadSettings(hxLockedHeap* heap, hxSettings* settings);
// Writes both fields; false (logged) on failure or for settings the check would reject.
bool hxWriteSettings(const hxSettings* settings);
// The same write for a state (who names it): when it fails, one line of the state's own
// ("main menu: setting.sav not written; the game goes on") follows the writer's, and like the
// writer's it is not said again while the saves keep failing for the same file and reason.
bool hxWriteSettingsFor(const hxSettings* settings, const char* who);

// ---- game.sav
// True when bytes are a good game.sav payload; logs the first fault otherwise.
bool hxCheckSaveGame(const void* bytes, uint32_t size);
// A new game's payload: difficulty 1, level 0, the default progress, no crystals, empty records.
void hxMakeDefaultSaveGame(hxSaveGame* payload);
// Copies a checked payload into the game: the difficulty into the game object, the rest into
// its context, whose next kind becomes "play the saved level".
void hxApplySaveGame(hxGameActionData* game, const hxSaveGame* payload);
// Checks the bytes and applies them when good; false (the game untouched) otherwise.
bool hxApplyCheckedSaveGame(hxGameActionData* game, const void* bytes, uint32_t size);
// Gathers the game's fields into a payload and writes game.sav; the framing writer's result
// (false, logged, without writing, for a game without its context record or whose state the
// check would reject).
bool hxWriteGameSave(const hxGameActionData* game);
// The same write for a state, with its own line on failure, as hxWriteSettingsFor.
bool hxWriteGameSaveFor(const hxGameActionData* game, const char* who);
// Start-up: the current copy, else the backup, each checked and applied; when neither is good
// the defaults are written at once and applied (a current copy that exists is moved aside by the
// write, see hxWriteSaveFile). False when the defaults were used. One line when a copy existed
// and the current one was not used; a first start, without either file, logs nothing.
bool hxLoadGameSave(hxGameActionData* game, hxLockedHeap* heap);
