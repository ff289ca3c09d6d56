#include "action/data/save_game.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "action/data/game_data.h"
#include "engine/core/heap.h"
#include "engine/core/log.h"
#include "engine/core/save_file.h"

// The payload records are the files' little-endian bytes as they stand.
static_assert(std::endian::native == std::endian::little);

namespace {
constexpr float kMaxMasterVolume = 2.0f;

// Reads one framed copy and hands its payload to accept; the block goes back under the lock.
template <class Accept>
bool readCopy(hxLockedHeap* heap, const char* name, Accept accept) {
  uint8_t* block = static_cast<uint8_t*>(hxReadSaveFile(heap, name));
  if (!block) return false;
  uint32_t size;
  memcpy(&size, block, 4);
  const bool accepted = accept(block + 8, size);
  hxLockedFree(heap, block);
  return accepted;
}

// The current copy, else the backup. The framing reader turns to the backup only when the
// current copy's framing is broken, so a damaged payload inside a sound frame asks for it here.
template <class Accept>
bool readCurrentOrBackup(hxLockedHeap* heap, const char* name, Accept accept) {
  if (readCopy(heap, name, accept)) return true;
  char backup[64];
  snprintf(backup, sizeof(backup), "%s_bk", name);
  return readCopy(heap, backup, accept);
}

bool checkSettings(const hxSettings& s) {
  if (s.language < 0 || s.language >= hxLanguageCount) {
    hxLogStub("%s: language %d outside 0..%d\n", hxSettingsFileName, s.language, hxLanguageCount - 1);
    return false;
  }
  if (!std::isfinite(s.masterVolume) || s.masterVolume < 0.0f || s.masterVolume > kMaxMasterVolume) {
    hxLogStub("%s: master volume %g outside 0..2\n", hxSettingsFileName, double(s.masterVolume));
    return false;
  }
  return true;
}

bool inRange(const char* what, int32_t value, int32_t low, int32_t high) {
  if (value >= low && value <= high) return true;
  hxLogStub("%s: %s %d outside %d..%d\n", hxGameSaveFileName, what, value, low, high);
  return false;
}

// Every value the game uses as an index or against a table's size.
bool checkSaveGame(const hxSaveGame& p) {
  const hxPlayerProgress& progress = p.progress;
  if (!inRange("difficulty", p.difficulty, 0, hxDifficultyCount - 1) ||
      !inRange("level index", p.levelIndex, 0, hxLevelCount - 1) ||
      !inRange("costume", progress.costume, 0, hxCostumeCount - 1) ||
      !inRange("difficulties offered", progress.difficultiesOffered, 0, hxDifficultyCount - 1) ||
      !inRange("areas reached", progress.areasReached, 0, hxAreaSlotCount))
    return false;
  for (const hxAreaRecord& record : p.records.records) {
    if (!inRange("record grade", record.grade, 0, hxGradeNone)) return false;
    for (uint8_t grade : record.segmentGrades)
      if (!inRange("segment grade", grade, 0, hxGradeNone)) return false;
  }
  return true;
}

void gather(const hxGameActionData* game, hxSaveGame* payload) {
  const hxGameProgress* context = game->context;
  payload->difficulty = game->difficulty;
  payload->levelIndex = context->levelIndex;
  payload->progress = context->progress;
  payload->records = context->records;
}
}  // namespace

bool hxCheckSettings(const void* bytes, uint32_t size, hxSettings* settings) {
  if (!bytes || size != sizeof(hxSettings)) {
    hxLogStub("%s: payload of %u bytes, not %zu\n", hxSettingsFileName, size, sizeof(hxSettings));
    return false;
  }
  hxSettings s;
  memcpy(&s, bytes, sizeof(s));
  if (!checkSettings(s)) return false;
  *settings = s;
  return true;
}

bool hxReadSettings(hxLockedHeap* heap, hxSettings* settings) {
  return readCurrentOrBackup(heap, hxSettingsFileName,
                             [&](const uint8_t* bytes, uint32_t size) { return hxCheckSettings(bytes, size, settings); });
}

bool hxWriteSettings(const hxSettings* settings) {
  if (!checkSettings(*settings)) return false;
  return hxWriteSaveFile(hxSettingsFileName, sizeof(hxSettings), settings);
}

bool hxCheckSaveGame(const void* bytes, uint32_t size) {
  if (!bytes || size != sizeof(hxSaveGame)) {
    hxLogStub("%s: payload of %u bytes, not %zu\n", hxGameSaveFileName, size, sizeof(hxSaveGame));
    return false;
  }
  hxSaveGame payload;
  memcpy(&payload, bytes, sizeof(payload));
  return checkSaveGame(payload);
}

void hxMakeDefaultSaveGame(hxSaveGame* payload) {
  payload->difficulty = Difficulty_Normal;
  payload->levelIndex = 0;
  hxPlayerProgress::setDefaults(&payload->progress);
  hxCrystalsAndRecords::setDefaults(&payload->records);
}

void hxApplySaveGame(hxGameActionData* game, const hxSaveGame* payload) {
  hxGameProgress* context = game->context;
  game->difficulty = payload->difficulty;
  context->levelIndex = payload->levelIndex;
  context->progress = payload->progress;
  context->records = payload->records;
  context->nextKind = hxPlayLevelKind(payload->levelIndex);
}

bool hxApplyCheckedSaveGame(hxGameActionData* game, const void* bytes, uint32_t size) {
  if (!hxCheckSaveGame(bytes, size)) return false;
  hxSaveGame payload;
  memcpy(&payload, bytes, sizeof(payload));
  hxApplySaveGame(game, &payload);
  return true;
}

bool hxWriteGameSave(const hxGameActionData* game) {
  hxSaveGame payload;
  gather(game, &payload);
  if (!checkSaveGame(payload)) {
    hxLogStub("%s: not written; the game holds values its reader would refuse\n", hxGameSaveFileName);
    return false;
  }
  return hxWriteSaveFile(hxGameSaveFileName, sizeof(payload), &payload);
}

bool hxLoadGameSave(hxGameActionData* game, hxLockedHeap* heap) {
  if (readCurrentOrBackup(heap, hxGameSaveFileName, [&](const uint8_t* bytes, uint32_t size) {
        return hxApplyCheckedSaveGame(game, bytes, size);
      }))
    return true;
  hxLogStub("%s: no good copy; starting from the defaults\n", hxGameSaveFileName);
  hxSaveGame payload;
  hxMakeDefaultSaveGame(&payload);
  if (!hxWriteSaveFile(hxGameSaveFileName, sizeof(payload), &payload))
    hxLogStub("%s: the defaults could not be written\n", hxGameSaveFileName);
  hxApplySaveGame(game, &payload);
  return false;
}
