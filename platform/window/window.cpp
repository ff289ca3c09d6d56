#include "platform/window/window.h"

#include "platform/os/clock.h"
#include "platform/window/keymap.h"
#include "platform/window/sdl_window.h"
#include "platform/window/vkeys.h"
#include "platform/window/x11_window.h"

#include <SDL.h>

#include <atomic>
#include <climits>
#include <cmath>
#include <csignal>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <strings.h>
#include <vector>

namespace {

struct WindowClass {
  std::string name;
  hxWndProc procedure;
  void* icon;
};

struct Icon {
  uint32_t id;
  uint32_t width, height;
  std::vector<uint8_t> rgba;
};

struct Window {
  SDL_Window* sdl;
  uint32_t sdlId;
  hxWndProc procedure;
  std::deque<hxWndMessage> queue;
  // What the window's owner was last told (or what creation made): moves and sizes that change
  // nothing are not delivered again.
  int32_t x, y, width, height;
  bool minimized;
  bool destroying;
  Icon* icons[2];  // small, big
  // The frame the window shows whole and the surface it went through (0: none known, or it must
  // be shown again: the window was exposed, shown or sized since).
  uint64_t shownFrame;
  const void* shownFrom;
};

struct State {
  std::vector<std::unique_ptr<WindowClass>> classes;
  std::vector<std::unique_ptr<Icon>> icons;
  std::vector<Window*> windows;  // live windows in creation order
  bool videoUp = false;
  bool openGl = false;  // new windows can take a GL context
  bool appActive = false;
  bool quitPending = false;
  int32_t quitCode = 0;
  int32_t cursorCounter = 0;
  int32_t lastBackendX = INT_MIN, lastBackendY = INT_MIN;
  bool signalsInstalled = false;
  bool signalsHeld = false;  // caught with no window too (hxWndHoldCloseSignals)
  struct sigaction previousInt, previousTerm;
};

State gState;
thread_local uint32_t tLastError = hxWndErrorNone;
// Screen cursor, x in the high half and y in the low half, so a reader never sees half a move.
std::atomic<uint64_t> gCursor{0};
volatile sig_atomic_t gCloseSignalled = 0;
// SIGINT and SIGTERM caught since the catch began; any thread's handler may count.
std::atomic<int> gCloseSignals{0};
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler counts without a lock");
char gArrowCursor;  // the arrow cursor's handle is this byte's address

bool fail(uint32_t error) {
  tLastError = error;
  return false;
}

Window* find(void* handle) {
  for (Window* w : gState.windows)
    if (w == handle) return w;
  return nullptr;
}

Window* findBySdlId(uint32_t id) {
  for (Window* w : gState.windows)
    if (w->sdlId == id) return w;
  return nullptr;
}

hxWndMessage makeMessage(Window* w, uint32_t message, uint64_t wParam, int64_t lParam) {
  hxWndMessage m{};
  m.window = w;
  m.message = message;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = hxOsTickCount();
  return m;
}

void post(Window* w, uint32_t message, uint64_t wParam, int64_t lParam) {
  w->queue.push_back(makeMessage(w, message, wParam, lParam));
}

void storeCursor(int32_t x, int32_t y) {
  gCursor.store((uint64_t(uint32_t(x)) << 32) | uint32_t(y), std::memory_order_relaxed);
}

// Window frame around the client area for a style: a sizing frame, else a fixed frame or a thin
// border, and a caption bar on top.
hxWndRect frameOf(uint32_t style) {
  int32_t edge = 0;
  bool caption = (style & hxWndStyleCaption) == hxWndStyleCaption;
  if (style & hxWndStyleThickFrame) edge = 8;
  else if (caption || (style & hxWndStyleDlgFrame)) edge = 3;
  else if (style & hxWndStyleBorder) edge = 1;
  return {edge, edge + (caption ? 23 : 0), edge, edge};
}

// The first quit is a close that runs on the main thread; a second one ends the process at once
// by the signal's default action (never an inherited ignore), so that a start-up or a shutdown
// that hangs can still be stopped by them. Async-signal-safe: a count, signal and raise.
void onSignal(int caught) {
  if (gCloseSignals.fetch_add(1) == 0) {
    gCloseSignalled = 1;
    return;
  }
  signal(caught, SIG_DFL);
  raise(caught);  // pending while this handler runs, it acts as the handler returns
}

void installSignals() {
  if (gState.signalsInstalled) return;
  struct sigaction action;
  memset(&action, 0, sizeof(action));
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, &gState.previousInt);
  sigaction(SIGTERM, &action, &gState.previousTerm);
  gState.signalsInstalled = true;
}

