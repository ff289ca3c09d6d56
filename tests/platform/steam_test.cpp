/*
 * Tests the platform layer's statistics, leaderboard, callback and controller functions through
 * its test hooks. Each test sets the saved-games folder to a temporary directory, so the
 * statistics file lands there and restarts reload it. Records are delivered only by
 * hxSteamRunCallbacks, so the listeners registered in SetUp stay empty until a test pumps it.
 * Achievements become readable only after init, hxSteamGetUserStats, hxSteamRequestCurrentStats
 * and one hxSteamRunCallbacks, in that order. TearDown shuts the client down and clears every
 * injected failure and fault, so each test starts from defaults.
 */
#include "platform/os/fault.h"
#include "platform/os/folders.h"
#include "platform/steam/steam.h"
#include "platform/steam/steam_control.h"
#include "tests/support/hostile_folders.h"
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// A registration that keeps every record it hears.
template <typename Record>
struct Listener {
  // Handed to the register and unregister functions; the tests also read its registered flag and
  // its call id.
  hxSteamCallback callback{};
  std::vector<Record> records;
  std::vector<bool> ioFailures;

  Listener() {
    // The lambda captures nothing, so it can serve as a plain handler. It copies sizeof(Record)
    // bytes into a local, then appends one record and one I/O flag, so index i of both vectors
    // describes the same delivery.
    callback.handler = [](void* user, const void* record, bool ioFailure) {
      auto* self = static_cast<Listener*>(user);
      Record r;
      memcpy(&r, record, sizeof(r));
      self->records.push_back(r);
      self->ioFailures.push_back(ioFailure);
    };
    // The handler finds the listener only through this pointer, so a listener must not be copied
    // or moved once registered.
    callback.user = this;
  }
  ~Listener() {
    // Undoes either kind of registration, so a local listener, as in findBoard, is unhooked before
    // it goes out of scope.
    hxSteamUnregisterCallback(&callback);
    hxSteamUnregisterCallResult(&callback, callback.call);
  }
};

// Registered before any client exists, as the game object's static initialiser does.
Listener<hxSteamUserStatsReceived> gEarlyListener;
// The comma operator registers first and then yields true, so registration happens during static
// initialisation, before any client or test exists.
const bool gEarlyRegistered = (hxSteamRegisterCallback(&gEarlyListener.callback, hxSteamIdUserStatsReceived), true);

class SteamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // dir.path() ends with a separator, since later code appends sub-folders directly to it; the
    // separator is dropped before the path is used as the override.
    std::string base = dir.path();
    base.pop_back();
    hxOsOverrideSavedGamesFolder(base.c_str());
    hxSteamRegisterCallback(&received.callback, hxSteamIdUserStatsReceived);
    hxSteamRegisterCallback(&stored.callback, hxSteamIdUserStatsStored);
    hxSteamRegisterCallback(&achievementStored.callback, hxSteamIdUserAchievementStored);
  }
  void TearDown() override {
    hxSteamShutdown();
    hxSteamTestReset();
    hxOsClearFaults();
    hxOsOverrideSavedGamesFolder(nullptr);
  }
  // Starts the client and waits for the statistics, as engine start-up and the first frame do.
  void start() {
    // A fatal assertion here returns only from start(), not from the calling test; the caller then
    // continues with stats as it was.
    ASSERT_TRUE(hxSteamInit());
    stats = hxSteamGetUserStats();
    ASSERT_NE(stats, nullptr);
    ASSERT_TRUE(hxSteamRequestCurrentStats(stats));
    // This single pump delivers the statistics-received record, which makes achievements readable.
    hxSteamRunCallbacks();
  }
  void restart() {
    hxSteamShutdown();
    // Shutdown must drop the statistics interface; start() then reloads everything from the file
    // on disk.
    EXPECT_EQ(hxSteamGetUserStats(), nullptr);
    start();
  }
  bool achieved(const char* name) {
    bool value = false;
    // On failure the test is marked failed with the name, and false is returned.
    EXPECT_TRUE(hxSteamGetAchievement(stats, name, &value)) << name;
    return value;
  }
  uint64_t findBoard(const char* name) {
    Listener<hxSteamLeaderboardFindResult> found;
    uint64_t call = hxSteamFindLeaderboard(stats, name);
    EXPECT_NE(call, 0u);
    // The call result is registered only after the call id is known, and before the pump that
    // delivers it. It returns 0 when nothing arrived or the board was not found; otherwise it
    // returns the leaderboard handle.
    hxSteamRegisterCallResult(&found.callback, hxSteamIdLeaderboardFindResult, call);
    hxSteamRunCallbacks();
    EXPECT_EQ(found.records.size(), 1u);
    return found.records.empty() || !found.records[0].found ? 0 : found.records[0].leaderboard;
  }

  TempDir dir;
  hxSteamUserStatsApi* stats = nullptr;
  Listener<hxSteamUserStatsReceived> received;
  Listener<hxSteamUserStatsStored> stored;
  Listener<hxSteamUserAchievementStored> achievementStored;
};

}  // namespace

