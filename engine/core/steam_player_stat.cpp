/*
 * Keeps achievements, statistics stores and leaderboard lookups in step with the Steam client, and
 * holds the controller pad provider. The constructor hooks three stats callbacks and the script
 * registry; startup resets the tables and requests the current stats, whose answer marks them
 * ready. Achievements are read once both finishAchievementRegistration and that answer have
 * happened. Unlocks make a store owed, storeStep sends it when none is pending, and
 * onUserStatsStored clears the pending flag. Leaderboards are looked up one at a time through a
 * single call-result registration tracked by lookupIndex.
 */
#include "engine/core/steam_player_stat.h"

#include <cstring>

#include "engine/core/log.h"
#include "engine/core/script_registry.h"

namespace {

using Manager = hxDistributionSteamPlayerStat;

Manager* managerOf(void* user) { return static_cast<Manager*>(user); }

// Copies a name that fits its 128-byte entry with its terminator; refuses longer ones.
bool copyName(char (&entry)[hxSteamNameMax], const char* name) {
  // strnlen stops at hxSteamNameMax, so a length equal to it means no terminator inside the entry.
  // A 127-character name copies 128 bytes; a 128-character one is refused.
  if (!name) return false;
  const size_t length = strnlen(name, hxSteamNameMax);
  if (length == hxSteamNameMax) return false;
  memcpy(entry, name, length + 1);
  return true;
}

void armLookup(Manager* m, uint64_t call) {
  // The single lookup registration carries one call, so the previous one is dropped before
  // re-arming.
  if (m->lookupCall) hxSteamUnregisterCallResult(&m->lookup, m->lookupCall);
  m->lookupCall = call;
  hxSteamRegisterCallResult(&m->lookup, hxSteamIdLeaderboardFindResult, call);
}

uint64_t findLeaderboard(Manager* m, uint32_t index) {
  // 0 without a stats interface, which callers take as a lookup that was not sent.
  return m->stats ? hxSteamFindLeaderboard(m->stats, m->leaderboardNames[index]) : 0;
}

void receivedHandler(void* user, const void* record, bool) {
  Manager::onUserStatsReceived(managerOf(user), static_cast<const hxSteamUserStatsReceived*>(record));
}
void storedHandler(void* user, const void* record, bool) {
  Manager::onUserStatsStored(managerOf(user), static_cast<const hxSteamUserStatsStored*>(record));
}
void achievementStoredHandler(void* user, const void* record, bool) {
  Manager::onAchievementStored(managerOf(user), static_cast<const hxSteamUserAchievementStored*>(record));
}
// The client has already dropped the registration: the lookup is idle when the handler runs.
void leaderboardFoundHandler(void* user, const void* record, bool ioFailure) {
  // Cleared first so that an armLookup inside the handler does not unregister a call the client
  // already dropped.
  managerOf(user)->lookupCall = 0;
  Manager::onLeaderboardFound(managerOf(user), static_cast<const hxSteamLeaderboardFindResult*>(record), ioFailure);
}

}  // namespace

hxDistributionSteamPlayerStat::hxDistributionSteamPlayerStat() {
  // Every count, flag and handle starts at 0 before the non-zero fields are set.
  memset(static_cast<void*>(this), 0, sizeof(*this));
  // -1 means no leaderboard lookup is in flight.
  lookupIndex = -1;
  for (uint32_t& kind : controller.padKind) kind = hxPadKindNone;
  lookup = hxSteamCallback{leaderboardFoundHandler, this, 0, 0, nullptr, false};
  statsReceived = hxSteamCallback{receivedHandler, this, 0, 0, nullptr, false};
  statsStored = hxSteamCallback{storedHandler, this, 0, 0, nullptr, false};
  achievementStored = hxSteamCallback{achievementStoredHandler, this, 0, 0, nullptr, false};
  // These stay registered for the object's life, unlike lookup, which armLookup registers per
  // call.
  hxSteamRegisterCallback(&statsReceived, hxSteamIdUserStatsReceived);
  hxSteamRegisterCallback(&statsStored, hxSteamIdUserStatsStored);
  hxSteamRegisterCallback(&achievementStored, hxSteamIdUserAchievementStored);
  // Registered once the object is ready; the destructor removes it before anything else.
  hxScriptRegistry::add(this, hxScriptKindDistributionManager);
}

