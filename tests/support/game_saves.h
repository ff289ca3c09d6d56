// The game's save files as a test reads them back after the game wrote them: the current copy
// only (never the backup a damaged copy would give way to), framed as the save writer frames it
// and passed through the game's own payload check, returned as the game's payload record. A file
// that is not one the game would take gives no record but a problem naming the file and what was
// wrong, for the test's own way of failing (a gtest assertion or a played case's problem list).
// Header-only: the tests that read saves link the game's data library; the support library
// does not.
#pragma once
#include <cstring>
#include <string>
#include <vector>

#include "action/data/save_game.h"
#include "engine/core/save_file.h"
#include "tests/support/temp_dir.h"

// What a test read of a save file.
template <class Payload>
struct SavedPayload {
  Payload payload{};    // the file's payload record; zeros when it was not read
  std::string problem;  // empty when read; else the file and what was wrong with it
  bool absent = false;  // no file there (or an empty one): nothing was written
  bool read() const { return problem.empty(); }
};

namespace hxTestSaves {
// The payload record of a save file's bytes (file names it in a problem), checked by check.
template <class Payload>
SavedPayload<Payload> payloadOf(const std::string& file, const std::vector<uint8_t>& bytes,
                                bool (*check)(const void*, uint32_t)) {
  SavedPayload<Payload> saved;
  const size_t size = sizeof(Payload) + hxSaveFileFraming;
  uint32_t head = 0, end = 0;
  if (bytes.size() == size) {
    std::memcpy(&head, bytes.data(), 4);
    std::memcpy(&end, bytes.data() + size - 4, 4);
  }
  saved.absent = bytes.empty();
  if (saved.absent)
    saved.problem = file + ": missing or empty";
  else if (bytes.size() != size)
    saved.problem = file + ": " + std::to_string(bytes.size()) + " bytes, not the " + std::to_string(size) +
                    " of a framed payload";
  else if (head != hxSaveFileHead || end != hxSaveFileEnd)
    saved.problem = file + ": not framed as the save writer frames a payload";
  else if (!check(bytes.data() + 8, uint32_t(sizeof(Payload))))
    saved.problem = file + ": a payload the game's check refuses (its log line says why)";
  else
    std::memcpy(&saved.payload, bytes.data() + 8, sizeof(Payload));
  return saved;
}

inline bool settingsHold(const void* bytes, uint32_t size) {
  hxSettings unused;
  return hxCheckSettings(bytes, size, &unused);
}
}  // namespace hxTestSaves

// game.sav's payload in the bytes of a copy a test kept; file names it in a problem.
inline SavedPayload<hxSaveGame> gameSaveOf(const std::vector<uint8_t>& bytes, const std::string& file = hxGameSaveFileName) {
  return hxTestSaves::payloadOf<hxSaveGame>(file, bytes, hxCheckSaveGame);
}
// game.sav's payload in the file at path.
inline SavedPayload<hxSaveGame> readGameSave(const std::string& path) { return gameSaveOf(readFileBytes(path), path); }
// setting.sav's payload in the file at path.
inline SavedPayload<hxSettings> readSettingsSave(const std::string& path) {
  return hxTestSaves::payloadOf<hxSettings>(path, readFileBytes(path), hxTestSaves::settingsHold);
}
