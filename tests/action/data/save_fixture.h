// The game's save files in a temporary save folder, with a locked heap for the reads and a game
// whose context record lives in the test. Payloads are built with the shared byte writer.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "action/data/game_data.h"
#include "action/data/save_game.h"
#include "engine/core/heap.h"
#include "engine/core/save_file.h"
#include "tests/support/byte_writer.h"
#include "tests/support/temp_dir.h"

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

inline std::vector<uint8_t> bytesOf(const hxSaveGame& payload) {
  const uint8_t* p = reinterpret_cast<const uint8_t*>(&payload);
  return std::vector<uint8_t>(p, p + sizeof(payload));
}

class SaveGameTest : public TempDirTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  void put(const std::string& file, const std::vector<uint8_t>& bytes) { ASSERT_TRUE(dir.write(folder_ + file, bytes)); }
  bool has(const std::string& file) const { return dir.exists(folder_ + file); }
  std::vector<uint8_t> fileBytes(const std::string& file) const { return dir.read(folder_ + file); }
  void clearFolder();
  // The payload the game holds now, gathered as the writer does.
  std::vector<uint8_t> held() const;

  hxLockedHeap heap_{};
  hxGameProgress context_{};
  hxGameActionData game_{};
  std::string folder_;  // the save folder below dir

 private:
  std::vector<uint8_t> region_;
};
