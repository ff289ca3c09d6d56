/*
 * Tests the gamepad layer in two ways. Most tests install FakePads as the reading source through
 * PadTest, so that hxPadGetState and hxPadSetState turn its raw readings into gamepad state and
 * pass vibration back to its rumble record. That state covers button masks, a flipped Y axis,
 * byte-sized triggers and a packet number. The PadSdl tests install no source. They call
 * hxPadStartup and hxPadShutdown around their reads, either with no controller at all or with a
 * VirtualPad whose changes take effect only after VirtualPad::pump.
 */
#include "platform/pad/pad.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/virtual_pad.h"

namespace {

// One call to the source's rumble hook, kept in call order in FakePads::rumbles so a test can
// check each pad and pair of motor values.
struct Rumble {
  uint32_t pad;
  uint16_t low, high;
};

// An injectable source: readings per pad (absent = not connected) and a record of every rumble.
struct FakePads {
  // Guards the three fields below, because the worker test calls read on another thread while the
  // main thread's vibrations call rumble.
  std::mutex lock;
  bool connected[hxPadMaxCount] = {};
  hxPadReading readings[hxPadMaxCount] = {};
  std::vector<Rumble> rumbles;

  // Reports false for any pad never given to set, which the layer turns into not connected;
  // otherwise it copies out the pad's last reading.
  static bool read(void* user, uint32_t pad, hxPadReading* r) {
    auto* self = static_cast<FakePads*>(user);
    std::lock_guard<std::mutex> l(self->lock);
    if (!self->connected[pad]) return false;
    *r = self->readings[pad];
    return true;
  }
  static void rumble(void* user, uint32_t pad, uint16_t low, uint16_t high) {
    auto* self = static_cast<FakePads*>(user);
    std::lock_guard<std::mutex> l(self->lock);
    self->rumbles.push_back({pad, low, high});
  }
  // Marks the pad connected for good: nothing here disconnects it again, so once set a pad stays
  // connected for the rest of the test.
  void set(uint32_t pad, const hxPadReading& r) {
    std::lock_guard<std::mutex> l(lock);
    connected[pad] = true;
    readings[pad] = r;
  }
};

class PadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fake's address is the user pointer that read and rumble get back and cast to FakePads.
    hxPadSource source{&FakePads::read, &FakePads::rumble, &fake};
    hxPadSetSource(&source);
  }
  // Clears the source before the fixture, and the fake inside it, are destroyed.
  void TearDown() override { hxPadSetSource(nullptr); }
  FakePads fake;
};

}  // namespace

TEST_F(PadTest, ButtonsMapToXInputMasks) {
  // Entry b is the mask expected for a reading with only bit b set. Entry 5 is 0, so a reading
  // with that bit alone yields no button at all.
  const uint16_t expected[hxPadButtonCount] = {0x1000, 0x2000, 0x4000, 0x8000, 0x0020, 0,      0x0010, 0x0040,
                                               0x0080, 0x0100, 0x0200, 0x0001, 0x0002, 0x0004, 0x0008};
  for (uint32_t b = 0; b < hxPadButtonCount; ++b) {
    SCOPED_TRACE(b);
    hxPadReading r{};
    r.buttons = 1u << b;
    // Pad 2 gets a fresh reading each turn; set replaces the previous one, so only bit b is ever
    // set.
    fake.set(2, r);
    hxPadState s;
    ASSERT_EQ(hxPadGetState(2, &s), uint32_t(hxPadSuccess));
    EXPECT_EQ(s.gamepad.buttons, expected[b]);
  }
}

