/*
 * Asks the X server directly about SDL windows: the client size from the window's attributes,
 * whether a window manager has announced itself on the root window, and whether a system event is
 * a ConfigureNotify. Each query first takes the X11 display and window from SDL's window-manager
 * info; for a window not on X11, the size query fails and the manager query answers true.
 */
#include "platform/window/x11_window.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace {

bool x11Of(SDL_Window* window, SDL_SysWMinfo* info) {
  // SDL_GetWindowWMInfo needs the caller's SDL version filled in first, or the call fails.
  SDL_VERSION(&info->version);
  return window && SDL_GetWindowWMInfo(window, info) == SDL_TRUE && info->subsystem == SDL_SYSWM_X11 &&
         info->info.x11.display != nullptr;
}

}  // namespace

bool hxWndX11ClientSize(SDL_Window* window, int* width, int* height) {
  SDL_SysWMinfo info;
  if (!x11Of(window, &info)) return false;
  XWindowAttributes attributes;
  if (XGetWindowAttributes(info.info.x11.display, info.info.x11.window, &attributes) == 0) return false;
  *width = attributes.width;
  *height = attributes.height;
  return true;
}

bool hxWndX11HasWindowManager(SDL_Window* window) {
  SDL_SysWMinfo info;
  // A window that is not on X11 counts as having a window manager, so only X11 can answer false
  // here.
  if (!x11Of(window, &info)) return true;
  Display* display = info.info.x11.display;
  // With only_if_exists True, None means no client ever interned the atom, so no manager can have
  // set the property.
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  const int read = XGetWindowProperty(display, DefaultRootWindow(display), check, 0, 1, False, XA_WINDOW, &type,
                                      &format, &count, &after, &data);
  // A manager announces itself with exactly one 32-bit window id of type WINDOW; any other shape
  // counts as no manager.
  const bool present = read == Success && type == XA_WINDOW && format == 32 && count == 1;
  // Xlib allocates data whenever it returns any, so it is freed whatever the checks above found.
  if (data) XFree(data);
  return present;
}

bool hxWndX11IsConfigure(const SDL_SysWMmsg* message) {
  return message && message->subsystem == SDL_SYSWM_X11 && message->msg.x11.event.type == ConfigureNotify;
}
