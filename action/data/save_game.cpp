#include "action/data/save_game.h"

#include <bit>
#include <cmath>
#include <cstring>

#include "action/data/game_data.h"
#include "engine/core/heap.h"
#include "engine/core/log.h"
#include "engine/core/save_file.h"

// The payload records are the files' little-endian bytes as they stand.
static_assert(std::endian::native == std::endian::little);
// Start-up's check of the save folder writes as much as the largest of the two files.
static_assert(sizeof(hxSaveGame) + hxSaveFileFraming == hxSaveFileLargest && sizeof(hxSettings) < sizeof(hxSaveGame));

namespace {
constexpr float kMaxMasterVolume = 2.0f;

const char* copyState(hxSaveCopy copy) { return copy == hxSaveCopy::Absent ? "missing" : "damaged"; }

// One line when a copy existed and the current one was not taken: what was found, and what is
// used in its place, the backup or, when that was no good either, what fallback says. A first
// start, with neither file, says nothing: there was nothing to lose.
void reportRead(const char* name, const hxSaveReadReport& found, const char* fallback) {
  if (found.current == hxSaveCopy::Taken) return;
  if (found.backup == hxSaveCopy::Taken) {
    hxLogStub("%s: %s; its backup %s_bk is used\n", name, copyState(found.current), name);
  } else if (found.current == hxSaveCopy::Damaged && found.backup == hxSaveCopy::Absent) {
    hxLogStub("%s: damaged, and there is no backup; %s\n", name, fallback);
  } else if (found.current == hxSaveCopy::Damaged) {
    hxLogStub("%s: damaged, and its backup %s_bk too; %s\n", name, name, fallback);
  } else if (found.backup == hxSaveCopy::Damaged) {
    hxLogStub("%s: missing, and its backup %s_bk is damaged; %s\n", name, name, fallback);
  }
}

// The current copy, else the backup, each read through check: the framing reader turns to the
// backup for a refused payload as for a torn frame. The payload taken goes to use; the block goes
// back under the lock. What was found is reported in one line (see reportRead).
template <class Use>
bool readChecked(hxLockedHeap* heap, const char* name, hxSavePayloadCheck check, const char* fallback, Use use) {
  hxSaveReadReport found;
  uint8_t* block = static_cast<uint8_t*>(hxReadSaveFile(heap, name, check, &found));
  reportRead(name, found, fallback);
  if (!block) return false;
  uint32_t size;
  memcpy(&size, block, 4);
  const bool used = use(block + 8, size);
  hxLockedFree(heap, block);
  return used;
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

// One value against its range; a value outside is logged with the field's name (and the index
// of its entry, for a field of an array) and refuses the payload.
bool inRange(const char* what, int64_t value, int64_t low, int64_t high, int index = -1) {
  if (value >= low && value <= high) return true;
  if (index < 0)
    hxLogStub("%s: %s %lld outside %lld..%lld\n", hxGameSaveFileName, what, (long long)value, (long long)low, (long long)high);
  else
    hxLogStub("%s: %s %d: %lld outside %lld..%lld\n", hxGameSaveFileName, what, index, (long long)value, (long long)low,
              (long long)high);
  return false;
}

// A record's measure: a finite amount, never negative.
bool measureHolds(const char* what, float value, int index) {
  if (std::isfinite(value) && value >= 0.0f) return true;
  hxLogStub("%s: %s %d: %g is not a finite amount of at least 0\n", hxGameSaveFileName, what, index, double(value));
  return false;
}

// Every value the game uses as an index, against a table's size, or as an amount. The flag
// bytes (abilities, skills, combo nodes, costumes available) count as set when non-zero, so
// every byte value is one of theirs; the kept byte and the padding are carried as they are.
// Values in range can still disagree with each other in a way no payload the game writes ever
// does, as in a payload of zeros inside a sound frame: those rules refuse it too, so that a good
// backup is taken instead of a blank game whose records all read as the best grade. A new game
// wears an available costume and offers two difficulties, which level ends only raise; a record
// with a grade was set by a run, which takes time.
bool checkSaveGame(const hxSaveGame& p) {
  const hxPlayerProgress& progress = p.progress;
  if (!inRange("difficulty", p.difficulty, 0, hxDifficultyCount - 1) ||
      !inRange("level index", p.levelIndex, 0, hxLevelCount - 1) ||
      !inRange("souls", progress.souls, 0, hxMaxSouls) ||
      !inRange("extra HP slots", progress.extraHpSlots, 0, hxAreaSlotCount) ||
      !inRange("extra MP slots", progress.extraMpSlots, 0, hxAreaSlotCount) ||
      !inRange("costume", progress.costume, 0, hxCostumeCount - 1) ||
      !inRange("difficulties offered", progress.difficultiesOffered, hxDifficultiesOfferedAtFirst, hxDifficultyCount - 1) ||
      !inRange("areas reached", progress.areasReached, 0, hxAreaSlotCount))
    return false;
  if (!progress.costumesAvailable[progress.costume]) {
    hxLogStub("%s: costume %d is worn but not available\n", hxGameSaveFileName, progress.costume);
    return false;
  }
  for (uint32_t i = 0; i < hxShopItemCount; ++i)
    if (!inRange("item count", progress.itemCounts[i], 0, hxUpgradeItemMaxCount[i], int(i))) return false;
  for (uint32_t s = 0; s < hxAreaSlotCount; ++s) {
    if (!inRange("hero crystal", p.records.heroCrystals[s], 0, 1, int(s)) ||
        !inRange("witch crystal", p.records.witchCrystals[s], 0, 1, int(s)))
      return false;
  }
  for (uint32_t r = 0; r < hxAreaRecordCount; ++r) {
    const hxAreaRecord& record = p.records.records[r];
    if (!measureHolds("record longest combo", record.longestCombo, int(r)) ||
        !measureHolds("record damage taken", record.damageTaken, int(r)) ||
        !measureHolds("record time taken", record.timeTaken, int(r)) ||
        !inRange("record no-item flag", record.noItem, 0, 1, int(r)) ||
        !inRange("record grade", record.grade, 0, hxGradeNone, int(r)))
      return false;
    if (record.grade != hxGradeNone && !(record.timeTaken > 0.0f)) {
      hxLogStub("%s: record %u: grade %d with no time taken\n", hxGameSaveFileName, r, record.grade);
      return false;
    }
    for (uint8_t grade : record.segmentGrades)
      if (!inRange("record segment grade", grade, 0, hxGradeNone, int(r))) return false;
  }
  return true;
}

bool settingsPayloadHolds(const void* bytes, uint32_t size) {
  hxSettings unused;
  return hxCheckSettings(bytes, size, &unused);
}

void gather(const hxGameActionData* game, hxSaveGame* payload) {
  const hxGameProgress* context = game->context;
  payload->difficulty = game->difficulty;
  payload->levelIndex = context->levelIndex;
  payload->progress = context->progress;
  payload->records = context->records;
}

// What became of a save: written, refused before any write (said), or failed in the writer.
enum class Saved { Written, Refused, Failed };

Saved writeSettings(const hxSettings* settings) {
  if (!checkSettings(*settings)) return Saved::Refused;
  return hxWriteSaveFile(hxSettingsFileName, sizeof(hxSettings), settings, settingsPayloadHolds) ? Saved::Written
                                                                                                 : Saved::Failed;
}

// A state's own line after its save failed follows the writer's: when the writer kept quiet (the
// save failed as the one before it did), so does the state.
bool sayUnsaved(Saved saved, const char* who, const char* file) {
  if (saved == Saved::Written) return true;
  if (saved == Saved::Refused || hxSaveFailureSaid()) hxLogStub("%s: %s not written; the game goes on\n", who, file);
  return false;
}

Saved writeGameSave(const hxGameActionData* game) {
  // Without its context record (not made yet, or released) the game holds no progress to gather.
  if (!game || !game->context) {
    hxLogStub("%s: not written; the game has no progress record\n", hxGameSaveFileName);
    return Saved::Refused;
  }
  hxSaveGame payload;
  gather(game, &payload);
  if (!checkSaveGame(payload)) {
    hxLogStub("%s: not written; the game holds values its reader would refuse\n", hxGameSaveFileName);
    return Saved::Refused;
  }
  return hxWriteSaveFile(hxGameSaveFileName, sizeof(payload), &payload, hxCheckSaveGame) ? Saved::Written
                                                                                         : Saved::Failed;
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
  return readChecked(heap, hxSettingsFileName, settingsPayloadHolds, "the settings go back to their defaults",
                     [&](const uint8_t* bytes, uint32_t size) { return hxCheckSettings(bytes, size, settings); });
}

bool hxWriteSettings(const hxSettings* settings) { return writeSettings(settings) == Saved::Written; }

bool hxWriteSettingsFor(const hxSettings* settings, const char* who) {
  return sayUnsaved(writeSettings(settings), who, hxSettingsFileName);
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

bool hxWriteGameSave(const hxGameActionData* game) { return writeGameSave(game) == Saved::Written; }

bool hxWriteGameSaveFor(const hxGameActionData* game, const char* who) {
  return sayUnsaved(writeGameSave(game), who, hxGameSaveFileName);
}

bool hxLoadGameSave(hxGameActionData* game, hxLockedHeap* heap) {
  if (readChecked(heap, hxGameSaveFileName, hxCheckSaveGame, "starting from the defaults",
                  [&](const uint8_t* bytes, uint32_t size) { return hxApplyCheckedSaveGame(game, bytes, size); }))
    return true;
  hxSaveGame payload;
  hxMakeDefaultSaveGame(&payload);
  if (!hxWriteSaveFile(hxGameSaveFileName, sizeof(payload), &payload, hxCheckSaveGame))
    hxLogStub("%s: the defaults could not be written\n", hxGameSaveFileName);
  hxApplySaveGame(game, &payload);
  return false;
}
