// Payloads of the game's save files for tests and fuzz seeds, built with the shared byte writer:
// good ones, the defaults, the engine's framing around them, and the damaged payloads every
// reader must refuse.
#pragma once
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "action/data/level_table.h"
#include "action/data/save_game.h"
#include "engine/core/save_file.h"
#include "tools/content/byte_writer.h"

// A good game.sav payload with a value in every field, built field by field.
inline std::vector<uint8_t> sampleSaveGame(int32_t difficulty = 3, int32_t levelIndex = 7) {
  ByteWriter w;
  w.i32(difficulty).i32(levelIndex);
  w.i32(4321);                                                       // souls
  for (uint8_t b : {1, 1, 0, 1, 0, 1, 2, 3, 3, 4, 6, 9}) w.u8(b);   // bytes 4..15
  for (int i = 0; i < 6; ++i) w.u8(uint8_t(i & 1));                  // skills
  for (int i = 0; i < 8; ++i) w.u8(uint8_t(i % 3));                  // item counts
  for (int i = 0; i < 46 + 33 + 41; ++i) w.u8(uint8_t(i % 3 == 0));  // combo nodes
  w.u8(1).u8(1).u8(0).u8(1).u8(0).u8(0);                             // costumes (3 worn), padding
  for (int i = 0; i < 20; ++i) w.i32(i % 2);                         // crystals
  for (int r = 0; r < 50; ++r) {
    w.f32(float(r)).f32(0.5f).f32(61.25f).u32(uint32_t(r % 4)).i32(r % 2).i32(r % 7);
    for (int s = 0; s < 16; ++s) w.u8(uint8_t((r + s) % 7));
  }
  return w.take();
}

inline std::vector<uint8_t> framed(const std::vector<uint8_t>& payload) {
  return ByteWriter().u32(hxSaveFileHead).u32(hxSaveFileVersion).raw(payload.data(), payload.size()).u32(hxSaveFileEnd).take();
}

inline std::vector<uint8_t> payloadBytes(const hxSaveGame& payload) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&payload);
  return std::vector<uint8_t>(p, p + sizeof(payload));
}

inline std::vector<uint8_t> defaultSaveGame() {
  hxSaveGame payload;
  hxMakeDefaultSaveGame(&payload);
  return payloadBytes(payload);
}

inline void patchU32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
  ByteWriter w;
  w.u32(value);
  memcpy(bytes.data() + offset, w.data(), 4);
}

// The Steam stand-in's statistics file: {u32 "HXST", u32 version 1, u32 payload size, u32 FNV-1a
// of the payload}, then the payload {u32 count, names}, {u32 count, {name, u8 has score, u32
// score}}; a name is a u8 length and its bytes.
struct SteamBoardEntry {
  std::string name;
  bool hasScore;
  int32_t score;
};
inline std::vector<uint8_t> steamStatsFile(const std::vector<std::string>& achieved, const std::vector<SteamBoardEntry>& boards) {
  ByteWriter payload;
  const auto name = [&](const std::string& n) { payload.u8(uint8_t(n.size())).raw(n.data(), n.size()); };
  payload.u32(uint32_t(achieved.size()));
  for (const std::string& n : achieved) name(n);
  payload.u32(uint32_t(boards.size()));
  for (const SteamBoardEntry& b : boards) {
    name(b.name);
    payload.u8(b.hasScore ? 1 : 0).u32(uint32_t(b.score));
  }
  uint32_t sum = 2166136261u;
  for (size_t i = 0; i < payload.size(); ++i) sum = (sum ^ payload.data()[i]) * 16777619u;
  return ByteWriter().u32(0x54535848u).u32(1).u32(uint32_t(payload.size())).u32(sum).raw(payload.data(), payload.size()).take();
}

inline std::vector<uint8_t> settingsPayload(int32_t language, float volume) {
  return ByteWriter().i32(language).f32(volume).take();
}

struct DamagedPayload {
  std::string what;
  std::vector<uint8_t> bytes;
  std::string field = {};  // the name the refusal's log line gives, when it names a field
};

