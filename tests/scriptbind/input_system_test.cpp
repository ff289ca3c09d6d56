// The InputSystem script class over a fabricated input system (its landed fields set directly),
// with the pad stand-in's source recording the motor speeds that rumble sends.
#include "engine/core/input_system.h"

#include <cstring>
#include <string>
#include <vector>

#include "engine/scriptbind/class_fallbacks.h"
#include "platform/pad/pad.h"
#include "tests/support/script_host.h"

namespace {

// One rumble sent to the pad source: the pad index and the two motor speeds as sent. Defaulted
// equality lets a whole recorded list be compared at once.
struct Rumble {
  uint32_t pad;
  uint16_t left, right;
  bool operator==(const Rumble&) const = default;
};

// Pads 0 and 2 have controllers; every rumble is recorded.
struct RecordingPads {
  std::vector<Rumble> rumbles;
  // Every reading is blank; the return value marks only pads 0 and 2 as having a controller.
  static bool read(void*, uint32_t pad, hxPadReading* reading) {
    *reading = hxPadReading{};
    return pad == 0 || pad == 2;
  }
  // user is the RecordingPads given with the source; each call is appended in the order it
  // arrives.
  static void rumble(void* user, uint32_t pad, uint16_t low, uint16_t high) {
    static_cast<RecordingPads*>(user)->rumbles.push_back({pad, low, high});
  }
};

// Pad button bits that match the class's constants, where GamePadButtonCross is published as 4096.
constexpr uint16_t kCross = 0x1000, kCircle = 0x2000;

// Fixture over a zeroed hxInputSystem, exposed to scripts as global i, with RecordingPads
// installed as the pad source for the test's length.
class InputSystem : public EngineClassHostTest {
 protected:
  void SetUp() override {
    EngineClassHostTest::SetUp();
    const hxPadSource source{&RecordingPads::read, &RecordingPads::rumble, &pads};
    hxPadSetSource(&source);
    setGlobal("i", &input);
  }
  // The source is removed before the host goes, so no later test sends to these pads.
  void TearDown() override {
    hxPadSetSource(nullptr);
    EngineClassHostTest::TearDown();
  }

  // One update of pad 0's normalised record: now becomes before.
  void stepAnalog(const hxInputPadAnalog& now) {
    input.previousPadAnalog[0] = input.padAnalog[0];
    input.padAnalog[0] = now;
  }
  // Sets bit n of a packed bit array, at byte n / 8, bit n % 8; for 'A' (65) that is byte 8, bit
  // 1.
  static void setBit(uint8_t* bits, uint32_t n) { bits[n / 8] |= uint8_t(1u << (n % 8)); }

  // The arguments after the input system that a function takes.
  static std::string argumentsOf(const std::string& f) {
    // For example, isActionDigitalDown gets ", 0, 1", getMouseWheelDelta gets nothing and
    // getGamePadLeftTrigger gets ", 0".
    if (f.rfind("getMouse", 0) == 0) return "";
    if (f == "gamePadRumble") return ", 0, 1, 1, 1";
    if (f.find("Action") != std::string::npos || f == "isGamePadDown" || f == "isGamePadUp" ||
        f == "isGamePadJustDown" || f == "isGamePadJustUp")
      return ", 0, 1";
    return ", 0";
  }

