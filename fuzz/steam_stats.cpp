// The Steam stand-in's statistics file (achievements and leaderboard bests), read when the client
// starts; then every achievement the game knows is asked for, one set, a board looked up
// and the statistics stored again (the writer's encoding of what was read).
#include "action/data/steam_stats.h"
#include "fuzz/support.h"
#include "platform/steam/steam.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzContent& content = fuzzContent();
  const std::string file = "saves/TalvikGames/Dunmarrow/steamstats.dat";
  content.remove(file);
  content.write(file, data, size);
  if (!hxSteamInit()) return 0;
  hxSteamUserStatsApi* stats = hxSteamGetUserStats();
  hxSteamRequestCurrentStats(stats);
  hxSteamRunCallbacks();
  bool achieved = false;
  for (const char* name : hxAchievementNames) hxSteamGetAchievement(stats, name, &achieved);
  hxSteamSetAchievement(stats, hxAchievementNames[Achievement_maxHP]);
  hxSteamFindLeaderboard(stats, hxLeaderboardNames[Leaderboard_maxCombo]);
  hxSteamStoreStats(stats);
  hxSteamRunCallbacks();
  hxSteamShutdown();
  return 0;
}