TEST_F(PadTest, SticksPointUpAndTriggersScaleToAByte) {
  struct Case {
    int16_t stickY, stickX, trigger;
    int16_t wantY, wantX;
    uint8_t wantTrigger;
  };
  // Y is negated and X is kept. Pushing up with 32767 reads -32767, and -32768 cannot be negated
  // within int16 so it clamps to 32767. A trigger of 32767 gives 255 and 16384 gives 128, while 1
  // and any negative value give 0.
  const Case cases[] = {
      {0, 0, 0, 0, 0, 0},
      {32767, 32767, 32767, -32767, 32767, 255},
      {-32768, -32768, 16384, 32767, -32768, 128},  // -(-32768) clamps
      {100, -100, -5, -100, -100, 0},               // a negative trigger reads 0
      {-1, 1, 1, 1, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stickY);
    hxPadReading r{};
    r.axes[hxPadAxisLeftY] = c.stickY;
    // Both sticks and both triggers get the same values, so one case checks the left and right
    // mappings together.
    r.axes[hxPadAxisRightY] = c.stickY;
    r.axes[hxPadAxisLeftX] = c.stickX;
    r.axes[hxPadAxisRightX] = c.stickX;
    r.axes[hxPadAxisLeftTrigger] = c.trigger;
    r.axes[hxPadAxisRightTrigger] = c.trigger;
    fake.set(0, r);
    hxPadState s;
    ASSERT_EQ(hxPadGetState(0, &s), uint32_t(hxPadSuccess));
    EXPECT_EQ(s.gamepad.thumbLY, c.wantY);
    EXPECT_EQ(s.gamepad.thumbRY, c.wantY);
    EXPECT_EQ(s.gamepad.thumbLX, c.wantX);
    EXPECT_EQ(s.gamepad.thumbRX, c.wantX);
    EXPECT_EQ(s.gamepad.leftTrigger, c.wantTrigger);
    EXPECT_EQ(s.gamepad.rightTrigger, c.wantTrigger);
  }
}

TEST_F(PadTest, DisconnectedPadsAndBadArgumentsAreReported) {
  hxPadState s;
  hxPadVibration v{100, 200};
  // Pad 1 was never given to set, so reading it reports not connected and vibrating it is refused
  // in the same way.
  EXPECT_EQ(hxPadGetState(1, &s), uint32_t(hxPadNotConnected));
  EXPECT_EQ(hxPadSetState(1, &v), uint32_t(hxPadNotConnected));
  EXPECT_EQ(hxPadGetState(4, &s), uint32_t(hxPadBadArguments));
  EXPECT_EQ(hxPadSetState(4, &v), uint32_t(hxPadBadArguments));
  EXPECT_EQ(hxPadGetState(0, nullptr), uint32_t(hxPadBadArguments));
  // None of the refused vibrations reached the source's rumble hook.
  EXPECT_TRUE(fake.rumbles.empty());
}

TEST_F(PadTest, VibrationGoesToTheSourceWithLowFrequencyOnTheLeft) {
  fake.set(1, hxPadReading{});
  // The first field of the vibration reaches rumble's low argument unchanged, and the second
  // reaches its high argument.
  hxPadVibration v{65535, 1000};
  ASSERT_EQ(hxPadSetState(1, &v), uint32_t(hxPadSuccess));
  v = {0, 0};
  ASSERT_EQ(hxPadSetState(1, &v), uint32_t(hxPadSuccess));
  ASSERT_EQ(fake.rumbles.size(), 2u);
  EXPECT_EQ(fake.rumbles[0].pad, 1u);
  EXPECT_EQ(fake.rumbles[0].low, 65535);
  EXPECT_EQ(fake.rumbles[0].high, 1000);
  // A vibration of zero is passed through to the source as well rather than dropped.
  EXPECT_EQ(fake.rumbles[1].low, 0);
}

TEST_F(PadTest, PacketNumberChangesOnlyWithTheState) {
  hxPadReading r{};
  fake.set(3, r);
  hxPadState a, b, c;
  ASSERT_EQ(hxPadGetState(3, &a), uint32_t(hxPadSuccess));
  ASSERT_EQ(hxPadGetState(3, &b), uint32_t(hxPadSuccess));
  // Two reads of an unchanged reading give the same packet number, so a caller can skip state it
  // has already seen.
  EXPECT_EQ(a.packetNumber, b.packetNumber);
  r.buttons = 1u << hxPadButtonStart;
  fake.set(3, r);
  ASSERT_EQ(hxPadGetState(3, &c), uint32_t(hxPadSuccess));
  EXPECT_NE(c.packetNumber, b.packetNumber);
}

