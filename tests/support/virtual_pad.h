// A game controller made by SDL's virtual joystick driver, for tests that drive the pad layer's
// SDL path: a test sets buttons and axes on it, and pump() runs SDL's controller update, which
// turns them into controller state and events as the program's event pump does. It holds its own
// reference on SDL's controller support, so the pad layer may start and stop around it. Main
// thread; link SDL2.
#pragma once
#include <SDL.h>

#include "platform/pad/pad.h"

class VirtualPad {
 public:
  VirtualPad() {
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return;
    started_ = true;
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "test pad";
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    if (index >= 0) joystick_ = SDL_JoystickOpen(index);
  }
  ~VirtualPad() {
    if (joystick_) {
      const SDL_JoystickID id = SDL_JoystickInstanceID(joystick_);
      SDL_JoystickClose(joystick_);
      for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
    }
    if (started_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  }
  VirtualPad(const VirtualPad&) = delete;
  VirtualPad& operator=(const VirtualPad&) = delete;

  bool attached() const { return joystick_ != nullptr; }
  // hxPadButton and hxPadAxis number the controller's buttons and axes as SDL does.
  void set(hxPadButton button, bool down) { SDL_JoystickSetVirtualButton(joystick_, int(button), down ? 1 : 0); }
  void setAxis(hxPadAxis axis, int16_t value) { SDL_JoystickSetVirtualAxis(joystick_, int(axis), value); }
  static void pump() { SDL_GameControllerUpdate(); }

 private:
  bool started_ = false;
  SDL_Joystick* joystick_ = nullptr;
};
