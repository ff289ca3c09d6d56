// Test control of the offline Steam client: a record of the calls made, failures to inject,
// records to queue, controllers to connect and the leaderboard bests to inspect.
#pragma once
#include "platform/steam/steam.h"

enum hxSteamCall : uint32_t {
  hxSteamCallRegisterCallback,
  hxSteamCallUnregisterCallback,
  hxSteamCallRegisterCallResult,
  hxSteamCallUnregisterCallResult,
  hxSteamCallInit,
  hxSteamCallShutdown,
  hxSteamCallRunCallbacks,
  hxSteamCallGetAppId,
  hxSteamCallRequestCurrentStats,
  hxSteamCallGetAchievement,
  hxSteamCallSetAchievement,
  hxSteamCallStoreStats,
  hxSteamCallFindLeaderboard,
  hxSteamCallUploadLeaderboardScore,
  hxSteamCallCtlInit,
  hxSteamCallCtlShutdown,
  hxSteamCallCtlGetConnected,
  hxSteamCallCtlGetActionSetHandle,
  hxSteamCallCtlGetDigitalActionHandle,
  hxSteamCallCtlGetAnalogActionHandle,
  hxSteamCallCtlActivateActionSet,
  hxSteamCallCtlGetDigitalActionOrigins,
  hxSteamCallCtlGetAnalogActionOrigins,
  hxSteamCallCtlGetDigitalActionData,
  hxSteamCallCtlGetAnalogActionData,
  hxSteamCallCtlTriggerVibration,
  hxSteamCallCtlShowBindingPanel,
  hxSteamCallCount
};

enum hxSteamFailure : uint32_t {
  hxSteamFailNone,
  hxSteamFailOffline,        // the call itself fails: false, 0 or no data
  hxSteamFailResult,         // its answer carries result 2 (fail), or a leaderboard not found
  hxSteamFailInvalidParam,   // its answer carries result 8 (a store rejected and reverted)
  hxSteamFailIo,             // its call result arrives with the I/O failure flag
};

// One recorded call: its string argument, handle-like arguments and a value.
struct hxSteamCallRecord {
  hxSteamCall call;
  char name[hxSteamNameMax];
  uint64_t a, b, c;
  int64_t value;
};

// Clears the record, the failures and the connected controllers; registrations and files stay.
void hxSteamTestReset();
void hxSteamTestRecord(bool on);
uint32_t hxSteamTestCallCount();
bool hxSteamTestCallAt(uint32_t index, hxSteamCallRecord* record);
// Every later call of that kind fails in that way until hxSteamFailNone is set.
void hxSteamTestFail(hxSteamCall call, hxSteamFailure failure);
// Queues a record as the client would (call 0: a callback; otherwise a call result).
void hxSteamTestQueue(int32_t id, const void* record, uint32_t size, uint64_t call, bool ioFailure);
// The best score kept for a leaderboard name; false when none was uploaded.
bool hxSteamTestLeaderboardScore(const char* name, int32_t* score);

uint64_t hxSteamTestConnectController();
void hxSteamTestDisconnectController(uint64_t controller);
void hxSteamTestSetOrigins(uint64_t controller, uint64_t actionSet, uint64_t action, bool analog,
                           const int32_t* origins, uint32_t count);
void hxSteamTestSetDigitalAction(uint64_t controller, uint64_t action, bool state);
void hxSteamTestSetAnalogAction(uint64_t controller, uint64_t action, float x, float y);
