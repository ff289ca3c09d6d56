// The statistics object as the game object holds it: constructed (callbacks registered) before
// the client starts, then started with the engine against an offline client whose statistics
// live in a fresh folder, with no pads. Every client call is recorded.
#pragma once
#include <gtest/gtest.h>

#include "engine/core/input_system.h"
#include "engine/core/steam_player_stat.h"
#include "platform/pad/pad.h"
#include "tests/support/temp_dir.h"

class SteamClientTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  TempDir dir;
  hxPadSource noPads{[](void*, uint32_t, hxPadReading*) { return false; }, nullptr, nullptr};
  hxInputSystem input;
  hxDistributionSteamPlayerStat manager;
};