void restoreSignals() {
  if (!gState.signalsInstalled) return;
  sigaction(SIGINT, &gState.previousInt, nullptr);
  sigaction(SIGTERM, &gState.previousTerm, nullptr);
  gState.signalsInstalled = false;
  gCloseSignals = 0;  // the next catch's first signal is a close again
}

bool ensureVideo() {
  if (gState.videoUp) return true;
  // Signals belong to the message stream above, not to SDL's own quit event.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  // Frames arrive as bytes in memory: the window's own software surface shows them. Left to
  // itself SDL backs that surface with a GL texture, which without a GPU runs a software GL
  // renderer for every present.
  SDL_SetHintWithPriority(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0", SDL_HINT_OVERRIDE);
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
  gState.videoUp = true;
  // The X server's configure events: SDL drops those that match the size it last asked for,
  // which is how a window manager's late answer to a full-screen request would go unseen.
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  SDL_ShowCursor(gState.cursorCounter >= 0 ? SDL_ENABLE : SDL_DISABLE);
  gState.lastBackendX = gState.lastBackendY = INT_MIN;
  return true;
}

void releaseVideo() {
  if (!gState.videoUp) return;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  gState.videoUp = false;
}

// ---- back-end events to messages ---------------------------------------------------------

void moveTo(Window* w, int32_t x, int32_t y) {
  if (x == w->x && y == w->y) return;
  w->x = x;
  w->y = y;
  post(w, hxWndMsgMove, 0, hxWndMakeLParam(x, y));
}

void sizeTo(Window* w, int32_t width, int32_t height, uint32_t kind) {
  if (width == w->width && height == w->height) return;
  w->width = width;
  w->height = height;
  post(w, hxWndMsgSize, kind, hxWndMakeLParam(width, height));
}

void activate(Window* w, bool active) {
  if (active == gState.appActive) return;
  gState.appActive = active;
  post(w, hxWndMsgActivateApp, active ? 1 : 0, 0);
}

uint32_t currentSizeKind(Window* w) {
  return (SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_MAXIMIZED) ? hxWndSizeMaximized : hxWndSizeRestored;
}

// The client area the window really has: what the X server says on X11, else what SDL reports
// (width and height come in holding SDL's report). Never the size SDL was asked for.
void clientSizeOf(Window* w, int* width, int* height) {
  hxWndX11ClientSize(w->sdl, width, height);
}

// Tells the owner the window's real client size, unless it is minimised (0 x 0 until restored).
void refreshSize(Window* w, int reportedWidth, int reportedHeight) {
  if (w->minimized) return;
  int width = reportedWidth, height = reportedHeight;
  clientSizeOf(w, &width, &height);
  sizeTo(w, width, height, currentSizeKind(w));
}

void refreshSize(Window* w) {
  int width = 0, height = 0;
  SDL_GetWindowSize(w->sdl, &width, &height);
  refreshSize(w, width, height);
}

void onWindowEvent(Window* w, const SDL_WindowEvent& e) {
  switch (e.event) {
    case SDL_WINDOWEVENT_SHOWN:
    case SDL_WINDOWEVENT_EXPOSED: w->shownFrame = 0; break;
    case SDL_WINDOWEVENT_MOVED: moveTo(w, e.data1, e.data2); break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_RESIZED:
      w->shownFrame = 0;
      refreshSize(w, e.data1, e.data2);
      break;
    case SDL_WINDOWEVENT_MINIMIZED:
      w->minimized = true;
      sizeTo(w, 0, 0, hxWndSizeMinimized);
      break;
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_RESTORED:
      w->shownFrame = 0;
      w->minimized = false;
      refreshSize(w);
      break;
    case SDL_WINDOWEVENT_FOCUS_GAINED: activate(w, true); break;
    case SDL_WINDOWEVENT_FOCUS_LOST: activate(w, false); break;
    case SDL_WINDOWEVENT_CLOSE: post(w, hxWndMsgClose, 0, 0); break;
    default: break;
  }
}

void onKey(const SDL_KeyboardEvent& e) {
  Window* w = findBySdlId(e.windowID);
  uint32_t vk = hxWndVirtualKeyFromScancode(int32_t(e.keysym.scancode));
  if (!w || vk == 0) return;
  bool down = e.type == SDL_KEYDOWN;
  bool system = (e.keysym.mod & KMOD_ALT) || vk == hxVkMenu || vk == hxVkF10;
  uint32_t message = down ? (system ? hxWndMsgSysKeyDown : hxWndMsgKeyDown) : (system ? hxWndMsgSysKeyUp : hxWndMsgKeyUp);
  // Repeat count 1; bit 30: the key was down before; bit 31: the key is being released.
  int64_t lParam = 1;
  if (!down || e.repeat) lParam |= int64_t(1) << 30;
  if (!down) lParam |= int64_t(1) << 31;
  post(w, message, vk, lParam);
}

// Decodes UTF-8; returns the number of code points written (at most capacity). Malformed
// sequences are skipped.
size_t decodeUtf8(const char* text, uint32_t* out, size_t capacity) {
  size_t count = 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
  while (*p && count < capacity) {
    uint32_t c = *p;
    int extra = c < 0x80 ? 0 : (c >> 5) == 0x6 ? 1 : (c >> 4) == 0xE ? 2 : (c >> 3) == 0x1E ? 3 : -1;
    if (extra < 0) {
      ++p;
      continue;
    }
    c &= extra == 0 ? 0x7F : (0x3F >> extra);
    int i = 1;
    for (; i <= extra; ++i) {
      if ((p[i] & 0xC0) != 0x80) break;
      c = (c << 6) | (p[i] & 0x3F);
    }
    if (i <= extra) {  // truncated sequence: drop its lead byte and resynchronise
      ++p;
      continue;
    }
    p += extra + 1;
    out[count++] = c;
  }
  return count;
}

// The control character a key types; the back end reports none of these as text.
uint8_t controlCharacterOf(uint64_t vk) {
  switch (vk) {
    case hxVkBack: return 0x08;
    case hxVkTab: return 0x09;
    case hxVkReturn: return 0x0D;
    case hxVkEscape: return 0x1B;
    default: return 0;
  }
}

// Typed text belongs to the key-down just before it, so that translating that key-down produces
// it, as it would from the key alone. Text without such a key-down (an input method) arrives as
// character messages directly. Characters above 255 have no character message and are dropped.
void onText(const SDL_TextInputEvent& e) {
  Window* w = findBySdlId(e.windowID);
  if (!w) return;
  uint32_t codes[SDL_TEXTINPUTEVENT_TEXT_SIZE];
  size_t n = decodeUtf8(e.text, codes, SDL_TEXTINPUTEVENT_TEXT_SIZE);
  hxWndMessage* owner = nullptr;
  if (!w->queue.empty()) {
    hxWndMessage& last = w->queue.back();
    if (last.message == hxWndMsgKeyDown && last.textCount == 0 && controlCharacterOf(last.wParam) == 0) owner = &last;
  }
  for (size_t i = 0; i < n; ++i) {
    if (codes[i] > 0xFF) continue;
    if (owner && owner->textCount < sizeof(owner->text)) owner->text[owner->textCount++] = uint8_t(codes[i]);
    else post(w, hxWndMsgChar, codes[i], 1);
  }
}

void onButton(const SDL_MouseButtonEvent& e) {
  Window* w = findBySdlId(e.windowID);
  if (!w) return;
  bool down = e.type == SDL_MOUSEBUTTONDOWN;
  uint32_t message;
  switch (e.button) {
    case SDL_BUTTON_LEFT: message = down ? hxWndMsgLButtonDown : hxWndMsgLButtonUp; break;
    case SDL_BUTTON_MIDDLE: message = down ? hxWndMsgMButtonDown : hxWndMsgMButtonUp; break;
    case SDL_BUTTON_RIGHT: message = down ? hxWndMsgRButtonDown : hxWndMsgRButtonUp; break;
    default: return;
  }
  post(w, message, 0, hxWndMakeLParam(e.x, e.y));
}

void onWheel(const SDL_MouseWheelEvent& e) {
  Window* w = findBySdlId(e.windowID);
  if (!w) return;
  float notches = e.direction == SDL_MOUSEWHEEL_FLIPPED ? -e.preciseY : e.preciseY;
  double delta = std::nearbyint(double(notches) * 120.0);
  if (delta > 32767.0) delta = 32767.0;
  if (delta < -32768.0) delta = -32768.0;
  if (delta == 0.0) return;
  hxWndPoint cursor;
  hxWndGetCursorPos(&cursor);
  post(w, hxWndMsgMouseWheel, uint64_t(uint16_t(int16_t(delta))) << 16, hxWndMakeLParam(cursor.x, cursor.y));
}

void convert(const SDL_Event& e) {
  switch (e.type) {
    case SDL_WINDOWEVENT:
      if (Window* w = findBySdlId(e.window.windowID)) onWindowEvent(w, e.window);
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP: onKey(e.key); break;
    case SDL_TEXTINPUT: onText(e.text); break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP: onButton(e.button); break;
    case SDL_MOUSEWHEEL: onWheel(e.wheel); break;
    case SDL_SYSWMEVENT:
      if (hxWndX11IsConfigure(e.syswm.msg))
        for (Window* w : gState.windows) refreshSize(w);
      break;
    default: break;  // controller, quit and other events are not window messages
  }
}

// The cursor follows the back end only when the back end's reading changes, so a position set
// through hxWndSetCursorPos stays until the pointer really moves.
void readBackendCursor() {
  int x = 0, y = 0;
  SDL_GetGlobalMouseState(&x, &y);
  if (x == gState.lastBackendX && y == gState.lastBackendY) return;
  gState.lastBackendX = x;
  gState.lastBackendY = y;
  storeCursor(x, y);
}

bool isCreationEvent(const SDL_Event& e, uint32_t sdlId) {
  if (e.type != SDL_WINDOWEVENT || e.window.windowID != sdlId) return false;
  switch (e.window.event) {
    case SDL_WINDOWEVENT_MOVED:
    case SDL_WINDOWEVENT_SIZE_CHANGED:
    case SDL_WINDOWEVENT_RESIZED:
    case SDL_WINDOWEVENT_MINIMIZED:
    case SDL_WINDOWEVENT_MAXIMIZED:
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_FOCUS_GAINED:
    case SDL_WINDOWEVENT_FOCUS_LOST: return true;
    default: return false;
  }
}

// Fetches pending back-end events into the windows' queues. creatingId names a window whose
// creation events are dropped (0: none).
void pump(uint32_t creatingId = 0) {
  // A signal that came while no window existed waits for the first one.
  if (gCloseSignalled && !gState.windows.empty()) {
    gCloseSignalled = 0;
    for (Window* w : gState.windows) post(w, hxWndMsgClose, 0, 0);
  }
  if (!gState.videoUp) return;
  SDL_PumpEvents();
  SDL_Event events[64];
  int n;
  while ((n = SDL_PeepEvents(events, 64, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT)) > 0) {
    for (int i = 0; i < n; ++i)
      if (creatingId == 0 || !isCreationEvent(events[i], creatingId)) convert(events[i]);
  }
  readBackendCursor();
}

bool inFilter(uint32_t message, uint32_t low, uint32_t high) {
  return (low == 0 && high == 0) || (message >= low && message <= high);
}

bool takeFrom(Window* w, hxWndMessage* out, uint32_t low, uint32_t high, bool remove) {
  for (auto it = w->queue.begin(); it != w->queue.end(); ++it) {
    if (!inFilter(it->message, low, high)) continue;
    *out = *it;
    if (remove) w->queue.erase(it);
    return true;
  }
  return false;
}

bool takeAny(Window* only, hxWndMessage* out, uint32_t low, uint32_t high, bool remove) {
  if (only) return takeFrom(only, out, low, high, remove);
  for (Window* w : gState.windows)
    if (takeFrom(w, out, low, high, remove)) return true;
  return false;
}

SDL_Surface* surfaceOf(const Icon* icon) {
  return SDL_CreateRGBSurfaceWithFormatFrom(const_cast<uint8_t*>(icon->rgba.data()), int(icon->width),
                                            int(icon->height), 32, int(icon->width * 4), SDL_PIXELFORMAT_RGBA32);
}

void applyIcon(Window* w) {
  const Icon* icon = w->icons[hxWndIconBig] ? w->icons[hxWndIconBig] : w->icons[hxWndIconSmall];
  if (!icon) return;
  if (SDL_Surface* s = surfaceOf(icon)) {
    SDL_SetWindowIcon(w->sdl, s);
    SDL_FreeSurface(s);
  }
}

Icon* findIcon(const void* handle) {
  for (auto& icon : gState.icons)
    if (icon.get() == handle) return icon.get();
  return nullptr;
}

}  // namespace

