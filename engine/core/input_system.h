// Input system: keyboard, characters, mouse, four XInput-shaped pads, touches, and the action
// sets whose digital and analog actions are bound to input codes. The engine owns one, written
// by the window's listener callbacks on the main thread and advanced by beginFrame in the frame's
// services job; every game world owns another that copyFrom refreshes at each world step, so a
// press is new in exactly one step. The frame's ordering keeps writers and readers apart: no lock.
// An outside controller service may take over pads through the pad provider block. Plain data,
// no allocation.
#pragma once
#include <cstdint>

constexpr uint32_t hxInputPadCount = 4;
constexpr uint32_t hxInputMaxTouches = 5;
constexpr uint32_t hxInputMaxActionSets = 8;
constexpr uint32_t hxInputMaxDigitalActions = 32;  // one bit each in a pad's digital word
constexpr uint32_t hxInputMaxAnalogActions = 16;
constexpr uint32_t hxInputMaxActionCodes = 16;     // codes of one action
constexpr uint32_t hxInputMaxSetActions = 16;      // digital or analog actions of one set

// One code space for every binding: pad codes, then keys, then mouse buttons.
enum hxInputCode : uint32_t {
  hxInputCodeFirstKey = 55,     // 54 + key id (key ids 1-91)
  hxInputCodeFirstMouse = 146,  // 146 + hxMouseButton
  hxInputCodeNone = 150,        // an unassigned binding
  hxInputPadCodeCount = 55,
};
constexpr uint32_t hxInputKeyCodeBase = 54;

enum hxMouseButton : uint32_t { MouseButtonLeft = 0, MouseButtonMiddle = 1, MouseButtonRight = 2 };

// The raw pad record as the pad reports it.
struct hxInputPadRaw {
  uint16_t buttons;
  uint8_t leftTrigger;
  uint8_t rightTrigger;
  int16_t leftX, leftY, rightX, rightY;
};

// The raw record normalised: triggers 0..1, sticks -1..1 with y up.
struct hxInputPadAnalog {
  float leftTrigger, rightTrigger, leftX, leftY, rightX, rightY;
};

struct hxInputVibration {
  float remaining;  // seconds; 0 or less never runs out
  float right;      // motor strengths, 0..1
  float left;
};

// The 16 bytes after the id are carried through unchanged.
struct hxInputTouch {
  uint64_t id;
  int32_t x, y;
  uint32_t data[2];
};

struct hxInputTouchList {
  hxInputTouch touches[hxInputMaxTouches];
  uint32_t count;
};

struct hxInputActionSet {
  uint32_t digitalCount;
  uint32_t analogCount;
  uint32_t digital[hxInputMaxSetActions];  // digital action indices
  uint32_t analog[hxInputMaxSetActions];   // analog action indices
};

// Codes ordered pad codes, then key codes, then mouse codes.
struct hxInputAction {
  uint32_t codeCount;
  uint32_t padCodeCount;
  uint32_t keyCodeCount;
  uint32_t codes[hxInputMaxActionCodes];
};

struct hxInputAnalogValue {
  float x, y;
};

struct hxInputPadActions {
  int32_t activeSet;         // -1: none, the pad's actions are not evaluated
  uint32_t digital;          // bit d = digital action d is down
  uint32_t previousDigital;
  hxInputAnalogValue analog[hxInputMaxAnalogActions];
  hxInputAnalogValue previousAnalog[hxInputMaxAnalogActions];
};

