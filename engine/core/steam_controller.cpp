/*
 * Adapts the Steam client's controller interface to the engine input's pad provider. startup fills
 * the provider block with the free functions below; each recovers the hxSteamController from its
 * user pointer and forwards to the client with the handles cached for a pad, set or action index.
 * update polls the connected controllers on an interval and, when their number changes, recomputes
 * each slot's glyph kind from its first binding origin and re-applies its recorded action set.
 * Until a set or action is registered, its handle stays 0 from startup's reset.
 */
#include "engine/core/steam_controller.h"

namespace {

// Origins at or above this have no code; originToCode and the size check below both rely on it.
constexpr int32_t kMappedOrigins = 196;

// Input code of each binding origin below 196, grouped by controller family.
const uint8_t kOriginCodes[] = {
    // 0-38 Steam Controller: none, buttons, left pad, right pad, triggers, left stick, gyro
    150, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 24, 25, 26, 27, 28, 29, 30,
    31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 51, 53, 54, 52,
    // 39-91 PlayStation 4: face buttons, shoulders, options/share, left, right and centre pads,
    // triggers and sticks, D-pad, gyro
    0, 1, 3, 2, 4, 5, 8, 9, 10, 11, 12, 13, 14, 15, 16, 24, 25, 26, 27, 28, 29, 30,
    17, 18, 19, 20, 21, 22, 23, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46,
    47, 48, 49, 50, 51, 53, 54, 52,
    // 92-119 Xbox One: face buttons and shoulders, menu/view, triggers, sticks, D-pad
    0, 1, 2, 3, 4, 5, 8, 9, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50,
    // 120-147 Xbox 360: the same
    0, 1, 2, 3, 4, 5, 8, 9, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50,
    // 148-195: face buttons and shoulders, grips and paddles, start/back, touch pads, triggers,
    // left stick, gyro
    0, 1, 2, 3, 4, 5, 6, 7, 6, 7, 4, 5, 6, 7, 6, 7, 8, 9, 10, 11, 12, 12, 13, 14, 15, 16,
    24, 25, 26, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 51, 53, 54, 52,
};
static_assert(sizeof(kOriginCodes) == kMappedOrigins);

hxSteamController* self(void* user) { return static_cast<hxSteamController*>(user); }

// A pad beyond the slots gets handle 0, so the read callbacks never index past the array.
uint64_t handleOf(const hxSteamController* c, uint32_t pad) { return pad < hxSteamControllerSlots ? c->controllers[pad] : 0; }

// Maps the origins the client returned into at most capacity input codes.
uint32_t writeCodes(const int32_t* origins, int32_t count, uint32_t* codes, uint32_t capacity) {
  uint32_t written = 0;
  // Bounded by the client's count, the origins array and the caller's capacity; origins without a
  // code are skipped and take no output slot. For example, origins {5, 200, 7} with capacity 2
  // give the codes of 5 and 7 and return 2, and a negative count returns 0.
  for (int32_t i = 0; i < count && i < int32_t(hxSteamMaxOrigins) && written < capacity; ++i)
    if (hxSteamController::originToCode(origins[i], &codes[written])) ++written;
  return written;
}

void providerUpdate(void* user, float dt) { hxSteamController::update(self(user), dt); }

bool claimsPad(void* user, uint32_t pad) { return hxSteamController::serves(self(user), pad); }

uint32_t getPadKind(void* user, uint32_t pad) {
  // An out-of-range pad reports hxPadKindNone, the same value that marks an unserved slot.
  return pad < hxSteamControllerSlots ? self(user)->padKind[pad] : hxPadKindNone;
}

void vibrate(void* user, uint32_t pad, uint16_t rightSpeed, uint16_t leftSpeed) {
  if (pad < hxSteamControllerSlots)
    hxSteamCtlTriggerVibration(self(user)->api, self(user)->controllers[pad], leftSpeed, rightSpeed);
}

void registerActionSet(void* user, const char* name, uint32_t set) {
  // Each handle is looked up by name once and cached by index; an index beyond the table is
  // ignored without a log.
  if (set < hxInputMaxActionSets) self(user)->actionSets[set] = hxSteamCtlGetActionSetHandle(self(user)->api, name);
}

void registerDigitalAction(void* user, const char* name, uint32_t action) {
  if (action < hxInputMaxDigitalActions)
    self(user)->digitalActions[action] = hxSteamCtlGetDigitalActionHandle(self(user)->api, name);
}

void registerAnalogAction(void* user, const char* name, uint32_t action) {
  if (action < hxInputMaxAnalogActions)
    self(user)->analogActions[action] = hxSteamCtlGetAnalogActionHandle(self(user)->api, name);
}

void activateActionSet(void* user, uint32_t pad, uint32_t set) {
  hxSteamController* c = self(user);
  if (pad >= hxSteamControllerSlots || set >= hxInputMaxActionSets) return;
  // Recorded even for a pad not served yet, so that update applies it when the controller count
  // next changes.
  c->currentActionSet[pad] = c->actionSets[set];
  if (hxSteamController::serves(c, pad)) hxSteamCtlActivateActionSet(c->api, c->controllers[pad], c->actionSets[set]);
}

uint32_t getDigitalActionCodes(void* user, uint32_t pad, uint32_t set, uint32_t action, uint32_t* codes,
                               uint32_t capacity) {
  hxSteamController* c = self(user);
  // Any out-of-range index or a null output gives 0 codes before the client is asked.
  if (pad >= hxSteamControllerSlots || set >= hxInputMaxActionSets || action >= hxInputMaxDigitalActions || !codes)
    return 0;
  int32_t origins[hxSteamMaxOrigins] = {};
  int32_t n = hxSteamCtlGetDigitalActionOrigins(c->api, c->controllers[pad], c->actionSets[set],
                                                c->digitalActions[action], origins);
  return writeCodes(origins, n, codes, capacity);
}

uint32_t getAnalogActionCodes(void* user, uint32_t pad, uint32_t set, uint32_t action, uint32_t* codes,
                              uint32_t capacity) {
  hxSteamController* c = self(user);
  if (pad >= hxSteamControllerSlots || set >= hxInputMaxActionSets || action >= hxInputMaxAnalogActions || !codes)
    return 0;
  int32_t origins[hxSteamMaxOrigins] = {};
  int32_t n = hxSteamCtlGetAnalogActionOrigins(c->api, c->controllers[pad], c->actionSets[set],
                                               c->analogActions[action], origins);
  return writeCodes(origins, n, codes, capacity);
}

uint32_t getDigitalAction(void* user, uint32_t pad, uint32_t action) {
  hxSteamController* c = self(user);
  if (action >= hxInputMaxDigitalActions) return 0;
  // Reduces the client's digital state to 0 or 1.
  return hxSteamCtlGetDigitalActionData(c->api, handleOf(c, pad), c->digitalActions[action]).state ? 1 : 0;
}

hxInputAnalogValue getAnalogAction(void* user, uint32_t pad, uint32_t action) {
  hxSteamController* c = self(user);
  if (action >= hxInputMaxAnalogActions) return {};
  hxSteamAnalogActionData data = hxSteamCtlGetAnalogActionData(c->api, handleOf(c, pad), c->analogActions[action]);
  return {data.x, data.y};
}

bool showBindingPanel(void* user, uint32_t pad) {
  hxSteamController* c = self(user);
  // serves short-circuits, so the client is asked only for a served pad.
  return hxSteamController::serves(c, pad) && hxSteamCtlShowBindingPanel(c->api, c->controllers[pad]);
}

}  // namespace

