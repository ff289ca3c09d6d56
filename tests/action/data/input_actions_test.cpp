/*
 * Checks what hxSetupInputActions builds on an input system and the calls it makes to a pad
 * provider, then how key, mouse and pad input reach the digital action masks of each pad. The
 * fixture installs a pad source that reports no pad, resets the input system, and sets the
 * recording provider before running the setup, so every declaration the setup makes lands in the
 * recorder. The tests then check the recorded call order, the contents of the three action sets,
 * each action's bound codes, and which set decides what a pressed key does. They also check that a
 * tap between two frames shows as a press on the next frame and as a release on the one after.
 * TearDown clears the pad source so later tests start without it.
 */
#include "action/data/input_actions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/core/input_system.h"
#include "platform/pad/pad.h"
#include "platform/window/window.h"

namespace {

// A pad provider that claims no pad and writes every declaration it receives, in order.
struct RecordingProvider {
  std::vector<std::string> calls;

  // The provider callbacks are captureless lambdas, so they can convert to plain function
  // pointers; they reach the recorder only through the user pointer, which this cast turns back
  // into a RecordingProvider.
  static std::vector<std::string>& log(void* user) { return static_cast<RecordingProvider*>(user)->calls; }
  hxPadProvider block() {
    hxPadProvider p{};
    p.registerActionSet = [](void* u, const char* name, uint32_t set) {
      log(u).push_back("set " + std::string(name) + " " + std::to_string(set));
    };
    p.registerDigitalAction = [](void* u, const char* name, uint32_t id) {
      log(u).push_back("digital " + std::string(name) + " " + std::to_string(id));
    };
    p.registerAnalogAction = [](void* u, const char* name, uint32_t index) {
      log(u).push_back("analog " + std::string(name) + " " + std::to_string(index));
    };
    p.activateActionSet = [](void* u, uint32_t pad, uint32_t set) {
      log(u).push_back("activate " + std::to_string(pad) + " " + std::to_string(set));
    };
    // The block keeps a raw pointer to this recorder, so the recorder must outlive any use of the
    // block; in the fixture it is a member that lives for the whole test.
    p.user = this;
    return p;
  }
};

// Indexed by action id, so entry 17 is ChangeWeaponNext; the first test builds its expected
// "digital <name> <id>" lines from this table in id order.
const char* const kNames[hxInputActionIdCount] = {
    "Pause",  "MenuUp", "MenuDown",    "MenuLeft",    "MenuRight",  "MenuConfirm",      "MenuCancel",
    "MoveUp", "MoveDown", "MoveLeft",  "MoveRight",   "Jump",       "Dodge",            "AttackLight",
    "AttackHeavy", "SlowMotion", "FastForward", "ChangeWeaponNext", "ChangeWeaponPrev", "ActivateWitchPower",
    "WitchFollow",
};

class InputActionsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hxPadSetSource(&noPads_);
    hxWndSetCursorPos(0, 0);
    hxInputSystem::reset(&input);
    input.provider = provider.block();
    hxSetupInputActions(&input);
  }
  void TearDown() override { hxPadSetSource(nullptr); }

  // Clears every key, then sets one bit for the code's offset from hxInputKeyCodeBase: an offset
  // of 13 sets bit 5 of byte 1. One frame at 60 Hz then turns the held keys into actions.
  void pressOnly(uint32_t code) {
    memset(input.keys, 0, sizeof(input.keys));
    const uint32_t key = code - hxInputKeyCodeBase;
    input.keys[key / 8] |= uint8_t(1u << (key % 8));
    hxInputSystem::beginFrame(&input, 1.0f / 60.0f);
  }
  bool down(uint32_t pad, hxInputActionId action) const { return (input.padActions[pad].digital >> action) & 1; }

  // Returns false for every pad, so no pad reading ever reaches the input system.
  hxPadSource noPads_{[](void*, uint32_t, hxPadReading*) { return false; }, nullptr, nullptr};
  RecordingProvider provider;
  hxInputSystem input;
};

TEST_F(InputActionsTest, DeclaresSetsActionsAndMoveInOrderAndActivatesMenusOnPadZero) {
  std::vector<std::string> expected = {"set MenuControls 0", "set CharacterControls 1", "set DrivingControls 2"};
  for (uint32_t id = 0; id < hxInputActionIdCount; ++id)
    expected.push_back("digital " + std::string(kNames[id]) + " " + std::to_string(id));
  expected.push_back("analog Move 0");
  expected.push_back("activate 0 0");
  EXPECT_EQ(provider.calls, expected);

  EXPECT_EQ(input.padCount, 1u);
  EXPECT_EQ(input.probeInterval, 3.0f);
  EXPECT_EQ(input.padActions[0].activeSet, int32_t(MenuControls));
  // Only pad zero gets an active set; every other pad keeps -1.
  for (uint32_t pad = 1; pad < hxInputPadCount; ++pad) EXPECT_EQ(input.padActions[pad].activeSet, -1);
}

