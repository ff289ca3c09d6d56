/*
 * Tests hxInputSystem's frame step, action bindings, vibration and world-step copy against a fake
 * pad layer. FakePads is installed through hxPadSetSource. It turns XInput-shaped records into pad
 * readings and counts every read and rumble. InputTest installs it and resets the input system
 * before each test, then removes the source afterwards. Tests drive keys, mouse buttons, the
 * cursor and pads, call beginFrame, and check the current and previous-frame fields. The world
 * tests feed a second hxInputSystem from the first through copyFrom, one call per world step.
 */
#include "engine/core/input_system.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/pad/pad.h"
#include "platform/window/window.h"
#include "tests/support/log_capture.h"

namespace {

// One motor command as recorded, left then right; defaulted equality lets tests compare whole
// vectors of commands.
struct Rumble {
  uint32_t pad;
  uint16_t left, right;
  bool operator==(const Rumble&) const = default;
};

// Pads as a test wants them, in the pad layer's own units, with every read and rumble counted.
struct FakePads {
  // connected decides whether read succeeds; readings holds what the next read returns.
  bool connected[hxPadMaxCount] = {};
  hxPadReading readings[hxPadMaxCount] = {};
  // Counts every read call per pad, including reads of a disconnected pad, so tests can prove a
  // pad was or was not polled.
  uint32_t reads[hxPadMaxCount] = {};
  std::vector<Rumble> rumbles;

  // Callback for the pad source: user is the FakePads passed in the source, pad indexes its arrays
  // directly.
  static bool read(void* user, uint32_t pad, hxPadReading* r) {
    auto* self = static_cast<FakePads*>(user);
    // Counted before the connection check, so failed reads of an unplugged pad are counted too.
    ++self->reads[pad];
    // A disconnected pad returns false and leaves *r untouched.
    if (!self->connected[pad]) return false;
    *r = self->readings[pad];
    // Presses and releases are reported once.
    self->readings[pad].pressed = self->readings[pad].released = 0;
    return true;
  }
  // Appends in call order; low goes to Rumble.left and high to Rumble.right.
  static void rumble(void* user, uint32_t pad, uint16_t low, uint16_t high) {
    static_cast<FakePads*>(user)->rumbles.push_back({pad, low, high});
  }

  // Trigger axis values that the pad layer reports as each raw byte; built once, before a test
  // installs its source, by reading through the pad layer with a probe source.
  static const int16_t* triggerAxes();

  // Connects pad with the given XInput-shaped record (y up; y of -32768 cannot be made).
  void set(uint32_t pad, const hxInputPadRaw& raw) {
    // Index b is the pad layer's button bit and the entry is the record bit that sets it; a zero
    // entry means that button is never set from a record.
    static const uint16_t masks[hxPadButtonCount] = {0x1000, 0x2000, 0x4000, 0x8000, 0x0020, 0,      0x0010, 0x0040,
                                                     0x0080, 0x0100, 0x0200, 0x0001, 0x0002, 0x0004, 0x0008};
    hxPadReading r{};
    for (uint32_t b = 0; b < hxPadButtonCount; ++b)
      if (masks[b] & raw.buttons) r.buttons |= 1u << b;
    r.axes[hxPadAxisLeftX] = raw.leftX;
    // The pad layer's y points the other way, so y is negated: a record y of 20728 becomes axis
    // -20728.
    r.axes[hxPadAxisLeftY] = int16_t(-raw.leftY);
    r.axes[hxPadAxisRightX] = raw.rightX;
    r.axes[hxPadAxisRightY] = int16_t(-raw.rightY);
    // Triggers go through the probed table so the pad layer reads back the same byte, e.g. record
    // 255 becomes the smallest axis that reads as 255.
    r.axes[hxPadAxisLeftTrigger] = triggerAxes()[raw.leftTrigger];
    r.axes[hxPadAxisRightTrigger] = triggerAxes()[raw.rightTrigger];
    connected[pad] = true;
    readings[pad] = r;
  }
};

// Builds the table on the first call only; later calls return the same static array without
// touching the pad source.
const int16_t* FakePads::triggerAxes() {
  static int16_t axes[256];
  static bool built = false;
  if (built) return axes;
  // Static so the captureless probe lambda, which must convert to a plain function pointer, can
  // reach it.
  static int16_t probed;
  const hxPadSource probe{[](void*, uint32_t, hxPadReading* r) {
                            *r = hxPadReading{};
                            r->axes[hxPadAxisLeftTrigger] = probed;
                            return true;
                          },
                          nullptr, nullptr};
  // Replaces whatever source is installed; it is cleared again at the end, so callers must install
  // their own source afterwards.
  hxPadSetSource(&probe);
  const auto read = [](int32_t axis) {
    probed = int16_t(axis);
    hxPadState s{};
    // The probe ignores the pad number, so any valid pad works; only the left trigger value is
    // used.
    hxPadGetState(3, &s);
    return s.gamepad.leftTrigger;
  };
  // Binary search over 0..32767 for the first axis whose reading is at least raw. It relies on the
  // reading never dropping as the axis grows. If no axis reaches raw, low ends at 32767.
  for (int32_t raw = 0; raw < 256; ++raw) {  // the smallest axis that reads as raw
    int32_t low = 0, high = 32767;
    while (low < high) {
      const int32_t mid = (low + high) / 2;
      if (read(mid) < raw)
        low = mid + 1;
      else
        high = mid;
    }
    axes[raw] = int16_t(low);
  }
  // Leaves no source installed, which is why SetUp builds the table before installing its own.
  hxPadSetSource(nullptr);
  built = true;
  return axes;
}

class InputTest : public ::testing::Test {
 protected:
  // Order matters: building the table would swap the source and then set it to null, undoing the
  // fake.
  void SetUp() override {
    FakePads::triggerAxes();
    hxPadSource source{&FakePads::read, &FakePads::rumble, &pads};
    hxPadSetSource(&source);
    // Each test starts from defaults; the cursor is put at the origin so relative and delta values
    // start from 0.
    hxInputSystem::reset(&input);
    hxWndSetCursorPos(0, 0);
  }
  void TearDown() override { hxPadSetSource(nullptr); }