uint32_t hxWndGetLastError() { return tLastError; }

bool hxWndRegisterClass(const hxWndClass* windowClass) {
  if (!windowClass || !windowClass->name || !windowClass->name[0] || !windowClass->procedure)
    return fail(hxWndErrorInvalidParameter);
  for (auto& c : gState.classes)
    if (strcasecmp(c->name.c_str(), windowClass->name) == 0) return fail(hxWndErrorClassExists);
  gState.classes.push_back(std::make_unique<WindowClass>(
      WindowClass{windowClass->name, windowClass->procedure, windowClass->icon}));
  tLastError = hxWndErrorNone;
  return true;
}

void* hxWndLoadCursor(void*, uint32_t id) { return id == hxWndCursorArrow ? &gArrowCursor : nullptr; }

int32_t hxWndGetSystemMetrics(int32_t index) {
  return index == hxWndMetricIconWidth || index == hxWndMetricIconHeight ? 32 : 0;
}

bool hxWndAdjustWindowRect(hxWndRect* rect, uint32_t style, bool, uint32_t) {
  if (!rect) return fail(hxWndErrorInvalidParameter);
  hxWndRect f = frameOf(style);
  rect->left -= f.left;
  rect->top -= f.top;
  rect->right += f.right;
  rect->bottom += f.bottom;
  return true;
}

