// Steam client stand-in: an offline client with the calls the engine makes for statistics,
// achievements, leaderboards and controllers. Init always succeeds; answers are queued and
// delivered by hxSteamRunCallbacks on the calling thread. Achievements and leaderboard bests
// persist in "steamstats.dat" in the save folder. No controller is connected unless a test
// connects one (platform/steam/steam_control.h).
// Thread safety: every call may come from any thread; handlers run without the client's lock,
// so they may call back in. Registration records may be registered before init and after
// shutdown (static initialisers and destructors do).
#pragma once
#include <cstdint>

enum hxSteamCallbackId : int32_t {
  hxSteamIdUserStatsReceived = 1101,
  hxSteamIdUserStatsStored = 1102,
  hxSteamIdUserAchievementStored = 1103,
  hxSteamIdLeaderboardFindResult = 1104,
};

enum hxSteamResult : int32_t {
  hxSteamResultOk = 1,
  hxSteamResultFail = 2,
  hxSteamResultInvalidParam = 8,
};

enum hxSteamUploadMethod : uint32_t {
  hxSteamUploadNone = 0,
  hxSteamUploadKeepBest = 1,
  hxSteamUploadForceUpdate = 2,
};

constexpr uint32_t hxSteamNameMax = 128;         // achievement and leaderboard names, NUL included
constexpr uint32_t hxSteamMaxControllers = 16;
constexpr uint32_t hxSteamMaxOrigins = 8;

// Callback records, little-endian with natural alignment.
struct hxSteamUserStatsReceived {
  uint64_t gameId;
  int32_t result;
  uint64_t user;
};
struct hxSteamUserStatsStored {
  uint64_t gameId;
  int32_t result;
};
struct hxSteamUserAchievementStored {
  uint64_t gameId;
  bool groupAchievement;
  char name[hxSteamNameMax];
  uint32_t currentProgress;
  uint32_t maxProgress;
};
struct hxSteamLeaderboardFindResult {
  uint64_t leaderboard;
  uint8_t found;
};
static_assert(sizeof(hxSteamUserStatsReceived) == 24 && sizeof(hxSteamUserStatsStored) == 16 &&
              sizeof(hxSteamUserAchievementStored) == 152 && sizeof(hxSteamLeaderboardFindResult) == 16);

// Receives a record of the registered id; ioFailure only for call results.
typedef void (*hxSteamHandler)(void* user, const void* record, bool ioFailure);

// A registration, owned by the caller: fill handler and user, then register. The client links it
// while registered; the caller must unregister it before it goes away.
struct hxSteamCallback {
  hxSteamHandler handler;
  void* user;
  // Kept by the client:
  int32_t id;
  uint64_t call;           // 0 for a callback, the call handle for a call result
  hxSteamCallback* next;
  bool registered;
};

// A callback receives every record of its id; a call result receives the one answer to its call
// and is then unregistered.
void hxSteamRegisterCallback(hxSteamCallback* callback, int32_t id);
void hxSteamUnregisterCallback(hxSteamCallback* callback);
void hxSteamRegisterCallResult(hxSteamCallback* callback, int32_t id, uint64_t call);
void hxSteamUnregisterCallResult(hxSteamCallback* callback, uint64_t call);

// Where the client's messages go (a statistics file that cannot be written): the function with
// its user pointer, or standard error while none is set. Any thread; the function is called one
// message at a time, with the client's lock held: it must not call into the client.
typedef void (*hxSteamLogFunction)(void* user, const char* message);
void hxSteamSetLog(hxSteamLogFunction function, void* user);

bool hxSteamInit();
void hxSteamShutdown();
// Delivers every record queued before the call, in order, on the calling thread.
void hxSteamRunCallbacks();

// Interfaces: null unless the client is running.
struct hxSteamUtilsApi;
struct hxSteamUserApi;
struct hxSteamUserStatsApi;
struct hxSteamCtlApi;
hxSteamUtilsApi* hxSteamGetUtils();
hxSteamUserApi* hxSteamGetUser();
hxSteamUserStatsApi* hxSteamGetUserStats();
hxSteamCtlApi* hxSteamGetCtl();

uint32_t hxSteamGetAppId(hxSteamUtilsApi* utils);

// Answered by a hxSteamIdUserStatsReceived record; achievements can be read once it is delivered.
bool hxSteamRequestCurrentStats(hxSteamUserStatsApi* stats);
// False until the statistics have been received, and for names that are empty or too long.
bool hxSteamGetAchievement(hxSteamUserStatsApi* stats, const char* name, bool* achieved);
bool hxSteamSetAchievement(hxSteamUserStatsApi* stats, const char* name);
// Writes the statistics; answered by one hxSteamIdUserAchievementStored record per achievement
// newly stored, then a hxSteamIdUserStatsStored record.
bool hxSteamStoreStats(hxSteamUserStatsApi* stats);
// Returns a call handle answered by a hxSteamIdLeaderboardFindResult call result; 0 when not sent.
uint64_t hxSteamFindLeaderboard(hxSteamUserStatsApi* stats, const char* name);
// Keeps the board's best (keep-best) or the given score (force), on this machine.
bool hxSteamUploadLeaderboardScore(hxSteamUserStatsApi* stats, uint64_t leaderboard, uint32_t method, int32_t score,
                                   const int32_t* details, int32_t detailCount);

struct hxSteamDigitalActionData {
  bool state;
  bool active;
};
struct hxSteamAnalogActionData {
  int32_t mode;
  float x, y;
  bool active;
};

bool hxSteamCtlInit(hxSteamCtlApi* api);
bool hxSteamCtlShutdown(hxSteamCtlApi* api);
// Writes up to hxSteamMaxControllers handles; returns how many.
int32_t hxSteamCtlGetConnected(hxSteamCtlApi* api, uint64_t* handles);
// Handles for action names; the same name gives the same handle, 0 for no name.
uint64_t hxSteamCtlGetActionSetHandle(hxSteamCtlApi* api, const char* name);
uint64_t hxSteamCtlGetDigitalActionHandle(hxSteamCtlApi* api, const char* name);
uint64_t hxSteamCtlGetAnalogActionHandle(hxSteamCtlApi* api, const char* name);
void hxSteamCtlActivateActionSet(hxSteamCtlApi* api, uint64_t controller, uint64_t actionSet);
// Write up to hxSteamMaxOrigins origins; return how many.
int32_t hxSteamCtlGetDigitalActionOrigins(hxSteamCtlApi* api, uint64_t controller, uint64_t actionSet,
                                                 uint64_t action, int32_t* origins);
int32_t hxSteamCtlGetAnalogActionOrigins(hxSteamCtlApi* api, uint64_t controller, uint64_t actionSet,
                                                uint64_t action, int32_t* origins);
hxSteamDigitalActionData hxSteamCtlGetDigitalActionData(hxSteamCtlApi* api, uint64_t controller,
                                                               uint64_t action);
hxSteamAnalogActionData hxSteamCtlGetAnalogActionData(hxSteamCtlApi* api, uint64_t controller,
                                                             uint64_t action);
void hxSteamCtlTriggerVibration(hxSteamCtlApi* api, uint64_t controller, uint16_t leftSpeed,
                                       uint16_t rightSpeed);
// The offline client has no overlay: always false.
bool hxSteamCtlShowBindingPanel(hxSteamCtlApi* api, uint64_t controller);