hxDistributionSteamPlayerStat::~hxDistributionSteamPlayerStat() {
  hxScriptRegistry::remove(this, hxScriptKindDistributionManager);
  hxSteamUnregisterCallback(&statsReceived);
  hxSteamUnregisterCallback(&statsStored);
  hxSteamUnregisterCallback(&achievementStored);
  if (lookupCall) hxSteamUnregisterCallResult(&lookup, lookupCall);
}

void hxDistributionSteamPlayerStat::startup(Manager* m, hxInputSystem* input) {
  hxSteamController::startup(&m->controller, input);
  // Drops a lookup left from an earlier start so its result cannot land in the cleared tables.
  if (m->lookupCall) hxSteamUnregisterCallResult(&m->lookup, m->lookupCall);
  m->lookupCall = 0;
  memset(m->achievementNames, 0, sizeof(m->achievementNames));
  memset(m->unlocked, 0, sizeof(m->unlocked));
  memset(m->reported, 0, sizeof(m->reported));
  m->achievementCount = 0;
  m->statsReady = m->needsStore = m->storePending = m->readRequested = 0;
  memset(m->leaderboards, 0, sizeof(m->leaderboards));
  memset(m->leaderboardFound, 0, sizeof(m->leaderboardFound));
  memset(m->leaderboardNames, 0, sizeof(m->leaderboardNames));
  memset(m->uploadMethods, 0, sizeof(m->uploadMethods));
  m->leaderboardCount = 0;
  m->lookupIndex = -1;
  // Each record handler compares its gameId with this value and ignores records for other games.
  m->gameId = hxSteamGetAppId(hxSteamGetUtils()) & 0xFFFFFFu;
  m->user = hxSteamGetUser();
  m->stats = hxSteamGetUserStats();
  if (!m->stats) {
    hxLogStub("steam: no user statistics; achievements and leaderboards stay local\n");
    return;
  }
  // The answer arrives through onUserStatsReceived.
  hxSteamRequestCurrentStats(m->stats);
}

void hxDistributionSteamPlayerStat::shutdown(Manager* m) {
  hxSteamController::shutdown(&m->controller);
  // Sends any owed store while the client is still up, unless one is already pending.
  storeStep(m);
  hxSteamShutdown();
  // Nulled so that later calls see no interface and return early.
  m->user = nullptr;
  m->stats = nullptr;
  m->controller.api = nullptr;
}

bool hxDistributionSteamPlayerStat::registerAchievement(Manager* m, const char* name) {
  // The count grows only after the copy succeeds, so a refused name leaves it unchanged.
  if (m->achievementCount >= hxMaxAchievements || !copyName(m->achievementNames[m->achievementCount], name)) {
    hxLogStub("steam: achievement '%.127s' not registered (table full or name too long)\n", name ? name : "");
    return false;
  }
  ++m->achievementCount;
  return true;
}

void hxDistributionSteamPlayerStat::finishAchievementRegistration(Manager* m) {
  // Reading needs both this call and the stats answer; whichever comes second performs it.
  m->readRequested = 1;
  if (m->statsReady) readAchievements(m);
}

bool hxDistributionSteamPlayerStat::registerLeaderboard(Manager* m, const char* name, uint32_t uploadMethod) {
  const uint32_t k = m->leaderboardCount;
  if (k >= hxMaxLeaderboards || !copyName(m->leaderboardNames[k], name)) {
    hxLogStub("steam: leaderboard '%.127s' not registered (table full or name too long)\n", name ? name : "");
    return false;
  }
  m->uploadMethods[k] = uploadMethod;
  // A lookup starts here only when none is running; otherwise onLeaderboardFound reaches this
  // index as it walks forward.
  if (const uint64_t call = findLeaderboard(m, k)) {
    if (m->lookupIndex == -1) {
      armLookup(m, call);
      m->lookupIndex = int32_t(k);
    }
  }
  m->leaderboardCount = k + 1;
  return true;
}

void hxDistributionSteamPlayerStat::unlockAchievement(Manager* m, uint32_t index) {
  if (index >= m->achievementCount) {
    hxLogStub("steam: no achievement %u to unlock (%u registered)\n", index, m->achievementCount);
    return;
  }
  // Already unlocked is a no-op, so repeated calls owe no second store.
  if (!m->stats || m->unlocked[index]) return;
  hxSteamSetAchievement(m->stats, m->achievementNames[index]);
  m->unlocked[index] = 1;
  // A store is owed only when the client has not reported the achievement yet.
  if (!m->reported[index]) m->needsStore = 1;
}