void* hxWndCreateWindow(uint32_t, const char* className, const char* title, uint32_t style, int32_t x,
                        int32_t y, int32_t width, int32_t height, void*, void*, void*, void*) {
  const WindowClass* cls = nullptr;
  for (auto& c : gState.classes)
    if (className && strcasecmp(c->name.c_str(), className) == 0) cls = c.get();
  if (!cls) {
    tLastError = hxWndErrorClassNotFound;
    return nullptr;
  }
  if (!ensureVideo()) {
    tLastError = hxWndErrorNoResources;
    return nullptr;
  }
  hxWndRect f = frameOf(style);
  int32_t clientX = x + f.left, clientY = y + f.top;
  int32_t clientW = width - f.left - f.right, clientH = height - f.top - f.bottom;
  if (clientW < 1) clientW = 1;
  if (clientH < 1) clientH = 1;
  bool visible = (style & hxWndStyleVisible) != 0;
  uint32_t flags = visible ? SDL_WINDOW_SHOWN : SDL_WINDOW_HIDDEN;
  if (style & hxWndStyleThickFrame) flags |= SDL_WINDOW_RESIZABLE;
  if ((style & hxWndStyleCaption) != hxWndStyleCaption) flags |= SDL_WINDOW_BORDERLESS;
  SDL_Window* sdl = nullptr;
  if (gState.openGl) sdl = SDL_CreateWindow(title ? title : "", clientX, clientY, clientW, clientH, flags | SDL_WINDOW_OPENGL);
  if (!sdl) sdl = SDL_CreateWindow(title ? title : "", clientX, clientY, clientW, clientH, flags);
  if (!sdl) {
    if (gState.windows.empty()) releaseVideo();
    tLastError = hxWndErrorNoResources;
    return nullptr;
  }
  Window* w = new Window{sdl, SDL_GetWindowID(sdl), cls->procedure, {}, 0, 0, 0, 0, false, false,
                         {nullptr, nullptr}, 0, nullptr};
  gState.windows.push_back(w);
  installSignals();
  // A new visible window is the active one; its creation's own events are not messages.
  if (visible) gState.appActive = true;
  pump(w->sdlId);
  SDL_GetWindowPosition(sdl, &w->x, &w->y);
  SDL_GetWindowSize(sdl, &w->width, &w->height);
  clientSizeOf(w, &w->width, &w->height);
  if (Icon* icon = findIcon(cls->icon)) {
    w->icons[hxWndIconBig] = icon;
    applyIcon(w);
  }
  tLastError = hxWndErrorNone;
  return w;
}