TEST_F(SteamTest, CallbacksArriveOnlyFromRunCallbacksAndRegistrationsOutliveTheClient) {
  ASSERT_TRUE(gEarlyRegistered);
  size_t early = gEarlyListener.records.size();
  ASSERT_TRUE(hxSteamInit());
  stats = hxSteamGetUserStats();
  ASSERT_TRUE(hxSteamRequestCurrentStats(stats));
  // Records of another game are delivered too: the handlers sort them out.
  hxSteamUserStatsStored other{12345, hxSteamResultOk};
  // Queued and requested records are held back until the pump; nothing reaches a handler before
  // it.
  hxSteamTestQueue(hxSteamIdUserStatsStored, &other, sizeof(other), 0, false);
  EXPECT_TRUE(received.records.empty());
  EXPECT_TRUE(stored.records.empty());

  hxSteamRunCallbacks();
  ASSERT_EQ(received.records.size(), 1u);
  // The game id is the low 24 bits of the app id: for example, app id 0x1234567 gives 0x234567.
  EXPECT_EQ(received.records[0].gameId, hxSteamGetAppId(hxSteamGetUtils()) & 0xFFFFFFu);
  EXPECT_EQ(received.records[0].result, hxSteamResultOk);
  // The listener registered at static-initialisation time hears the same record as the fixture's
  // listener.
  EXPECT_EQ(gEarlyListener.records.size(), early + 1);
  ASSERT_EQ(stored.records.size(), 1u);
  EXPECT_EQ(stored.records[0].gameId, 12345u);

  hxSteamRunCallbacks();  // everything was delivered once
  EXPECT_EQ(received.records.size(), 1u);

  // An unregistered callback hears nothing; registering and unregistering after shutdown works.
  hxSteamUnregisterCallback(&stored.callback);
  // Unregistering clears the flag, and a later queued record is not delivered to it.
  EXPECT_FALSE(stored.callback.registered);
  hxSteamTestQueue(hxSteamIdUserStatsStored, &other, sizeof(other), 0, false);
  hxSteamRunCallbacks();
  EXPECT_EQ(stored.records.size(), 1u);
  hxSteamShutdown();
  // Registration does not need a running client.
  hxSteamRegisterCallback(&stored.callback, hxSteamIdUserStatsStored);
  EXPECT_TRUE(stored.callback.registered);
  hxSteamUnregisterCallback(&stored.callback);
  EXPECT_FALSE(stored.callback.registered);
}