TEST_F(InputActionsTest, SetsHoldTheirActions) {
  ASSERT_EQ(input.actionSetCount, 3u);
  const struct {
    std::vector<uint32_t> digital;
    uint32_t analogCount;
  } sets[] = {
      {{0, 1, 2, 3, 4, 5, 6}, 0},
      {{0, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}, 1},
      {{0, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, 1},
  };
  for (uint32_t s = 0; s < 3; ++s) {
    SCOPED_TRACE(s);
    const hxInputActionSet& set = input.actionSets[s];
    EXPECT_EQ(std::vector<uint32_t>(set.digital, set.digital + set.digitalCount), sets[s].digital);
    ASSERT_EQ(set.analogCount, sets[s].analogCount);
    if (set.analogCount) {
      EXPECT_EQ(set.analog[0], uint32_t(Input_Move));
    }
  }
}

TEST_F(InputActionsTest, EveryActionKeepsItsCodesInPromptOrder) {
  const std::vector<uint32_t> codes[hxInputActionIdCount] = {
      {8, 9, 134},          {47, 37, 68, 141},    {48, 38, 69, 137}, {49, 39, 4, 70, 119}, {50, 40, 5, 71, 122},
      {1, 67, 86},          {0, 78, 148},         {141, 68},         {137, 69},            {119, 70},
      {122, 71},            {1, 86, 128},         {0, 123, 129, 147}, {2, 67, 132, 146},   {3, 79, 131, 148},
      {48, 44, 144},        {47, 43, 121},        {5, 103},          {34, 104},            {4, 135},
      {32, 136},
  };
  ASSERT_EQ(input.digitalActionCount, uint32_t(hxInputActionIdCount));
  for (uint32_t id = 0; id < hxInputActionIdCount; ++id) {
    SCOPED_TRACE(kNames[id]);
    uint32_t bound[16];
    // Reads at most 16 codes into bound; n is how many were written, and the order is the prompt
    // order.
    const uint32_t n = hxInputSystem::getActionBinding(&input, 0, 0, id, bound, 16);
    EXPECT_EQ(std::vector<uint32_t>(bound, bound + n), codes[id]);
  }
  ASSERT_EQ(input.analogActionCount, 1u);
  EXPECT_EQ(input.analogActions[Input_Move].codeCount, 1u);
  EXPECT_EQ(input.analogActions[Input_Move].codes[0], 35u);
}

TEST_F(InputActionsTest, KeysActOnlyThroughTheActiveSetOfPadZero) {
  const uint32_t kEnter = 67, kSpace = 86, kN = 132;
  pressOnly(kN);  // bound to AttackLight alone, which menus do not hold
  EXPECT_EQ(input.padActions[0].digital, 0u);
  pressOnly(kEnter);
  EXPECT_EQ(input.padActions[0].digital, 1u << Input_MenuConfirm);
  for (uint32_t pad = 1; pad < hxInputPadCount; ++pad) EXPECT_EQ(input.padActions[pad].digital, 0u);

  // In combat Enter attacks and Space jumps.
  ASSERT_TRUE(hxInputSystem::activateActionSet(&input, 0, CharacterControls));
  // Once pad zero uses CharacterControls, the same Enter key maps to AttackLight. pressOnly clears
  // Enter before Space, so Jump comes alone.
  pressOnly(kEnter);
  EXPECT_TRUE(down(0, Input_AttackLight));
  pressOnly(kSpace);
  EXPECT_TRUE(down(0, Input_Jump));
  EXPECT_FALSE(down(0, Input_AttackLight));
}

// A press and release between two frames, of a key, a mouse button or a pad button, reaches the
// menus' actions: the next frame holds the action newly down, the one after releases it (what the
// menus act on).
TEST_F(InputActionsTest, ATapBetweenTwoFramesPressesThenReleasesItsAction) {
  struct Pad {
    hxPadReading reading{};
    // Only pad 0 exists. Pressed and released are cleared after each copy, so a tap reaches
    // exactly one frame.
    static bool read(void* user, uint32_t pad, hxPadReading* r) {
      if (pad != 0) return false;
      hxPadReading& held = static_cast<Pad*>(user)->reading;
      *r = held;
      held.pressed = held.released = 0;  // events are reported once
      return true;
    }
  } pad;
  const hxPadSource source{Pad::read, nullptr, &pad};
  hxPadSetSource(&source);
  struct Tap {
    const char* what;
    std::function<void()> tap;
    hxInputActionId action;
  };
  // Presses and releases the same key with no frame in between, so both events fall between two
  // beginFrame calls.
  const auto keyTap = [&](uint32_t key) {
    return [this, key] {
      hxInputSystem::keyDown(&input, key);
      hxInputSystem::keyUp(&input, key);
    };
  };
  const uint32_t kKeyDown = 15, kEnter = 13;
  const Tap taps[] = {
      {"Down", keyTap(kKeyDown), Input_MenuDown},
      {"Enter", keyTap(kEnter), Input_MenuConfirm},
      {"the right mouse button",
       [&] {
         hxInputSystem::mouseButtonDown(&input, MouseButtonRight);
         hxInputSystem::mouseButtonUp(&input, MouseButtonRight);
       },
       Input_MenuCancel},
      {"the pad's B button", [&] { pad.reading.pressed = pad.reading.released = 1u << hxPadButtonB; },
       Input_MenuConfirm},
  };
  for (const Tap& t : taps) {
    SCOPED_TRACE(t.what);
    hxInputSystem::beginFrame(&input, 0.5f);  // pad 0 is found at its first read
    t.tap();
    // The frame after the tap holds the action newly down: it is set in digital and absent from
    // previousDigital.
    hxInputSystem::beginFrame(&input, 0.5f);
    EXPECT_EQ(input.padActions[0].digital, 1u << t.action);
    EXPECT_EQ(input.padActions[0].previousDigital, 0u);
    // On the frame after that, the action has moved to previousDigital and is no longer down,
    // which the menus read as a release.
    hxInputSystem::beginFrame(&input, 0.5f);
    EXPECT_EQ(input.padActions[0].digital, 0u);
    EXPECT_EQ(input.padActions[0].previousDigital, 1u << t.action);
  }
}

}  // namespace