bool hxWndDestroyWindow(void* window) {
  Window* w = find(window);
  if (!w || w->destroying) return fail(hxWndErrorInvalidWindow);
  w->destroying = true;
  w->procedure(w, hxWndMsgDestroy, 0, 0);
  for (size_t i = 0; i < gState.windows.size(); ++i)
    if (gState.windows[i] == w) gState.windows.erase(gState.windows.begin() + long(i));
  SDL_DestroyWindow(w->sdl);
  delete w;
  if (gState.windows.empty()) {
    if (!gState.signalsHeld) restoreSignals();
    releaseVideo();
  }
  return true;
}

bool hxWndIsWindow(void* window) { return find(window) != nullptr; }

bool hxWndShowWindow(void* window, int32_t command) {
  Window* w = find(window);
  if (!w) return fail(hxWndErrorInvalidWindow);
  bool wasVisible = (SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_SHOWN) != 0;
  if (command == hxWndShowHide) SDL_HideWindow(w->sdl);
  else SDL_ShowWindow(w->sdl);
  return wasVisible;
}

bool hxWndUpdateWindow(void* window) { return find(window) ? true : fail(hxWndErrorInvalidWindow); }

bool hxWndSetWindowText(void* window, const char* text) {
  Window* w = find(window);
  if (!w) return fail(hxWndErrorInvalidWindow);
  SDL_SetWindowTitle(w->sdl, text ? text : "");
  return true;
}

