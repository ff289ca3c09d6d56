/*
 * Holds the Steam names of the game's achievements and leaderboards and registers them with the
 * statistics object. Because each name's place in its array is the index the game uses for it, the
 * arrays must keep the enums' order. Registration goes: every achievement in turn, the end of
 * achievement registration, then every board with keep-best uploads.
 */
#include "action/data/steam_stats.h"

#include "engine/core/steam_player_stat.h"

const char* const hxAchievementNames[hxAchievementCount] = {
    "clearCh_1_1", "clearCh_1_2", "clearCh_1_3", "clearCh_1_4",
    "clearCh_2_1", "clearCh_2_2", "clearCh_2_3", "clearCh_2_4",
    "clearCh_3_1", "clearCh_3_2",
    "maxHP", "maxMP", "allSkills", "allComboSword", "allComboAxe", "allComboScythe",
    "clearAllDifficulty", "allLevelS", "clearChWithoutContinue", "clearChWithoutDamage",
    "combo100", "air30", "knockDownBoss01", "headShotBoss01b", "defeatBoss02WithoutStatue",
    "breakAllBoss03Armor", "clearPath_ch_2_2",
    "comoboWithAllWeapons",  // spelled as Steam has it
};

const char* const hxLeaderboardNames[hxLeaderboardCount] = {
    "fastestTimeCh_1_1", "fastestTimeCh_1_2", "fastestTimeCh_1_3", "fastestTimeCh_1_4",
    "fastestTimeCh_2_1", "fastestTimeCh_2_2", "fastestTimeCh_2_3", "fastestTimeCh_2_4",
    "fastestTimeCh_3_1", "fastestTimeCh_3_2", "maxCombo", "maxAirTime",
};

void hxRegisterSteamStats(hxDistributionSteamPlayerStat* stats) {
  for (const char* name : hxAchievementNames) hxDistributionSteamPlayerStat::registerAchievement(stats, name);
  // Achievement registration is closed between the two loops, before any board is registered.
  hxDistributionSteamPlayerStat::finishAchievementRegistration(stats);
  // Every board is registered with the same keep-best upload mode.
  for (const char* name : hxLeaderboardNames)
    hxDistributionSteamPlayerStat::registerLeaderboard(stats, name, hxSteamUploadKeepBest);
}
