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
  for (uint8_t b : {1, 1, 0, 1, 0, 1, 2, 3, 2, 4, 6, 9}) w.u8(b);   // bytes 4..15
  for (int i = 0; i < 6; ++i) w.u8(uint8_t(i & 1));                  // skills
  for (int i = 0; i < 8; ++i) w.u8(uint8_t(i));                      // item counts
  for (int i = 0; i < 46 + 33 + 41; ++i) w.u8(uint8_t(i % 3 == 0));  // combo nodes
  w.u8(1).u8(1).u8(0).u8(1).u8(0).u8(0);                             // costumes, padding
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

inline std::vector<uint8_t> settingsPayload(int32_t language, float volume) {
  return ByteWriter().i32(language).f32(volume).take();
}

struct DamagedPayload {
  std::string what;
  std::vector<uint8_t> bytes;
};

// sampleSaveGame() with one fault each: a wrong size, or a value out of the range the game
// uses it in.
inline std::vector<DamagedPayload> damagedSaveGames() {
  const auto damaged = [](const char* what, auto damage) {
    std::vector<uint8_t> p = sampleSaveGame();
    damage(p);
    return DamagedPayload{what, p};
  };
  return {
      damaged("2243 bytes", [](std::vector<uint8_t>& p) { p.pop_back(); }),
      damaged("2245 bytes", [](std::vector<uint8_t>& p) { p.push_back(0); }),
      damaged("empty", [](std::vector<uint8_t>& p) { p.clear(); }),
      damaged("difficulty 5", [](std::vector<uint8_t>& p) { patchU32(p, 0, 5); }),
      damaged("difficulty -1", [](std::vector<uint8_t>& p) { patchU32(p, 0, uint32_t(-1)); }),
      damaged("level 16", [](std::vector<uint8_t>& p) { patchU32(p, 4, 16); }),
      damaged("level -1", [](std::vector<uint8_t>& p) { patchU32(p, 4, uint32_t(-1)); }),
      damaged("test level", [](std::vector<uint8_t>& p) { patchU32(p, 4, uint32_t(hxTestLevelIndex)); }),
      damaged("costume 4", [](std::vector<uint8_t>& p) { p[8 + 12] = 4; }),
      damaged("five difficulties offered", [](std::vector<uint8_t>& p) { p[8 + 13] = 5; }),
      damaged("areas reached 11", [](std::vector<uint8_t>& p) { p[8 + 14] = 11; }),
      damaged("segment grade 7", [](std::vector<uint8_t>& p) { p[244 + 49 * 40 + 24 + 15] = 7; }),
      damaged("segment grade 255", [](std::vector<uint8_t>& p) { p[244 + 24] = 255; }),
      damaged("record grade -1", [](std::vector<uint8_t>& p) { patchU32(p, 244 + 20, uint32_t(-1)); }),
      damaged("record grade 7", [](std::vector<uint8_t>& p) { patchU32(p, 244 + 10 * 40 + 20, 7); }),
      damaged("record grade INT_MIN", [](std::vector<uint8_t>& p) { patchU32(p, 244 + 20, 0x80000000u); }),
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
