/*
 * Holds one frame of keyboard, mouse, cursor, pad and touch input and turns it into per-pad action
 * states. Window events go to keyDown, keyUp and the mouse-button calls, which set live bits and
 * press or release latches. beginFrame then reads the cursor, moves the gathered state into the
 * frame view, polls pads, counts down vibration and evaluates each pad's active action set, in
 * that order, because actions read the shifted keys and the polled sticks. An optional provider
 * may claim pads and then supplies their actions, vibration and bindings. copyFrom builds a second
 * system's frame from another system's frame view, and reset or startup must run before any other
 * call.
 */
#include "engine/core/input_system.h"

#include <cmath>
#include <cstring>

#include "engine/core/log.h"
#include "engine/core/script_registry.h"
#include "platform/pad/pad.h"
#include "platform/window/window.h"

namespace {

// Indices into hxInputPadAnalog viewed as six floats.
enum Axis : uint8_t { kLeftTrigger, kRightTrigger, kLeftX, kLeftY, kRightX, kRightY, kNoAxis = 0xFF };

// What a pad code means read through the pad layer: down when a button of mask is pressed, or
// when axis times sign exceeds one half; as an analog input it adds axis analogX to x and
// analogY to y.
struct PadCode {
  // When non-zero, the pad buttons that make the code down; this is checked before axis.
  uint16_t mask;
  // The axis tested against one half, or kNoAxis.
  uint8_t axis;
  // +1 means down when the axis is above 0.5; -1 means down when it is below -0.5.
  int8_t sign;
  // The axes added to an analog action's x and y, or kNoAxis.
  uint8_t analogX;
  uint8_t analogY;
};

constexpr PadCode kButton(uint16_t mask) { return {mask, kNoAxis, 0, kNoAxis, kNoAxis}; }
constexpr PadCode kAbove(uint8_t axis, int8_t sign) { return {0, axis, sign, kNoAxis, kNoAxis}; }
constexpr PadCode kAnalog(uint8_t x, uint8_t y) { return {0, kNoAxis, 0, x, y}; }
constexpr PadCode kNone = {0, kNoAxis, 0, kNoAxis, kNoAxis};

// Indexed by pad code. kNone entries are never down and add nothing to an analog action. Code 38,
// kAbove(kLeftY, -1), is down when leftY is below -0.5, and code 35 adds leftX to x and leftY to
// y.
const PadCode kPadCodes[hxInputPadCodeCount] = {
    kButton(hxPadMaskA), kButton(hxPadMaskB), kButton(hxPadMaskX), kButton(hxPadMaskY),  // 0-3
    kButton(hxPadMaskLeftShoulder), kButton(hxPadMaskRightShoulder),                     // 4-5
    kNone, kNone,                                                                          // 6-7 grips
    kButton(hxPadMaskStart), kButton(hxPadMaskBack),                                       // 8-9
    kNone, kNone, kNone, kNone, kNone, kNone, kNone,                                       // 10-16 left touch pad
    kNone, kNone, kNone, kNone, kNone, kNone, kNone,                                       // 17-23 centre touch pad
    kNone, kNone, kNone, kNone, kNone, kNone, kNone,                                       // 24-30 right touch pad
    kAnalog(kLeftTrigger, kNoAxis), kAbove(kLeftTrigger, 1),                               // 31-32
    kAnalog(kRightTrigger, kNoAxis), kAbove(kRightTrigger, 1),                             // 33-34
    kAnalog(kLeftX, kLeftY), kButton(hxPadMaskLeftThumb),                                  // 35-36
    kAbove(kLeftY, 1), kAbove(kLeftY, -1), kAbove(kLeftX, -1), kAbove(kLeftX, 1),          // 37-40
    kAnalog(kRightX, kRightY), kButton(hxPadMaskRightThumb),                               // 41-42
    kAbove(kRightY, 1), kAbove(kRightY, -1), kAbove(kRightX, -1), kAbove(kRightX, 1),      // 43-46
    kButton(hxPadMaskDpadUp), kButton(hxPadMaskDpadDown), kButton(hxPadMaskDpadLeft),      // 47-49
    kButton(hxPadMaskDpadRight),                                                           // 50
    kNone, kNone, kNone, kNone,                                                            // 51-54 gyro
};

// axis must be below 6; callers test for kNoAxis first.
float axisValue(const hxInputPadAnalog& a, uint8_t axis) {
  const float values[6] = {a.leftTrigger, a.rightTrigger, a.leftX, a.leftY, a.rightX, a.rightY};
  return values[axis];
}

// A code with a mask reads only the buttons. For code 38 with leftY at -0.7, -0.7 times -1 gives
// 0.7 > 0.5, so it is down, while exactly -0.5 stays up.
bool padCodeDown(const hxInputSystem* input, uint32_t pad, uint32_t code) {
  const PadCode& c = kPadCodes[code];
  if (c.mask) return (input->padRaw[pad].buttons & c.mask) != 0;
  if (c.axis == kNoAxis) return false;
  return axisValue(input->padAnalog[pad], c.axis) * float(c.sign) > 0.5f;
}

// For example, bit 13 is bit 5 of byte 1.
bool bitSet(const uint8_t* bits, uint32_t bit) { return (bits[bit >> 3] >> (bit & 7)) & 1; }

// Clamps to [low, 1]: clampUnit(1.4, -1) gives 1 and clampUnit(-3, 0) gives 0.
float clampUnit(float v, float low) {
  if (!(v > low)) return low;  // NaN reads as the low end
  return v > 1.0f ? 1.0f : v;
}

// False when no provider has installed claimsPad.
bool providerClaims(const hxInputSystem* input, uint32_t pad) {
  return input->provider.claimsPad && input->provider.claimsPad(input->provider.user, pad);
}

// Sends zero speeds to a pad that can hear them.
void silence(hxInputSystem* input, uint32_t pad) {
  // Zeroing the record also ends its timer.
  input->vibration[pad] = hxInputVibration{};
  if (input->padConnected[pad] || input->padClaimed[pad]) hxInputSystem::applyVibration(input, pad, &input->vibration[pad]);
}

// Zeroed first, so a read that writes nothing leaves 0, 0.
void readCursor(hxWndPoint* cursor) {
  *cursor = hxWndPoint{};
  hxWndGetCursorPos(cursor);
}

// The bits a new frame shows of keys, mouse buttons or pad buttons, from the live bits, the bits
// the last frame showed and the latch (see pressedKeys), which it advances.
template <typename Bits>
Bits latchedFrame(Bits live, Bits shown, Bits* pressed, Bits* released) {
  // Take a tap between two frames: live 0, shown 0, pressed 1, released 1 gives owed 0 and frame
  // 1, so the key shows down for one frame; on the next call owed is 1 and frame is 0. A release
  // followed by a re-press while the key shows down gives frame 0 and keeps pressed, so the key
  // shows up for one frame and down the next.
  const Bits owed = Bits(shown & *released);  // down in the last frame and let go since: up now
  const Bits frame = Bits((live | *pressed) & ~owed);
  *pressed = Bits(*pressed & owed);  // pressed again after that release: down in the next frame
  *released = Bits(frame & ~live);
  return frame;
}

// The once-per-frame (or per-step) move of the gathered states into "now" and "now" into "before".
void shiftFrameStates(hxInputSystem* input) {
  input->wheel = input->wheelAccumulated;
  input->wheelAccumulated = 0.0f;
  memcpy(input->previousKeys, input->frameKeys, sizeof(input->frameKeys));
  // keys holds one bit per key, so the loop runs once per byte.
  for (uint32_t i = 0; i < sizeof(input->keys); ++i)
    input->frameKeys[i] =
        latchedFrame(input->keys[i], input->frameKeys[i], &input->pressedKeys[i], &input->releasedKeys[i]);
  input->previousButtons = input->buttons;
  input->buttons = latchedFrame(input->liveButtons, input->buttons, &input->pressedButtons, &input->releasedButtons);
  // Characters typed since the last shift become this frame's, and the gathering buffer starts
  // empty.
  memcpy(input->frameChars, input->typedChars, sizeof(input->typedChars));
  memset(input->typedChars, 0, sizeof(input->typedChars));
}

// A key or mouse button's live bit and latch.
void press(uint8_t* live, uint8_t* pressed, uint8_t bit) {
  if (!(*live & bit)) *pressed |= bit;  // a held key's repeats are no new press
  *live |= bit;
}

// The release is latched even for a bit that was not down.
void release(uint8_t* live, uint8_t* released, uint8_t bit) {
  *live &= uint8_t(~bit);
  *released |= bit;
}

// Stores codes in a free action record, grouped pad codes, key codes, mouse codes, each group in
// the order given.
void storeCodes(hxInputAction* action, uint32_t count, const uint32_t* codes) {
  *action = hxInputAction{};
  // Pad codes lie below hxInputCodeFirstKey, key codes below hxInputCodeFirstMouse, and mouse
  // codes from there up.
  const auto group = [](uint32_t code) { return code < hxInputCodeFirstKey ? 0 : code < hxInputCodeFirstMouse ? 1 : 2; };
  uint32_t groupCounts[3] = {};
  // One pass per group keeps the given order within each group. Key K, pad P, mouse M, pad Q are
  // stored as P, Q, K, M, with padCodeCount 2 and keyCodeCount 1.
  for (uint32_t g = 0; g < 3; ++g)
    for (uint32_t i = 0; i < count; ++i)
      if (group(codes[i]) == int(g)) {
        action->codes[action->codeCount++] = codes[i];
        ++groupCounts[g];
      }
  // The mouse count is left implied, as codeCount minus these two counts.
  action->padCodeCount = groupCounts[0];
  action->keyCodeCount = groupCounts[1];
}

uint32_t boundedCodeCount(const char* what, uint32_t count, const uint32_t* codes) {
  // A null code list binds nothing. A longer list loses its tail before the codes are grouped.
  if (!codes) return 0;
  if (count > hxInputMaxActionCodes) {
    hxLogStub("input: %s has %u codes, keeping the first %u\n", what, count, hxInputMaxActionCodes);
    return hxInputMaxActionCodes;
  }
  return count;
}

}  // namespace

