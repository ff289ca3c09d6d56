// The game's save files in a temporary save folder, and a game whose context record lives in
// the test. Payloads are built with the shared byte writer.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "action/data/game_data.h"
#include "action/data/save_game.h"
#include "engine/core/heap.h"
#include "engine/core/save_file.h"
#include "tests/support/byte_writer.h"
#include "tests/support/save_folder.h"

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

class SaveGameTest : public SaveFolderTest {
 protected:
  void SetUp() override {
    SaveFolderTest::SetUp();
    game_.context = &context_;
  }
  // The payload the game holds now, gathered as the writer does.
  std::vector<uint8_t> held() const {
    hxSaveGame payload{game_.difficulty, context_.levelIndex, context_.progress, context_.records};
    return payloadBytes(payload);
  }

  hxGameProgress context_{};
  hxGameActionData game_{};
};