bool hxWndGetClientRect(void* window, hxWndRect* rect) {
  Window* w = find(window);
  if (!w || !rect) return fail(w ? hxWndErrorInvalidParameter : hxWndErrorInvalidWindow);
  int width = 0, height = 0;
  SDL_GetWindowSize(w->sdl, &width, &height);
  clientSizeOf(w, &width, &height);
  *rect = {0, 0, width, height};
  return true;
}

uint32_t hxWndBackendId(void* window) {
  Window* w = find(window);
  return w ? w->sdlId : 0;
}

void hxWndAddIconResource(uint32_t id, const uint8_t* rgba, uint32_t width, uint32_t height) {
  if (!rgba || width == 0 || height == 0 || width > 1024 || height > 1024) return;
  for (auto& icon : gState.icons)
    if (icon->id == id) {
      icon->rgba.assign(rgba, rgba + size_t(width) * height * 4);
      icon->width = width;
      icon->height = height;
      return;
    }
  gState.icons.push_back(std::make_unique<Icon>(
      Icon{id, width, height, std::vector<uint8_t>(rgba, rgba + size_t(width) * height * 4)}));
}

void* hxWndLoadImage(void*, uint32_t id, uint32_t type, int32_t, int32_t, uint32_t) {
  if (type != hxWndImageIcon) return nullptr;
  for (auto& icon : gState.icons)
    if (icon->id == id) return icon.get();
  return nullptr;
}