  void setPad(uint32_t pad, const hxInputPadRaw& raw) {
    pads.set(pad, raw);
    // Pads come and go only at a probe; the tests want them read now.
    input.padConnected[pad] = 1;
  }
  void pressKey(uint32_t key) { hxInputSystem::keyDown(&input, key); }
  void releaseKey(uint32_t key) { hxInputSystem::keyUp(&input, key); }
  // Bit key%8 of byte key/8: key 66 is bit 2 of byte 8.
  static bool keyBit(const uint8_t* bits, uint32_t key) { return (bits[key / 8] >> (key % 8)) & 1; }

  // One digital action per code list, all in set 0, active on pad 0.
  void bindSet(const std::vector<std::vector<uint32_t>>& actions) {
    // Each action index is the current digitalActionCount, so every binding appends a new action.
    std::vector<uint32_t> indices;
    for (const auto& codes : actions) {
      indices.push_back(input.digitalActionCount);
      hxInputSystem::setActionBinding(&input, "action", input.digitalActionCount, uint32_t(codes.size()), codes.data());
    }
    // addActionSet returns the number of sets, so 1 confirms this is the only set.
    ASSERT_EQ(hxInputSystem::addActionSet(&input, "set", uint32_t(indices.size()), indices.data(), 0, nullptr), 1u);
    ASSERT_TRUE(hxInputSystem::activateActionSet(&input, 0, 0));
  }

