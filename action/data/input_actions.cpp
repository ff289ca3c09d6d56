/*
 * Declares the game's controls to the engine's input system from two constant tables. kBindings
 * gives each digital action its name and default codes, and kSets gives each action set the action
 * ids it holds. hxSetupInputActions registers the sets, then the bindings in id order, then the
 * analog Move on the left stick. It then checks that the input system's counts match the game's
 * enums exactly, and leaves pad 0 on MenuControls. Several codes appear under more than one
 * binding, such as W under MenuUp and MoveUp.
 */
#include "action/data/input_actions.h"

#include "engine/core/input_system.h"
#include "engine/core/log.h"

namespace {
// Pad codes.
constexpr uint32_t kCross = 0, kCircle = 1, kSquare = 2, kTriangle = 3, kLeftShoulder = 4, kRightShoulder = 5,
                   kStart = 8, kSelect = 9, kLeftTrigger = 32, kRightTrigger = 34, kLeftStick = 35,
                   kLeftStickUp = 37, kLeftStickDown = 38, kLeftStickLeft = 39, kLeftStickRight = 40,
                   kRightStickUp = 43, kRightStickDown = 44, kDpadUp = 47, kDpadDown = 48, kDpadLeft = 49,
                   kDpadRight = 50;
// Key codes (54 + key id) and mouse codes.
constexpr uint32_t kEnter = 67, kUp = 68, kDown = 69, kLeft = 70, kRight = 71, kBack = 78, kShift = 79, kSpace = 86,
                   k1 = 103, k2 = 104, kA = 119, kC = 121, kD = 122, kE = 123, kJ = 128, kK = 129, kM = 131,
                   kN = 132, kP = 134, kQ = 135, kR = 136, kS = 137, kW = 141, kZ = 144;
constexpr uint32_t kMouseLeft = 146, kMouseMiddle = 147, kMouseRight = 148;

// Holds up to five codes; only the first codeCount are passed on, and the rest stay zero.
struct Binding {
  const char* name;
  uint32_t codeCount;
  uint32_t codes[5];  // in the order button prompts show them
};

// Indexed by hxInputActionId.
const Binding kBindings[hxInputActionIdCount] = {
    {"Pause", 3, {kStart, kSelect, kP}},
    {"MenuUp", 4, {kDpadUp, kLeftStickUp, kUp, kW}},
    {"MenuDown", 4, {kDpadDown, kLeftStickDown, kDown, kS}},
    {"MenuLeft", 5, {kDpadLeft, kLeftStickLeft, kLeftShoulder, kLeft, kA}},
    {"MenuRight", 5, {kDpadRight, kLeftStickRight, kRightShoulder, kRight, kD}},
    {"MenuConfirm", 3, {kCircle, kEnter, kSpace}},
    {"MenuCancel", 3, {kCross, kBack, kMouseRight}},
    {"MoveUp", 2, {kW, kUp}},
    {"MoveDown", 2, {kS, kDown}},
    {"MoveLeft", 2, {kA, kLeft}},
    {"MoveRight", 2, {kD, kRight}},
    {"Jump", 3, {kCircle, kSpace, kJ}},
    {"Dodge", 4, {kCross, kE, kK, kMouseMiddle}},
    {"AttackLight", 4, {kSquare, kEnter, kN, kMouseLeft}},
    {"AttackHeavy", 4, {kTriangle, kShift, kM, kMouseRight}},
    {"SlowMotion", 3, {kDpadDown, kRightStickDown, kZ}},
    {"FastForward", 3, {kDpadUp, kRightStickUp, kC}},
    {"ChangeWeaponNext", 2, {kRightShoulder, k1}},
    {"ChangeWeaponPrev", 2, {kRightTrigger, k2}},
    {"ActivateWitchPower", 2, {kLeftShoulder, kQ}},
    {"WitchFollow", 2, {kLeftTrigger, kR}},
};

// digital lists hxInputActionId values, of which the first digitalCount are read; 15 fits
// CharacterControls, the largest set. analogCount is 0 or 1, the number of entries taken from the
// one-entry analog list.
struct SetRecord {
  const char* name;
  uint32_t digitalCount;
  uint32_t digital[15];
  uint32_t analogCount;
};

// Indexed by hxInputActionSetId; the analog action, when there is one, is "Move".
const SetRecord kSets[hxInputActionSetIdCount] = {
    {"MenuControls", 7, {0, 1, 2, 3, 4, 5, 6}, 0},
    {"CharacterControls", 15, {0, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}, 1},
    {"DrivingControls", 11, {0, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, 1},
};

constexpr uint32_t kMoveCodes[] = {kLeftStick};
}  // namespace

void hxSetupInputActions(hxInputSystem* input) {
  input->padCount = 1;
  input->probeInterval = 3.0f;
  // The sets name actions bound only below; the input system checks them against its maximum.
  const uint32_t analog[] = {Input_Move};
  for (const SetRecord& set : kSets)
    hxInputSystem::addActionSet(input, set.name, set.digitalCount, set.digital, set.analogCount, analog);
  // The loop index is both the table index and the action id, so kBindings must stay in
  // hxInputActionId order.
  for (uint32_t id = 0; id < hxInputActionIdCount; ++id)
    hxInputSystem::setActionBinding(input, kBindings[id].name, id, kBindings[id].codeCount, kBindings[id].codes);
  hxInputSystem::addAnalogAction(input, "Move", 1, kMoveCodes);
  // More sets or actions than the enums count means earlier registrations have shifted the
  // indices; this is only logged, and set-up still goes on to activate the set.
  if (input->actionSetCount != hxInputActionSetIdCount || input->digitalActionCount != hxInputActionIdCount ||
      input->analogActionCount != 1)
    hxLogStub("input actions: the input system already held actions; the game's indices do not match\n");
  hxInputSystem::activateActionSet(input, 0, MenuControls);
}