bool hxWndPeekMessage(hxWndMessage* message, void* window, uint32_t filterMin, uint32_t filterMax,
                      uint32_t remove) {
  if (!message) return fail(hxWndErrorInvalidParameter);
  Window* w = window ? find(window) : nullptr;
  bool removeIt = (remove & hxWndPeekRemove) != 0;
  if (!window || w) {
    if (takeAny(w, message, filterMin, filterMax, removeIt)) return true;
    pump();
    if (takeAny(w, message, filterMin, filterMax, removeIt)) return true;
  }
  // The quit message belongs to the thread, not to a window: it comes whatever window was
  // asked for, once that window has nothing left (a destroyed window has nothing).
  if (gState.quitPending && inFilter(hxWndMsgQuit, filterMin, filterMax)) {
    *message = makeMessage(nullptr, hxWndMsgQuit, uint64_t(int64_t(gState.quitCode)), 0);
    message->window = nullptr;
    if (removeIt) gState.quitPending = false;
    return true;
  }
  if (window && !w) tLastError = hxWndErrorInvalidWindow;
  return false;
}

bool hxWndTranslateMessage(const hxWndMessage* message) {
  if (!message || message->message != hxWndMsgKeyDown) return false;
  Window* w = find(message->window);
  if (!w) return false;
  uint8_t codes[sizeof(message->text)];
  size_t n = message->textCount <= sizeof(codes) ? message->textCount : sizeof(codes);
  memcpy(codes, message->text, n);
  if (n == 0 && controlCharacterOf(message->wParam) != 0) codes[n++] = controlCharacterOf(message->wParam);
  for (size_t i = n; i > 0; --i) w->queue.push_front(makeMessage(w, hxWndMsgChar, codes[i - 1], 1));
  return n > 0;
}

int64_t hxWndDispatchMessage(const hxWndMessage* message) {
  if (!message) return 0;
  Window* w = find(message->window);
  if (!w) return 0;
  return w->procedure(w, message->message, message->wParam, message->lParam);
}

int64_t hxWndSendMessage(void* window, uint32_t message, uint64_t wParam, int64_t lParam) {
  Window* w = find(window);
  if (!w) {
    tLastError = hxWndErrorInvalidWindow;
    return 0;
  }
  return w->procedure(w, message, wParam, lParam);
}

bool hxWndPostMessage(void* window, uint32_t message, uint64_t wParam, int64_t lParam) {
  Window* w = find(window);
  if (!w) return fail(hxWndErrorInvalidWindow);
  post(w, message, wParam, lParam);
  return true;
}

void hxWndPostQuitMessage(int32_t exitCode) {
  gState.quitPending = true;
  gState.quitCode = exitCode;
}

int64_t hxWndDefWindowProc(void* window, uint32_t message, uint64_t wParam, int64_t lParam) {
  Window* w = find(window);
  if (!w) return 0;
  switch (message) {
    case hxWndMsgClose: hxWndDestroyWindow(w); return 0;
    case hxWndMsgSetIcon: {
      uint32_t kind = wParam == hxWndIconBig ? hxWndIconBig : hxWndIconSmall;
      Icon* previous = w->icons[kind];
      Icon* icon = findIcon(reinterpret_cast<void*>(lParam));
      if (icon) {
        w->icons[kind] = icon;
        applyIcon(w);
      }
      return reinterpret_cast<int64_t>(previous);
    }
    default: return 0;
  }
}