  // Every motor speed that the input system sends to the pads.
  RecordingPads pads;
  // Zero-initialised; each test sets only the fields it reads.
  hxInputSystem input{};
};

// Walks the InputSystem table and counts its function and number values. The number count is
// written as three groups, and the spot checks below give sample values from them.
TEST_F(InputSystem, PublishesItsFunctionsAfterItsConstants) {
  lua_getglobal(host.L, "InputSystem");
  uint32_t functions = 0, numbers = 0;
  lua_pushnil(host.L);
  // lua_next pushes each key and value. Popping only the value leaves the key for the next step,
  // and the pop after the loop removes the table.
  while (lua_next(host.L, -2)) {
    functions += lua_type(host.L, -1) == LUA_TFUNCTION;
    numbers += lua_type(host.L, -1) == LUA_TNUMBER;
    lua_pop(host.L, 1);
  }
  lua_pop(host.L, 1);
  EXPECT_EQ(functions, 57u);
  EXPECT_EQ(numbers, 3u + 14u + 92u);
  expectAll({
      {"return InputSystem.MouseButtonLeft, InputSystem.MouseButtonMiddle, InputSystem.MouseButtonRight", "0,1,2"},
      {"return InputSystem.GamePadButtonDPadUp, InputSystem.GamePadButtonSelect, InputSystem.GamePadButtonRightShoulder, "
       "InputSystem.GamePadButtonCross, InputSystem.GamePadButtonTriangle",
       "1,32,512,4096,32768"},
      {"return InputSystem.KeyboardKeyUnknown, InputSystem.KeyboardKeyNumPad9, InputSystem.KeyboardKeyDelete, "
       "InputSystem.KeyboardKeyNumPadMultiple, InputSystem.KeyboardKeyApostrophe, InputSystem.KeyboardKeyF12",
       "0,10,19,22,35,47"},
      {"return InputSystem.KeyboardKey0, InputSystem.KeyboardKey9, InputSystem.KeyboardKeyUndefine0, "
       "InputSystem.KeyboardKeyUndefine2, InputSystem.KeyboardKeyA, InputSystem.KeyboardKeyZ, InputSystem.KeyboardKeyNum",
       "48,57,62,64,65,90,92"},
  });
}

TEST_F(InputSystem, DigitalTestsCompareNowWithBefore) {
  // Keys: A held since before, B new, C released; 91 has no name but reads like any code.
  setBit(input.frameKeys, 'A');
  setBit(input.previousKeys, 'A');
  setBit(input.frameKeys, 'B');
  setBit(input.previousKeys, 'C');
  setBit(input.frameKeys, 91);
  // Mouse: left held, right new, middle released.
  input.buttons = 0b101;
  input.previousButtons = 0b011;
  // Pad 0: Cross held, Circle released; action bits 1 (new) and 4 (released).
  input.padRaw[0].buttons = kCross;
  input.previousPadRaw[0].buttons = kCross | kCircle;
  input.padActions[0].digital = 0b10;
  input.padActions[0].previousDigital = 0b10000;
  const std::string k = "InputSystem.KeyboardKey";
  // The string '65' converts to the number 65, the value of KeyboardKeyA, so it reads A's bit.
  expectAll({
      {"local I = InputSystem return I.isKeyDown(i, I.KeyboardKeyA), I.isKeyUp(i, I.KeyboardKeyA), "
       "I.isKeyJustDown(i, I.KeyboardKeyA), I.isKeyJustUp(i, I.KeyboardKeyA)",
       "true,false,false,false"},
      {"local I = InputSystem return I.isKeyJustDown(i, I.KeyboardKeyB), I.isKeyJustUp(i, I.KeyboardKeyC), "
       "I.isKeyUp(i, I.KeyboardKeyC), I.isKeyDown(i, 91), I.isKeyDown(i, '65')",
       "true,true,true,true,true"},
      {"return InputSystem.isMouseDown(i, 0), InputSystem.isMouseJustDown(i, 0), InputSystem.isMouseJustDown(i, 2), "
       "InputSystem.isMouseJustUp(i, 1), InputSystem.isMouseUp(i, 1)",
       "true,false,true,true,true"},
      // Button b is bit b mod 32 of the byte: 32 is the left button, 8-31 and -1 are never down.
      {"return InputSystem.isMouseDown(i, 32), InputSystem.isMouseDown(i, 8), InputSystem.isMouseUp(i, 8), "
       "InputSystem.isMouseDown(i, -1), InputSystem.isMouseJustUp(i, 31)",
       "true,false,true,false,false"},
      // A mask answers for any of its buttons; mask 0 is never down and always up.
      {"return InputSystem.isGamePadDown(i, 0, 0), InputSystem.isGamePadUp(i, 0, 0), "
       "InputSystem.isGamePadJustDown(i, 0, 0), InputSystem.isGamePadJustUp(i, 0, 0)",
       "false,true,false,false"},
      {"local I = InputSystem local m = I.GamePadButtonCross + I.GamePadButtonCircle "
       "return I.isGamePadDown(i, 0, m), I.isGamePadUp(i, 0, m), I.isGamePadJustUp(i, 0, m), I.isGamePadJustDown(i, 0, m)",
       "true,false,true,false"},
      {"local I = InputSystem return I.isGamePadUp(i, 0, I.GamePadButtonCircle), "
       "I.isGamePadJustUp(i, 0, I.GamePadButtonCross), I.isGamePadDown(i, 0, I.GamePadButtonSquare)",
       "true,false,false"},
      // Action a is bit a mod 32: 33 tests bit 1.
      {"return InputSystem.isActionDigitalDown(i, 0, 33), InputSystem.isActionDigitalJustDown(i, 0, 1), "
       "InputSystem.isActionDigitalJustUp(i, 0, 4), InputSystem.isActionDigitalUp(i, 0, 4), "
       "InputSystem.isActionDigitalDown(i, 0, 0)",
       "true,true,true,true,false"},
  });
  // Only Circle is down now, yet the Cross-or-Circle mask still reads down.
  input.padRaw[0].buttons = kCircle;  // either button of the mask is enough
  EXPECT_EQ(run("return InputSystem.isGamePadDown(i, 0, InputSystem.GamePadButtonCross + InputSystem.GamePadButtonCircle)"),
            "true");
}

TEST_F(InputSystem, TriggersAreJustPressedAtHalfForOneUpdate) {
  // Each step makes the last reading the previous one. A trigger is just down only on the step
  // where it rises from below 0.5 to 0.5, and just up on the step where it falls back.
  const std::string chunk =
      "local I = InputSystem return I.isGamePadJustDownTriggerLeft(i, 0), I.isGamePadJustUpTriggerLeft(i, 0), "
      "I.isGamePadJustDownTriggerRight(i, 0)";
  stepAnalog({0.4f, 0, 0, 0, 0, 0});
  EXPECT_EQ(run(chunk), "false,false,false");
  stepAnalog({0.5f, 0, 0, 0, 0, 0});
  EXPECT_EQ(run(chunk), "true,false,false");
  stepAnalog({0.5f, 0, 0, 0, 0, 0});
  // Held at 0.5 for a second step, neither test fires.
  EXPECT_EQ(run(chunk), "false,false,false");
  // The second field is the right trigger: in the same step the left falls below half and the
  // right reaches it.
  stepAnalog({0.4f, 0.5f, 0, 0, 0, 0});
  EXPECT_EQ(run(chunk), "false,true,true");
}

TEST_F(InputSystem, EachStickDirectionHasItsZone) {
  struct Direction {
    const char* name;
    // Member pointer to the axis that the direction moves, and the sign that points it that way.
    float hxInputPadAnalog::*axis;
    float sign;
  };
  const Direction directions[] = {
      {"ThumbLeftUp", &hxInputPadAnalog::leftY, 1},     {"ThumbLeftDown", &hxInputPadAnalog::leftY, -1},
      {"ThumbLeftLeft", &hxInputPadAnalog::leftX, -1},  {"ThumbLeftRight", &hxInputPadAnalog::leftX, 1},
      {"ThumbRightUp", &hxInputPadAnalog::rightY, 1},   {"ThumbRightDown", &hxInputPadAnalog::rightY, -1},
      {"ThumbRightLeft", &hxInputPadAnalog::rightX, -1}, {"ThumbRightRight", &hxInputPadAnalog::rightX, 1},
  };
  // Which of the sixteen tests answer true, as names.
  const auto answers = [&]() {
    // Builds one chunk that asks all sixteen just-down and just-up stick tests. It returns the
    // names of those that answered true, each followed by a space.
    std::string chunk = "local I, s = InputSystem, ''";
    for (const Direction& d : directions)
      for (const char* kind : {"JustDown", "JustUp"})
        chunk += std::string(" if I.isGamePad") + kind + d.name + "(i, 0) then s = s .. '" + kind + d.name + " ' end";
    return run(chunk + " return s");
  };
  // Two steps at 0.4 settle both records below the zone, one step at 0.5 enters it, a held step
  // fires nothing, and a step back to 0.4 leaves it. Only the moved direction may answer.
  for (const Direction& d : directions) {
    hxInputPadAnalog a{};
    a.*d.axis = 0.4f * d.sign;
    stepAnalog(a);
    stepAnalog(a);
    EXPECT_EQ(answers(), "") << d.name;
    a.*d.axis = 0.5f * d.sign;
    stepAnalog(a);
    EXPECT_EQ(answers(), std::string("JustDown") + d.name + " ") << d.name;
    stepAnalog(a);
    EXPECT_EQ(answers(), "") << d.name;
    a.*d.axis = 0.4f * d.sign;
    stepAnalog(a);
    EXPECT_EQ(answers(), std::string("JustUp") + d.name + " ") << d.name;
  }
}

TEST_F(InputSystem, ValuesAreTheLandedRecordsFields) {
  input.screenX = -20;
  input.screenY = 1080;
  input.relativeX = 5;
  input.relativeY = -7;
  input.deltaX = 3;
  input.deltaY = -4;
  input.wheel = -1.5f;
  // Pad 1 is connected and pad 2 only claimed, yet both read as connected.
  input.padConnected[1] = 1;
  input.padClaimed[2] = 1;
  // Raw fields in order: buttons, left and right trigger, then left X, left Y, right X, right Y,
  // as the raw getters return them.
  input.padRaw[3] = {0, 255, 31, -32768, 32767, -1, 2};
  // Normalised record: the two triggers, then the X and Y of each stick.
  input.padAnalog[3] = {0.25f, 1.0f, -1.0f, 0.75f, 0.1f, -0.2f};
  input.padActions[3].analog[15] = {0.3f, -0.6f};
  // Floats print with their single-precision rounding, so 0.1f reads back as 0.100000001.
  expectAll({
      {"return InputSystem.getMouseAbsolutePos(i)", "-20,1080"},
      {"return InputSystem.getMouseRelativePos(i)", "5,-7"},
      {"return InputSystem.getMouseMovedDelta(i)", "3,-4"},
      {"return InputSystem.getMouseWheelDelta(i)", "-1.5"},
      {"local I = InputSystem return I.isGamePadConnected(i, 0), I.isGamePadConnected(i, 1), "
       "I.isGamePadConnected(i, 2), I.isGamePadConnected(i, 3)",
       "false,true,true,false"},
      {"local I = InputSystem return I.getGamePadLeftTrigger(i, 3), I.getGamePadRightTrigger(i, 3), "
       "I.getGamePadLeftThumbX(i, 3), I.getGamePadLeftThumbY(i, 3), I.getGamePadRightThumbX(i, 3), "
       "I.getGamePadRightThumbY(i, 3)",
       "255,31,-32768,32767,-1,2"},
      {"local I = InputSystem return I.getGamePadAnalogLeftTrigger(i, 3), I.getGamePadAnalogRightTrigger(i, 3), "
       "I.getGamePadAnalogLeftThumbX(i, 3), I.getGamePadAnalogLeftThumbY(i, 3), I.getGamePadAnalogRightThumbX(i, 3), "
       "I.getGamePadAnalogRightThumbY(i, 3)",
       "0.25,1,-1,0.75,0.100000001,-0.200000003"},
      {"return InputSystem.getActionAnalogX(i, 3, 15), InputSystem.getActionAnalogY(i, 3, 15)",
       "0.300000012,-0.600000024"},
  });
}

TEST_F(InputSystem, CharactersTestTheFirstByteOfTheText) {
  // Character bits set: byte 0, 'q' and byte 200.
  setBit(input.frameChars, 0);
  setBit(input.frameChars, 'q');
  setBit(input.frameChars, 200);
  // Only the first byte counts, so 'qx' tests q. The test is case-sensitive, so 'Q' reads false,
  // and '\\200' is Lua's decimal escape for byte 200.
  expectAll({
      {"return InputSystem.isCharJustUp(i, 'q'), InputSystem.isCharJustUp(i, 'qx'), InputSystem.isCharJustUp(i, 'Q')",
       "true,true,false"},
      {"return InputSystem.isCharJustUp(i, ''), InputSystem.isCharJustUp(i, '\\200'), InputSystem.isCharJustUp(i, {})",
       "true,true,true"},
      {"return InputSystem.isCharJustUp(i, '\\201'), InputSystem.isCharJustUp(i, 5)", "false,false"},
  });
}

TEST_F(InputSystem, MovedDeltaIsZeroWhileTheWindowIsInactive) {
  // With tracking off, the frame begun after reset drops the delta that was set just before it.
  hxInputSystem::reset(&input);
  input.deltaX = 12;
  input.deltaY = -9;
  input.tracking = 0;
  hxInputSystem::beginFrame(&input, 1.0f / 60);
  EXPECT_EQ(run("return InputSystem.getMouseMovedDelta(i)"), "0,0");
}

// Every index out of its range reads as an empty state, even where memory past the arrays is
// set, and whatever the state of the pads in range.
TEST_F(InputSystem, OutOfRangeIndicesReadAsAnEmptyState) {
  // Every in-range pad is filled with set values, so a read that strayed past the arrays or fell
  // back to a real pad would show them.
  for (uint32_t pad = 0; pad < hxInputPadCount; ++pad) {
    input.padConnected[pad] = input.padClaimed[pad] = 1;
    input.padRaw[pad] = {0xFFFF, 255, 255, 100, 100, 100, 100};
    input.padAnalog[pad] = {1, 1, 1, 1, 1, 1};
    input.padActions[pad].digital = 0xFFFFFFFF;
    for (hxInputAnalogValue& v : input.padActions[pad].analog) v = {1, 1};
  }
  // Every key and character bit is set as well.
  memset(input.frameKeys, 0xFF, sizeof input.frameKeys);
  memset(input.frameChars, 0xFF, sizeof input.frameChars);
  const std::string I = "return InputSystem.";
  // Pads 4, -1 and 1000000 each lie outside the pad range. Every read gives false, 0 or the up
  // state.
  for (const char* pad : {"4", "-1", "1000000"}) {
    const std::string p = pad;
    expectAll({
        {(I + "isGamePadConnected(i, " + p + ")").c_str(), "false"},
        {(I + "isGamePadDown(i, " + p + ", 65535), InputSystem.isGamePadUp(i, " + p + ", 65535)").c_str(), "false,true"},
        {(I + "isGamePadJustDown(i, " + p + ", 1), InputSystem.isGamePadJustUp(i, " + p + ", 1)").c_str(), "false,false"},
        {(I + "isGamePadJustDownTriggerLeft(i, " + p + "), InputSystem.isGamePadJustUpThumbRightUp(i, " + p + ")").c_str(),
         "false,false"},
        {(I + "getGamePadAnalogLeftTrigger(i, " + p + "), InputSystem.getGamePadRightThumbY(i, " + p + ")").c_str(), "0,0"},
        {(I + "isActionDigitalDown(i, " + p + ", 0), InputSystem.isActionDigitalUp(i, " + p + ", 0)").c_str(),
         "false,true"},
        {(I + "getActionAnalogX(i, " + p + ", 0), InputSystem.getActionAnalogY(i, " + p + ", 0)").c_str(), "0,0"},
    });
  }
  // Key 127 is the last in range and reads its set bit, while 128, -1 and 1000 never read down.
  // Action analog 15 is in range; 16 and -1 read 0.
  expectAll({
      {"return InputSystem.isKeyDown(i, 127), InputSystem.isKeyDown(i, 128), InputSystem.isKeyUp(i, 128)",
       "true,false,true"},
      {"return InputSystem.isKeyDown(i, -1), InputSystem.isKeyJustUp(i, -1), InputSystem.isKeyJustDown(i, 1000)",
       "false,false,false"},
      {"return InputSystem.getActionAnalogX(i, 0, 15), InputSystem.getActionAnalogX(i, 0, 16), "
       "InputSystem.getActionAnalogY(i, 0, -1)",
       "1,0,0"},
  });
}

TEST_F(InputSystem, RumbleIsClampedSentToConnectedPadsAndStopsWhenItRunsOut) {
  hxInputSystem::reset(&input);
  input.tracking = 0;  // no cursor to follow
  input.padConnected[0] = 1;
  // Speeds are clamped to 0 to 1: 2 stores right as 1 and -1 stores left as 0. The connected pad
  // is sent left 0 and right at the full 65535.
  run("InputSystem.gamePadRumble(i, 0, 2, -1, 0.5)");
  EXPECT_EQ(input.vibration[0].right, 1.0f);
  EXPECT_EQ(input.vibration[0].left, 0.0f);
  EXPECT_EQ(input.vibration[0].remaining, 0.5f);
  EXPECT_EQ(pads.rumbles, (std::vector<Rumble>{{0, 0, 65535}}));

  // A disconnected pad stores its record and is sent nothing.
  run("InputSystem.gamePadRumble(i, 1, '0.25', 0.5, 3)");
  EXPECT_EQ(input.vibration[1].right, 0.25f);
  EXPECT_EQ(input.vibration[1].remaining, 3.0f);
  EXPECT_EQ(pads.rumbles.size(), 1u);

  // The motors stop at the update whose count reaches 0.
  hxInputSystem::beginFrame(&input, 0.25f);
  EXPECT_EQ(pads.rumbles.size(), 1u);
  hxInputSystem::beginFrame(&input, 0.25f);
  EXPECT_EQ(pads.rumbles, (std::vector<Rumble>{{0, 0, 65535}, {0, 0, 0}}));
  EXPECT_EQ(input.vibration[0].remaining, 0.0f);

  // A pad that does not exist: nothing stored, nothing sent, logged.
  hxInputSystem before;
  memcpy(&before, &input, sizeof input);
  log.clear();
  run("InputSystem.gamePadRumble(i, 4, 1, 1, 1) InputSystem.gamePadRumble(i, -1, 1, 1, 1)");
  EXPECT_EQ(memcmp(&before, &input, sizeof input), 0);
  EXPECT_EQ(pads.rumbles.size(), 2u);
  // One log line for each refused call.
  EXPECT_EQ(log.count(), 2u);
}

TEST_F(InputSystem, WithoutAnInputSystemEveryFunctionGivesItsFallback) {
  // A userdata one byte smaller than hxInputSystem, so it must be refused like a missing system.
  lua_newuserdata(host.L, sizeof(hxInputSystem) - 1);
  lua_setglobal(host.L, "small");
  uint32_t count = 0;
  const hxScriptFallback* fallbacks = hxScriptInputSystemFallbacks(&count);
  // One fallback for each published function, matching the 57 functions counted in the first test.
  ASSERT_EQ(count, 57u);
  // Each function is tried with NULL, the undersized userdata and an object of another class as
  // its first argument, followed by the arguments that argumentsOf gives it.
  expectFallbacks("InputSystem", fallbacks, count, {"NULL", "small", "Vector3Perm.create()"}, argumentsOf);
}

}  // namespace
