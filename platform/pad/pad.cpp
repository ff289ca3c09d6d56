#include "platform/pad/pad.h"

#include <SDL.h>

#include <cstring>
#include <mutex>

namespace {

struct Slot {
  SDL_GameController* controller;
  SDL_JoystickID instance;
  hxPadGamepad last;
  uint32_t packet;
};

std::mutex gLock;
bool gStarted = false;
bool gHasSource = false;
hxPadSource gSource;
Slot gSlots[hxPadMaxCount];

constexpr uint16_t kButtonMasks[hxPadButtonCount] = {
    hxPadMaskA,         hxPadMaskB,           hxPadMaskX,           hxPadMaskY,
    hxPadMaskBack,      0,  // the guide button has no XInput bit
    hxPadMaskStart,     hxPadMaskLeftThumb,   hxPadMaskRightThumb,  hxPadMaskLeftShoulder,
    hxPadMaskRightShoulder, hxPadMaskDpadUp,  hxPadMaskDpadDown,    hxPadMaskDpadLeft,
    hxPadMaskDpadRight,
};

// y axes point down in SDL and up here; -(-32768) does not fit and becomes 32767.
int16_t flipY(int16_t v) { return v == -32768 ? int16_t(32767) : int16_t(-v); }

uint8_t triggerValue(int16_t v) { return v <= 0 ? 0 : uint8_t((uint32_t(v) * 255u + 16383u) / 32767u); }

hxPadGamepad toGamepad(const hxPadReading& r) {
  hxPadGamepad g{};
  for (uint32_t b = 0; b < hxPadButtonCount; ++b)
    if (r.buttons & (1u << b)) g.buttons |= kButtonMasks[b];
  g.leftTrigger = triggerValue(r.axes[hxPadAxisLeftTrigger]);
  g.rightTrigger = triggerValue(r.axes[hxPadAxisRightTrigger]);
  g.thumbLX = r.axes[hxPadAxisLeftX];
  g.thumbLY = flipY(r.axes[hxPadAxisLeftY]);
  g.thumbRX = r.axes[hxPadAxisRightX];
  g.thumbRY = flipY(r.axes[hxPadAxisRightY]);
  return g;
}

void closeSlot(Slot& s) {
  if (s.controller) SDL_GameControllerClose(s.controller);
  s.controller = nullptr;
  s.instance = -1;
}

bool instanceInUse(SDL_JoystickID id) {
  for (const Slot& s : gSlots)
    if (s.controller && s.instance == id) return true;
  return false;
}

// Drops unplugged controllers and gives new ones the lowest free pads.
void rescan() {
  for (Slot& s : gSlots)
    if (s.controller && !SDL_GameControllerGetAttached(s.controller)) closeSlot(s);
  int count = SDL_NumJoysticks();
  for (int i = 0; i < count; ++i) {
    if (!SDL_IsGameController(i) || instanceInUse(SDL_JoystickGetDeviceInstanceID(i))) continue;
    Slot* free = nullptr;
    for (Slot& s : gSlots)
      if (!s.controller) {
        free = &s;
        break;
      }
    if (!free) return;
    if (SDL_GameController* c = SDL_GameControllerOpen(i)) {
      free->controller = c;
      free->instance = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(c));
    }
  }
}

bool readController(uint32_t pad, hxPadReading* r) {
  if (gHasSource) return gSource.read && gSource.read(gSource.user, pad, r);
  if (!gStarted) return false;
  Slot& s = gSlots[pad];
  if (!s.controller || !SDL_GameControllerGetAttached(s.controller)) rescan();
  if (!s.controller) return false;
  r->buttons = 0;
  for (uint32_t b = 0; b < hxPadButtonCount; ++b)
    if (SDL_GameControllerGetButton(s.controller, SDL_GameControllerButton(SDL_CONTROLLER_BUTTON_A + b)))
      r->buttons |= 1u << b;
  for (uint32_t a = 0; a < hxPadAxisCount; ++a)
    r->axes[a] = SDL_GameControllerGetAxis(s.controller, SDL_GameControllerAxis(SDL_CONTROLLER_AXIS_LEFTX + a));
  return true;
}

}  // namespace

uint32_t hxPadGetState(uint32_t pad, hxPadState* state) {
  if (pad >= hxPadMaxCount || !state) return hxPadBadArguments;
  std::lock_guard<std::mutex> lock(gLock);
  hxPadReading reading{};
  if (!readController(pad, &reading)) return hxPadNotConnected;
  Slot& s = gSlots[pad];
  hxPadGamepad g = toGamepad(reading);
  if (memcmp(&g, &s.last, sizeof(g)) != 0) {
    s.last = g;
    ++s.packet;
  }
  state->packetNumber = s.packet;
  state->gamepad = g;
  return hxPadSuccess;
}

uint32_t hxPadSetState(uint32_t pad, const hxPadVibration* vibration) {
  if (pad >= hxPadMaxCount || !vibration) return hxPadBadArguments;
  std::lock_guard<std::mutex> lock(gLock);
  hxPadReading reading{};
  if (!readController(pad, &reading)) return hxPadNotConnected;
  if (gHasSource) {
    if (gSource.rumble) gSource.rumble(gSource.user, pad, vibration->leftMotorSpeed, vibration->rightMotorSpeed);
  } else {
    // SDL rumbles for a limited time at most; the longest it allows stands in for "until changed".
    SDL_GameControllerRumble(gSlots[pad].controller, vibration->leftMotorSpeed, vibration->rightMotorSpeed, 0xFFFF);
  }
  return hxPadSuccess;
}

bool hxPadStartup() {
  std::lock_guard<std::mutex> lock(gLock);
  if (gStarted) return true;
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return false;
  for (Slot& s : gSlots) s = Slot{nullptr, -1, {}, 0};
  gStarted = true;
  return true;
}

void hxPadShutdown() {
  std::lock_guard<std::mutex> lock(gLock);
  if (!gStarted) return;
  for (Slot& s : gSlots) closeSlot(s);
  SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  gStarted = false;
}

void hxPadSetSource(const hxPadSource* source) {
  std::lock_guard<std::mutex> lock(gLock);
  gHasSource = source != nullptr;
  gSource = source ? *source : hxPadSource{};
}