  FakePads pads;
  hxInputSystem input;
};

// Stick values are cut to 0 up to 8689. Above that, (raw-8689) is divided by 24078 on the positive
// side and by 24079 on the negative side. The magnitude is raised to the exponent and the sign
// kept. Triggers are 0 up to 30 and (raw-30)/225 above.
TEST(InputCurves, SticksHaveADeadZoneAndTriggersAThreshold) {
  struct StickCase {
    int16_t raw;
    float exponent;
    float expected;
  };
  // 20728 gives 12039/24078 = 0.5 and squares to 0.25; -20728 gives -12039/24079, squared with its
  // sign kept.
  const StickCase sticks[] = {
      {0, 1.0f, 0.0f},         {8689, 1.0f, 0.0f},
      {-8689, 1.0f, 0.0f},     {8690, 1.0f, 1.0f / 24078.0f},
      {-8690, 1.0f, -1.0f / 24079.0f}, {32767, 1.0f, 1.0f},
      {-32768, 1.0f, -1.0f},   {20728, 1.0f, 0.5f},
      {20728, 2.0f, 0.25f},    {-20728, 2.0f, -(12039.0f / 24079.0f) * (12039.0f / 24079.0f)},
  };
  for (const StickCase& c : sticks) {
    SCOPED_TRACE(c.raw);
    EXPECT_FLOAT_EQ(hxInputSystem::applyStickCurve(c.raw, c.exponent), c.expected);
  }
  // A second check on the same value by magnitude: 1/24078 is about 4.153e-5.
  EXPECT_NEAR(hxInputSystem::applyStickCurve(8690, 1.0f), 4.15e-5f, 1e-7f);

  // 31 gives 1/225, 142 gives 112/225 and 255 gives 225/225 = 1.
  const struct {
    uint8_t raw;
    float expected;
  } triggers[] = {{0, 0.0f}, {30, 0.0f}, {31, 1.0f / 225.0f}, {142, 112.0f / 225.0f}, {255, 1.0f}};
  for (const auto& c : triggers) {
    SCOPED_TRACE(int(c.raw));
    EXPECT_FLOAT_EQ(hxInputSystem::applyTriggerCurve(c.raw), c.expected);
  }
}

TEST(InputReset, SetsTheDefaults) {
  hxInputSystem input;
  // Filling every byte with 0xAB proves reset writes each default itself instead of relying on
  // zeroed memory.
  memset(&input, 0xAB, sizeof(input));
  hxInputSystem::reset(&input);
  EXPECT_EQ(input.tracking, 1u);
  EXPECT_EQ(input.vibrationEnabled, 1u);
  EXPECT_EQ(input.padCount, 4u);
  EXPECT_EQ(input.probeInterval, 1.5f);
  for (const hxInputPadActions& p : input.padActions) EXPECT_EQ(p.activeSet, -1);
  EXPECT_EQ(input.provider.claimsPad, nullptr);
  EXPECT_EQ(input.provider.user, nullptr);
  EXPECT_EQ(input.digitalActionCount, 0u);
  EXPECT_EQ(input.keys[3], 0u);
}

// Window origin 100,100 with the cursor at 150,130 gives a relative cursor of 50,30.
TEST_F(InputTest, StartupTakesTheWindowOriginAndCursorAndShutdownStopsTheMotors) {
  hxWndSetCursorPos(150, 130);
  hxInputSystem::startup(&input, 100, 100);
  EXPECT_EQ(input.clientX, 100);
  EXPECT_EQ(input.screenX, 150);
  EXPECT_EQ(input.relativeX, 50);
  EXPECT_EQ(input.relativeY, 30);
  EXPECT_EQ(input.padCount, 4u);

  setPad(1, hxInputPadRaw{});
  // The rumble log is cleared after this call so that only the command sent by shutdown is
  // checked.
  hxInputSystem::setVibration(&input, 1, 1.0f, 1.0f, 0.0f);
  pads.rumbles.clear();
  hxInputSystem::shutdown(&input);
  EXPECT_EQ(pads.rumbles, (std::vector<Rumble>{{1, 0, 0}}));
  EXPECT_EQ(input.vibration[1].right, 0.0f);
}

// Cursor 15,27 minus client 10,20 gives relative 5,7; the delta is 5 because the previous relative
// x was 0.
TEST_F(InputTest, FrameStepMovesKeysCharactersButtonsWheelAndCursor) {
  input.clientX = 10;
  input.clientY = 20;
  pressKey(66);
  input.typedChars[200 / 8] |= 1u << (200 % 8);  // codes above 127 are kept too
  input.liveButtons = 1u << MouseButtonRight;
  input.wheelAccumulated = 2.0f;
  hxWndSetCursorPos(15, 27);
  hxInputSystem::beginFrame(&input, 1.0f / 60.0f);
  EXPECT_TRUE(keyBit(input.frameKeys, 66));
  EXPECT_FALSE(keyBit(input.previousKeys, 66));
  EXPECT_TRUE(keyBit(input.frameChars, 200));
  EXPECT_FALSE(keyBit(input.typedChars, 200));
  EXPECT_EQ(input.buttons, 1u << MouseButtonRight);
  EXPECT_EQ(input.wheel, 2.0f);
  EXPECT_EQ(input.wheelAccumulated, 0.0f);
  // The wheel takes the accumulated value and the accumulator is cleared, so the second frame
  // reads 0.
  EXPECT_EQ(input.relativeX, 5);
  EXPECT_EQ(input.relativeY, 7);
  EXPECT_EQ(input.deltaX, 5);

  hxWndSetCursorPos(18, 27);
  hxInputSystem::beginFrame(&input, 1.0f / 60.0f);
  EXPECT_TRUE(keyBit(input.previousKeys, 66));
  EXPECT_FALSE(keyBit(input.frameChars, 200));  // a character lasts one frame
  EXPECT_EQ(input.wheel, 0.0f);
  // 18-10 is a relative x of 8, against 5 before, giving a delta of 3; y stays at 7, giving 0.
  EXPECT_EQ(input.deltaX, 3);
  EXPECT_EQ(input.deltaY, 0);

  // Without tracking the cursor is not followed and the delta is 0.
  input.tracking = 0;
  hxWndSetCursorPos(40, 40);
  hxInputSystem::beginFrame(&input, 1.0f / 60.0f);
  EXPECT_EQ(input.deltaX, 0);
  // The relative x stays at 8 from the frame before, although the cursor is now at 40.
  EXPECT_EQ(input.relativeX, 8);
}

// What the frames after a sequence of presses and releases read of a key, a mouse button and a
// pad button, and of a digital action bound to each: a press between two frames is down (and new)
// in the next frame however soon it was released, and up in the frame after.
TEST_F(InputTest, APressBetweenTwoFramesIsSeenInTheNextFrame) {
  enum Event { Down, Up };
  struct Case {
    const char* what;
    std::vector<std::vector<Event>> beforeFrame;  // the events before each frame
    std::vector<const char*> frames;              // what each frame reads
  };
  // Each entry pairs the events before each frame with the expected reading of that frame; both
  // lists have one entry per frame.
  const Case cases[] = {
      {"a tap", {{Down, Up}, {}, {}}, {"down new", "up released", "up"}},
      {"two taps count as one press", {{Down, Up, Down, Up}, {}}, {"down new", "up released"}},
      {"held over three frames", {{Down}, {}, {}, {Up}}, {"down new", "down", "down", "up released"}},
      {"released and pressed again between two frames", {{Down}, {Up, Down}, {}, {Up}},
       {"down new", "up released", "down new", "up released"}},
      {"tapped again before its release was seen", {{Down, Up}, {Down, Up}, {}, {}},
       {"down new", "up released", "down new", "up released"}},
  };
  // kEscape is a raw key number, offset by hxInputKeyCodeBase when bound; kA is the pad layer's
  // button index, bound as code 0.
  constexpr uint32_t kEscape = 27, kA = hxPadButtonA;
  struct Device {
    const char* what;
    uint32_t code;  // bound to digital action 0
    std::function<void(Event)> change;
    std::function<bool(const hxInputSystem&, bool previous)> read;
  };
  const Device devices[] = {
      {"Escape", hxInputKeyCodeBase + kEscape, [&](Event e) { e == Down ? pressKey(kEscape) : releaseKey(kEscape); },
       [](const hxInputSystem& in, bool previous) {
         return keyBit(previous ? in.previousKeys : in.frameKeys, kEscape);
       }},
      {"the right mouse button", uint32_t(hxInputCodeFirstMouse) + MouseButtonRight,
       [&](Event e) {
         (e == Down ? hxInputSystem::mouseButtonDown : hxInputSystem::mouseButtonUp)(&input, MouseButtonRight);
       },
       [](const hxInputSystem& in, bool previous) {
         return (((previous ? in.previousButtons : in.buttons) >> MouseButtonRight) & 1) != 0;
       }},
      {"pad 0's A button", 0,
       [&](Event e) {
         hxPadReading& r = pads.readings[0];
         r.buttons = e == Down ? 1u << kA : 0;
         (e == Down ? r.pressed : r.released) |= 1u << kA;
       },
       [](const hxInputSystem& in, bool previous) {
         return ((previous ? in.previousPadRaw : in.padRaw)[0].buttons & hxPadMaskA) != 0;
       }},
  };
  for (const Device& device : devices)
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(device.what) + ": " + c.what);
      // Everything is rebuilt per device and case, so no state or edge bit carries over between
      // cases.
      hxInputSystem::reset(&input);
      pads = FakePads{};
      setPad(0, {});
      bindSet({{device.code}});
      std::vector<std::string> read;
      for (const std::vector<Event>& events : c.beforeFrame) {
        for (Event e : events) device.change(e);
        hxInputSystem::beginFrame(&input, 0.5f);
        const bool now = device.read(input, false), before = device.read(input, true);
        // "new" marks down now but up before; "released" marks up now but down before.
        read.push_back(std::string(now ? "down" : "up") + (now && !before ? " new" : "") +
                       (!now && before ? " released" : ""));
        const hxInputPadActions& action = input.padActions[0];
        EXPECT_EQ((action.digital & 1u) != 0, now);
        EXPECT_EQ((action.previousDigital & 1u) != 0, before);
      }
      EXPECT_EQ(read, std::vector<std::string>(c.frames.begin(), c.frames.end()));
    }
}