void hxInputSystem::reset(hxInputSystem* input) {
  // Zeroing clears every list, latch and count. The fields set below are the non-zero defaults,
  // and -1 marks a pad with no active action set.
  memset(input, 0, sizeof(*input));
  input->tracking = 1;
  input->vibrationEnabled = 1;
  input->padCount = hxInputPadCount;
  input->probeInterval = 1.5f;
  for (hxInputPadActions& p : input->padActions) p.activeSet = -1;
}

void hxInputSystem::startup(hxInputSystem* input, int32_t windowX, int32_t windowY) {
  reset(input);
  hxScriptRegistry::add(input, hxScriptKindInputSystem);
  input->clientX = windowX;
  input->clientY = windowY;
  hxWndPoint cursor;
  readCursor(&cursor);
  // The cursor read here is the base for the first frame's delta.
  input->screenX = cursor.x;
  input->screenY = cursor.y;
  input->relativeX = cursor.x - windowX;
  input->relativeY = cursor.y - windowY;
  if (!hxPadStartup()) hxLogStub("input: the pad layer did not start; pads read as disconnected\n");
}

void hxInputSystem::shutdown(hxInputSystem* input) {
  hxScriptRegistry::remove(input, hxScriptKindInputSystem);
  // Motors are silenced before hxPadShutdown, so the zero speeds still reach the pad layer.
  stopAllVibration(input);
  hxPadShutdown();
}

