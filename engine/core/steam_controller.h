// Steam Controller pad provider: serves pads through the Steam client's controller interface. It
// keeps the handles of the connected controllers, of the registered action sets and actions,
// and a glyph kind per controller for the button prompts. It lives inside the distribution
// manager (steam_player_stat.h); engine start-up installs it as the engine input's pad provider
// and the services job polls it each frame. One thread at a time; no allocation.
#pragma once
#include <cstdint>

#include "engine/core/input_system.h"
#include "platform/steam/steam.h"

constexpr uint32_t hxSteamControllerSlots = 16;
constexpr float hxSteamControllerPollInterval = 1.5f;

// Glyph kinds (1-4) pick a controller's button pictures; a slot of this kind is not served.
constexpr uint32_t hxPadKindNone = 7;

struct hxSteamController {
  uint64_t controllers[hxSteamControllerSlots];
  uint32_t padKind[hxSteamControllerSlots];
  uint64_t currentActionSet[hxSteamControllerSlots];
  uint32_t connectedCount;
  uint64_t actionSets[hxInputMaxActionSets];
  uint64_t digitalActions[hxInputMaxDigitalActions];
  uint64_t analogActions[hxInputMaxAnalogActions];
  float pollTimer;  // starts high so that the first update polls
  hxSteamCtlApi* api;

  // Takes the interface, initialises it, and installs the provider callbacks with this object
  // as their user pointer into input's provider block.
  static void startup(hxSteamController* controller, hxInputSystem* input);
  static void shutdown(hxSteamController* controller);
  // Every 1.5 s: re-reads the connected controllers and, when their number changed, their glyph
  // kinds and active action sets.
  static void update(hxSteamController* controller, float dt);
  // The slot is connected and has a glyph kind.
  static bool serves(const hxSteamController* controller, uint32_t pad);

  // The input code of a binding origin; false for origins without one (196 and above, negative).
  static bool originToCode(int32_t origin, uint32_t* code);
  // The glyph kind of a controller whose first binding origin is origin.
  static uint32_t originToPadKind(int32_t origin);
};