bool hxDistributionSteamPlayerStat::uploadLeaderboardScore(Manager* m, uint32_t index, int32_t score) {
  // Fails until the lookup has found this leaderboard.
  if (index >= m->leaderboardCount || !m->leaderboardFound[index] || !m->stats) return false;
  return hxSteamUploadLeaderboardScore(m->stats, m->leaderboards[index], m->uploadMethods[index], score, nullptr, 0);
}

void hxDistributionSteamPlayerStat::storeStep(Manager* m) {
  // At most one store in flight; the next waits until onUserStatsStored.
  if (!m->stats || !m->needsStore || m->storePending) return;
  // A store the client did not take gets no answer; it stays owed instead of blocking every
  // later store behind a pending flag nothing will clear.
  if (!hxSteamStoreStats(m->stats)) {
    hxLogStub("steam: statistics store not sent; trying again next frame\n");
    return;
  }
  m->needsStore = 0;
  m->storePending = 1;
}

void hxDistributionSteamPlayerStat::readAchievements(Manager* m) {
  if (!m->stats) return;
  for (uint32_t i = 0; i < m->achievementCount; ++i) {
    bool achieved = false;
    // Names the client does not know are skipped and keep their local state.
    if (!hxSteamGetAchievement(m->stats, m->achievementNames[i], &achieved)) continue;
    // unlocked only turns on, so a local unlock is never lost, while reported follows the client.
    m->unlocked[i] = m->unlocked[i] || achieved;
    m->reported[i] = achieved;
    if (m->unlocked[i] && !achieved) {
      // Held here, unknown there (the unlock never reached Steam, or a rejected store reverted
      // it): a store alone would send nothing, so the unlock is set again before it is owed.
      hxSteamSetAchievement(m->stats, m->achievementNames[i]);
      m->needsStore = 1;
    }
  }
}

void hxDistributionSteamPlayerStat::onUserStatsReceived(Manager* m, const hxSteamUserStatsReceived* record) {
  if (record->gameId != m->gameId) return;
  // Any other result leaves statsReady unset, so reading waits for a later answer.
  if (record->result != hxSteamResultOk && record->result != hxSteamResultFail) return;
  if (m->readRequested) readAchievements(m);
  m->statsReady = 1;
}

void hxDistributionSteamPlayerStat::onUserStatsStored(Manager* m, const hxSteamUserStatsStored* record) {
  if (record->gameId != m->gameId) return;
  // Any answer for this game ends the pending store, whether or not it succeeded.
  m->storePending = 0;
  if (record->result == hxSteamResultInvalidParam) readAchievements(m);  // some values were reverted
}

void hxDistributionSteamPlayerStat::onAchievementStored(Manager* m, const hxSteamUserAchievementStored* record) {
  if (record->gameId != m->gameId || record->maxProgress != 0) return;  // progress notices change nothing
  // Sets both flags, so readAchievements treats the achievement as already known to the client.
  for (uint32_t i = 0; i < m->achievementCount; ++i)
    if (strncmp(m->achievementNames[i], record->name, hxSteamNameMax) == 0) {
      m->unlocked[i] = 1;
      m->reported[i] = 1;
      return;
    }
}

void hxDistributionSteamPlayerStat::onLeaderboardFound(Manager* m, const hxSteamLeaderboardFindResult* record,
                                                       bool ioFailure) {
  int32_t current = m->lookupIndex;
  // A result with no lookup in flight is ignored.
  if (current < 0 || uint32_t(current) >= m->leaderboardCount) return;
  // A failed or empty find leaves leaderboardFound at 0, so uploads to that index keep returning
  // false.
  if (!ioFailure && record->found) {
    m->leaderboards[current] = record->leaderboard;
    m->leaderboardFound[current] = 1;
  }
  // One lookup at a time, in registration order; a name whose lookup cannot be sent is skipped.
  for (++current; uint32_t(current) < m->leaderboardCount; ++current) {
    if (const uint64_t call = findLeaderboard(m, uint32_t(current))) {
      armLookup(m, call);
      m->lookupIndex = current;
      return;
    }
  }
  // Every name has been tried, so the lookup goes idle and the next registerLeaderboard starts a
  // new one.
  m->lookupIndex = -1;
}
