// The Steam stand-in for tests of what the game reports: saves in a temporary folder, the game's
// achievements and leaderboards registered and every board found. start in SetUp, stop in
// TearDown.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "action/data/steam_stats.h"
#include "engine/core/folders.h"
#include "engine/core/input_system.h"
#include "engine/core/steam_player_stat.h"
#include "platform/os/folders.h"
#include "platform/steam/steam.h"
#include "platform/steam/steam_control.h"
#include "tests/support/temp_dir.h"

struct SteamStatsFixture {
  void start() {
    std::string base = saves.path();
    base.pop_back();
    hxOsOverrideSavedGamesFolder(base.c_str());
    hxInitFolders();
    ASSERT_TRUE(hxSteamInit());
    hxInputSystem::reset(&input);
    hxDistributionSteamPlayerStat::startup(&manager, &input);
    hxRegisterSteamStats(&manager);
    for (uint32_t i = 0; i <= hxLeaderboardCount; ++i) hxSteamRunCallbacks();  // one lookup at a time
  }
  void stop() {
    hxSteamShutdown();
    hxSteamTestReset();
    hxOsOverrideSavedGamesFolder(nullptr);
  }
  // The board's kept score; -1 when nothing was uploaded to it.
  static int32_t board(const char* name) {
    int32_t score = -1;
    return hxSteamTestLeaderboardScore(name, &score) ? score : -1;
  }

  TempDir saves;
  hxInputSystem input;
  hxDistributionSteamPlayerStat manager{};
};