TEST_F(SteamTest, GetAchievementFailsUntilTheStatisticsArrive) {
  ASSERT_TRUE(hxSteamInit());
  stats = hxSteamGetUserStats();
  bool value = true;
  EXPECT_FALSE(hxSteamGetAchievement(stats, "ACH_WIN", &value));
  ASSERT_TRUE(hxSteamRequestCurrentStats(stats));
  EXPECT_FALSE(hxSteamGetAchievement(stats, "ACH_WIN", &value));
  hxSteamRunCallbacks();
  ASSERT_TRUE(hxSteamGetAchievement(stats, "ACH_WIN", &value));
  EXPECT_FALSE(value);
  EXPECT_TRUE(hxSteamSetAchievement(stats, "ACH_WIN"));
  EXPECT_TRUE(achieved("ACH_WIN"));
  // A name of exactly hxSteamNameMax characters is rejected, so a valid name is shorter than that;
  // the empty name is rejected too.
  std::string tooLong(hxSteamNameMax, 'x');
  EXPECT_FALSE(hxSteamGetAchievement(stats, tooLong.c_str(), &value));
  EXPECT_FALSE(hxSteamGetAchievement(stats, "", &value));
}

TEST_F(SteamTest, StoredAchievementsSurviveARestartAndUnstoredOnesDoNot) {
  start();
  ASSERT_TRUE(hxSteamSetAchievement(stats, "ACH_A"));
  ASSERT_TRUE(hxSteamStoreStats(stats));
  // Storing only queues the stored records; they arrive with the next pump.
  EXPECT_TRUE(stored.records.empty());
  hxSteamRunCallbacks();
  ASSERT_EQ(achievementStored.records.size(), 1u);
  EXPECT_STREQ(achievementStored.records[0].name, "ACH_A");
  // A plain achievement carries no progress, so maxProgress is 0.
  EXPECT_EQ(achievementStored.records[0].maxProgress, 0u);
  ASSERT_EQ(stored.records.size(), 1u);
  EXPECT_EQ(stored.records[0].result, hxSteamResultOk);
  EXPECT_TRUE(dir.exists("TalvikGames/Dunmarrow/steamstats.dat"));

  // Storing again announces only what is new.
  ASSERT_TRUE(hxSteamSetAchievement(stats, "ACH_B"));
  // Only ACH_B is announced; ACH_A was announced by the earlier store.
  ASSERT_TRUE(hxSteamStoreStats(stats));
  hxSteamRunCallbacks();
  ASSERT_EQ(achievementStored.records.size(), 2u);
  EXPECT_STREQ(achievementStored.records[1].name, "ACH_B");

  ASSERT_TRUE(hxSteamSetAchievement(stats, "ACH_C"));  // never stored
  restart();
  EXPECT_TRUE(achieved("ACH_A"));
  EXPECT_TRUE(achieved("ACH_B"));
  EXPECT_FALSE(achieved("ACH_C"));
}

TEST_F(SteamTest, DamagedStatisticsFileCountsAsEmptyAndIsReplaced) {
  const std::string file = "TalvikGames/Dunmarrow/steamstats.dat";
  start();
  ASSERT_TRUE(hxSteamSetAchievement(stats, "ACH_A"));
  ASSERT_TRUE(hxSteamStoreStats(stats));
  hxSteamRunCallbacks();
  std::vector<uint8_t> good = dir.read(file);
  ASSERT_GT(good.size(), 16u);

  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
  };
  std::vector<uint8_t> flipped = good, truncated = good, longName = good;
  flipped.back() ^= 1;
  truncated.pop_back();
  // Byte 20 is the first name's length field; 200 makes it run past the end of the file.
  longName[20] = 200;  // the first name's length runs past the end (checksum aside)
  const Case cases[] = {{"payload bit flipped", flipped}, {"truncated", truncated},
                        {"bad length", longName},         {"garbage", std::vector<uint8_t>(7, 0xAB)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Shutdown comes before the damaged bytes are written, so the following start() reads them.
    hxSteamShutdown();
    ASSERT_TRUE(dir.write(file, c.bytes));
    start();
    // Each damaged file loads as if no achievement had been stored.
    EXPECT_FALSE(achieved("ACH_A"));
  }
  ASSERT_TRUE(hxSteamSetAchievement(stats, "ACH_A"));
  // This store replaces the damaged file, so the reload after restart sees ACH_A again.
  ASSERT_TRUE(hxSteamStoreStats(stats));
  restart();
  EXPECT_TRUE(achieved("ACH_A"));
}

