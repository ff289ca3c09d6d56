/*
 * Tests registration of the Steam achievement and leaderboard tables against a simulated Steam
 * client whose calls are recorded. The fixture's names() filters that record by call kind, so a
 * test can compare the names asked for with the expected tables, in order. The order of calls
 * matters: with the statistics callback already run, registration reads every achievement at once;
 * run later, it fills the unlocked states then. Leaderboard uploads are checked once callback
 * rounds have finished the board lookups. Without the statistics interface, the names are
 * registered but no lookup is made.
 */
#include "action/data/steam_stats.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/steam/steam_control.h"
#include "tests/support/steam_client.h"

namespace {

using Manager = hxDistributionSteamPlayerStat;

class SteamStatsTest : public SteamClientTest {
 protected:
  // Walks the recorded calls by index until hxSteamTestCallAt returns false, keeping the names of
  // calls of the given kind in call order.
  std::vector<std::string> names(hxSteamCall kind) const {
    std::vector<std::string> out;
    hxSteamCallRecord r;
    for (uint32_t i = 0; hxSteamTestCallAt(i, &r); ++i)
      if (r.call == kind) out.push_back(r.name);
    return out;
  }
};

// Entry i must equal achievementNames[i], and the read calls must come in this same order.
const std::vector<std::string> kAchievements = {
    "clearCh_1_1",  "clearCh_1_2",   "clearCh_1_3",    "clearCh_1_4",
    "clearCh_2_1",  "clearCh_2_2",   "clearCh_2_3",    "clearCh_2_4",
    "clearCh_3_1",  "clearCh_3_2",   "maxHP",          "maxMP",
    "allSkills",    "allComboSword", "allComboAxe",    "allComboScythe",
    "clearAllDifficulty", "allLevelS", "clearChWithoutContinue", "clearChWithoutDamage",
    "combo100",     "air30",         "knockDownBoss01", "headShotBoss01b",
    "defeatBoss02WithoutStatue", "breakAllBoss03Armor", "clearPath_ch_2_2", "comoboWithAllWeapons",
};
// Each board is registered with the keep-best upload method and looked up in this order.
const std::vector<std::string> kBoards = {
    "fastestTimeCh_1_1", "fastestTimeCh_1_2", "fastestTimeCh_1_3", "fastestTimeCh_1_4",
    "fastestTimeCh_2_1", "fastestTimeCh_2_2", "fastestTimeCh_2_3", "fastestTimeCh_2_4",
    "fastestTimeCh_3_1", "fastestTimeCh_3_2", "maxCombo",          "maxAirTime",
};

TEST_F(SteamStatsTest, RegistersTheNamesInTableOrderAndLooksTheBoardsUp) {
  hxSteamRunCallbacks();  // the statistics are in: the achievements are read at once
  hxRegisterSteamStats(&manager);
  ASSERT_EQ(manager.achievementCount, uint32_t(hxAchievementCount));
  for (uint32_t i = 0; i < hxAchievementCount; ++i) EXPECT_EQ(manager.achievementNames[i], kAchievements[i]);
  EXPECT_STREQ(manager.achievementNames[Achievement_comoboWithAllWeapons], "comoboWithAllWeapons");
  EXPECT_EQ(names(hxSteamCallGetAchievement), kAchievements);

  ASSERT_EQ(manager.leaderboardCount, uint32_t(hxLeaderboardCount));
  for (uint32_t i = 0; i < hxLeaderboardCount; ++i) {
    EXPECT_EQ(manager.leaderboardNames[i], kBoards[i]);
    EXPECT_EQ(manager.uploadMethods[i], uint32_t(hxSteamUploadKeepBest));
  }
  EXPECT_EQ(names(hxSteamCallFindLeaderboard), kBoards);

  // Scores go through the statistics object once the boards are found.
  for (int frames = 0; manager.lookupIndex != -1 && frames < 20; ++frames) hxSteamRunCallbacks();
  // The simulated client keeps the best score per board, so 120 on an empty board is read back as
  // the best.
  EXPECT_TRUE(Manager::uploadLeaderboardScore(&manager, Leaderboard_maxCombo, 120));
  int32_t best = 0;
  ASSERT_TRUE(hxSteamTestLeaderboardScore("maxCombo", &best));
  EXPECT_EQ(best, 120);
}

TEST_F(SteamStatsTest, UnlockedStatesAreReadWhenTheStatisticsArrive) {
  // Held by Steam but unread: no callback has run, so registration reads nothing and unlocked
  // stays 0.
  hxSteamSetAchievement(manager.stats, "air30");  // Steam already holds it
  hxRegisterSteamStats(&manager);
  EXPECT_TRUE(names(hxSteamCallGetAchievement).empty());
  EXPECT_EQ(manager.unlocked[Achievement_air30], 0u);
  // Setting one before the statistics arrive still calls Steam.
  Manager::unlockAchievement(&manager, Achievement_combo100);
  EXPECT_EQ(names(hxSteamCallSetAchievement).back(), "combo100");

  // Delivering the statistics marks both air30 and the locally set combo100 as unlocked; maxHP,
  // never set, stays 0.
  hxSteamRunCallbacks();
  EXPECT_EQ(manager.unlocked[Achievement_air30], 1u);
  EXPECT_EQ(manager.unlocked[Achievement_combo100], 1u);
  EXPECT_EQ(manager.unlocked[Achievement_maxHP], 0u);
}

TEST_F(SteamStatsTest, WithoutTheStatisticsInterfaceNamesAreStillRegistered) {
  // With Steam shut down, startup leaves stats null, so the tables fill but no board is looked up
  // and lookupIndex stays -1.
  hxSteamShutdown();
  Manager::startup(&manager, &input);
  ASSERT_EQ(manager.stats, nullptr);
  hxRegisterSteamStats(&manager);
  EXPECT_EQ(manager.achievementCount, uint32_t(hxAchievementCount));
  EXPECT_EQ(manager.leaderboardCount, uint32_t(hxLeaderboardCount));
  EXPECT_STREQ(manager.leaderboardNames[Leaderboard_maxAirTime], "maxAirTime");
  EXPECT_TRUE(names(hxSteamCallFindLeaderboard).empty());
  EXPECT_EQ(manager.lookupIndex, -1);
}

}  // namespace
