// InputSystem: scripts read the keyboard, mouse, pad and action state of an input system as its
// last update left it ("now" against "before"), and start pad vibration. Every function takes
// the input system first. Indices a script passes are untrusted: a pad outside 0-3, a key code
// outside 0-127 and an analog action outside 0-15 read as an empty state (not connected, nothing
// down, every Up true, values 0), and rumble on such a pad does nothing, logged. Without an input
// system each function gives the empty result of its type (kFallbacks), logged.
#include "engine/core/input_system.h"

#include "engine/core/log.h"
#include "engine/scriptbind/binding.h"
#include "engine/scriptbind/class_fallbacks.h"

namespace {

// Key codes are bits 0-127 of the key sets, so each set is 16 bytes, read as byte k / 8, bit k %
// 8. A code at or past this count reads as the empty state.
constexpr uint32_t kKeyCount = 128;  // bits of a key set
// The zone tests use >= and <=, so a value of exactly 0.5 (or -0.5) already counts as inside the
// zone.
constexpr float kThreshold = 0.5f;   // of the analog "just" tests

// Every entry point resolves its first argument here. A null result means the argument was not an
// input system. The function name passed in is what the lookup reports, and the caller then
// returns its empty value.
hxInputSystem* inputOf(hxScriptUserData input, const char* function) {
  return hxScriptNativeObject<hxInputSystem>(input, "InputSystem", function, "an input system");
}

// The four digital tests of a set of bits, asked about the bits of mask. An empty state (both
// words 0, or mask 0) is up and nothing else.
enum Test { Down, Up, JustDown, JustUp };
// The test is a template argument, so each instantiation keeps one case of the switch. The empty
// state (0, 0, 0) makes Up true and the other three false, which is how out-of-range indices come
// to read as released.
template <Test T>
bool test(uint32_t now, uint32_t before, uint32_t mask) {
  switch (T) {
    case Down: return (now & mask) != 0;
    case Up: return (now & mask) == 0;
    // Example: now 0b0110, before 0b0010 and mask 0b0100 give 0b0100, so true. With mask 0b0010
    // the result is 0, because that bit was already down before.
    case JustDown: return (now & ~before & mask) != 0;
    // The mirror of JustDown: within the mask, a bit set before and clear now. Example: before
    // 0b0010, now 0 and mask 0b0010 give true.
    case JustUp: return (before & ~now & mask) != 0;
  }
  // Reached only if T were outside the four enumerators; it keeps every path returning a value.
  return false;
}

// The cast turns negative pads into values of 2^31 and above, so one unsigned comparison rejects
// both -1 and pads past the count.
bool padInRange(int32_t pad) { return uint32_t(pad) < hxInputPadCount; }

// Mouse.
template <int32_t hxInputSystem::*X, int32_t hxInputSystem::*Y>
int mousePair(lua_State* L, hxScriptUserData in) {
  // The member pointers are template arguments, so the three mouse getters share this body and
  // differ only in which pair of fields they read. x is pushed, then y, and 2 is returned so the
  // script receives both.
  const hxInputSystem* input = inputOf(in, "getMouse* (a position)");
  hxScriptBinding::push(L, input ? input->*X : 0);
  hxScriptBinding::push(L, input ? input->*Y : 0);
  return 2;
}

float mouseWheel(hxScriptUserData in) {
  const hxInputSystem* input = inputOf(in, "getMouseWheelDelta");
  return input ? input->wheel : 0.0f;
}

// Button b is bit (b mod 32) of a byte: 8-31 (and -1) are never down.
template <Test T>
bool mouse(hxScriptUserData in, int32_t button) {
  const hxInputSystem* input = inputOf(in, "isMouse*");
  if (!input) return false;
  // The modulo is unsigned: button -1 becomes 31 and button 33 becomes 1, so 33 reads the same bit
  // as 1. Bits 8-31 get mask 0, which makes Down and both just tests false and Up true.
  const uint32_t bit = uint32_t(button) % 32;
  return test<T>(input->buttons, input->previousButtons, bit < 8 ? 1u << bit : 0u);
}

// Keys: bit k of the landed key sets.
template <Test T>
bool key(hxScriptUserData in, int32_t code) {
  const hxInputSystem* input = inputOf(in, "isKey*");
  if (!input) return false;
  // Negative codes wrap to large unsigned values, so the single check below rejects them too.
  const uint32_t k = uint32_t(code);
  if (k >= kKeyCount) return test<T>(0, 0, 0);
  // Example: code 'A' (65) reads byte 8, bit 1, of both the current and the previous key sets.
  return test<T>(input->frameKeys[k / 8], input->previousKeys[k / 8], 1u << (k % 8));
}

// The first byte of the text, unsigned; the empty string (and no string) tests character 0.
// The character set holds all 256 codes.
bool charJustUp(hxScriptUserData in, const char* text) {
  const hxInputSystem* input = inputOf(in, "isCharJustUp");
  if (!input) return false;
  // Casting through unsigned char keeps codes 128-255 positive, so c stays within 0-255 and c / 8
  // within 0-31. Only this frame's set is read.
  const uint32_t c = text ? static_cast<unsigned char>(text[0]) : 0u;
  return (input->frameChars[c / 8] >> (c % 8)) & 1u;
}

// Pads.
bool padConnected(hxScriptUserData in, int32_t pad) {
  const hxInputSystem* input = inputOf(in, "isGamePadConnected");
  // A pad counts as connected when either flag is set. The range check comes first and && stops at
  // the first false, so the arrays are never indexed with a bad pad.
  return input && padInRange(pad) && (input->padConnected[pad] || input->padClaimed[pad]);
}

// A mask answers for any of its buttons.
template <Test T>
bool padButtons(hxScriptUserData in, int32_t pad, int32_t mask) {
  const hxInputSystem* input = inputOf(in, "isGamePad* (buttons)");
  if (!input) return false;
  if (!padInRange(pad)) return test<T>(0, 0, 0);
  // The script's mask goes in unchanged, so button constants ORed together ask whether any of them
  // passes the test. A mask of 0 reads as Up. A negative mask converts to a word with its high
  // bits set.
  return test<T>(input->padRaw[pad].buttons, input->previousPadRaw[pad].buttons, uint32_t(mask));
}

// An analog "just" test: the axis entering (Down) or leaving (Up) its zone, at or beyond +0.5
// (Positive) or -0.5 on the normalised record.
template <float hxInputPadAnalog::*Axis, bool Positive, bool Down>
bool analogJust(hxScriptUserData in, int32_t pad) {
  const hxInputSystem* input = inputOf(in, "isGamePadJust* (an analog zone)");
  // An out-of-range pad returns false directly. None of these tests is true on an empty state, so
  // this matches what test<T>(0, 0, 0) gives in the digital functions.
  if (!input || !padInRange(pad)) return false;
  // Positive is fixed at compile time. The triggers and the Up and Right thumb entries pass the
  // positive side; Down and Left pass the negative side.
  const auto inZone = [](float v) { return Positive ? v >= kThreshold : v <= -kThreshold; };
  const bool now = inZone(input->padAnalog[pad].*Axis);
  const bool before = inZone(input->previousPadAnalog[pad].*Axis);
  // Example with Positive: before 0.4 and now 0.6 give JustDown (in now, out before). Before 0.6
  // and now 0.5 both count as inside, so neither test fires.
  return Down ? now && !before : !now && before;
}

template <float hxInputPadAnalog::*Axis>
float analog(hxScriptUserData in, int32_t pad) {
  const hxInputSystem* input = inputOf(in, "getGamePadAnalog*");
  // Reads the normalised float record, unlike raw below, which reads hxInputPadRaw.
  return input && padInRange(pad) ? input->padAnalog[pad].*Axis : 0.0f;
}

template <auto Field>  // a member of hxInputPadRaw
int32_t raw(hxScriptUserData in, int32_t pad) {
  const hxInputSystem* input = inputOf(in, "getGamePad* (a raw value)");
  // Field is any member pointer of hxInputPadRaw. Whatever that member's type, its value is
  // converted to int32_t for the script.
  return input && padInRange(pad) ? int32_t(input->padRaw[pad].*Field) : 0;
}

// The strengths are clamped and the seconds kept by the input system, which sends the speeds
// only to a connected or claimed pad.
void rumble(hxScriptUserData in, int32_t pad, float right, float left, float seconds) {
  hxInputSystem* input = inputOf(in, "gamePadRumble");
  // Without an input system the call ends here with no further action, the lookup having already
  // reported it.
  if (!input) return;
  if (!padInRange(pad)) {
    hxLogStub("script: InputSystem.gamePadRumble on pad %d, which does not exist\n", pad);
    return;
  }
  // Clamping the strengths and keeping the duration happen inside setVibration, not here. The pad
  // is passed unsigned only after the range check.
  hxInputSystem::setVibration(input, uint32_t(pad), right, left, seconds);
}

// Actions: digital action a is bit (a mod 32) of the pad's word.
template <Test T>
bool action(hxScriptUserData in, int32_t pad, int32_t a) {
  const hxInputSystem* input = inputOf(in, "isActionDigital*");
  if (!input) return false;
  if (!padInRange(pad)) return test<T>(0, 0, 0);
  const hxInputPadActions& p = input->padActions[pad];
  // The unsigned cast comes before the modulo, so action 33 reads bit 1 and action -1 reads bit
  // 31.
  return test<T>(p.digital, p.previousDigital, 1u << (uint32_t(a) % 32));
}

template <float hxInputAnalogValue::*Axis>
float actionAnalog(hxScriptUserData in, int32_t pad, int32_t a) {
  const hxInputSystem* input = inputOf(in, "getActionAnalog*");
  // The index is compared after the unsigned cast, so negative indices also give 0 instead of
  // reading before the array.
  if (!input || !padInRange(pad) || uint32_t(a) >= hxInputMaxAnalogActions) return 0.0f;
  return input->padActions[pad].analog[a].*Axis;
}

using A = hxInputPadAnalog;
// The flag becomes the Positive argument of analogJust: kUp picks the zone at +0.5 and kDown the
// zone at -0.5, whatever direction the entry's name carries.
constexpr bool kUp = true, kDown = false;  // the zone's side
// Each entry binds a script name to one template instantiation. Every name here needs a matching
// row in kFallbacks, and the static_assert checks only the count.
const hxScriptFunction kInputSystemFunctions[] = {
    {"getMouseAbsolutePos", hxScriptFn<mousePair<&hxInputSystem::screenX, &hxInputSystem::screenY>>},
    {"getMouseRelativePos", hxScriptFn<mousePair<&hxInputSystem::relativeX, &hxInputSystem::relativeY>>},
    {"getMouseMovedDelta", hxScriptFn<mousePair<&hxInputSystem::deltaX, &hxInputSystem::deltaY>>},
    {"getMouseWheelDelta", hxScriptFn<mouseWheel>},
    {"isMouseDown", hxScriptFn<mouse<Down>>},
    {"isMouseUp", hxScriptFn<mouse<Up>>},
    {"isMouseJustDown", hxScriptFn<mouse<JustDown>>},
    {"isMouseJustUp", hxScriptFn<mouse<JustUp>>},
    {"isKeyDown", hxScriptFn<key<Down>>},
    {"isKeyUp", hxScriptFn<key<Up>>},
    {"isKeyJustDown", hxScriptFn<key<JustDown>>},
    {"isKeyJustUp", hxScriptFn<key<JustUp>>},
    {"isCharJustUp", hxScriptFn<charJustUp>},
    {"isGamePadConnected", hxScriptFn<padConnected>},
    {"isGamePadDown", hxScriptFn<padButtons<Down>>},
    {"isGamePadUp", hxScriptFn<padButtons<Up>>},
    {"isGamePadJustDown", hxScriptFn<padButtons<JustDown>>},
    {"isGamePadJustUp", hxScriptFn<padButtons<JustUp>>},
    {"isGamePadJustDownTriggerLeft", hxScriptFn<analogJust<&A::leftTrigger, kUp, true>>},
    {"isGamePadJustDownTriggerRight", hxScriptFn<analogJust<&A::rightTrigger, kUp, true>>},
    {"isGamePadJustUpTriggerLeft", hxScriptFn<analogJust<&A::leftTrigger, kUp, false>>},
    {"isGamePadJustUpTriggerRight", hxScriptFn<analogJust<&A::rightTrigger, kUp, false>>},
    {"isGamePadJustDownThumbLeftUp", hxScriptFn<analogJust<&A::leftY, kUp, true>>},
    {"isGamePadJustDownThumbLeftDown", hxScriptFn<analogJust<&A::leftY, kDown, true>>},
    {"isGamePadJustDownThumbLeftLeft", hxScriptFn<analogJust<&A::leftX, kDown, true>>},
    {"isGamePadJustDownThumbLeftRight", hxScriptFn<analogJust<&A::leftX, kUp, true>>},
    {"isGamePadJustUpThumbLeftUp", hxScriptFn<analogJust<&A::leftY, kUp, false>>},
    {"isGamePadJustUpThumbLeftDown", hxScriptFn<analogJust<&A::leftY, kDown, false>>},
    {"isGamePadJustUpThumbLeftLeft", hxScriptFn<analogJust<&A::leftX, kDown, false>>},
    {"isGamePadJustUpThumbLeftRight", hxScriptFn<analogJust<&A::leftX, kUp, false>>},
    {"isGamePadJustDownThumbRightUp", hxScriptFn<analogJust<&A::rightY, kUp, true>>},
    {"isGamePadJustDownThumbRightDown", hxScriptFn<analogJust<&A::rightY, kDown, true>>},
    {"isGamePadJustDownThumbRightLeft", hxScriptFn<analogJust<&A::rightX, kDown, true>>},
    {"isGamePadJustDownThumbRightRight", hxScriptFn<analogJust<&A::rightX, kUp, true>>},
    {"isGamePadJustUpThumbRightUp", hxScriptFn<analogJust<&A::rightY, kUp, false>>},
    {"isGamePadJustUpThumbRightDown", hxScriptFn<analogJust<&A::rightY, kDown, false>>},
    {"isGamePadJustUpThumbRightLeft", hxScriptFn<analogJust<&A::rightX, kDown, false>>},
    {"isGamePadJustUpThumbRightRight", hxScriptFn<analogJust<&A::rightX, kUp, false>>},
    {"getGamePadAnalogLeftTrigger", hxScriptFn<analog<&A::leftTrigger>>},
    {"getGamePadAnalogRightTrigger", hxScriptFn<analog<&A::rightTrigger>>},
    {"getGamePadAnalogLeftThumbX", hxScriptFn<analog<&A::leftX>>},
    {"getGamePadAnalogLeftThumbY", hxScriptFn<analog<&A::leftY>>},
    {"getGamePadAnalogRightThumbX", hxScriptFn<analog<&A::rightX>>},
    {"getGamePadAnalogRightThumbY", hxScriptFn<analog<&A::rightY>>},
    {"getGamePadLeftTrigger", hxScriptFn<raw<&hxInputPadRaw::leftTrigger>>},
    {"getGamePadRightTrigger", hxScriptFn<raw<&hxInputPadRaw::rightTrigger>>},
    {"getGamePadLeftThumbX", hxScriptFn<raw<&hxInputPadRaw::leftX>>},
    {"getGamePadLeftThumbY", hxScriptFn<raw<&hxInputPadRaw::leftY>>},
    {"getGamePadRightThumbX", hxScriptFn<raw<&hxInputPadRaw::rightX>>},
    {"getGamePadRightThumbY", hxScriptFn<raw<&hxInputPadRaw::rightY>>},
    {"gamePadRumble", hxScriptFn<rumble>},
    {"isActionDigitalDown", hxScriptFn<action<Down>>},
    {"isActionDigitalUp", hxScriptFn<action<Up>>},
    {"isActionDigitalJustDown", hxScriptFn<action<JustDown>>},
    {"isActionDigitalJustUp", hxScriptFn<action<JustUp>>},
    {"getActionAnalogX", hxScriptFn<actionAnalog<&hxInputAnalogValue::x>>},
    {"getActionAnalogY", hxScriptFn<actionAnalog<&hxInputAnalogValue::y>>},
};

// Prefixes each key name with KeyboardKey, so HX_KEY(Tab, 11) defines KeyboardKeyTab as 11. The
// macro is undefined right after the table.
#define HX_KEY(name, code) hxScriptConstantInt("KeyboardKey" #name, code)
// Mouse buttons come from the engine's enum. Pad buttons are the mask bits padButtons tests, so
// scripts can OR them to ask about several buttons at once. Key codes are bit numbers below
// kKeyCount.
const hxScriptConstant kInputSystemConstants[] = {
    hxScriptConstantInt("MouseButtonLeft", MouseButtonLeft),
    hxScriptConstantInt("MouseButtonMiddle", MouseButtonMiddle),
    hxScriptConstantInt("MouseButtonRight", MouseButtonRight),
    // The pad's button-mask bits.
    hxScriptConstantInt("GamePadButtonDPadUp", 0x0001),
    hxScriptConstantInt("GamePadButtonDPadDown", 0x0002),
    hxScriptConstantInt("GamePadButtonDPadLeft", 0x0004),
    hxScriptConstantInt("GamePadButtonDPadRight", 0x0008),
    hxScriptConstantInt("GamePadButtonStart", 0x0010),
    hxScriptConstantInt("GamePadButtonSelect", 0x0020),
    hxScriptConstantInt("GamePadButtonLeftThumb", 0x0040),
    hxScriptConstantInt("GamePadButtonRightThumb", 0x0080),
    hxScriptConstantInt("GamePadButtonLeftShoulder", 0x0100),
    hxScriptConstantInt("GamePadButtonRightShoulder", 0x0200),
    hxScriptConstantInt("GamePadButtonCross", 0x1000),
    hxScriptConstantInt("GamePadButtonCircle", 0x2000),
    hxScriptConstantInt("GamePadButtonSquare", 0x4000),
    hxScriptConstantInt("GamePadButtonTriangle", 0x8000),
    // Key codes: the bit numbers of the key sets. Digits and letters carry their characters'
    // codes; no name has 91.
    HX_KEY(Unknown, 0),
    HX_KEY(NumPad0, 1), HX_KEY(NumPad1, 2), HX_KEY(NumPad2, 3), HX_KEY(NumPad3, 4), HX_KEY(NumPad4, 5),
    HX_KEY(NumPad5, 6), HX_KEY(NumPad6, 7), HX_KEY(NumPad7, 8), HX_KEY(NumPad8, 9), HX_KEY(NumPad9, 10),
    HX_KEY(Tab, 11), HX_KEY(CapsLock, 12), HX_KEY(Enter, 13), HX_KEY(Up, 14), HX_KEY(Down, 15),
    HX_KEY(Left, 16), HX_KEY(Right, 17), HX_KEY(Insert, 18), HX_KEY(Delete, 19),
    HX_KEY(NumPadAdd, 20), HX_KEY(NumPadSubtract, 21), HX_KEY(NumPadMultiple, 22), HX_KEY(NumPadDivide, 23),
    HX_KEY(Back, 24), HX_KEY(Shift, 25), HX_KEY(Control, 26), HX_KEY(Escape, 27), HX_KEY(Tilde, 28),
    HX_KEY(Colon, 29), HX_KEY(Add, 30), HX_KEY(Subtract, 31), HX_KEY(Space, 32), HX_KEY(Comma, 33),
    HX_KEY(Period, 34), HX_KEY(Apostrophe, 35),
    HX_KEY(F1, 36), HX_KEY(F2, 37), HX_KEY(F3, 38), HX_KEY(F4, 39), HX_KEY(F5, 40), HX_KEY(F6, 41),
    HX_KEY(F7, 42), HX_KEY(F8, 43), HX_KEY(F9, 44), HX_KEY(F10, 45), HX_KEY(F11, 46), HX_KEY(F12, 47),
    HX_KEY(0, '0'), HX_KEY(1, '1'), HX_KEY(2, '2'), HX_KEY(3, '3'), HX_KEY(4, '4'),
    HX_KEY(5, '5'), HX_KEY(6, '6'), HX_KEY(7, '7'), HX_KEY(8, '8'), HX_KEY(9, '9'),
    HX_KEY(ForwardSlash, 58), HX_KEY(Backslash, 59), HX_KEY(SquareBracketOpen, 60),
    HX_KEY(SquareBracketClose, 61), HX_KEY(Undefine0, 62), HX_KEY(Undefine1, 63), HX_KEY(Undefine2, 64),
    HX_KEY(A, 'A'), HX_KEY(B, 'B'), HX_KEY(C, 'C'), HX_KEY(D, 'D'), HX_KEY(E, 'E'), HX_KEY(F, 'F'),
    HX_KEY(G, 'G'), HX_KEY(H, 'H'), HX_KEY(I, 'I'), HX_KEY(J, 'J'), HX_KEY(K, 'K'), HX_KEY(L, 'L'),
    HX_KEY(M, 'M'), HX_KEY(N, 'N'), HX_KEY(O, 'O'), HX_KEY(P, 'P'), HX_KEY(Q, 'Q'), HX_KEY(R, 'R'),
    HX_KEY(S, 'S'), HX_KEY(T, 'T'), HX_KEY(U, 'U'), HX_KEY(V, 'V'), HX_KEY(W, 'W'), HX_KEY(X, 'X'),
    HX_KEY(Y, 'Y'), HX_KEY(Z, 'Z'),
    HX_KEY(Num, 92),
};
#undef HX_KEY

// Binds both tables under the script name InputSystem, with the ConstantsFirst ordering flag.
const hxScriptClassDesc kInputSystem =
    hxScriptClassOf("InputSystem", kInputSystemFunctions, kInputSystemConstants, hxScriptClassDesc::ConstantsFirst);

// Without an input system: the empty result of each function's type.
const hxScriptFallback kFallbacks[] = {
    {"getMouseAbsolutePos", "0,0"},
    {"getMouseRelativePos", "0,0"},
    {"getMouseMovedDelta", "0,0"},
    {"getMouseWheelDelta", "0"},
    {"isMouseDown", "false"},
    {"isMouseUp", "false"},
    {"isMouseJustDown", "false"},
    {"isMouseJustUp", "false"},
    {"isKeyDown", "false"},
    {"isKeyUp", "false"},
    {"isKeyJustDown", "false"},
    {"isKeyJustUp", "false"},
    {"isCharJustUp", "false"},
    {"isGamePadConnected", "false"},
    {"isGamePadDown", "false"},
    {"isGamePadUp", "false"},
    {"isGamePadJustDown", "false"},
    {"isGamePadJustUp", "false"},
    {"isGamePadJustDownTriggerLeft", "false"},
    {"isGamePadJustDownTriggerRight", "false"},
    {"isGamePadJustUpTriggerLeft", "false"},
    {"isGamePadJustUpTriggerRight", "false"},
    {"isGamePadJustDownThumbLeftUp", "false"},
    {"isGamePadJustDownThumbLeftDown", "false"},
    {"isGamePadJustDownThumbLeftLeft", "false"},
    {"isGamePadJustDownThumbLeftRight", "false"},
    {"isGamePadJustUpThumbLeftUp", "false"},
    {"isGamePadJustUpThumbLeftDown", "false"},
    {"isGamePadJustUpThumbLeftLeft", "false"},
    {"isGamePadJustUpThumbLeftRight", "false"},
    {"isGamePadJustDownThumbRightUp", "false"},
    {"isGamePadJustDownThumbRightDown", "false"},
    {"isGamePadJustDownThumbRightLeft", "false"},
    {"isGamePadJustDownThumbRightRight", "false"},
    {"isGamePadJustUpThumbRightUp", "false"},
    {"isGamePadJustUpThumbRightDown", "false"},
    {"isGamePadJustUpThumbRightLeft", "false"},
    {"isGamePadJustUpThumbRightRight", "false"},
    {"getGamePadAnalogLeftTrigger", "0"},
    {"getGamePadAnalogRightTrigger", "0"},
    {"getGamePadAnalogLeftThumbX", "0"},
    {"getGamePadAnalogLeftThumbY", "0"},
    {"getGamePadAnalogRightThumbX", "0"},
    {"getGamePadAnalogRightThumbY", "0"},
    {"getGamePadLeftTrigger", "0"},
    {"getGamePadRightTrigger", "0"},
    {"getGamePadLeftThumbX", "0"},
    {"getGamePadLeftThumbY", "0"},
    {"getGamePadRightThumbX", "0"},
    {"getGamePadRightThumbY", "0"},
    {"gamePadRumble", "none"},
    {"isActionDigitalDown", "false"},
    {"isActionDigitalUp", "false"},
    {"isActionDigitalJustDown", "false"},
    {"isActionDigitalJustUp", "false"},
    {"getActionAnalogX", "0"},
    {"getActionAnalogY", "0"},
};
// Adding a function without a fallback row, or a fallback row without a function, stops the build.
// Rows are not matched by name, so keep both tables in the same order.
static_assert(sizeof kFallbacks / sizeof kFallbacks[0] == sizeof kInputSystemFunctions / sizeof kInputSystemFunctions[0]);

}  // namespace

// count must point to writable storage. The returned array is a namespace-scope constant and lives
// for the whole program.
const hxScriptFallback* hxScriptInputSystemFallbacks(uint32_t* count) {
  *count = sizeof kFallbacks / sizeof kFallbacks[0];
  return kFallbacks;
}

// Each call builds a new table binder over the same static kInputSystem description.
hxScriptClass* hxScriptBindInputSystemCreate(hxScriptEngine* host) {
  return hxScriptNewBinder<hxScriptTableClass>(host, &kInputSystem);
}