TEST_F(SteamTest, LeaderboardsResolveAndKeepTheBestScoreAcrossRestarts) {
  start();
  uint64_t board = findBoard("Fastest");
  ASSERT_NE(board, 0u);
  // Looking up the same name twice gives the same handle; a different name gives a different one.
  EXPECT_EQ(findBoard("Fastest"), board);
  EXPECT_NE(findBoard("Deepest"), board);

  struct Upload {
    uint32_t method;
    int32_t score;
    bool accepted;
    int32_t best;
  };
  // KeepBest raises the best only: 100, then 50 leaves 100, then 150 gives 150. ForceUpdate sets
  // 10 even though it is lower. None is refused and 10 stays. KeepBest with -5 is accepted, but 10
  // stays.
  const Upload uploads[] = {
      {hxSteamUploadKeepBest, 100, true, 100},  {hxSteamUploadKeepBest, 50, true, 100},
      {hxSteamUploadKeepBest, 150, true, 150},  {hxSteamUploadForceUpdate, 10, true, 10},
      {hxSteamUploadNone, 500, false, 10},      {hxSteamUploadKeepBest, -5, true, 10},
  };
  for (const Upload& u : uploads) {
    SCOPED_TRACE(u.score);
    EXPECT_EQ(hxSteamUploadLeaderboardScore(stats, board, u.method, u.score, nullptr, 0), u.accepted);
    int32_t best = 0;
    ASSERT_TRUE(hxSteamTestLeaderboardScore("Fastest", &best));
    EXPECT_EQ(best, u.best);
  }
  // Handle 0 and a handle no lookup returned are both refused.
  EXPECT_FALSE(hxSteamUploadLeaderboardScore(stats, 0, hxSteamUploadKeepBest, 1, nullptr, 0));
  EXPECT_FALSE(hxSteamUploadLeaderboardScore(stats, 99, hxSteamUploadKeepBest, 1, nullptr, 0));

  restart();
  int32_t best = 0;
  EXPECT_TRUE(hxSteamTestLeaderboardScore("Fastest", &best));
  // The best score was stored on disk. "Deepest" was looked up but never given a score, so it has
  // none.
  EXPECT_EQ(best, 10);
  EXPECT_FALSE(hxSteamTestLeaderboardScore("Deepest", &best));
  board = findBoard("Fastest");
  // After the reload, KeepBest with 5 still leaves the stored 10 in place.
  EXPECT_TRUE(hxSteamUploadLeaderboardScore(stats, board, hxSteamUploadKeepBest, 5, nullptr, 0));
  EXPECT_TRUE(hxSteamTestLeaderboardScore("Fastest", &best));
  EXPECT_EQ(best, 10);
}

TEST_F(SteamTest, CallResultIsDeliveredOnceAndNotAfterUnregistering) {
  start();
  Listener<hxSteamLeaderboardFindResult> first, second;
  uint64_t a = hxSteamFindLeaderboard(stats, "A");
  uint64_t b = hxSteamFindLeaderboard(stats, "B");
  ASSERT_NE(a, b);
  hxSteamRegisterCallResult(&first.callback, hxSteamIdLeaderboardFindResult, a);
  hxSteamRegisterCallResult(&second.callback, hxSteamIdLeaderboardFindResult, b);
  // Unregistering before the pump means b's result never reaches second.
  hxSteamUnregisterCallResult(&second.callback, b);
  hxSteamRunCallbacks();
  ASSERT_EQ(first.records.size(), 1u);
  EXPECT_EQ(first.records[0].found, 1);
  // A call result is delivered once and then drops its own registration.
  EXPECT_FALSE(first.callback.registered);
  EXPECT_TRUE(second.records.empty());
}

