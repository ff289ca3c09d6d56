// The game's Steam achievements and leaderboards. Their indices in the statistics object's
// tables are the only link between the game (and the scripts' Achievement_* constants) and the
// names Steam knows, so hxRegisterSteamStats registers them once at start-up in exactly this
// order. Setting an achievement and uploading a score are the statistics object's own
// unlockAchievement and uploadLeaderboardScore. Main thread.
#pragma once
#include <cstdint>

struct hxDistributionSteamPlayerStat;

enum hxAchievement : uint32_t {
  Achievement_clearCh_1_1 = 0,
  Achievement_clearCh_1_2 = 1,
  Achievement_clearCh_1_3 = 2,
  Achievement_clearCh_1_4 = 3,
  Achievement_clearCh_2_1 = 4,
  Achievement_clearCh_2_2 = 5,
  Achievement_clearCh_2_3 = 6,
  Achievement_clearCh_2_4 = 7,
  Achievement_clearCh_3_1 = 8,
  Achievement_clearCh_3_2 = 9,
  Achievement_maxHP = 10,
  Achievement_maxMP = 11,
  Achievement_allSkills = 12,
  Achievement_allComboSword = 13,
  Achievement_allComboAxe = 14,
  Achievement_allComboScythe = 15,
  Achievement_clearAllDifficulty = 16,
  Achievement_allLevelS = 17,
  Achievement_clearChWithoutContinue = 18,
  Achievement_clearChWithoutDamage = 19,
  Achievement_combo100 = 20,
  Achievement_air30 = 21,
  Achievement_knockDownBoss01 = 22,
  Achievement_headShotBoss01b = 23,
  Achievement_defeatBoss02WithoutStatue = 24,
  Achievement_breakAllBoss03Armor = 25,
  Achievement_clearPath_ch_2_2 = 26,
  Achievement_comoboWithAllWeapons = 27,
  hxAchievementCount = 28,
};

// Boards 0..9 are the fastest times of area slots 0..9.
enum hxLeaderboard : uint32_t {
  Leaderboard_fastestTimeCh_1_1 = 0,
  Leaderboard_fastestTimeCh_1_2 = 1,
  Leaderboard_fastestTimeCh_1_3 = 2,
  Leaderboard_fastestTimeCh_1_4 = 3,
  Leaderboard_fastestTimeCh_2_1 = 4,
  Leaderboard_fastestTimeCh_2_2 = 5,
  Leaderboard_fastestTimeCh_2_3 = 6,
  Leaderboard_fastestTimeCh_2_4 = 7,
  Leaderboard_fastestTimeCh_3_1 = 8,
  Leaderboard_fastestTimeCh_3_2 = 9,
  Leaderboard_maxCombo = 10,
  Leaderboard_maxAirTime = 11,
  hxLeaderboardCount = 12,
};

// The Steam names, indexed by the enums above.
extern const char* const hxAchievementNames[hxAchievementCount];
extern const char* const hxLeaderboardNames[hxLeaderboardCount];

// The 28 achievements, the end of their registration, then the 12 boards (upload keep-best).
void hxRegisterSteamStats(hxDistributionSteamPlayerStat* stats);