void hxInputSystem::beginFrame(hxInputSystem* input, float dt) {
  // With tracking off the cursor fields keep their values and only the delta is zeroed.
  if (input->tracking) {
    hxWndPoint cursor;
    readCursor(&cursor);
    input->previousRelativeX = input->relativeX;
    input->previousRelativeY = input->relativeY;
    input->screenX = cursor.x;
    input->screenY = cursor.y;
    input->relativeX = cursor.x - input->clientX;
    input->relativeY = cursor.y - input->clientY;
    input->deltaX = input->relativeX - input->previousRelativeX;
    input->deltaY = input->relativeY - input->previousRelativeY;
  } else {
    input->deltaX = 0;
    input->deltaY = 0;
  }
  // The order matters: updateActions reads the shifted keys and buttons and the freshly polled
  // pads.
  shiftFrameStates(input);
  pollPads(input, dt);
  updateVibration(input, dt);
  updateActions(input, dt);
}

void hxInputSystem::pollPads(hxInputSystem* input, float dt) {
  const uint32_t count = input->padCount < hxInputPadCount ? input->padCount : hxInputPadCount;
  for (uint32_t pad = 0; pad < count; ++pad) {
    // Copied for every slot, so a skipped pad's previous and current analog values become equal.
    input->previousPadAnalog[pad] = input->padAnalog[pad];
    const bool wasConnected = input->padConnected[pad] != 0;
    // A disconnected slot is queried only when it is the probe slot on a frame that starts with
    // probeTimer at 0. With an interval of 1.5 and dt of 0.5, the timer reaches 1.5 on the third
    // frame, resets and moves probeIndex on, and the next frame probes the new slot.
    if (!wasConnected && !(input->probeTimer == 0.0f && pad == input->probeIndex)) continue;
    input->previousPadRaw[pad] = input->padRaw[pad];
    hxPadState state{};
    if (hxPadGetState(pad, &state) != hxPadSuccess) {
      // A failed read marks the pad disconnected and zeroes its analog values; padRaw keeps its
      // last buttons.
      input->padConnected[pad] = 0;
      input->padAnalog[pad] = hxInputPadAnalog{};
      continue;
    }
    const hxPadGamepad& g = state.gamepad;
    // A fresh connection drops any latches left from before it.
    if (!wasConnected) input->padPressed[pad] = input->padReleased[pad] = 0;
    // Presses and releases the pad layer saw between polls are latched as keys are, so a short tap
    // still shows for one frame.
    input->padPressed[pad] |= state.pressed;
    input->padReleased[pad] |= state.released;
    // A newly connected pad has no shown buttons to compare with, so 0 is passed.
    const uint16_t buttons =
        latchedFrame(g.buttons, wasConnected ? input->padRaw[pad].buttons : uint16_t(0), &input->padPressed[pad],
                     &input->padReleased[pad]);
    input->padRaw[pad] =
        hxInputPadRaw{buttons, g.leftTrigger, g.rightTrigger, g.thumbLX, g.thumbLY, g.thumbRX, g.thumbRY};
    input->padConnected[pad] = 1;
    if (!wasConnected) silence(input, pad);  // a fresh pad starts with its motors off
    hxInputPadAnalog& a = input->padAnalog[pad];
    a.leftTrigger = applyTriggerCurve(g.leftTrigger);
    a.rightTrigger = applyTriggerCurve(g.rightTrigger);
    a.leftX = applyStickCurve(g.thumbLX, 1.0f);
    a.leftY = applyStickCurve(g.thumbLY, 1.0f);
    a.rightX = applyStickCurve(g.thumbRX, 1.0f);
    a.rightY = applyStickCurve(g.thumbRY, 1.0f);
  }
  input->probeTimer += dt;
  if (input->probeInterval <= input->probeTimer) {
    input->probeTimer = 0.0f;
    input->probeIndex = (input->probeIndex + 1) % hxInputPadCount;
  }
}