TEST_F(PadTest, WorkerReadsWhileTheMainThreadVibrates) {
  hxPadReading r{};
  r.axes[hxPadAxisLeftX] = 1234;
  fake.set(0, r);
  std::atomic<int> bad{0};
  // The worker makes 5,000 reads while the main thread sends 5,000 vibrations. Each read must
  // succeed and see the stick at 1234, and bad counts every read that did not.
  std::thread worker([&] {
    for (int i = 0; i < 5000; ++i) {
      hxPadState s;
      if (hxPadGetState(0, &s) != hxPadSuccess || s.gamepad.thumbLX != 1234) bad++;
    }
  });
  for (int i = 0; i < 5000; ++i) {
    hxPadVibration v{uint16_t(i), uint16_t(i)};
    hxPadSetState(0, &v);
  }
  worker.join();
  EXPECT_EQ(bad.load(), 0);
  // Every vibration reached the rumble hook once, with none lost or merged while the reads ran.
  EXPECT_EQ(fake.rumbles.size(), 5000u);
}

TEST(PadSdl, WithoutControllersNoPadIsConnected) {
  hxPadState s;
  // Before start-up a read reports not connected rather than failing in some other way.
  EXPECT_EQ(hxPadGetState(0, &s), uint32_t(hxPadNotConnected));  // before start-up
  ASSERT_TRUE(hxPadStartup());
  for (uint32_t pad = 0; pad < hxPadMaxCount; ++pad) {
    // The test machine has no game controller.
    EXPECT_EQ(hxPadGetState(pad, &s), uint32_t(hxPadNotConnected));
  }
  hxPadShutdown();
}

// The SDL path, on a virtual controller: what each read of pad 0 reports of button A (held, went
// down, went up since the last read) and the left stick, after changes each followed by a pump.
TEST(PadSdl, AReadReportsThePressesAndReleasesSinceTheLastRead) {
  VirtualPad controller;
  ASSERT_TRUE(controller.attached()) << SDL_GetError();
  ASSERT_TRUE(hxPadStartup());
  hxPadState s;
  // This first read also starts the count of presses and releases, so the first case sees only its
  // own changes.
  ASSERT_EQ(hxPadGetState(0, &s), uint32_t(hxPadSuccess));  // the controller takes pad 0
  struct Change {
    bool buttonA;
    int16_t leftX;
  };
  struct Case {
    const char* what;
    std::vector<std::vector<Change>> beforeRead;
    std::vector<std::string> reads;
  };
  // The cases run in order on one controller, and each ends with A up and the stick at 0, so the
  // next starts from rest. In a tap, the press and release before one read give up pressed
  // released x 0, and the following read with no changes gives just up x 0.
  const Case cases[] = {
      {"a tap", {{{true, 0}, {false, 0}}, {}}, {"up pressed released x 0", "up x 0"}},
      {"two taps", {{{true, 0}, {false, 0}, {true, 0}, {false, 0}}}, {"up pressed released x 0"}},
      {"held over two reads", {{{true, 0}}, {}, {{false, 0}}}, {"down pressed x 0", "down x 0", "up released x 0"}},
      // The stick is the controller's position at the read.
      {"a stick pushed and let go", {{{false, 30000}, {false, 0}}, {{false, 1000}}}, {"up x 0", "up x 1000"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> reads;
    for (const std::vector<Change>& changes : c.beforeRead) {
      for (const Change& change : changes) {
        controller.set(hxPadButtonA, change.buttonA);
        controller.setAxis(hxPadAxisLeftX, change.leftX);
        // Each change is pumped on its own, so a press and release that land between the same two
        // reads are both seen.
        VirtualPad::pump();
      }
      ASSERT_EQ(hxPadGetState(0, &s), uint32_t(hxPadSuccess));
      reads.push_back(std::string(s.gamepad.buttons & hxPadMaskA ? "down" : "up") +
                      (s.pressed & hxPadMaskA ? " pressed" : "") + (s.released & hxPadMaskA ? " released" : "") +
                      " x " + std::to_string(s.gamepad.thumbLX));
    }
    EXPECT_EQ(reads, c.reads);
  }
  hxPadShutdown();
}