TEST_F(InputTest, ConnectedPadsAreReadEveryFrameAndDisconnectedOnesInTurn) {
  // Fields in order: buttons, left and right trigger, left x and y, right x and y.
  hxInputPadRaw raw{hxPadMaskA, 255, 30, 32767, -8690, 8689, 20728};
  pads.set(0, raw);
  pads.set(2, raw);
  const float dt = 1.0f;  // the probe steps every second frame with the 1.5 s interval
  // Frame 1 probes pad 0 (the timer starts at 0); the timer then reaches 1.0.
  hxInputSystem::beginFrame(&input, dt);
  EXPECT_EQ(input.padConnected[0], 1u);
  EXPECT_EQ(input.padConnected[2], 0u);
  EXPECT_EQ(pads.reads[2], 0u);
  const hxInputPadAnalog& a = input.padAnalog[0];
  EXPECT_EQ(input.padRaw[0].buttons, hxPadMaskA);
  // Left trigger 255 gives 1; right trigger 30 sits at the threshold and gives 0.
  EXPECT_EQ(a.leftTrigger, 1.0f);
  EXPECT_EQ(a.rightTrigger, 0.0f);
  EXPECT_EQ(a.leftX, 1.0f);
  // Equals applyStickCurve of the record's -8690, so the y-up sign of the record survives the pad
  // layer's flip.
  EXPECT_FLOAT_EQ(a.leftY, -1.0f / 24079.0f);
  EXPECT_EQ(a.rightX, 0.0f);
  EXPECT_EQ(a.rightY, 0.5f);
  // A newly found pad has its motors switched off.
  EXPECT_EQ(pads.rumbles, (std::vector<Rumble>{{0, 0, 0}}));

  // Frame 2: timer 2.0 passes the interval and the probe moves to pad 1; frame 3 probes pad 1;
  // frame 4 moves on; frame 5 probes pad 2.
  uint32_t frames = 1;
  while (!input.padConnected[2]) {
    hxInputSystem::beginFrame(&input, dt);
    ASSERT_LE(++frames, 5u);
  }
  EXPECT_EQ(frames, 5u);
  // The pad layer also reads a pad to switch its motors off: pads 0 and 2 once more each.
  EXPECT_EQ(pads.reads[1], 1u);
  EXPECT_EQ(pads.reads[2], 2u);
  EXPECT_EQ(pads.reads[3], 0u);
  // Pad 0 is read once in each of frames 1 to 5, plus once for its motor switch-off, giving 6. Pad
  // 2 is read by its probe plus its switch-off, giving 2.
  EXPECT_EQ(pads.reads[0], 6u);
  EXPECT_EQ(input.probeIndex, 2u);

  // An unplugged pad reads as disconnected with zero analog values; its old values become "before".
  pads.connected[0] = false;
  hxInputSystem::beginFrame(&input, dt);
  EXPECT_EQ(input.padConnected[0], 0u);
  EXPECT_EQ(input.padAnalog[0].leftX, 0.0f);
  EXPECT_EQ(input.previousPadAnalog[0].leftX, 1.0f);

  // Pads at or above the pad count are not polled at all.
  input.padCount = 1;
  // Pad 2 is still connected, so without the pad count limit it would be read every frame.
  const uint32_t before = pads.reads[2];
  for (int i = 0; i < 8; ++i) hxInputSystem::beginFrame(&input, dt);
  EXPECT_EQ(pads.reads[2], before);
}