// Values below 8690 in magnitude fall in a dead zone. Beyond it the range maps linearly before the
// exponent is applied: 32767 gives 24078 / 24078 = 1, -32768 gives -1, and 20728 gives 0.5.
float hxInputSystem::applyStickCurve(int16_t raw, float exponent) {
  const int32_t v = raw;
  if (v >= 8690) return std::pow(float(v - 8689) / 24078.0f, exponent);
  if (v <= -8690) return -std::pow(float(v + 8689) / -24079.0f, exponent);
  return 0.0f;
}

// Raw values up to 30 read as 0; 255 gives 225 / 225 = 1.
float hxInputSystem::applyTriggerCurve(uint8_t raw) { return raw > 30 ? float(raw - 30) / 225.0f : 0.0f; }

void hxInputSystem::updateVibration(hxInputSystem* input, float dt) {
  // While vibration is disabled, every timer is frozen.
  if (!input->vibrationEnabled) return;
  for (uint32_t pad = 0; pad < hxInputPadCount; ++pad) {
    hxInputVibration& v = input->vibration[pad];
    // A record with no time left is skipped, so speeds set with duration 0 are never stopped here.
    if (!(v.remaining > 0.0f)) continue;
    v.remaining = v.remaining - dt > 0.0f ? v.remaining - dt : 0.0f;
    // Reaching 0 sends zero speeds.
    if (v.remaining == 0.0f) silence(input, pad);
  }
}