// An outside pad service. Every callback receives user first. A provider installs all thirteen;
// each caller tests the one it is about to call, so an empty block means "no provider".
struct hxPadProvider {
  void (*update)(void* user, float dt);
  bool (*claimsPad)(void* user, uint32_t pad);
  uint32_t (*getPadKind)(void* user, uint32_t pad);  // glyph kind for button prompts
  void (*vibrate)(void* user, uint32_t pad, uint16_t rightSpeed, uint16_t leftSpeed);
  void (*registerActionSet)(void* user, const char* name, uint32_t set);
  void (*registerDigitalAction)(void* user, const char* name, uint32_t action);
  void (*registerAnalogAction)(void* user, const char* name, uint32_t action);
  void (*activateActionSet)(void* user, uint32_t pad, uint32_t set);
  // Write at most capacity input codes bound to the action; return how many were written.
  uint32_t (*getDigitalActionCodes)(void* user, uint32_t pad, uint32_t set, uint32_t action, uint32_t* codes,
                                    uint32_t capacity);
  uint32_t (*getAnalogActionCodes)(void* user, uint32_t pad, uint32_t set, uint32_t action, uint32_t* codes,
                                   uint32_t capacity);
  uint32_t (*getDigitalAction)(void* user, uint32_t pad, uint32_t action);  // non-zero when down
  hxInputAnalogValue (*getAnalogAction)(void* user, uint32_t pad, uint32_t action);
  bool (*showBindingPanel)(void* user, uint32_t pad);
  void* user;
};

struct hxInputSystem {
  // Keys, bit = key id: live (the listener writes it), this frame's, the previous frame's.
  uint8_t keys[16];
  uint8_t frameKeys[16];
  uint8_t previousKeys[16];
  // The latch over the live keys, so that no press is lost between two frames: keys that went
  // down since the last frame shift, and keys that went up since (or that the last shift showed
  // down though no longer held). A shift shows a press as down and the release after it as up,
  // each for at least one frame: a tap between two frames reads down, then up; two taps between
  // two frames count as one; a press while the release before it is still owed waits a frame.
  uint8_t pressedKeys[16];
  uint8_t releasedKeys[16];
  // Characters, bit = character code 0-255: typed since the last frame, this frame's.
  uint8_t typedChars[32];
  uint8_t frameChars[32];
  // Cursor, screen pixels.
  int32_t clientX, clientY;      // the window's client origin
  int32_t screenX, screenY;
  int32_t relativeX, relativeY;  // screen position less the client origin
  int32_t previousRelativeX, previousRelativeY;
  int32_t deltaX, deltaY;
  // Wheel in notches: this frame's, accumulated since the last frame.
  float wheel;
  float wheelAccumulated;
  uint32_t tracking;  // the window is active: the cursor is followed
  // Mouse buttons, bit = hxMouseButton.
  uint8_t buttons;  // this frame's
  uint8_t liveButtons;
  uint8_t previousButtons;
  uint8_t pressedButtons;  // the latch over the live buttons, as for the keys
  uint8_t releasedButtons;
  // Pads.
  uint32_t padConnected[hxInputPadCount];  // read through the pad layer
  uint32_t padClaimed[hxInputPadCount];    // served by the pad provider
  hxInputPadRaw padRaw[hxInputPadCount];
  hxInputPadRaw previousPadRaw[hxInputPadCount];
  // The latch over each pad's buttons (the raw record's buttons are the latched frame's), fed by
  // the presses and releases the pad layer reports, as pressedKeys.
  uint16_t padPressed[hxInputPadCount];
  uint16_t padReleased[hxInputPadCount];
  hxInputPadAnalog padAnalog[hxInputPadCount];
  hxInputPadAnalog previousPadAnalog[hxInputPadCount];
  hxInputVibration vibration[hxInputPadCount];
  uint32_t vibrationEnabled;  // gates the count-down only
  float probeTimer;           // a disconnected pad is read only when this is exactly 0
  uint32_t probeIndex;        // the disconnected pad probed next, 0-3
  // Touches: current, begun this step, ended this step.
  hxInputTouchList touches;
  hxInputTouchList touchesBegan;
  hxInputTouchList touchesEnded;
  // Actions.
  hxInputActionSet actionSets[hxInputMaxActionSets];
  uint32_t actionSetCount;
  hxInputAction digitalActions[hxInputMaxDigitalActions];
  uint32_t digitalActionCount;
  hxInputAction analogActions[hxInputMaxAnalogActions];
  uint32_t analogActionCount;
  hxInputPadActions padActions[hxInputPadCount];
  uint32_t padCount;    // pads polled, from pad 0
  float probeInterval;  // seconds between probe steps
  hxPadProvider provider;

