// The game's save files in a temporary save folder, and a game whose context record lives in
// the test. The payloads come from tools/content/save_payloads.h.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "action/data/game_data.h"
#include "action/data/save_game.h"
#include "engine/core/heap.h"
#include "tools/content/save_payloads.h"
#include "tests/support/save_folder.h"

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