void hxInputSystem::updateActions(hxInputSystem* input, float dt) {
  // Previous values are taken for every pad first, including pads skipped below.
  for (hxInputPadActions& p : input->padActions) {
    p.previousDigital = p.digital;
    memcpy(p.previousAnalog, p.analog, sizeof(p.analog));
  }
  const hxPadProvider& provider = input->provider;
  // The provider updates once, before any pad's actions are read.
  if (provider.update) provider.update(provider.user, dt);
  for (uint32_t pad = 0; pad < hxInputPadCount; ++pad) {
    hxInputPadActions& p = input->padActions[pad];
    // A pad without a valid active set keeps its last action values and its padClaimed flag.
    if (p.activeSet < 0 || uint32_t(p.activeSet) >= hxInputMaxActionSets) continue;
    const hxInputActionSet& set = input->actionSets[p.activeSet];
    const bool claimed = providerClaims(input, pad);
    input->padClaimed[pad] = claimed;
    const bool connected = input->padConnected[pad] != 0;

    for (uint32_t i = 0; i < set.digitalCount; ++i) {
      const uint32_t d = set.digital[i];
      if (d >= hxInputMaxDigitalActions) continue;
      const hxInputAction& action = input->digitalActions[d];
      bool down = false;
      // A claimed pad reads the action from the provider, and an unclaimed connected pad from its
      // pad codes. Key and mouse codes are read afterwards in every case, until one of them is
      // down.
      if (claimed) {
        down = provider.getDigitalAction && provider.getDigitalAction(provider.user, pad, d) != 0;
      } else if (connected) {
        for (uint32_t c = 0; c < action.padCodeCount && !down; ++c) down = padCodeDown(input, pad, action.codes[c]);
      }
      const uint32_t firstMouse = action.padCodeCount + action.keyCodeCount;
      for (uint32_t c = action.padCodeCount; c < firstMouse && !down; ++c)
        down = bitSet(input->frameKeys, action.codes[c] - hxInputKeyCodeBase);
      for (uint32_t c = firstMouse; c < action.codeCount && !down; ++c) {
        const uint32_t button = action.codes[c] - hxInputCodeFirstMouse;
        // Mouse codes past the eighth button never read down.
        down = button < 8 && ((input->buttons >> button) & 1);
      }
      // Action d is bit d of the pad's digital mask.
      if (down)
        p.digital |= 1u << d;
      else
        p.digital &= ~(1u << d);
    }

    for (uint32_t i = 0; i < set.analogCount; ++i) {
      const uint32_t a = set.analog[i];
      if (a >= hxInputMaxAnalogActions) continue;
      hxInputAnalogValue value{};
      if (claimed) {
        // A claimed pad without getAnalogAction, or a pad neither claimed nor connected, keeps the
        // action's last value.
        if (!provider.getAnalogAction) continue;
        value = provider.getAnalogAction(provider.user, pad, a);
      } else if (connected) {
        const hxInputAction& action = input->analogActions[a];
        // Only the analog axes of pad codes count; buttons, above-half codes, key codes and mouse
        // codes add nothing. Two codes that each add a leftX of 0.8 give x 1.6, which is clamped
        // to 1.
        for (uint32_t c = 0; c < action.padCodeCount; ++c) {
          const PadCode& code = kPadCodes[action.codes[c]];
          if (code.analogX != kNoAxis) value.x += axisValue(input->padAnalog[pad], code.analogX);
          if (code.analogY != kNoAxis) value.y += axisValue(input->padAnalog[pad], code.analogY);
        }
      } else {
        continue;
      }
      // A NaN sum reads as -1 through clampUnit.
      p.analog[a] = hxInputAnalogValue{clampUnit(value.x, -1.0f), clampUnit(value.y, -1.0f)};
    }
  }
}

