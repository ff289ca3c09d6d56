// The game's controls as named actions: 21 digital actions and the analog "Move", grouped into
// three action sets (menus, the character on foot, driving), each bound to its default pad
// buttons, keys and mouse buttons. hxSetupInputActions declares them to the engine's input
// system (and through it to the pad provider) once at start-up, before any state exists; states
// then switch pad 0's active set. Only pad 0 is read. Main thread.
#pragma once
#include <cstdint>

struct hxInputSystem;

// Bit i of a pad's action masks (the input system's digital action index = this id).
enum hxInputActionId : uint32_t {
  Input_Pause = 0,
  Input_MenuUp = 1,
  Input_MenuDown = 2,
  Input_MenuLeft = 3,
  Input_MenuRight = 4,
  Input_MenuConfirm = 5,
  Input_MenuCancel = 6,
  Input_MoveUp = 7,
  Input_MoveDown = 8,
  Input_MoveLeft = 9,
  Input_MoveRight = 10,
  Input_Jump = 11,
  Input_Dodge = 12,
  Input_AttackLight = 13,
  Input_AttackHeavy = 14,
  Input_SlowMotion = 15,
  Input_FastForward = 16,
  Input_ChangeWeaponNext = 17,
  Input_ChangeWeaponPrev = 18,
  Input_ActivateWitchPower = 19,
  Input_WitchFollow = 20,
  hxInputActionIdCount = 21,
};

// The analog actions' indices.
enum hxInputAnalogId : uint32_t {
  Input_Move = 0,
};

// The action sets' indices in the input system.
enum hxInputActionSetId : uint32_t {
  MenuControls = 0,
  CharacterControls = 1,
  DrivingControls = 2,
  hxInputActionSetIdCount = 3,
};

// Pad count 1, probe interval 3.0 s, the three sets, the 21 bindings, "Move", and pad 0's
// MenuControls activated.
void hxSetupInputActions(hxInputSystem* input);