void hxWndHoldCloseSignals() {
  gState.signalsHeld = true;
  installSignals();
}

void hxWndReleaseCloseSignals() {
  gState.signalsHeld = false;
  if (!gState.windows.empty()) return;
  restoreSignals();
  gCloseSignalled = 0;
}

bool hxWndGetCursorPos(hxWndPoint* point) {
  if (!point) return false;
  uint64_t packed = gCursor.load(std::memory_order_relaxed);
  point->x = int32_t(uint32_t(packed >> 32));
  point->y = int32_t(uint32_t(packed));
  return true;
}

bool hxWndSetCursorPos(int32_t x, int32_t y) {
  storeCursor(x, y);
  if (gState.videoUp) SDL_WarpMouseGlobal(x, y);
  return true;
}

int32_t hxWndShowCursor(bool show) {
  gState.cursorCounter += show ? 1 : -1;
  if (gState.videoUp) SDL_ShowCursor(gState.cursorCounter >= 0 ? SDL_ENABLE : SDL_DISABLE);
  return gState.cursorCounter;
}

bool hxWndSetFullscreen(void* window, bool fullscreen) {
  Window* w = find(window);
  if (!w || !gState.videoUp) return false;
  const char* driver = SDL_GetCurrentVideoDriver();
  if (!driver || std::strcmp(driver, "dummy") == 0 || std::strcmp(driver, "offscreen") == 0) return false;
  // Without a window manager nobody carries the request out, yet SDL would take the display's
  // size for the window's from then on: the window stays as it is.
  if (fullscreen && !hxWndX11HasWindowManager(w->sdl)) return false;
  if (SDL_SetWindowFullscreen(w->sdl, fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) return false;
  // A window manager answers later, with a configure event; what the window has now is told now.
  refreshSize(w);
  return true;
}

bool hxWndPresentPixels(void* window, const void* pixels, uint32_t width, uint32_t height, uint32_t rowPitch,
                        uint32_t dxgiFormat, uint64_t frame) {
  Window* w = find(window);
  if (!w || !pixels || width == 0 || height == 0 || width > 16384 || height > 16384) return false;
  uint32_t format;
  switch (dxgiFormat) {
    case 28:  // R8G8B8A8 unorm
    case 29:  // R8G8B8A8 unorm sRGB
      format = SDL_PIXELFORMAT_RGBA32;
      break;
    case 87:  // B8G8R8A8 unorm
    case 91:  // B8G8R8A8 unorm sRGB
      format = SDL_PIXELFORMAT_BGRA32;
      break;
    default: return false;
  }
  if (rowPitch < width * 4) return false;
  SDL_Surface* target = SDL_GetWindowSurface(w->sdl);
  if (!target) return false;
  // A game on a device that draws nothing but clears (the stand-in) presents the frame before
  // again most of the time, and converting and sending a whole frame costs more than making it.
  if (frame != 0 && frame == w->shownFrame && target->pixels == w->shownFrom) return true;
  w->shownFrame = 0;
  SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(const_cast<void*>(pixels), int(width), int(height), 32,
                                                           int(rowPitch), format);
  if (!source) return false;
  // The image replaces the window's pixels: its alpha is not blended.
  SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
  bool ok = SDL_BlitScaled(source, nullptr, target, nullptr) == 0 && SDL_UpdateWindowSurface(w->sdl) == 0;
  SDL_FreeSurface(source);
  if (ok) w->shownFrame = frame, w->shownFrom = target->pixels;
  return ok;
}

void hxWndSdlUseOpenGl(bool use) { gState.openGl = use; }

SDL_Window* hxWndSdlWindow(void* window, int* width, int* height) {
  Window* w = find(window);
  if (!w || w->destroying) return nullptr;
  *width = w->minimized ? 0 : w->width;
  *height = w->minimized ? 0 : w->height;
  return w->sdl;
}