void hxInputSystem::copyFrom(hxInputSystem* target, const hxInputSystem* source, float dt) {
  // The source's frame view becomes the target's live input, and shiftFrameStates below latches it
  // into the target's own frame, so the target's previous values come from its own last step.
  memcpy(target->keys, source->frameKeys, sizeof(target->keys));
  target->liveButtons = source->buttons;
  memcpy(target->typedChars, source->frameChars, sizeof(target->typedChars));
  target->wheelAccumulated = source->wheel;
  target->clientX = source->clientX;
  target->clientY = source->clientY;

  // The world measures the cursor between the engine's read and its own.
  hxWndPoint cursor;
  readCursor(&cursor);
  target->screenX = cursor.x;
  target->screenY = cursor.y;
  target->relativeX = cursor.x - target->clientX;
  target->relativeY = cursor.y - target->clientY;
  // When tracking, the fresh read becomes the previous position and the source's read the current
  // one. deltaX is then the source's x minus the fresh x, and screenX ends as the source's.
  if (target->tracking) {
    target->previousRelativeX = target->relativeX;
    target->previousRelativeY = target->relativeY;
    target->screenX = source->screenX;
    target->screenY = source->screenY;
    target->relativeX = source->screenX - target->clientX;
    target->relativeY = source->screenY - target->clientY;
    target->deltaX = target->relativeX - target->previousRelativeX;
    target->deltaY = target->relativeY - target->previousRelativeY;
  } else {
    target->deltaX = 0;
    target->deltaY = 0;
  }
  shiftFrameStates(target);

  // The target keeps its own values as the previous ones and takes the source's as the current
  // ones.
  for (uint32_t pad = 0; pad < hxInputPadCount; ++pad) {
    target->previousPadAnalog[pad] = target->padAnalog[pad];
    target->previousPadRaw[pad] = target->padRaw[pad];
    target->padAnalog[pad] = source->padAnalog[pad];
    target->padRaw[pad] = source->padRaw[pad];
    target->padConnected[pad] = source->padConnected[pad];
    target->padClaimed[pad] = source->padClaimed[pad];
  }

  // Counts down the target's own vibration timers, which the copy leaves untouched.
  updateVibration(target, dt);

  memcpy(target->actionSets, source->actionSets, sizeof(target->actionSets));
  target->actionSetCount = source->actionSetCount;
  memcpy(target->digitalActions, source->digitalActions, sizeof(target->digitalActions));
  target->digitalActionCount = source->digitalActionCount;
  memcpy(target->analogActions, source->analogActions, sizeof(target->analogActions));
  target->analogActionCount = source->analogActionCount;
  // The target now calls the same provider callbacks with the same user pointer.
  target->provider = source->provider;
  for (uint32_t pad = 0; pad < hxInputPadCount; ++pad) {
    hxInputPadActions& t = target->padActions[pad];
    const hxInputPadActions& s = source->padActions[pad];
    t.activeSet = s.activeSet;
    // Previous action values come from the target's last step, so its edges span its own steps.
    t.previousDigital = t.digital;
    t.digital = s.digital;
    memcpy(t.previousAnalog, t.analog, sizeof(t.analog));
    memcpy(t.analog, s.analog, sizeof(t.analog));
  }

  // A source touch whose id was current in the previous step continues; any other one began now;
  // what is left of the previous step's touches ended.
  target->touchesEnded = target->touches;
  target->touchesBegan.count = 0;
  // The source count is clamped to hxInputMaxTouches.
  const uint32_t sourceCount = source->touches.count < hxInputMaxTouches ? source->touches.count : hxInputMaxTouches;
  for (uint32_t i = 0; i < sourceCount; ++i) {
    const hxInputTouch& touch = source->touches.touches[i];
    hxInputTouchList& ended = target->touchesEnded;
    uint32_t j = 0;
    while (j < ended.count && ended.touches[j].id != touch.id) ++j;
    // A match leaves the ended list by swapping in its last entry. With previous ids 1 and 2 and
    // source ids 2 and 3, touch 1 is ended and touch 3 has begun.
    if (j < ended.count)
      ended.touches[j] = ended.touches[--ended.count];
    else
      target->touchesBegan.touches[target->touchesBegan.count++] = touch;
  }
  target->touches = source->touches;
}