TEST_F(InputTest, DigitalActionsFollowPadCodesKeysAndMouseButtons) {
  struct Case {
    const char* what;
    std::vector<uint32_t> codes;
    hxInputPadRaw pad;
    bool padConnected;
    uint32_t key;      // 0: none
    uint8_t buttons;   // this frame's mouse buttons
    bool down;
  };
  const uint32_t kKeyA = hxInputKeyCodeBase + 65;
  // A binding is down when any one of its codes is down, which is why a pressed key counts with
  // the pad unplugged. Triggers and sticks must pass strictly above half: 142 gives 112/225 and
  // stays up, 143 gives 113/225 and is down. 20728 gives exactly 0.5 and stays up.
  const Case cases[] = {
      {"A button", {0}, {hxPadMaskA, 0, 0, 0, 0, 0, 0}, true, 0, 0, true},
      {"B not pressed", {1}, {hxPadMaskA, 0, 0, 0, 0, 0, 0}, true, 0, 0, false},
      {"D-pad east", {50}, {hxPadMaskDpadRight, 0, 0, 0, 0, 0, 0}, true, 0, 0, true},
      {"left trigger below half", {32}, {0, 142, 0, 0, 0, 0, 0}, true, 0, 0, false},
      {"left trigger above half", {32}, {0, 143, 0, 0, 0, 0, 0}, true, 0, 0, true},
      {"left stick east at exactly half", {40}, {0, 0, 0, 20728, 0, 0, 0}, true, 0, 0, false},
      {"left stick east above half", {40}, {0, 0, 0, 20729, 0, 0, 0}, true, 0, 0, true},
      {"left stick south", {38}, {0, 0, 0, 0, -30000, 0, 0}, true, 0, 0, true},
      {"right stick west", {45}, {0, 0, 0, 0, 0, -30000, 0}, true, 0, 0, true},
      {"right stick north is not south", {44}, {0, 0, 0, 0, 0, 0, 30000}, true, 0, 0, false},
      {"pressed button of a disconnected pad", {0}, {hxPadMaskA, 0, 0, 0, 0, 0, 0}, false, 0, 0, false},
      {"key with the pad disconnected", {0, kKeyA}, {}, false, 65, 0, true},
      {"other key", {kKeyA}, {}, true, 66, 0, false},
      {"right mouse button", {148}, {}, true, 0, 1u << MouseButtonRight, true},
      {"left mouse button not pressed", {146}, {}, true, 0, 1u << MouseButtonRight, false},
      {"no-input code with every button held", {hxInputCodeNone}, {}, true, 0, 0x07, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hxInputSystem::reset(&input);
    pads = FakePads{};
    bindSet({c.codes});
    if (c.padConnected) setPad(0, c.pad);
    if (c.key) pressKey(c.key);
    input.liveButtons = c.buttons;
    hxInputSystem::beginFrame(&input, 1.0f / 60.0f);
    EXPECT_EQ((input.padActions[0].digital & 1u) != 0, c.down);
    EXPECT_EQ(input.padActions[0].previousDigital, 0u);
  }
}

// Set 0 holds actions 0 and 1 and set 1 holds actions 1 and 2, bound to keys A, B and C in that
// order.
TEST_F(InputTest, OnlyPadsWithAnActiveSetAreEvaluatedAndASwitchKeepsOtherBits) {
  const uint32_t kKeyA = hxInputKeyCodeBase + 65, kKeyB = hxInputKeyCodeBase + 66, kKeyC = hxInputKeyCodeBase + 67;
  for (uint32_t code : {kKeyA, kKeyB, kKeyC}) hxInputSystem::setActionBinding(&input, "a", input.digitalActionCount, 1, &code);
  const uint32_t set0[] = {0, 1}, set1[] = {1, 2};
  hxInputSystem::addActionSet(&input, "first", 2, set0, 0, nullptr);
  ASSERT_EQ(hxInputSystem::addActionSet(&input, "second", 2, set1, 0, nullptr), 2u);
  ASSERT_TRUE(hxInputSystem::activateActionSet(&input, 0, 0));
  pressKey(65);
  pressKey(66);
  hxInputSystem::beginFrame(&input, 0.1f);
  // Keys A and B set actions 0 and 1; action 2 is outside the active set.
  EXPECT_EQ(input.padActions[0].digital, 0b011u);
  EXPECT_EQ(input.padActions[1].digital, 0u);  // pad 1 has no active set

  ASSERT_TRUE(hxInputSystem::activateActionSet(&input, 0, 1));
  releaseKey(65);
  releaseKey(66);
  pressKey(67);
  hxInputSystem::beginFrame(&input, 0.1f);
  // After the switch only actions 1 and 2 are evaluated: B was released and C pressed, giving
  // 0b100, while action 0 keeps its old 1.
  EXPECT_EQ(input.padActions[0].digital, 0b101u);  // action 0 is outside the set and keeps its bit
  EXPECT_EQ(input.padActions[0].previousDigital, 0b011u);

  LogCapture log;
  // Set 2 does not exist and pad 4 is past the pads; each refusal logs once and leaves the active
  // set as it was.
  EXPECT_FALSE(hxInputSystem::activateActionSet(&input, 0, 2));
  EXPECT_FALSE(hxInputSystem::activateActionSet(&input, 4, 0));
  EXPECT_EQ(input.padActions[0].activeSet, 1);
  EXPECT_EQ(log.count(), 2u);
}

TEST_F(InputTest, AnalogActionsSumTheirCodesClampAndHoldWithoutAPad) {
  // Stick x values are both 1 and sum to 2, clamped to 1.
  const uint32_t sticks[] = {35, 41, 0, hxInputKeyCodeBase + 65};
  const uint32_t trigger[] = {31, 33};
  ASSERT_EQ(hxInputSystem::addAnalogAction(&input, "move", 4, sticks), 1u);
  ASSERT_EQ(hxInputSystem::addAnalogAction(&input, "pull", 2, trigger), 2u);
  const uint32_t analog[] = {0, 1};
  hxInputSystem::addActionSet(&input, "set", 0, nullptr, 2, analog);
  hxInputSystem::activateActionSet(&input, 0, 0);
  setPad(0, hxInputPadRaw{hxPadMaskA, 255, 30, 32767, 20728, 32767, -20728});
  hxInputSystem::beginFrame(&input, 0.1f);
  const hxInputPadActions& p = input.padActions[0];
  EXPECT_EQ(p.analog[0].x, 1.0f);  // 1 + 1 clamped
  // Left y 0.5 plus right y -12039/24079 from the record's -20728.
  EXPECT_FLOAT_EQ(p.analog[0].y, 0.5f - 12039.0f / 24079.0f);
  EXPECT_EQ(p.analog[1].x, 1.0f);
  EXPECT_EQ(p.analog[1].y, 0.0f);

  // A pad that goes away keeps its last analog values; the new frame's "before" is the old "now".
  pads.connected[0] = false;
  hxInputSystem::beginFrame(&input, 0.1f);
  ASSERT_EQ(input.padConnected[0], 0u);
  EXPECT_EQ(p.analog[0].x, 1.0f);
  EXPECT_EQ(p.previousAnalog[0].x, 1.0f);
}

// Codes are reordered into groups, pad codes first, then key codes, then the rest, each group in
// the caller's order: 3,1 then 60,100 then 147,146,150.
TEST_F(InputTest, BindingsAreGroupedAndTheTablesRefuseOverflow) {
  const uint32_t codes[] = {147, 60, 3, 146, 1, 100, 150};
  ASSERT_EQ(hxInputSystem::setActionBinding(&input, "jump", 0, 7, codes), 1u);
  const hxInputAction& action = input.digitalActions[0];
  const uint32_t grouped[] = {3, 1, 60, 100, 147, 146, 150};
  ASSERT_EQ(action.codeCount, 7u);
  EXPECT_EQ(0, memcmp(action.codes, grouped, sizeof(grouped)));
  EXPECT_EQ(action.padCodeCount, 2u);
  EXPECT_EQ(action.keyCodeCount, 2u);

  uint32_t out[8];
  memset(out, 0xEE, sizeof(out));
  EXPECT_EQ(hxInputSystem::getActionBinding(&input, 0, 0, 0, out, 3), 3u);
  EXPECT_EQ(out[2], 60u);
  EXPECT_EQ(out[3], 0xEEEEEEEEu);  // nothing past the caller's capacity
  EXPECT_EQ(hxInputSystem::getActionBinding(&input, 0, 0, 5, out, 8), 0u);

  LogCapture log;
  uint32_t many[20];
  for (uint32_t i = 0; i < 20; ++i) many[i] = i;
  // 20 codes are cut to hxInputMaxActionCodes; the return is the new action count, 2.
  EXPECT_EQ(hxInputSystem::setActionBinding(&input, "long", 1, 20, many), 2u);
  EXPECT_EQ(input.digitalActions[1].codeCount, hxInputMaxActionCodes);
  while (input.digitalActionCount < hxInputMaxDigitalActions) hxInputSystem::setActionBinding(&input, "x", 0, 1, codes);
  EXPECT_EQ(hxInputSystem::setActionBinding(&input, "one too many", 0, 1, codes), hxInputMaxDigitalActions);
  for (uint32_t i = 0; i < hxInputMaxAnalogActions; ++i) hxInputSystem::addAnalogAction(&input, "a", 1, codes);
  EXPECT_EQ(hxInputSystem::addAnalogAction(&input, "one too many", 1, codes), hxInputMaxAnalogActions);
  const uint32_t badIndex[] = {32};
  EXPECT_EQ(hxInputSystem::addActionSet(&input, "bad", 1, badIndex, 0, nullptr), 0u);
  for (uint32_t i = 0; i < hxInputMaxActionSets; ++i) hxInputSystem::addActionSet(&input, "s", 0, nullptr, 0, nullptr);
  EXPECT_EQ(hxInputSystem::addActionSet(&input, "one too many", 0, nullptr, 0, nullptr), hxInputMaxActionSets);
  // One log each for the truncated binding, the full digital table, the full analog table, the bad
  // index and the full set table.
  EXPECT_EQ(log.count(), 5u);
}

// The second argument sets right and the third sets left; each is clamped to 0..1 and scaled to
// 0..65535.
TEST_F(InputTest, VibrationIsClampedSentAtOnceAndStopsWhenItRunsOut) {
  setPad(0, hxInputPadRaw{});
  // Right 2.0 clamps to 1 and is sent as 65535; left -1 clamps to 0.
  hxInputSystem::setVibration(&input, 0, 2.0f, -1.0f, 0.5f);
  EXPECT_EQ(input.vibration[0].right, 1.0f);
  EXPECT_EQ(input.vibration[0].left, 0.0f);
  hxInputSystem::setVibration(&input, 1, 0.5f, 0.5f, 0.5f);  // not connected: stored only
  hxInputSystem::setVibration(&input, 2, 0.25f, 0.5f, 0.0f);
  EXPECT_EQ(input.vibration[1].remaining, 0.5f);
  EXPECT_EQ(pads.rumbles, (std::vector<Rumble>{{0, 0, 65535}}));

  pads.rumbles.clear();
  hxInputSystem::updateVibration(&input, 0.25f);
  EXPECT_TRUE(pads.rumbles.empty());
  EXPECT_EQ(input.vibration[0].remaining, 0.25f);
  hxInputSystem::updateVibration(&input, 0.25f);
  EXPECT_EQ(pads.rumbles, (std::vector<Rumble>{{0, 0, 0}}));
  EXPECT_EQ(input.vibration[0].right, 0.0f);
  EXPECT_EQ(input.vibration[1].remaining, 0.0f);  // pad 1 ran out too, silently

  // A duration of 0 never runs out; disabled vibration does not count down.
  setPad(2, hxInputPadRaw{});
  hxInputSystem::setVibration(&input, 2, 0.25f, 0.5f, 0.0f);
  // Right 0.25 gives 16383 and left 0.5 gives 32767, so the scaling truncates 16383.75 and
  // 32767.5. Pad 2 was set while disconnected; it is now set again while connected.
  EXPECT_EQ(pads.rumbles.back(), (Rumble{2, 32767, 16383}));
  for (int i = 0; i < 100; ++i) hxInputSystem::updateVibration(&input, 1.0f);
  EXPECT_EQ(input.vibration[2].left, 0.5f);
  hxInputSystem::setVibration(&input, 2, 1.0f, 1.0f, 0.1f);
  input.vibrationEnabled = 0;
  hxInputSystem::updateVibration(&input, 1.0f);
  EXPECT_EQ(input.vibration[2].remaining, 0.1f);

  LogCapture log;
  hxInputSystem::setVibration(&input, 4, 1.0f, 1.0f, 1.0f);
  EXPECT_EQ(log.count(), 1u);
}

// The frame runs at 1/30 s and the world steps at 1/60 s, so two world steps share one frame.
TEST_F(InputTest, AWorldStepSeesANewPressOnlyInTheFirstStepOfAFrame) {
  const uint32_t code = hxInputKeyCodeBase + 65;
  bindSet({{code}});
  hxInputSystem world;
  hxInputSystem::reset(&world);

  pressKey(65);
  input.liveButtons = 1;
  hxInputSystem::beginFrame(&input, 1.0f / 30.0f);
  const auto newlyDown = [&] { return (world.padActions[0].digital & ~world.padActions[0].previousDigital) & 1u; };
  // The first step after a frame takes the frame's edges, the active set and the action table.
  hxInputSystem::copyFrom(&world, &input, 1.0f / 60.0f);
  EXPECT_EQ(newlyDown(), 1u);
  EXPECT_TRUE(keyBit(world.frameKeys, 65) && !keyBit(world.previousKeys, 65));
  EXPECT_EQ(world.buttons & ~world.previousButtons, 1u);
  EXPECT_EQ(world.padActions[0].activeSet, 0);
  EXPECT_EQ(world.digitalActionCount, 1u);
  // The second step within the same frame makes the current state also the previous state, so no
  // edge remains.
  hxInputSystem::copyFrom(&world, &input, 1.0f / 60.0f);
  EXPECT_EQ(newlyDown(), 0u);
  EXPECT_TRUE(keyBit(world.previousKeys, 65));
  EXPECT_EQ(world.buttons & ~world.previousButtons, 0u);

  // Released in the next frame: the world sees the release once.
  releaseKey(65);
  hxInputSystem::beginFrame(&input, 1.0f / 30.0f);
  hxInputSystem::copyFrom(&world, &input, 1.0f / 60.0f);
  EXPECT_EQ(world.padActions[0].digital, 0u);
  EXPECT_EQ(world.padActions[0].previousDigital, 1u);
}

// Client x 100 and cursor x 130 give the relative x of 30 that the world copies.
TEST_F(InputTest, AWorldStepTakesPadsAndMeasuresTheCursorAgainstItsOwnRead) {
  setPad(0, hxInputPadRaw{hxPadMaskB, 0, 0, 32767, 0, 0, 0});
  input.clientX = 100;
  hxWndSetCursorPos(130, 0);
  hxInputSystem::beginFrame(&input, 0.1f);
  hxInputSystem world;
  hxInputSystem::reset(&world);
  hxInputSystem::copyFrom(&world, &input, 0.1f);
  EXPECT_EQ(world.padConnected[0], 1u);
  EXPECT_EQ(world.padRaw[0].buttons, hxPadMaskB);
  EXPECT_EQ(world.padAnalog[0].leftX, 1.0f);
  EXPECT_EQ(world.previousPadAnalog[0].leftX, 0.0f);
  // Both the world's relative x and its previous relative x come from the cursor at 130, so the
  // delta is 0.
  EXPECT_EQ(world.relativeX, 30);
  EXPECT_EQ(world.deltaX, 0);  // the cursor has not moved since the engine read it

  hxWndSetCursorPos(134, 0);  // moves after the engine's read
  hxInputSystem::copyFrom(&world, &input, 0.1f);
  EXPECT_EQ(world.screenX, 130);
  EXPECT_EQ(world.relativeX, 30);
  // The world takes its previous value from the cursor as it is now, 134-100 = 34, so its delta is
  // 30-34 = -4.
  EXPECT_EQ(world.previousRelativeX, 34);
  EXPECT_EQ(world.deltaX, -4);
  EXPECT_EQ(world.previousPadAnalog[0].leftX, 1.0f);

  // A world's own vibration counts down with its steps.
  world.padConnected[0] = 1;
  // Marked connected by hand so the world sends its own command; 0.15 s runs out within two 0.1 s
  // steps, ending with a zero rumble.
  hxInputSystem::setVibration(&world, 0, 1.0f, 1.0f, 0.15f);
  hxInputSystem::copyFrom(&world, &input, 0.1f);
  hxInputSystem::copyFrom(&world, &input, 0.1f);
  EXPECT_EQ(world.vibration[0].remaining, 0.0f);
  EXPECT_EQ(pads.rumbles.back(), (Rumble{0, 0, 0}));
}

// Touches are matched by id between steps: ids that are new are begun, ids that are gone are
// ended, and ids present in both continue.
TEST_F(InputTest, AWorldStepSortsTouchesIntoBegunContinuedAndEnded) {
  hxInputSystem world;
  hxInputSystem::reset(&world);
  // Each touch gets its list position as the second field and the data pair 7,8.
  const auto setTouches = [&](std::vector<uint64_t> ids) {
    input.touches.count = uint32_t(ids.size());
    for (size_t i = 0; i < ids.size(); ++i) input.touches.touches[i] = hxInputTouch{ids[i], int32_t(i), 0, {7, 8}};
  };
  const auto ids = [](const hxInputTouchList& list) {
    std::vector<uint64_t> out;
    for (uint32_t i = 0; i < list.count; ++i) out.push_back(list.touches[i].id);
    return out;
  };
  setTouches({1, 2});
  hxInputSystem::copyFrom(&world, &input, 0.1f);
  EXPECT_EQ(ids(world.touchesBegan), (std::vector<uint64_t>{1, 2}));
  EXPECT_TRUE(ids(world.touchesEnded).empty());
  EXPECT_EQ(world.touches.touches[1].data[1], 8u);

  setTouches({2, 3});
  hxInputSystem::copyFrom(&world, &input, 0.1f);
  EXPECT_EQ(ids(world.touchesBegan), (std::vector<uint64_t>{3}));
  // Going from 1,2 to 2,3: 3 begins, 1 ends and 2 continues.
  EXPECT_EQ(ids(world.touchesEnded), (std::vector<uint64_t>{1}));
  EXPECT_EQ(ids(world.touches), (std::vector<uint64_t>{2, 3}));

  setTouches({});
  hxInputSystem::copyFrom(&world, &input, 0.1f);
  EXPECT_TRUE(ids(world.touchesBegan).empty());
  EXPECT_EQ(ids(world.touchesEnded), (std::vector<uint64_t>{2, 3}));

  input.touchesBegan.count = 2;
  input.touchesEnded.count = 1;
  hxInputSystem::clearTouchEvents(&input);
  EXPECT_EQ(input.touchesBegan.count + input.touchesEnded.count, 0u);
}

// The disabled copy keeps pad connection and claims; pad buttons, keys and action bits are
// dropped.
TEST_F(InputTest, ADisabledWorldInputShowsOnlyWhichPadsAreConnected) {
  bindSet({{hxInputKeyCodeBase + 65}});
  setPad(1, hxInputPadRaw{hxPadMaskA, 0, 0, 0, 0, 0, 0});
  pressKey(65);
  hxInputSystem::beginFrame(&input, 0.1f);
  input.padClaimed[3] = 1;
  hxInputSystem disabled, world;
  // padClaimed[3] was set by hand after the frame, so its arrival in the world shows claims are
  // copied.
  hxInputSystem::resetKeepingPadConnection(&disabled, &input);
  hxInputSystem::reset(&world);
  hxInputSystem::copyFrom(&world, &disabled, 0.1f);
  EXPECT_EQ(world.padConnected[1], 1u);
  EXPECT_EQ(world.padClaimed[3], 1u);
  EXPECT_EQ(world.padRaw[1].buttons, 0u);
  EXPECT_FALSE(keyBit(world.frameKeys, 65));
  EXPECT_EQ(world.padActions[0].digital, 0u);
}

// A provider that serves pad 0 only and records what it is asked.
struct StubProvider {
  uint32_t digitalDown = 0;
  hxInputAnalogValue analog{0.25f, -3.0f};
  std::vector<uint32_t> codes;  // its binding answer
  std::vector<Rumble> rumbles;
  std::vector<std::pair<uint32_t, uint32_t>> activations;
  uint32_t updates = 0;
  float lastDt = 0;

  static StubProvider* self(void* user) { return static_cast<StubProvider*>(user); }
  // Fills a provider table of captureless lambdas that reach this stub through user; members left
  // unset stay null.
  hxPadProvider block() {
    hxPadProvider p{};
    p.update = [](void* u, float dt) { self(u)->updates++, self(u)->lastDt = dt; };
    p.claimsPad = [](void*, uint32_t pad) { return pad == 0; };
    p.getPadKind = [](void*, uint32_t) { return 1u; };
    // Takes right before left and records left first, so records compare in the same order as the
    // pad layer's.
    p.vibrate = [](void* u, uint32_t pad, uint16_t right, uint16_t left) { self(u)->rumbles.push_back({pad, left, right}); };
    p.activateActionSet = [](void* u, uint32_t pad, uint32_t set) { self(u)->activations.push_back({pad, set}); };
    p.getDigitalActionCodes = [](void* u, uint32_t, uint32_t, uint32_t, uint32_t* out, uint32_t capacity) {
      uint32_t n = 0;
      for (uint32_t c : self(u)->codes)
        if (n < capacity) out[n++] = c;
      return n;
    };
    p.getDigitalAction = [](void* u, uint32_t, uint32_t action) { return (self(u)->digitalDown >> action) & 1u; };
    p.getAnalogAction = [](void* u, uint32_t, uint32_t) { return self(u)->analog; };
    p.user = this;
    return p;
  }
};

// The provider claims pad 0 only, returns digital bits from digitalDown and always returns the
// analog value 0.25,-3.
TEST_F(InputTest, AClaimedPadTakesItsActionsAndVibrationFromTheProvider) {
  StubProvider stub;
  input.provider = stub.block();
  const uint32_t padA = 0, keyB = hxInputKeyCodeBase + 66, stick = 35;
  hxInputSystem::setActionBinding(&input, "a", 0, 1, &padA);
  hxInputSystem::setActionBinding(&input, "b", 1, 1, &keyB);
  hxInputSystem::addAnalogAction(&input, "move", 1, &stick);
  const uint32_t digital[] = {0, 1}, analog[] = {0};
  hxInputSystem::addActionSet(&input, "set", 2, digital, 1, analog);
  hxInputSystem::activateActionSet(&input, 0, 0);
  hxInputSystem::activateActionSet(&input, 1, 0);
  // The provider is told of each activation, including pad 1, which it does not claim.
  EXPECT_EQ(stub.activations, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 0}, {1, 0}}));

  // Pad 0 is claimed: its A on the pad layer counts for nothing, the provider's answer does,
  // and keys still count. Pad 1 is not claimed and reads the pad layer.
  setPad(0, hxInputPadRaw{hxPadMaskA, 0, 0, 32767, 0, 0, 0});
  setPad(1, hxInputPadRaw{hxPadMaskA, 0, 0, 32767, 0, 0, 0});
  pressKey(66);
  hxInputSystem::beginFrame(&input, 0.25f);
  EXPECT_EQ(stub.updates, 1u);
  EXPECT_EQ(stub.lastDt, 0.25f);
  EXPECT_EQ(input.padClaimed[0], 1u);
  EXPECT_EQ(input.padClaimed[1], 0u);
  // Pad 0: its pad-layer A is ignored and the provider reports nothing, so only key B's action 1
  // is down. Pad 1 reads A and B.
  EXPECT_EQ(input.padActions[0].digital, 0b10u);
  EXPECT_EQ(input.padActions[1].digital, 0b11u);
  EXPECT_EQ(input.padActions[0].analog[0].x, 0.25f);
  // The provider's -3 is clamped to -1; pad 1 takes its x from the stick on the pad layer.
  EXPECT_EQ(input.padActions[0].analog[0].y, -1.0f);
  EXPECT_EQ(input.padActions[1].analog[0].x, 1.0f);
  stub.digitalDown = 1;
  hxInputSystem::beginFrame(&input, 0.25f);
  EXPECT_EQ(input.padActions[0].digital, 0b11u);

  // Vibration of a claimed pad goes to the provider only.
  pads.rumbles.clear();
  hxInputSystem::setVibration(&input, 0, 1.0f, 0.5f, 1.0f);
  // Right 1.0 gives 65535 and left 0.5 gives 32767, sent through the provider's vibrate.
  EXPECT_EQ(stub.rumbles, (std::vector<Rumble>{{0, 32767, 65535}}));
  EXPECT_TRUE(pads.rumbles.empty());

  // The provider's binding answer wins when it has one, within the caller's capacity.
  uint32_t out[2] = {};
  // With no provider codes the stored binding, pad code 0, is returned. With three provider codes
  // only the capacity of 2 is filled.
  EXPECT_EQ(hxInputSystem::getActionBinding(&input, 0, 0, 0, out, 2), 1u);
  EXPECT_EQ(out[0], 0u);
  stub.codes = {150, 4, 5};
  EXPECT_EQ(hxInputSystem::getActionBinding(&input, 0, 0, 0, out, 2), 2u);
  EXPECT_EQ(out[0], 150u);
  EXPECT_EQ(out[1], 4u);
  EXPECT_EQ(hxInputSystem::getActionBinding(&input, 1, 0, 1, out, 2), 1u);  // pad 1: the stored codes
  EXPECT_EQ(out[0], keyB);
}

}  // namespace
