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

// Buttons each pad's controller reported going down and going up since the pad was last read, so
// a press released before the read is not lost. SDL reports them under its joystick lock, which a
// reader holding gLock may be waiting for: the latch has its own lock, taken last and never held
// while calling SDL.
struct Latch {
  SDL_JoystickID instance[hxPadMaxCount];
  uint32_t pressed[hxPadMaxCount];  // bits per hxPadButton
  uint32_t released[hxPadMaxCount];
};
std::mutex gLatchLock;
Latch gLatch;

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

uint16_t masksOf(uint32_t buttons) {
  uint16_t masks = 0;
  for (uint32_t b = 0; b < hxPadButtonCount; ++b)
    if (buttons & (1u << b)) masks |= kButtonMasks[b];
  return masks;
}

hxPadGamepad toGamepad(const hxPadReading& r) {
  hxPadGamepad g{};
  g.buttons = masksOf(r.buttons);
  g.leftTrigger = triggerValue(r.axes[hxPadAxisLeftTrigger]);
  g.rightTrigger = triggerValue(r.axes[hxPadAxisRightTrigger]);
  g.thumbLX = r.axes[hxPadAxisLeftX];
  g.thumbLY = flipY(r.axes[hxPadAxisLeftY]);
  g.thumbRX = r.axes[hxPadAxisRightX];
  g.thumbRY = flipY(r.axes[hxPadAxisRightY]);
  return g;
}

// Points pad's latch at a controller (-1: none), dropping what it held.
void latchFor(uint32_t pad, SDL_JoystickID instance) {
  std::lock_guard<std::mutex> lock(gLatchLock);
  gLatch.instance[pad] = instance;
  gLatch.pressed[pad] = gLatch.released[pad] = 0;
}

void takeLatched(uint32_t pad, hxPadReading* r) {
  std::lock_guard<std::mutex> lock(gLatchLock);
  r->pressed = gLatch.pressed[pad];
  r->released = gLatch.released[pad];
  gLatch.pressed[pad] = gLatch.released[pad] = 0;
}

// SDL's event watch, on the thread that pumps events.
int SDLCALL latchButtons(void*, SDL_Event* e) {
  const bool down = e->type == SDL_CONTROLLERBUTTONDOWN;
  if ((!down && e->type != SDL_CONTROLLERBUTTONUP) || e->cbutton.button >= hxPadButtonCount) return 1;
  std::lock_guard<std::mutex> lock(gLatchLock);
  for (uint32_t pad = 0; pad < hxPadMaxCount; ++pad)
    if (gLatch.instance[pad] == e->cbutton.which)
      (down ? gLatch.pressed : gLatch.released)[pad] |= 1u << e->cbutton.button;
  return 1;
}

void closeSlot(Slot& s) {
  if (s.controller) SDL_GameControllerClose(s.controller);
  s.controller = nullptr;
  s.instance = -1;
  latchFor(uint32_t(&s - gSlots), -1);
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
      latchFor(uint32_t(free - gSlots), free->instance);
    }
  }
}

bool readController(uint32_t pad, hxPadReading* r) {
  if (gHasSource) return gSource.read && gSource.read(gSource.user, pad, r);
  if (!gStarted) return false;
  Slot& s = gSlots[pad];
  if (!s.controller || !SDL_GameControllerGetAttached(s.controller)) rescan();
  if (!s.controller) return false;
  *r = hxPadReading{};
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
  if (!gHasSource) takeLatched(pad, &reading);
  hxPadGamepad g = toGamepad(reading);
  const uint16_t pressed = masksOf(reading.pressed), released = masksOf(reading.released);
  if (memcmp(&g, &s.last, sizeof(g)) != 0 || pressed || released) {
    s.last = g;
    ++s.packet;
  }
  *state = hxPadState{s.packet, g, pressed, released};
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
  for (uint32_t pad = 0; pad < hxPadMaxCount; ++pad) {
    gSlots[pad] = Slot{nullptr, -1, {}, 0};
    latchFor(pad, -1);
  }
  SDL_AddEventWatch(latchButtons, nullptr);
  gStarted = true;
  return true;
}

void hxPadShutdown() {
  std::lock_guard<std::mutex> lock(gLock);
  if (!gStarted) return;
  for (Slot& s : gSlots) closeSlot(s);
  SDL_DelEventWatch(latchButtons, nullptr);
  SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  gStarted = false;
}

void hxPadSetSource(const hxPadSource* source) {
  std::lock_guard<std::mutex> lock(gLock);
  gHasSource = source != nullptr;
  gSource = source ? *source : hxPadSource{};
}
