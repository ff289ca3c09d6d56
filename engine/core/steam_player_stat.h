// The distribution manager: the one owner of the game's Steam services. It keeps achievements
// and leaderboards in step with the Steam client and holds the Steam Controller pad provider.
// It lives in the engine systems of the static game object: construction registers its Steam
// callbacks (before the client starts), destruction unregisters them. Engine start-up connects
// it; the services job runs the callbacks, polls the controller and makes at most one pending
// store a frame; shutdown makes a last store. One thread at a time; no allocation.
#pragma once
#include <cstdint>

#include "engine/core/steam_controller.h"
#include "platform/steam/steam.h"

constexpr uint32_t hxMaxAchievements = 64;
constexpr uint32_t hxMaxLeaderboards = 16;

struct hxDistributionSteamPlayerStat {
  // First, so that the manager's address is also the pad provider's user pointer.
  hxSteamController controller;

  char achievementNames[hxMaxAchievements][hxSteamNameMax];
  uint32_t unlocked[hxMaxAchievements];  // the game holds it
  uint32_t reported[hxMaxAchievements];  // Steam reports it achieved
  uint32_t achievementCount;
  uint32_t statsReady;     // the current statistics have arrived
  uint32_t needsStore;     // a store is owed
  uint32_t storePending;   // a store was sent and its answer has not come
  uint32_t readRequested;  // read the achievements as soon as the statistics arrive

  uint64_t leaderboards[hxMaxLeaderboards];
  uint32_t leaderboardFound[hxMaxLeaderboards];
  char leaderboardNames[hxMaxLeaderboards][hxSteamNameMax];
  uint32_t uploadMethods[hxMaxLeaderboards];
  uint32_t leaderboardCount;
  int32_t lookupIndex;  // the leaderboard being looked up; -1 none

  hxSteamCallback lookup;  // call result of the running lookup
  uint64_t lookupCall;     // its call handle; 0 while idle

  uint64_t gameId;
  hxSteamUserApi* user;
  hxSteamUserStatsApi* stats;  // null: nothing is read, unlocked or stored

  hxSteamCallback statsReceived;
  hxSteamCallback statsStored;
  hxSteamCallback achievementStored;

  hxDistributionSteamPlayerStat();
  ~hxDistributionSteamPlayerStat();
  hxDistributionSteamPlayerStat(const hxDistributionSteamPlayerStat&) = delete;
  hxDistributionSteamPlayerStat& operator=(const hxDistributionSteamPlayerStat&) = delete;

  // Engine start-up (main thread, client running): the controller started and installed as
  // input's pad provider, the tables cleared, the interfaces taken and the statistics requested.
  static void startup(hxDistributionSteamPlayerStat* manager, hxInputSystem* input);
  // Engine shutdown, after the workers stopped: the controller shut down, a last store, then
  // the client shut down.
  static void shutdown(hxDistributionSteamPlayerStat* manager);

  // Game start-up: names in table order. False when the table is full or the name does not fit.
  static bool registerAchievement(hxDistributionSteamPlayerStat* manager, const char* name);
  // After the last achievement: read them once the statistics are (or as soon as they are) in.
  static void finishAchievementRegistration(hxDistributionSteamPlayerStat* manager);
  // Starts the lookup chain with the first board whose lookup could be sent.
  static bool registerLeaderboard(hxDistributionSteamPlayerStat* manager, const char* name, uint32_t uploadMethod);

  static void unlockAchievement(hxDistributionSteamPlayerStat* manager, uint32_t index);
  // Sends a score to a leaderboard whose handle was found; false otherwise.
  static bool uploadLeaderboardScore(hxDistributionSteamPlayerStat* manager, uint32_t index, int32_t score);
  // The services job's step, once a frame: one store when one is owed and none is pending.
  static void storeStep(hxDistributionSteamPlayerStat* manager);

  static void readAchievements(hxDistributionSteamPlayerStat* manager);
  static void onUserStatsReceived(hxDistributionSteamPlayerStat* manager, const hxSteamUserStatsReceived* record);
  static void onUserStatsStored(hxDistributionSteamPlayerStat* manager, const hxSteamUserStatsStored* record);
  static void onAchievementStored(hxDistributionSteamPlayerStat* manager, const hxSteamUserAchievementStored* record);
  static void onLeaderboardFound(hxDistributionSteamPlayerStat* manager, const hxSteamLeaderboardFindResult* record,
                                 bool ioFailure);
};