bool hxSteamController::originToCode(int32_t origin, uint32_t* code) {
  // Negative origins and those from 196 up have no entry; code is left untouched then.
  if (origin < 0 || origin >= kMappedOrigins) return false;
  *code = kOriginCodes[origin];
  return true;
}

uint32_t hxSteamController::originToPadKind(int32_t origin) {
  // The ranges follow the family blocks of kOriginCodes; the first and last blocks (0-38, 148-195)
  // share one kind, and anything past 195 leaves the slot unserved.
  if (origin <= 38) return 4;
  if (origin <= 91) return 1;
  if (origin <= 119) return 3;
  if (origin <= 147) return 2;
  if (origin <= 195) return 4;
  return hxPadKindNone;
}

bool hxSteamController::serves(const hxSteamController* controller, uint32_t pad) {
  // pad < connectedCount matters because update does not reset padKind for slots beyond a shrunken
  // count.
  return pad < controller->connectedCount && pad < hxSteamControllerSlots && controller->padKind[pad] != hxPadKindNone;
}

void hxSteamController::startup(hxSteamController* controller, hxInputSystem* input) {
  *controller = hxSteamController{};
  controller->api = hxSteamGetCtl();
  hxSteamCtlInit(controller->api);
  // Zero-initialisation leaves 0, which is not hxPadKindNone, so each slot is marked unserved
  // explicitly.
  for (uint32_t& kind : controller->padKind) kind = hxPadKindNone;
  controller->pollTimer = 999999.0f;
  input->provider = hxPadProvider{providerUpdate,        claimsPad,
                                  getPadKind,            vibrate,
                                  registerActionSet,     registerDigitalAction,
                                  registerAnalogAction,  activateActionSet,
                                  getDigitalActionCodes, getAnalogActionCodes,
                                  getDigitalAction,      getAnalogAction,
                                  showBindingPanel,      controller};
}

void hxSteamController::shutdown(hxSteamController* controller) { hxSteamCtlShutdown(controller->api); }

void hxSteamController::update(hxSteamController* controller, float dt) {
  controller->pollTimer += dt;
  // With dt 0.25 the timer reaches exactly 1.5 after six calls but polls only on the seventh,
  // since the test is strictly greater.
  if (!(controller->pollTimer > hxSteamControllerPollInterval)) return;
  const uint32_t previous = controller->connectedCount;
  const int32_t count = hxSteamCtlGetConnected(controller->api, controller->controllers);
  // A negative count from the client becomes 0, and a count above 16 is cut to 16.
  controller->connectedCount = count < 0 ? 0 : count > int32_t(hxSteamControllerSlots) ? hxSteamControllerSlots : uint32_t(count);
  // Refreshed only when the count changes to a non-zero value; a swap that keeps the count keeps
  // the old kinds and sets.
  if (controller->connectedCount != previous && controller->connectedCount != 0) {
    for (uint32_t slot = 0; slot < controller->connectedCount; ++slot) {
      int32_t origins[hxSteamMaxOrigins] = {};
      const int32_t n = hxSteamCtlGetDigitalActionOrigins(controller->api, controller->controllers[slot],
                                                          controller->actionSets[0], controller->digitalActions[0], origins);
      // The first origin of digital action 0 in set 0 decides the glyph kind; without one, the
      // slot is not served.
      controller->padKind[slot] = n > 0 ? originToPadKind(origins[0]) : hxPadKindNone;
      hxSteamCtlActivateActionSet(controller->api, controller->controllers[slot], controller->currentActionSet[slot]);
    }
  }
  // Reset only after a poll, so the interval counts from the last poll.
  controller->pollTimer = 0.0f;
}