TEST_F(SteamTest, InjectedFailuresShowInResultsAndLeaveStoredDataAlone) {
  start();
  ASSERT_TRUE(hxSteamSetAchievement(stats, "KEPT"));
  ASSERT_TRUE(hxSteamStoreStats(stats));
  hxSteamRunCallbacks();
  std::vector<uint8_t> before = dir.read("TalvikGames/Dunmarrow/steamstats.dat");
  stored.records.clear();

  // A store rejected with "invalid param" reverts what it did not store.
  hxSteamTestFail(hxSteamCallStoreStats, hxSteamFailInvalidParam);
  ASSERT_TRUE(hxSteamSetAchievement(stats, "REVERTED"));
  ASSERT_TRUE(hxSteamStoreStats(stats));
  hxSteamRunCallbacks();
  ASSERT_EQ(stored.records.size(), 1u);
  EXPECT_EQ(stored.records[0].result, hxSteamResultInvalidParam);
  EXPECT_FALSE(achieved("REVERTED"));
  EXPECT_TRUE(achieved("KEPT"));

  // A store that fails ("fail", or a write fault on the disk) keeps the values for the next one
  // and never damages the file.
  for (int attempt = 0; attempt < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    // Attempt 0 makes the platform report failure; attempt 1 lets the platform succeed but makes
    // one disk write fail. Both give Fail, leave the file byte-for-byte as before with no
    // temporary file behind, and keep LATER in memory.
    hxSteamTestFail(hxSteamCallStoreStats, attempt == 0 ? hxSteamFailResult : hxSteamFailNone);
    if (attempt == 1) hxOsInjectFault(hxOsFaultWrite, 1);
    ASSERT_TRUE(hxSteamSetAchievement(stats, "LATER"));
    ASSERT_TRUE(hxSteamStoreStats(stats));
    hxSteamRunCallbacks();
    EXPECT_EQ(stored.records.back().result, hxSteamResultFail);
    EXPECT_EQ(dir.read("TalvikGames/Dunmarrow/steamstats.dat"), before);
    EXPECT_FALSE(dir.exists("TalvikGames/Dunmarrow/steamstats.dat.tmp"));
    EXPECT_TRUE(achieved("LATER"));
  }
  // With no failure injected, this store writes LATER, and the restart reads it back.
  ASSERT_TRUE(hxSteamStoreStats(stats));
  restart();
  EXPECT_TRUE(achieved("LATER"));

  // Statistics that could not be read leave achievements unreadable.
  hxSteamShutdown();
  // The request itself still returns true; the failure shows only in the received record, and
  // achievements stay unreadable.
  hxSteamTestFail(hxSteamCallRequestCurrentStats, hxSteamFailResult);
  start();
  ASSERT_FALSE(received.records.empty());
  EXPECT_EQ(received.records.back().result, hxSteamResultFail);
  bool value;
  EXPECT_FALSE(hxSteamGetAchievement(stats, "KEPT", &value));

  // Leaderboard lookups: not sent, not found, or an I/O failure.
  hxSteamTestFail(hxSteamCallFindLeaderboard, hxSteamFailOffline);
  // An offline lookup is never sent, so it gets call id 0.
  EXPECT_EQ(hxSteamFindLeaderboard(stats, "Fastest"), 0u);
  for (hxSteamFailure f : {hxSteamFailResult, hxSteamFailIo}) {
    hxSteamTestFail(hxSteamCallFindLeaderboard, f);
    Listener<hxSteamLeaderboardFindResult> found;
    uint64_t call = hxSteamFindLeaderboard(stats, "Fastest");
    ASSERT_NE(call, 0u);
    hxSteamRegisterCallResult(&found.callback, hxSteamIdLeaderboardFindResult, call);
    hxSteamRunCallbacks();
    ASSERT_EQ(found.records.size(), 1u);
    EXPECT_EQ(found.records[0].found, 0);
    // Both failures deliver found = 0; only the I/O failure sets the handler's ioFailure flag.
    EXPECT_EQ(found.ioFailures[0], f == hxSteamFailIo);
  }

  hxSteamShutdown();
  hxSteamTestFail(hxSteamCallInit, hxSteamFailOffline);
  // A failed init leaves no statistics interface.
  EXPECT_FALSE(hxSteamInit());
  EXPECT_EQ(hxSteamGetUserStats(), nullptr);
}