  // Clears everything: tracking and vibration on, 4 pads, probe interval 1.5 s, no active set,
  // no provider.
  static void reset(hxInputSystem* input);
  // Engine start-up: reset, the client origin from the window position, the cursor read, and
  // the pad layer opened. Main thread.
  static void startup(hxInputSystem* input, int32_t windowX, int32_t windowY);
  // Engine shutdown: every motor stopped, the pad layer closed. Main thread.
  static void shutdown(hxInputSystem* input);

  // The engine input's frame step: cursor, frame states, pads, vibration, actions.
  static void beginFrame(hxInputSystem* input, float dt);
  // A world's step: takes the source's current frame as its own, keeping its own previous one.
  static void copyFrom(hxInputSystem* target, const hxInputSystem* source, float dt);
  // A world whose input is disabled reads a reset input that shows only which pads are connected.
  static void resetKeepingPadConnection(hxInputSystem* target, const hxInputSystem* source);
  // The window's listener: a key (id below 128) or a mouse button (below 8) goes down or up. The
  // live state follows at once and the latch keeps the change for the next frame shift; a repeated
  // key-down of a held key is no new press.
  static void keyDown(hxInputSystem* input, uint32_t key);
  static void keyUp(hxInputSystem* input, uint32_t key);
  static void mouseButtonDown(hxInputSystem* input, uint32_t button);
  static void mouseButtonUp(hxInputSystem* input, uint32_t button);
  // The services job clears the touch events once the game has seen them.
  static void clearTouchEvents(hxInputSystem* input);

  static void pollPads(hxInputSystem* input, float dt);
  static void updateVibration(hxInputSystem* input, float dt);
  static void updateActions(hxInputSystem* input, float dt);

  // Raw stick value to -1..1 with the dead zone of +-8689.
  static float applyStickCurve(int16_t raw, float exponent);
  // Raw trigger to 0..1: 30 and below read 0.
  static float applyTriggerCurve(uint8_t raw);

  // Strengths clamped to 0..1; sent at once when the pad is connected or claimed.
  static void setVibration(hxInputSystem* input, uint32_t pad, float right, float left, float duration);
  static void applyVibration(hxInputSystem* input, uint32_t pad, const hxInputVibration* record);
  static void stopAllVibration(hxInputSystem* input);

  // Adds a digital action with up to 16 codes; its index is its bit in the digital words. The
  // id goes only to the provider. Returns the new digital action count (unchanged when full).
  static uint32_t setActionBinding(hxInputSystem* input, const char* name, uint32_t id, uint32_t codeCount,
                                   const uint32_t* codes);
  // Adds an analog action; returns the new analog action count (unchanged when full).
  static uint32_t addAnalogAction(hxInputSystem* input, const char* name, uint32_t codeCount, const uint32_t* codes);
  // Adds a set of digital and analog action indices; returns the new set count (unchanged when
  // full or when an index is out of range).
  static uint32_t addActionSet(hxInputSystem* input, const char* name, uint32_t digitalCount, const uint32_t* digital,
                               uint32_t analogCount, const uint32_t* analog);
  // Makes set the pad's active set and tells the provider. False for a pad or set that does not exist.
  static bool activateActionSet(hxInputSystem* input, uint32_t pad, uint32_t set);
  // The codes bound to a digital action, at most capacity of them: the provider's answer for a
  // pad it claims when it has one, else the stored codes.
  static uint32_t getActionBinding(const hxInputSystem* input, uint32_t pad, uint32_t set, uint32_t action,
                                   uint32_t* codes, uint32_t capacity);
};