// sampleSaveGame() with one fault each: a wrong size, one value out of the range the game uses
// it in, or values that disagree as no payload the game writes does (what the refusal logs
// first is the field). Then a payload of zeros, which passes every range, with its first
// disagreement mended one at a time, so that each rule is shown to refuse it alone.
inline std::vector<DamagedPayload> damagedSaveGames() {
  const auto damaged = [](const char* what, const char* field, auto damage) {
    std::vector<uint8_t> p = sampleSaveGame();
    damage(p);
    return DamagedPayload{what, p, field};
  };
  const auto zeros = [](const char* what, const char* field, auto mend) {
    std::vector<uint8_t> p(sizeof(hxSaveGame), 0);
    mend(p);
    return DamagedPayload{what, p, field};
  };
  const auto patchF32 = [](std::vector<uint8_t>& p, size_t offset, float value) {
    uint32_t bits;
    memcpy(&bits, &value, 4);
    patchU32(p, offset, bits);
  };
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  constexpr size_t kRecords = 244, kRecordBytes = 40;
  return {
      damaged("2243 bytes", "payload of", [](std::vector<uint8_t>& p) { p.pop_back(); }),
      damaged("2245 bytes", "payload of", [](std::vector<uint8_t>& p) { p.push_back(0); }),
      damaged("empty", "payload of", [](std::vector<uint8_t>& p) { p.clear(); }),
      damaged("difficulty 5", "difficulty", [](std::vector<uint8_t>& p) { patchU32(p, 0, 5); }),
      damaged("difficulty -1", "difficulty", [](std::vector<uint8_t>& p) { patchU32(p, 0, uint32_t(-1)); }),
      damaged("level 16", "level index", [](std::vector<uint8_t>& p) { patchU32(p, 4, 16); }),
      damaged("level -1", "level index", [](std::vector<uint8_t>& p) { patchU32(p, 4, uint32_t(-1)); }),
      damaged("test level", "level index", [](std::vector<uint8_t>& p) { patchU32(p, 4, uint32_t(hxTestLevelIndex)); }),
      damaged("souls -1", "souls", [](std::vector<uint8_t>& p) { patchU32(p, 8, uint32_t(-1)); }),
      damaged("souls 1000000000", "souls", [](std::vector<uint8_t>& p) { patchU32(p, 8, 1000000000u); }),
      damaged("extra HP slots 11", "extra HP slots", [](std::vector<uint8_t>& p) { p[8 + 10] = 11; }),
      damaged("extra MP slots 255", "extra MP slots", [](std::vector<uint8_t>& p) { p[8 + 11] = 255; }),
      damaged("costume 4", "costume", [](std::vector<uint8_t>& p) { p[8 + 12] = 4; }),
      damaged("five difficulties offered", "difficulties offered", [](std::vector<uint8_t>& p) { p[8 + 13] = 5; }),
      damaged("areas reached 11", "areas reached", [](std::vector<uint8_t>& p) { p[8 + 14] = 11; }),
      damaged("9 of item 0 (8 at most)", "item count 0", [](std::vector<uint8_t>& p) { p[8 + 22] = 9; }),
      damaged("5 of item 1 (4 at most)", "item count 1", [](std::vector<uint8_t>& p) { p[8 + 23] = 5; }),
      damaged("3 hero crystals bought (2 at most)", "item count 6", [](std::vector<uint8_t>& p) { p[8 + 28] = 3; }),
      damaged("hero crystal 2", "hero crystal 0", [](std::vector<uint8_t>& p) { patchU32(p, 164, 2); }),
      damaged("witch crystal -1", "witch crystal 9", [](std::vector<uint8_t>& p) { patchU32(p, 204 + 36, uint32_t(-1)); }),
      damaged("NaN longest combo", "record longest combo 0",
              [&](std::vector<uint8_t>& p) { patchF32(p, kRecords, nan); }),
      damaged("negative damage taken", "record damage taken 3",
              [&](std::vector<uint8_t>& p) { patchF32(p, kRecords + 3 * kRecordBytes + 4, -1.0f); }),
      damaged("infinite time taken", "record time taken 49",
              [&](std::vector<uint8_t>& p) { patchF32(p, kRecords + 49 * kRecordBytes + 8, inf); }),
      damaged("no-item flag 2", "record no-item flag 5",
              [&](std::vector<uint8_t>& p) { patchU32(p, kRecords + 5 * kRecordBytes + 16, 2); }),
      damaged("segment grade 7", "record segment grade 49", [](std::vector<uint8_t>& p) { p[244 + 49 * 40 + 24 + 15] = 7; }),
      damaged("segment grade 255", "record segment grade 0", [](std::vector<uint8_t>& p) { p[244 + 24] = 255; }),
      damaged("record grade -1", "record grade 0", [](std::vector<uint8_t>& p) { patchU32(p, 244 + 20, uint32_t(-1)); }),
      damaged("record grade 7", "record grade 10", [](std::vector<uint8_t>& p) { patchU32(p, 244 + 10 * 40 + 20, 7); }),
      damaged("record grade INT_MIN", "record grade 0", [](std::vector<uint8_t>& p) { patchU32(p, 244 + 20, 0x80000000u); }),
      damaged("costume 2 worn, not available", "costume 2 is worn but not available",
              [](std::vector<uint8_t>& p) { p[8 + 12] = 2; }),
      damaged("one difficulty offered", "difficulties offered 1 outside 2..4", [](std::vector<uint8_t>& p) { p[8 + 13] = 1; }),
      damaged("graded record without time", "record 17: grade 3 with no time taken",
              [&](std::vector<uint8_t>& p) { patchF32(p, kRecords + 17 * kRecordBytes + 8, 0.0f); }),
      damaged("graded record with time -0", "record 22: grade 1 with no time taken",
              [&](std::vector<uint8_t>& p) { patchF32(p, kRecords + 22 * kRecordBytes + 8, -0.0f); }),
      zeros("zeros", "difficulties offered 0 outside 2..4", [](std::vector<uint8_t>&) {}),
      zeros("zeros offering two difficulties", "costume 0 is worn but not available",
            [](std::vector<uint8_t>& p) { p[8 + 13] = 2; }),
      zeros("zeros offering two difficulties, first costume available", "record 0: grade 0 with no time taken",
            [](std::vector<uint8_t>& p) {
              p[8 + 13] = 2;
              p[8 + 150] = 1;
            }),
  };
}

inline std::vector<DamagedPayload> damagedSettings() {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  return {
      {"7 bytes", ByteWriter().i32(0).u16(0).u8(0x80).take()},
      {"9 bytes", ByteWriter().i32(0).f32(1.0f).u8(0).take()},
      {"language 3", settingsPayload(3, 1.0f)},
      {"language -1", settingsPayload(-1, 1.0f)},
      {"NaN volume", settingsPayload(0, nan)},
      {"infinite volume", settingsPayload(0, inf)},
      {"volume above 2", settingsPayload(0, 2.0001f)},
      {"negative volume", settingsPayload(0, -0.25f)},
  };
}