// A statistics file that cannot be written is said with the system's reason, once however many
// stores and uploads fail the same way, and again for the next failure after a write went through;
// the callers still hear their failures.
TEST_F(SteamTest, AFailedWriteIsSaidOnceWithItsReason) {
  std::vector<std::string> lines;
  // Every log line goes into lines, through the user pointer.
  hxSteamSetLog([](void* user, const char* line) { static_cast<std::vector<std::string>*>(user)->push_back(line); },
                &lines);
  start();
  const uint64_t board = findBoard("Fastest");
  const std::string folder = dir.path() + "TalvikGames/Dunmarrow";
  const std::string file = folder + "/steamstats.dat.tmp";
  // Two rounds of a failing store and a failing upload; the same reason must be logged only once
  // across all four.
  const auto failTwice = [&] {  // a store and an upload, twice
    for (int32_t score : {10, 20}) {
      ASSERT_TRUE(hxSteamSetAchievement(stats, "UNSTORED"));
      ASSERT_TRUE(hxSteamStoreStats(stats));
      hxSteamRunCallbacks();
      EXPECT_EQ(stored.records.back().result, hxSteamResultFail);
      EXPECT_FALSE(hxSteamUploadLeaderboardScore(stats, board, hxSteamUploadForceUpdate, score, nullptr, 0));
    }
  };
  std::string why;
  // Returns whether the folder could be filled; when it could not, why holds the reason and no
  // no-space line is expected.
  const bool full = withFullFolder(folder, failTwice, &why);
  // A successful write resets the once-only rule, so the next failure is logged again.
  ASSERT_TRUE(hxSteamStoreStats(stats));  // goes through: the next failure is news again
  // One write fault makes the upload fail, which is logged as an input/output error.
  hxOsInjectFault(hxOsFaultWrite, 1);
  EXPECT_FALSE(hxSteamUploadLeaderboardScore(stats, board, hxSteamUploadForceUpdate, 30, nullptr, 0));
  hxOsClearFaults();
  // Unhooking the log before the comparison keeps later writes out of lines.
  hxSteamSetLog(nullptr, nullptr);
  const auto line = [&](const char* reason) {
    return "statistics file: cannot write '" + file + "': " + reason + "; the statistics are not kept\n";
  };
  std::vector<std::string> expected;
  if (full) expected.push_back(line("No space left on device"));
  expected.push_back(line("Input/output error"));
  EXPECT_EQ(lines, expected);
  // The skip comes after the comparison, so the I/O-error line is checked even without a full file
  // system.
  if (!full) GTEST_SKIP() << "the full file system: " << why;
}

TEST_F(SteamTest, CallsAreRecordedInOrderWithTheirArguments) {
  // Only the five calls listed below are recorded; getters such as hxSteamGetUserStats and
  // hxSteamGetCtl do not appear.
  hxSteamTestRecord(true);
  start();
  hxSteamSetAchievement(stats, "ACH_X");
  hxSteamCtlTriggerVibration(hxSteamGetCtl(), 7, 100, 200);
  struct Expect {
    hxSteamCall call;
    const char* name;
  };
  const Expect expected[] = {{hxSteamCallInit, ""},
                             {hxSteamCallRequestCurrentStats, ""},
                             {hxSteamCallRunCallbacks, ""},
                             {hxSteamCallSetAchievement, "ACH_X"},
                             {hxSteamCallCtlTriggerVibration, ""}};
  ASSERT_EQ(hxSteamTestCallCount(), std::size(expected));
  hxSteamCallRecord r;
  for (uint32_t i = 0; i < std::size(expected); ++i) {
    ASSERT_TRUE(hxSteamTestCallAt(i, &r));
    EXPECT_EQ(r.call, expected[i].call) << i;
    EXPECT_STREQ(r.name, expected[i].name) << i;
  }
  // After the loop, r holds the last record, the vibration, with its three arguments in a, b and
  // c.
  EXPECT_EQ(r.a, 7u);
  EXPECT_EQ(r.b, 100u);
  EXPECT_EQ(r.c, 200u);
  // An index past the recorded calls returns false.
  EXPECT_FALSE(hxSteamTestCallAt(99, &r));
}

