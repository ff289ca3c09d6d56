// Gamepad stand-in: XInput-shaped state and vibration for pads 0-3, read from SDL game
// controllers (after hxPadStartup) or from a source a test installs. Any thread may call; the
// engine reads the pads from a worker. Controllers take the lowest free pad as they appear.
#pragma once
#include <cstdint>

constexpr uint32_t hxPadMaxCount = 4;

enum hxPadResult : uint32_t {
  hxPadSuccess = 0,
  hxPadBadArguments = 160,       // pad index 4 or more, or a null record
  hxPadNotConnected = 1167,
};

// Masks of hxPadGamepad::buttons.
enum hxPadButtonMask : uint16_t {
  hxPadMaskDpadUp = 0x0001,
  hxPadMaskDpadDown = 0x0002,
  hxPadMaskDpadLeft = 0x0004,
  hxPadMaskDpadRight = 0x0008,
  hxPadMaskStart = 0x0010,
  hxPadMaskBack = 0x0020,
  hxPadMaskLeftThumb = 0x0040,
  hxPadMaskRightThumb = 0x0080,
  hxPadMaskLeftShoulder = 0x0100,
  hxPadMaskRightShoulder = 0x0200,
  hxPadMaskA = 0x1000,
  hxPadMaskB = 0x2000,
  hxPadMaskX = 0x4000,
  hxPadMaskY = 0x8000,
};

struct hxPadGamepad {
  uint16_t buttons;
  uint8_t leftTrigger;   // 0-255
  uint8_t rightTrigger;
  int16_t thumbLX;       // -32768..32767, y pointing up
  int16_t thumbLY;
  int16_t thumbRX;
  int16_t thumbRY;
};

struct hxPadState {
  uint32_t packetNumber;  // changes whenever the gamepad record changes or a button went down or up
  hxPadGamepad gamepad;   // what the controller holds at the read
  // Buttons (hxPadGamepad masks) that went down and that went up since the pad's last read, as
  // the controller's events report them: a press released before the read shows only here.
  uint16_t pressed;
  uint16_t released;
};

struct hxPadVibration {
  uint16_t leftMotorSpeed;   // the low-frequency motor, 0-65535
  uint16_t rightMotorSpeed;  // the high-frequency motor
};

uint32_t hxPadGetState(uint32_t pad, hxPadState* state);
uint32_t hxPadSetState(uint32_t pad, const hxPadVibration* vibration);

// Opens SDL's game-controller support; without it (and without a source) no pad is connected.
// Main thread, before the pads are read; shutdown closes every controller.
bool hxPadStartup();
void hxPadShutdown();

// A controller as SDL reports it: a bit per hxPadButton, sticks with y pointing down, triggers
// 0..32767; buttons held, and the presses and releases its events reported since the last read.
enum hxPadButton : uint32_t {
  hxPadButtonA, hxPadButtonB, hxPadButtonX, hxPadButtonY, hxPadButtonBack, hxPadButtonGuide,
  hxPadButtonStart, hxPadButtonLeftStick, hxPadButtonRightStick, hxPadButtonLeftShoulder,
  hxPadButtonRightShoulder, hxPadButtonDpadUp, hxPadButtonDpadDown, hxPadButtonDpadLeft,
  hxPadButtonDpadRight, hxPadButtonCount
};
enum hxPadAxis : uint32_t {
  hxPadAxisLeftX, hxPadAxisLeftY, hxPadAxisRightX, hxPadAxisRightY, hxPadAxisLeftTrigger,
  hxPadAxisRightTrigger, hxPadAxisCount
};
struct hxPadReading {
  uint32_t buttons;  // held at the read
  int16_t axes[hxPadAxisCount];
  uint32_t pressed;   // went down since the pad's last read
  uint32_t released;  // went up since the pad's last read
};

// A replacement for the SDL controllers (tests). read returns false for a pad without a
// controller; rumble receives the low- and high-frequency motor speeds. Called under the pad lock.
struct hxPadSource {
  bool (*read)(void* user, uint32_t pad, hxPadReading* reading);
  void (*rumble)(void* user, uint32_t pad, uint16_t lowFrequency, uint16_t highFrequency);
  void* user;
};
// Installs source (copied); null goes back to the SDL controllers.
void hxPadSetSource(const hxPadSource* source);