void hxInputSystem::keyDown(hxInputSystem* input, uint32_t key) {
  // Key 65 sets bit 1 of byte 8; keys 128 and up are ignored.
  if (key < 128) press(&input->keys[key >> 3], &input->pressedKeys[key >> 3], uint8_t(1u << (key & 7)));
}

void hxInputSystem::keyUp(hxInputSystem* input, uint32_t key) {
  if (key < 128) release(&input->keys[key >> 3], &input->releasedKeys[key >> 3], uint8_t(1u << (key & 7)));
}

void hxInputSystem::mouseButtonDown(hxInputSystem* input, uint32_t button) {
  // Only buttons 0 to 7 fit in the button byte.
  if (button < 8) press(&input->liveButtons, &input->pressedButtons, uint8_t(1u << button));
}

void hxInputSystem::mouseButtonUp(hxInputSystem* input, uint32_t button) {
  if (button < 8) release(&input->liveButtons, &input->releasedButtons, uint8_t(1u << button));
}

void hxInputSystem::resetKeepingPadConnection(hxInputSystem* target, const hxInputSystem* source) {
  // Connection and claim flags survive, so connected pads are polled at once instead of waiting
  // for their probe turn.
  reset(target);
  memcpy(target->padConnected, source->padConnected, sizeof(target->padConnected));
  memcpy(target->padClaimed, source->padClaimed, sizeof(target->padClaimed));
}

void hxInputSystem::clearTouchEvents(hxInputSystem* input) {
  // Only the event counts are cleared; the current touches stay.
  input->touchesBegan.count = 0;
  input->touchesEnded.count = 0;
}

void hxInputSystem::setVibration(hxInputSystem* input, uint32_t pad, float right, float left, float duration) {
  if (pad >= hxInputPadCount) {
    hxLogStub("input: no pad %u to vibrate\n", pad);
    return;
  }
  // Speeds are clamped to [0, 1]; duration is kept as given.
  input->vibration[pad] = hxInputVibration{duration, clampUnit(right, 0.0f), clampUnit(left, 0.0f)};
  // The speeds are sent now only to a connected or claimed pad; otherwise the record waits, and
  // its timer still counts down.
  if (input->padConnected[pad] || input->padClaimed[pad]) applyVibration(input, pad, &input->vibration[pad]);
}

void hxInputSystem::applyVibration(hxInputSystem* input, uint32_t pad, const hxInputVibration* record) {
  if (pad >= hxInputPadCount) return;
  // Speeds scale to 0..65535 and are truncated, so 0.5 gives 32767.
  const uint16_t right = uint16_t(clampUnit(record->right, 0.0f) * 65535.0f);
  const uint16_t left = uint16_t(clampUnit(record->left, 0.0f) * 65535.0f);
  // A claiming provider with vibrate takes the speeds. Otherwise only a connected pad gets them,
  // with left passed first.
  if (input->provider.vibrate && providerClaims(input, pad)) {
    input->provider.vibrate(input->provider.user, pad, right, left);
  } else if (input->padConnected[pad]) {
    hxPadVibration speeds{left, right};
    hxPadSetState(pad, &speeds);
  }
}

void hxInputSystem::stopAllVibration(hxInputSystem* input) {
  for (uint32_t pad = 0; pad < hxInputPadCount; ++pad) silence(input, pad);
}

