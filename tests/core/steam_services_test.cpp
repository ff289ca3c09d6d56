/*
 * Checks the Steam services manager against a recording test client: the controller provider that
 * turns client origins into engine input codes and pad kinds and serves pads to the input system,
 * and the statistics, achievement, leaderboard and shutdown paths. Each test drives the manager
 * through frame(), which runs pending client callbacks, updates the controller and takes one store
 * step, in that order. Results are then checked in the client's call record through calls() and
 * count(), and in the manager's fields. Tests that need a fresh start call Manager::startup again
 * on the fixture's manager.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/input_system.h"
#include "engine/core/steam_controller.h"
#include "engine/core/steam_player_stat.h"
#include "platform/os/folders.h"
#include "platform/pad/pad.h"
#include "platform/steam/steam_control.h"
#include "tests/support/log_capture.h"
#include "tests/support/steam_client.h"
#include "tests/support/temp_dir.h"

namespace {

using Manager = hxDistributionSteamPlayerStat;

// Every client call is recorded; the helpers read the record and run frames.
class SteamServicesTest : public SteamClientTest {
 protected:
  // Walks the client's record from index 0 until hxSteamTestCallAt returns false, keeping only
  // calls of the asked kind in the order they were made, so index 0 of the result is the earliest
  // such call.
  std::vector<hxSteamCallRecord> calls(hxSteamCall kind) const {
    std::vector<hxSteamCallRecord> out;
    hxSteamCallRecord r;
    for (uint32_t i = 0; hxSteamTestCallAt(i, &r); ++i)
      if (r.call == kind) out.push_back(r);
    return out;
  }
  // Rebuilds the filtered list on every call; a count taken before and after an action tells how
  // many calls of that kind the action made.
  size_t count(hxSteamCall kind) const { return calls(kind).size(); }
  // One frame's Steam steps of the services job.
  void frame(float dt = 1.0f / 60.0f) {
    // Callbacks come before the store step, so the answer to an earlier store clears storePending
    // before the step decides whether to send another. The default dt is one 60 Hz frame.
    hxSteamRunCallbacks();
    hxSteamController::update(&manager.controller, dt);
    Manager::storeStep(&manager);
  }
  // Names register in list order, so each name's index is its position in the list, which is how
  // tests index unlocked and reported. The finishing call reads their state from the client only
  // if the statistics have already arrived.
  void registerAchievements(std::initializer_list<const char*> names) {
    for (const char* name : names) ASSERT_TRUE(Manager::registerAchievement(&manager, name));
    Manager::finishAchievementRegistration(&manager);
  }
  template <typename Record>
  void queue(int32_t id, const Record& record) {
    hxSteamTestQueue(id, &record, sizeof(record), 0, false);
  }
};

// ---- Steam Controller pad provider ------------------------------------------------------------

TEST(SteamControllerTables, OriginsMapToInputCodesAndPadKinds) {
  // Both ends of every range of origins, and those past the table.
  const struct {
    int32_t origin;
    int32_t code;  // -1: dropped
  } codes[] = {
      {0, 150},   {1, 0},     {10, 9},    {11, 10},   {17, 16},   {18, 24},   {24, 30},   {25, 31},   {28, 34},
      {29, 35},   {34, 40},   {35, 51},   {36, 53},   {37, 54},   {38, 52},   {39, 0},    {40, 1},    {41, 3},
      {42, 2},    {43, 4},    {44, 5},    {45, 8},    {46, 9},    {47, 10},   {53, 16},   {54, 24},   {60, 30},
      {61, 17},   {67, 23},   {68, 31},   {83, 46},   {84, 47},   {87, 50},   {88, 51},   {89, 53},   {90, 54},
      {91, 52},   {92, 0},    {97, 5},    {98, 8},    {99, 9},    {100, 31},  {119, 50},  {120, 0},   {125, 5},
      {126, 8},   {127, 9},   {128, 31},  {147, 50},  {148, 0},   {153, 5},   {154, 6},   {155, 7},   {156, 6},
      {157, 7},   {158, 4},   {159, 5},   {160, 6},   {161, 7},   {162, 6},   {163, 7},   {164, 8},   {165, 9},
      {166, 10},  {167, 11},  {168, 12},  {169, 12},  {170, 13},  {173, 16},  {174, 24},  {175, 25},  {176, 26},
      {177, 26},  {178, 27},  {181, 30},  {182, 31},  {191, 40},  {192, 51},  {193, 53},  {194, 54},  {195, 52},
      {196, -1},  {1000, -1}, {-1, -1},
  };
  // The output starts at 777, so a dropped origin must both return false and leave the output
  // untouched, while a kept one must return true and write its code. For example, origin 39 gives
  // code 0 and 196 is dropped.
  for (const auto& c : codes) {
    SCOPED_TRACE(c.origin);
    uint32_t code = 777;
    EXPECT_EQ(hxSteamController::originToCode(c.origin, &code), c.code >= 0);
    EXPECT_EQ(code, c.code >= 0 ? uint32_t(c.code) : 777u);
  }
  // Sample origins at range ends paired with the pad kind expected for each; 196 and 5000 share
  // one kind.
  const struct {
    int32_t origin;
    uint32_t kind;
  } kinds[] = {{0, 4},   {38, 4},  {39, 1},  {91, 1},  {92, 3},  {119, 3},
               {120, 2}, {147, 2}, {148, 4}, {195, 4}, {196, 7}, {5000, 7}};
  for (const auto& k : kinds) {
    SCOPED_TRACE(k.origin);
    EXPECT_EQ(hxSteamController::originToPadKind(k.origin), k.kind);
  }
}

TEST_F(SteamServicesTest, ControllerStartsUnservedAndPollsAtOnceThenAfterMoreThanTheInterval) {
  EXPECT_EQ(count(hxSteamCallCtlInit), 1u);
  EXPECT_EQ(input.provider.user, &manager.controller);
  // The casts compare raw addresses: the controller sits at the start of the manager, so a pointer
  // to either is the same pointer.
  EXPECT_EQ(static_cast<void*>(&manager), static_cast<void*>(&manager.controller));
  for (uint32_t kind : manager.controller.padKind) EXPECT_EQ(kind, hxPadKindNone);

  // A dt of 0 still polls, so the first update queries connected controllers at once.
  hxSteamController::update(&manager.controller, 0.0f);
  EXPECT_EQ(count(hxSteamCallCtlGetConnected), 1u);
  hxSteamController::update(&manager.controller, 1.5f);  // not more than 1.5 s yet
  EXPECT_EQ(count(hxSteamCallCtlGetConnected), 1u);
  // 1.5 s plus 0.001 s crosses the interval, so the poll needs strictly more than 1.5 s.
  hxSteamController::update(&manager.controller, 0.001f);
  EXPECT_EQ(count(hxSteamCallCtlGetConnected), 2u);
  // The engine input's frame step is what drives it.
  for (int i = 0; i < 91; ++i) hxInputSystem::beginFrame(&input, 1.0f / 60.0f);
  EXPECT_EQ(count(hxSteamCallCtlGetConnected), 3u);
}

class SteamControllerTest : public SteamServicesTest {
 protected:
  // The game's kind of set-up: two digital actions and one analog action in set 0, active on pad 0.
  void SetUp() override {
    // The base SetUp runs first, so manager and input exist before actions are bound.
    SteamServicesTest::SetUp();
    const uint32_t confirm = 0, cancel = 1, stick = 35;
    hxInputSystem::setActionBinding(&input, "confirm", 0, 1, &confirm);
    hxInputSystem::setActionBinding(&input, "cancel", 1, 1, &cancel);
    hxInputSystem::addAnalogAction(&input, "move", 1, &stick);
    const uint32_t digital[] = {0, 1}, analog[] = {0};
    // DrivingControls has no actions, yet it is still registered and gets a handle, which the next
    // test checks.
    hxInputSystem::addActionSet(&input, "MenuControls", 2, digital, 1, analog);
    hxInputSystem::addActionSet(&input, "DrivingControls", 0, nullptr, 0, nullptr);
    // Set 0 is activated on pad 0 before any controller connects; the next test checks that this
    // is only remembered.
    hxInputSystem::activateActionSet(&input, 0, 0);
    // The client's handles are kept so tests can match them against recorded calls.
    set0 = manager.controller.actionSets[0];
    confirmAction = manager.controller.digitalActions[0];
  }
  uint64_t set0 = 0, confirmAction = 0;
};

TEST_F(SteamControllerTest, RegistrationStoresHandlesAndActivationWaitsForAServedPad) {
  const hxSteamController& c = manager.controller;
  // Every registered set and action got a nonzero handle from the client.
  EXPECT_NE(set0, 0u);
  EXPECT_NE(c.actionSets[1], 0u);
  EXPECT_NE(confirmAction, 0u);
  EXPECT_NE(c.digitalActions[1], 0u);
  EXPECT_NE(c.analogActions[0], 0u);
  EXPECT_EQ(calls(hxSteamCallCtlGetActionSetHandle)[0].name, std::string("MenuControls"));
  // Activated before any controller is served: remembered, not sent.
  EXPECT_EQ(c.currentActionSet[0], set0);
  EXPECT_EQ(count(hxSteamCallCtlActivateActionSet), 0u);

  const uint64_t a = hxSteamTestConnectController(), b = hxSteamTestConnectController();
  const int32_t psCross[] = {39};
  // Origin 39 is one that originToPadKind maps to kind 1, so pad 0 gets kind 1. Controller b has
  // no origins, so its kind stays none.
  hxSteamTestSetOrigins(a, set0, confirmAction, false, psCross, 1);  // b has no binding
  frame(0.0f);
  EXPECT_EQ(c.connectedCount, 2u);
  EXPECT_EQ(c.padKind[0], 1u);
  EXPECT_EQ(c.padKind[1], hxPadKindNone);
  // A pad is served only when a controller is connected in its slot and that slot has a known
  // kind.
  EXPECT_TRUE(input.provider.claimsPad(input.provider.user, 0));
  EXPECT_FALSE(input.provider.claimsPad(input.provider.user, 1));  // no glyph kind: not served
  EXPECT_FALSE(input.provider.claimsPad(input.provider.user, 2));  // no controller
  EXPECT_EQ(input.provider.getPadKind(input.provider.user, 0), 1u);
  // Each connected controller gets its slot's current set again.
  std::vector<hxSteamCallRecord> activations = calls(hxSteamCallCtlActivateActionSet);
  ASSERT_EQ(activations.size(), 2u);
  EXPECT_EQ(activations[0].a, a);
  EXPECT_EQ(activations[0].b, set0);
  EXPECT_EQ(activations[1].a, b);
  EXPECT_EQ(activations[1].b, 0u);

  // A switch on a served pad is sent at once.
  hxInputSystem::activateActionSet(&input, 0, 1);
  activations = calls(hxSteamCallCtlActivateActionSet);
  ASSERT_EQ(activations.size(), 3u);
  EXPECT_EQ(activations[2].b, c.actionSets[1]);

  // Polls with an unchanged count re-examine nothing.
  const size_t originQueries = count(hxSteamCallCtlGetDigitalActionOrigins);
  // A dt of 2 s passes the interval and polls again, but the same connected count means origins
  // are not queried again.
  frame(2.0f);
  EXPECT_EQ(count(hxSteamCallCtlGetDigitalActionOrigins), originQueries);

  // With every controller gone the kinds stay but nothing is served.
  hxSteamTestDisconnectController(a);
  hxSteamTestDisconnectController(b);
  // Both controllers are gone: connectedCount drops to 0 and pad 0 keeps kind 1, but claimsPad
  // refuses it.
  frame(2.0f);
  EXPECT_EQ(c.connectedCount, 0u);
  EXPECT_EQ(c.padKind[0], 1u);
  EXPECT_FALSE(input.provider.claimsPad(input.provider.user, 0));
}

TEST_F(SteamControllerTest, AServedPadReadsActionsBindingsAndVibratesThroughTheClient) {
  const uint64_t a = hxSteamTestConnectController();
  const int32_t origins[] = {1, 200, 0, 40, 92, 120, 148, 2};  // the client's most
  hxSteamTestSetOrigins(a, set0, confirmAction, false, origins, 8);
  frame(0.0f);
  ASSERT_TRUE(hxSteamController::serves(&manager.controller, 0));

  // Confirm is digital action 0, so pressing it sets bit 0 of the pad's digital mask.
  hxSteamTestSetDigitalAction(a, confirmAction, true);
  // The y of -2.0 comes back as -1.0 while x 0.5 passes unchanged, so analog values are held at -1
  // from below.
  hxSteamTestSetAnalogAction(a, manager.controller.analogActions[0], 0.5f, -2.0f);
  hxInputSystem::beginFrame(&input, 1.0f / 60.0f);
  EXPECT_EQ(input.padClaimed[0], 1u);
  EXPECT_EQ(input.padActions[0].digital, 1u);
  EXPECT_EQ(input.padActions[0].analog[0].x, 0.5f);
  EXPECT_EQ(input.padActions[0].analog[0].y, -1.0f);

  // Origin 200 is dropped, origin 0 is "no input"; nothing is written past the caller's array.
  uint32_t codes[5];
  memset(codes, 0xEE, sizeof(codes));
  // Origins 1, 200, 0, 40 and 92 give 0, dropped, 150, 1 and 0, and the first four kept codes fill
  // the four slots. The result is capped at the capacity, not at the seven origins that map.
  ASSERT_EQ(hxInputSystem::getActionBinding(&input, 0, 0, 0, codes, 4), 4u);
  const uint32_t expected[] = {0, 150, 1, 0, 0xEEEEEEEEu};
  EXPECT_EQ(0, memcmp(codes, expected, sizeof(expected)));
  // With room for five, the fifth kept origin, 120, fills codes[4] with 0.
  EXPECT_EQ(hxInputSystem::getActionBinding(&input, 0, 0, 0, codes, 5), 5u);
  EXPECT_EQ(codes[4], 0u);
  // The analog query maps the same way.
  const int32_t stickOrigins[] = {29, 68};
  // Stick origins 29 and 68 map to codes 35 and 31, per the table above.
  hxSteamTestSetOrigins(a, set0, manager.controller.analogActions[0], true, stickOrigins, 2);
  EXPECT_EQ(input.provider.getAnalogActionCodes(input.provider.user, 0, 0, 0, codes, 5), 2u);
  EXPECT_EQ(codes[0], 35u);
  EXPECT_EQ(codes[1], 31u);

  // The 0.5 reaches the client as 32767, which is 0.5 × 65535 = 32767.5 rounded down, and 1.0
  // reaches it as 65535.
  hxInputSystem::setVibration(&input, 0, 1.0f, 0.5f, 1.0f);
  const std::vector<hxSteamCallRecord> rumbles = calls(hxSteamCallCtlTriggerVibration);
  ASSERT_EQ(rumbles.size(), 1u);
  EXPECT_EQ(rumbles[0].a, a);
  EXPECT_EQ(rumbles[0].b, 32767u);  // left motor first
  EXPECT_EQ(rumbles[0].c, 65535u);

  // Pad 1 is not served, so only the pad 0 request reaches the client, which makes one recorded
  // call.
  EXPECT_FALSE(input.provider.showBindingPanel(input.provider.user, 0));  // the offline client has no overlay
  EXPECT_FALSE(input.provider.showBindingPanel(input.provider.user, 1));
  EXPECT_EQ(count(hxSteamCallCtlShowBindingPanel), 1u);
}

// ---- statistics, achievements and leaderboards ------------------------------------------------

TEST_F(SteamServicesTest, StartupRequestsTheStatisticsOfThisGame) {
  // lookupIndex -1 means no leaderboard lookup is in flight.
  EXPECT_EQ(manager.gameId, 100000u);
  EXPECT_NE(manager.stats, nullptr);
  EXPECT_EQ(manager.lookupIndex, -1);
  EXPECT_EQ(count(hxSteamCallRequestCurrentStats), 1u);
  EXPECT_EQ(manager.statsReady, 0u);
  // The frame's callback run delivers the answer to the start-up request.
  frame();
  EXPECT_EQ(manager.statsReady, 1u);
}

TEST_F(SteamServicesTest, AchievementsReadOnRegistrationWhenTheStatisticsAreIn) {
  hxSteamSetAchievement(manager.stats, "held");  // Steam already has it
  frame();
  // The statistics are in, so registration reads Steam's state at once: "held" counts as unlocked
  // and already reported, so no store is owed.
  registerAchievements({"held", "new"});
  EXPECT_EQ(manager.unlocked[0], 1u);
  EXPECT_EQ(manager.reported[0], 1u);
  EXPECT_EQ(manager.unlocked[1], 0u);
  EXPECT_EQ(manager.needsStore, 0u);

  // Registered before the statistics arrive: read when they do.
  Manager::startup(&manager, &input);
  registerAchievements({"held"});
  EXPECT_EQ(manager.unlocked[0], 0u);
  frame();
  EXPECT_EQ(manager.unlocked[0], 1u);
}

TEST_F(SteamServicesTest, StoresGoOneAtATimeAndUnlocksWaitForThePendingOne) {
  frame();
  registerAchievements({"a", "b", "c"});
  // Two distinct unlocks make two set calls; the repeat unlock of index 1 is skipped.
  Manager::unlockAchievement(&manager, 0);
  Manager::unlockAchievement(&manager, 1);
  Manager::unlockAchievement(&manager, 1);  // already unlocked: no call
  EXPECT_EQ(count(hxSteamCallSetAchievement), 2u);
  Manager::storeStep(&manager);
  EXPECT_EQ(count(hxSteamCallStoreStats), 1u);
  EXPECT_EQ(manager.storePending, 1u);

  // Index 2 is unlocked while a store is pending, so it is left for the next store.
  Manager::unlockAchievement(&manager, 2);
  Manager::storeStep(&manager);
  EXPECT_EQ(count(hxSteamCallStoreStats), 1u);  // waits for the answer
  hxSteamRunCallbacks();                         // stored notices, then the store's answer
  EXPECT_EQ(manager.storePending, 0u);
  // Index 2 was set after the first store went out, so that store's answer does not mark it
  // reported.
  EXPECT_EQ(manager.reported[0], 1u);
  EXPECT_EQ(manager.reported[1], 1u);
  EXPECT_EQ(manager.reported[2], 0u);
  Manager::storeStep(&manager);
  EXPECT_EQ(count(hxSteamCallStoreStats), 2u);
  // The frame delivers the second store's answer; nothing is owed afterwards, so no third store is
  // sent.
  frame();
  EXPECT_EQ(manager.reported[2], 1u);
  EXPECT_EQ(count(hxSteamCallStoreStats), 2u);  // nothing more is owed
}

TEST_F(SteamServicesTest, AnUnlockSteamDoesNotHoldIsSentAgainAfterTheNextRead) {
  frame();
  registerAchievements({"offline"});
  // The client refuses the set call, so the unlock is held only locally: unlocked stays 1 and
  // reported stays 0.
  hxSteamTestFail(hxSteamCallSetAchievement, hxSteamFailOffline);
  Manager::unlockAchievement(&manager, 0);
  frame();
  frame();
  EXPECT_EQ(manager.unlocked[0], 1u);
  EXPECT_EQ(manager.reported[0], 0u);
  hxSteamTestFail(hxSteamCallSetAchievement, hxSteamFailNone);

  // The next statistics read finds the game holding what Steam does not: set again and stored.
  hxSteamRequestCurrentStats(manager.stats);
  frame();
  EXPECT_EQ(count(hxSteamCallSetAchievement), 2u);
  frame();
  EXPECT_EQ(manager.reported[0], 1u);
  // Restarting the client and reading again shows the achievement persisted beyond the manager.
  hxSteamShutdown();
  ASSERT_TRUE(hxSteamInit());
  hxSteamUserStatsApi* stats = hxSteamGetUserStats();
  hxSteamRequestCurrentStats(stats);
  hxSteamRunCallbacks();
  bool achieved = false;
  ASSERT_TRUE(hxSteamGetAchievement(stats, "offline", &achieved));
  EXPECT_TRUE(achieved);
}

TEST_F(SteamServicesTest, AStoreRejectedWithInvalidParamReadsTheAchievementsAgain) {
  frame();
  registerAchievements({"a"});
  Manager::unlockAchievement(&manager, 0);
  const size_t reads = count(hxSteamCallGetAchievement);
  // An InvalidParam answer to the store makes the manager read the achievements again, once, and
  // the reverted unlock makes a store owed again.
  hxSteamTestFail(hxSteamCallStoreStats, hxSteamFailInvalidParam);
  Manager::storeStep(&manager);
  hxSteamRunCallbacks();
  EXPECT_EQ(count(hxSteamCallGetAchievement), reads + 1);
  EXPECT_EQ(manager.storePending, 0u);
  EXPECT_EQ(manager.needsStore, 1u);  // the unlock was reverted: owed again
  // A plain failure answer only ends the pending store, with no re-read.
  hxSteamTestFail(hxSteamCallStoreStats, hxSteamFailResult);
  Manager::storeStep(&manager);
  hxSteamRunCallbacks();
  EXPECT_EQ(count(hxSteamCallGetAchievement), reads + 1);  // another failure only ends the pending store
  EXPECT_EQ(manager.storePending, 0u);
}

TEST_F(SteamServicesTest, AStoreTheClientRefusesStaysOwed) {
  frame();
  registerAchievements({"a"});
  Manager::unlockAchievement(&manager, 0);
  hxSteamTestFail(hxSteamCallStoreStats, hxSteamFailOffline);
  LogCapture log;
  // The client refuses the store call outright, so nothing is pending, the store stays owed, and
  // one line is logged.
  Manager::storeStep(&manager);
  EXPECT_EQ(manager.storePending, 0u);
  EXPECT_EQ(manager.needsStore, 1u);
  EXPECT_EQ(log.count(), 1u);
  hxSteamTestFail(hxSteamCallStoreStats, hxSteamFailNone);
  // The first frame sends the store again and the second delivers its answer.
  frame();
  frame();
  EXPECT_EQ(manager.reported[0], 1u);
}

TEST_F(SteamServicesTest, CallbacksOfOtherGamesProgressNoticesAndOtherResultsChangeNothing) {
  registerAchievements({"a", "b"});
  hxSteamRunCallbacks();  // the start-up request's answer
  // Clearing statsReady lets the test see whether each queued answer counts.
  manager.statsReady = 0;
  const uint64_t other = manager.gameId + 1;

  // Neither an OK for another game nor an InvalidParam for this one marks the statistics as ready.
  queue(hxSteamIdUserStatsReceived, hxSteamUserStatsReceived{other, hxSteamResultOk, 1});
  queue(hxSteamIdUserStatsReceived, hxSteamUserStatsReceived{manager.gameId, hxSteamResultInvalidParam, 1});
  hxSteamRunCallbacks();
  EXPECT_EQ(manager.statsReady, 0u);
  // A generic failure for this game does mark them ready.
  queue(hxSteamIdUserStatsReceived, hxSteamUserStatsReceived{manager.gameId, hxSteamResultFail, 1});
  hxSteamRunCallbacks();
  EXPECT_EQ(manager.statsReady, 1u);

  // Forcing a pending store shows that another game's stored notice does not end it.
  manager.storePending = 1;
  queue(hxSteamIdUserStatsStored, hxSteamUserStatsStored{other, hxSteamResultOk});
  hxSteamRunCallbacks();
  EXPECT_EQ(manager.storePending, 1u);

  // A notice for "b" from another game, and one carrying progress (maxProgress 10), change
  // nothing. Only maxProgress 0 marks b as unlocked and reported, leaving a untouched.
  hxSteamUserAchievementStored notice{};
  strcpy(notice.name, "b");
  notice.gameId = other;
  queue(hxSteamIdUserAchievementStored, notice);
  notice.gameId = manager.gameId;
  notice.currentProgress = 3;
  notice.maxProgress = 10;
  queue(hxSteamIdUserAchievementStored, notice);
  hxSteamRunCallbacks();
  EXPECT_EQ(manager.unlocked[1] + manager.reported[1], 0u);
  notice.maxProgress = 0;
  queue(hxSteamIdUserAchievementStored, notice);
  hxSteamRunCallbacks();
  EXPECT_EQ(manager.unlocked[1], 1u);
  EXPECT_EQ(manager.reported[1], 1u);
  EXPECT_EQ(manager.unlocked[0], 0u);
}

TEST_F(SteamServicesTest, UnlocksAndRegistrationsAreCheckedAgainstTheTables) {
  frame();
  registerAchievements({"a"});
  LogCapture log;
  // With one achievement registered, index 1 and 0xFFFFFFFF are out of range: each logs once, with
  // no set call and no store owed.
  Manager::unlockAchievement(&manager, 1);
  Manager::unlockAchievement(&manager, 0xFFFFFFFFu);
  EXPECT_EQ(count(hxSteamCallSetAchievement), 0u);
  EXPECT_EQ(manager.needsStore, 0u);
  EXPECT_EQ(log.count(), 2u);

  // A name of hxSteamNameMax characters is refused, and one character fewer is accepted.
  const std::string longName(hxSteamNameMax, 'x');
  EXPECT_FALSE(Manager::registerAchievement(&manager, longName.c_str()));
  EXPECT_TRUE(Manager::registerAchievement(&manager, longName.substr(1).c_str()));  // 127 characters fit
  while (manager.achievementCount < hxMaxAchievements) Manager::registerAchievement(&manager, "x");
  EXPECT_FALSE(Manager::registerAchievement(&manager, "one too many"));
  EXPECT_FALSE(Manager::registerLeaderboard(&manager, longName.c_str(), hxSteamUploadKeepBest));
  EXPECT_EQ(manager.leaderboardCount, 0u);
}

TEST_F(SteamServicesTest, LeaderboardsResolveInOrderOneLookupAtATimeSkippingUnsendableOnes) {
  std::vector<std::string> names;
  for (int i = 0; i < 12; ++i) names.push_back(i == 5 ? "" : "board" + std::to_string(i));  // "" cannot be sent
  for (const std::string& name : names) ASSERT_TRUE(Manager::registerLeaderboard(&manager, name.c_str(), hxSteamUploadKeepBest));
  EXPECT_EQ(manager.leaderboardCount, 12u);
  // The record holds twelve find calls but only one registered call result, and the lookup starts
  // at index 0.
  EXPECT_EQ(count(hxSteamCallFindLeaderboard), 12u);
  EXPECT_EQ(count(hxSteamCallRegisterCallResult), 1u);
  EXPECT_EQ(manager.lookupIndex, 0);
  EXPECT_EQ(manager.uploadMethods[11], uint32_t(hxSteamUploadKeepBest));

  std::vector<int32_t> order;
  // Each callback run answers the lookup in flight and moves on to the next sendable board. Index
  // 5 never appears, and the 20-frame cap ends the loop if the chain never finishes.
  for (int frames = 0; manager.lookupIndex != -1; ++frames) {
    ASSERT_LT(frames, 20);
    ASSERT_NE(manager.lookupCall, 0u);  // exactly one lookup in flight
    order.push_back(manager.lookupIndex);
    hxSteamRunCallbacks();
  }
  EXPECT_EQ(order, (std::vector<int32_t>{0, 1, 2, 3, 4, 6, 7, 8, 9, 10, 11}));
  EXPECT_EQ(manager.lookupCall, 0u);
  for (uint32_t i = 0; i < 12; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(manager.leaderboardFound[i], i == 5 ? 0u : 1u);
    // Found handles increase in registration order. Board 5 is skipped, and so is board 6, whose
    // predecessor holds no handle.
    if (i > 0 && i != 5 && i != 6) {
      EXPECT_GT(manager.leaderboards[i], manager.leaderboards[i - 1]);
    }
  }
}

TEST_F(SteamServicesTest, FailedLookupsLeaveBoardsUnfoundAndTheChainMovesOn) {
  for (hxSteamFailure failure : {hxSteamFailResult, hxSteamFailIo}) {
    SCOPED_TRACE(failure);
    // Each failure kind gets a fresh start, with the start-up answer delivered before the find
    // calls are made to fail.
    Manager::startup(&manager, &input);
    hxSteamRunCallbacks();
    hxSteamTestFail(hxSteamCallFindLeaderboard, failure);
    for (const char* name : {"x", "y", "z"}) Manager::registerLeaderboard(&manager, name, hxSteamUploadKeepBest);
    // Three runs answer the three lookups. Every one fails, yet the chain still reaches -1 with no
    // board found.
    for (int i = 0; i < 3; ++i) hxSteamRunCallbacks();
    EXPECT_EQ(manager.lookupIndex, -1);
    EXPECT_EQ(manager.leaderboardFound[0] + manager.leaderboardFound[1] + manager.leaderboardFound[2], 0u);
  }
}

TEST_F(SteamServicesTest, ScoresGoOnlyToFoundLeaderboards) {
  Manager::registerLeaderboard(&manager, "fastest", hxSteamUploadKeepBest);
  // The board is not found yet, so the upload is refused without any client call.
  EXPECT_FALSE(Manager::uploadLeaderboardScore(&manager, 0, 50));
  EXPECT_EQ(count(hxSteamCallUploadLeaderboardScore), 0u);
  hxSteamRunCallbacks();
  ASSERT_EQ(manager.leaderboardFound[0], 1u);
  EXPECT_TRUE(Manager::uploadLeaderboardScore(&manager, 0, 50));
  EXPECT_TRUE(Manager::uploadLeaderboardScore(&manager, 0, 40));  // kept: not better
  // Index 1 was never registered, so the upload is refused.
  EXPECT_FALSE(Manager::uploadLeaderboardScore(&manager, 1, 50));
  int32_t best = 0;
  ASSERT_TRUE(hxSteamTestLeaderboardScore("fastest", &best));
  EXPECT_EQ(best, 50);
  // The board's upload method reaches the client as the call's b field.
  EXPECT_EQ(calls(hxSteamCallUploadLeaderboardScore)[0].b, uint64_t(hxSteamUploadKeepBest));
}

TEST_F(SteamServicesTest, ShutdownMakesALastStoreAndStopsTheClient) {
  frame();
  registerAchievements({"late"});
  Manager::unlockAchievement(&manager, 0);
  // Shutdown shuts down the controller, makes one last store of the owed unlock, then shuts down
  // the client, after which the client returns no statistics interface.
  Manager::shutdown(&manager);
  EXPECT_EQ(count(hxSteamCallCtlShutdown), 1u);
  EXPECT_EQ(count(hxSteamCallStoreStats), 1u);
  EXPECT_EQ(count(hxSteamCallShutdown), 1u);
  EXPECT_EQ(hxSteamGetUserStats(), nullptr);
  Manager::unlockAchievement(&manager, 0);  // nothing left to call
  Manager::storeStep(&manager);
  EXPECT_EQ(count(hxSteamCallStoreStats), 1u);

  // A new client session reads "late" as held, so the final store took effect.
  ASSERT_TRUE(hxSteamInit());
  hxSteamUserStatsApi* stats = hxSteamGetUserStats();
  hxSteamRequestCurrentStats(stats);
  hxSteamRunCallbacks();
  bool achieved = false;
  ASSERT_TRUE(hxSteamGetAchievement(stats, "late", &achieved));
  EXPECT_TRUE(achieved);
}

TEST_F(SteamServicesTest, AManagerGoneWithALookupInFlightLeavesNoRegistrationBehind) {
  {
    // A second manager has its own input system, so the fixture's manager is left alone.
    hxInputSystem other;
    hxInputSystem::reset(&other);
    Manager leaving;
    Manager::startup(&leaving, &other);
    Manager::registerLeaderboard(&leaving, "board", hxSteamUploadKeepBest);
    // A lookup is in flight when leaving goes out of scope.
    ASSERT_NE(leaving.lookupCall, 0u);
  }
  // Destruction unregistered the pending call result and three callbacks.
  EXPECT_EQ(count(hxSteamCallUnregisterCallResult), 1u);
  EXPECT_EQ(count(hxSteamCallUnregisterCallback), 3u);
  // The fixture's own manager still receives its statistics answer.
  hxSteamRunCallbacks();  // the answers find no one
  EXPECT_EQ(manager.statsReady, 1u);
}

}  // namespace