TEST_F(SteamTest, ControllersExistOnlyWhenInjected) {
  start();
  hxSteamCtlApi* ctl = hxSteamGetCtl();
  ASSERT_NE(ctl, nullptr);
  uint64_t handles[hxSteamMaxControllers];
  EXPECT_EQ(hxSteamCtlGetConnected(ctl, handles), 0);  // before init
  ASSERT_TRUE(hxSteamCtlInit(ctl));
  // Even after init, no controller is connected until the test connects one.
  EXPECT_EQ(hxSteamCtlGetConnected(ctl, handles), 0);

  uint64_t pad = hxSteamTestConnectController();
  uint64_t set = hxSteamCtlGetActionSetHandle(ctl, "InGame");
  uint64_t jump = hxSteamCtlGetDigitalActionHandle(ctl, "Jump");
  uint64_t move = hxSteamCtlGetAnalogActionHandle(ctl, "Move");
  EXPECT_NE(set, 0u);
  EXPECT_EQ(hxSteamCtlGetActionSetHandle(ctl, "InGame"), set);
  EXPECT_NE(hxSteamCtlGetDigitalActionHandle(ctl, "Fire"), jump);
  // An empty action name gets handle 0.
  EXPECT_EQ(hxSteamCtlGetDigitalActionHandle(ctl, ""), 0u);
  ASSERT_EQ(hxSteamCtlGetConnected(ctl, handles), 1);
  EXPECT_EQ(handles[0], pad);

  const int32_t many[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  // Ten origins go to the digital Jump action, and one origin, the value 2, goes to the analog
  // Move action.
  hxSteamTestSetOrigins(pad, set, jump, false, many, 10);
  hxSteamTestSetOrigins(pad, set, move, true, many + 2, 1);
  int32_t origins[hxSteamMaxOrigins];
  EXPECT_EQ(hxSteamCtlGetDigitalActionOrigins(ctl, pad, set, jump, origins), 8);  // at most eight
  EXPECT_EQ(origins[7], 7);
  ASSERT_EQ(hxSteamCtlGetAnalogActionOrigins(ctl, pad, set, move, origins), 1);
  EXPECT_EQ(origins[0], 2);
  // Move's origins were set as analog, so the digital query finds none.
  EXPECT_EQ(hxSteamCtlGetDigitalActionOrigins(ctl, pad, set, move, origins), 0);

  EXPECT_FALSE(hxSteamCtlGetDigitalActionData(ctl, pad, jump).state);
  hxSteamTestSetDigitalAction(pad, jump, true);
  hxSteamTestSetAnalogAction(pad, move, 0.5f, -1.0f);
  EXPECT_TRUE(hxSteamCtlGetDigitalActionData(ctl, pad, jump).state);
  hxSteamAnalogActionData a = hxSteamCtlGetAnalogActionData(ctl, pad, move);
  EXPECT_EQ(a.x, 0.5f);
  EXPECT_EQ(a.y, -1.0f);
  // A handle that was never connected reads as inactive.
  EXPECT_FALSE(hxSteamCtlGetDigitalActionData(ctl, pad + 1, jump).active);
  EXPECT_FALSE(hxSteamCtlShowBindingPanel(ctl, pad));

  hxSteamTestDisconnectController(pad);
  // After the disconnect, the connected list is empty again.
  EXPECT_EQ(hxSteamCtlGetConnected(ctl, handles), 0);
  EXPECT_TRUE(hxSteamCtlShutdown(ctl));
}