uint32_t hxInputSystem::setActionBinding(hxInputSystem* input, const char* name, uint32_t id, uint32_t codeCount,
                                         const uint32_t* codes) {
  // The new action's slot is the current count, and the value returned is the new count, one past
  // its index. When the table is full the count comes back unchanged, and id goes only to the
  // provider.
  if (input->digitalActionCount >= hxInputMaxDigitalActions) {
    hxLogStub("input: no room for digital action '%s'\n", name ? name : "");
    return input->digitalActionCount;
  }
  if (input->provider.registerDigitalAction) input->provider.registerDigitalAction(input->provider.user, name, id);
  storeCodes(&input->digitalActions[input->digitalActionCount], boundedCodeCount("a digital action", codeCount, codes),
             codes);
  return ++input->digitalActionCount;
}

uint32_t hxInputSystem::addAnalogAction(hxInputSystem* input, const char* name, uint32_t codeCount,
                                        const uint32_t* codes) {
  if (input->analogActionCount >= hxInputMaxAnalogActions) {
    hxLogStub("input: no room for analog action '%s'\n", name ? name : "");
    return input->analogActionCount;
  }
  // The provider is told the new action's index.
  if (input->provider.registerAnalogAction)
    input->provider.registerAnalogAction(input->provider.user, name, input->analogActionCount);
  storeCodes(&input->analogActions[input->analogActionCount], boundedCodeCount("an analog action", codeCount, codes),
             codes);
  return ++input->analogActionCount;
}

uint32_t hxInputSystem::addActionSet(hxInputSystem* input, const char* name, uint32_t digitalCount,
                                     const uint32_t* digital, uint32_t analogCount, const uint32_t* analog) {
  // Action indices are checked against the table sizes, not against the actions added so far.
  bool ok = input->actionSetCount < hxInputMaxActionSets && digitalCount <= hxInputMaxSetActions &&
            analogCount <= hxInputMaxSetActions && (digital || !digitalCount) && (analog || !analogCount);
  for (uint32_t i = 0; ok && i < digitalCount; ++i) ok = digital[i] < hxInputMaxDigitalActions;
  for (uint32_t i = 0; ok && i < analogCount; ++i) ok = analog[i] < hxInputMaxAnalogActions;
  if (!ok) {
    hxLogStub("input: action set '%s' refused (full, or an action out of range)\n", name ? name : "");
    return input->actionSetCount;
  }
  if (input->provider.registerActionSet) input->provider.registerActionSet(input->provider.user, name, input->actionSetCount);
  hxInputActionSet& set = input->actionSets[input->actionSetCount];
  set = hxInputActionSet{};
  set.digitalCount = digitalCount;
  set.analogCount = analogCount;
  if (digitalCount) memcpy(set.digital, digital, digitalCount * sizeof(uint32_t));
  if (analogCount) memcpy(set.analog, analog, analogCount * sizeof(uint32_t));
  return ++input->actionSetCount;
}

bool hxInputSystem::activateActionSet(hxInputSystem* input, uint32_t pad, uint32_t set) {
  // Only sets already added can be activated.
  if (pad >= hxInputPadCount || set >= input->actionSetCount) {
    hxLogStub("input: cannot activate action set %u on pad %u\n", set, pad);
    return false;
  }
  input->padActions[pad].activeSet = int32_t(set);
  if (input->provider.activateActionSet) input->provider.activateActionSet(input->provider.user, pad, set);
  return true;
}

uint32_t hxInputSystem::getActionBinding(const hxInputSystem* input, uint32_t pad, uint32_t set, uint32_t action,
                                         uint32_t* codes, uint32_t capacity) {
  if (!codes || pad >= hxInputPadCount) return 0;
  // A claiming provider's non-zero answer is clamped to capacity; an answer of zero falls back to
  // the stored codes.
  if (input->provider.getDigitalActionCodes && providerClaims(input, pad)) {
    uint32_t n = input->provider.getDigitalActionCodes(input->provider.user, pad, set, action, codes, capacity);
    if (n != 0) return n < capacity ? n : capacity;
  }
  // The fallback ignores set and returns the stored codes in their grouped order, up to capacity.
  if (action >= input->digitalActionCount) return 0;
  const hxInputAction& stored = input->digitalActions[action];
  const uint32_t n = stored.codeCount < capacity ? stored.codeCount : capacity;
  memcpy(codes, stored.codes, n * sizeof(uint32_t));
  return n;
}
