#include "platform/window/vkeys.h"
#include "platform/window/window.h"

// GoogleTest before Xlib, whose macros (None, Bool) would otherwise rewrite GoogleTest's names.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xatom.h>

#include <array>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/sanitizers.h"

#ifdef HX_TEST_ASAN
#include <sanitizer/lsan_interface.h>
#endif

namespace {

constexpr uint32_t kGameStyle = 0x10CF0000;  // overlapped window, visible

struct Seen {
  uint32_t message;
  uint64_t wParam;
  int64_t lParam;
};
std::vector<Seen> gSeen;

// Behaves like the engine's window procedure where it matters here: a close destroys the window,
// the destroy posts the quit message, everything else goes to the default handling.
int64_t recordingProc(void* window, uint32_t message, uint64_t wParam, int64_t lParam) {
  gSeen.push_back({message, wParam, lParam});
  if (message == hxWndMsgClose) {
    hxWndDestroyWindow(window);
    return 0;
  }
  if (message == hxWndMsgDestroy) {
    hxWndPostQuitMessage(0);
    return 0;
  }
  return hxWndDefWindowProc(window, message, wParam, lParam);
}

void registerClassOnce() {
  static bool done = false;
  if (done) return;
  hxWndClass c{0x23, recordingProc, nullptr, hxWndLoadCursor(nullptr, hxWndCursorArrow), nullptr, "Dun Marrow"};
  ASSERT_TRUE(hxWndRegisterClass(&c));
  done = true;
}

void* createGameWindow(int32_t x = 100, int32_t y = 100, int32_t w = 1334, int32_t h = 750) {
  registerClassOnce();
  hxWndRect r{x, y, x + w, y + h};
  EXPECT_TRUE(hxWndAdjustWindowRect(&r, kGameStyle, false, 0));
  return hxWndCreateWindow(0, "Dun Marrow", "Dun Marrow", kGameStyle, r.left, r.top, r.right - r.left,
                           r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
}

// The engine's drain: peek and remove until empty; translate and dispatch; a quit stops it
// undispatched. Returns whether a quit came.
bool drain(void* window, bool translate = true) {
  hxWndMessage m;
  while (hxWndPeekMessage(&m, window, 0, 0, hxWndPeekRemove)) {
    if (m.message == hxWndMsgQuit) return true;
    if (translate) hxWndTranslateMessage(&m);
    hxWndDispatchMessage(&m);
  }
  return false;
}

void push(const SDL_Event& e) { ASSERT_EQ(SDL_PushEvent(const_cast<SDL_Event*>(&e)), 1) << SDL_GetError(); }

void pushWindowEvent(uint32_t id, uint8_t event, int32_t a = 0, int32_t b = 0) {
  SDL_Event e{};
  e.type = SDL_WINDOWEVENT;
  e.window.windowID = id;
  e.window.event = event;
  e.window.data1 = a;
  e.window.data2 = b;
  push(e);
}

void pushKey(uint32_t id, SDL_Scancode code, bool down, uint16_t mod = 0, uint8_t repeat = 0) {
  SDL_Event e{};
  e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
  e.key.windowID = id;
  e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
  e.key.repeat = repeat;
  e.key.keysym.scancode = code;
  e.key.keysym.mod = mod;
  push(e);
}

void pushText(uint32_t id, const char* utf8) {
  SDL_Event e{};
  e.type = SDL_TEXTINPUT;
  e.text.windowID = id;
  strncpy(e.text.text, utf8, sizeof(e.text.text) - 1);
  push(e);
}

// Semantics tests run on SDL's dummy video driver: no display, no window manager.
class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    gSeen.clear();
    window = createGameWindow();
    ASSERT_NE(window, nullptr);
    id = hxWndBackendId(window);
    ASSERT_NE(id, 0u);
    drain(window);
    gSeen.clear();
  }
  void TearDown() override {
    if (hxWndIsWindow(window)) hxWndDestroyWindow(window);
    hxWndMessage m;
    while (hxWndPeekMessage(&m, nullptr, 0, 0, hxWndPeekRemove)) {}
  }
  std::vector<uint32_t> seenIds() const {
    std::vector<uint32_t> ids;
    for (const Seen& s : gSeen) ids.push_back(s.message);
    return ids;
  }
  void* window = nullptr;
  uint32_t id = 0;
};

}  // namespace

TEST_F(WindowTest, SecondClassRegistrationFailsWithClassExists) {
  hxWndClass c{0x23, recordingProc, nullptr, nullptr, nullptr, "Dun Marrow"};
  EXPECT_FALSE(hxWndRegisterClass(&c));
  EXPECT_EQ(hxWndGetLastError(), uint32_t(hxWndErrorClassExists));
  // The class still works: a second window is created from it.
  void* other = createGameWindow(10, 10, 64, 48);
  ASSERT_NE(other, nullptr);
  EXPECT_TRUE(hxWndDestroyWindow(other));
  EXPECT_EQ(hxWndCreateWindow(0, "No Such Class", "", kGameStyle, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr),
            nullptr);
  EXPECT_EQ(hxWndGetLastError(), uint32_t(hxWndErrorClassNotFound));
}

TEST_F(WindowTest, CreationFromAdjustedRectangleGivesExactClientArea) {
  hxWndRect adjusted{100, 100, 1434, 850};
  ASSERT_TRUE(hxWndAdjustWindowRect(&adjusted, kGameStyle, false, 0));
  EXPECT_LT(adjusted.left, 100);  // the frame and caption really grow the rectangle
  EXPECT_LT(adjusted.top, adjusted.left);
  hxWndRect client;
  ASSERT_TRUE(hxWndGetClientRect(window, &client));
  EXPECT_EQ(client.left, 0);
  EXPECT_EQ(client.top, 0);
  EXPECT_EQ(client.right, 1334);
  EXPECT_EQ(client.bottom, 750);
  int x = 0, y = 0;
  SDL_GetWindowPosition(SDL_GetWindowFromID(id), &x, &y);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 100);
  EXPECT_TRUE(hxWndSetWindowText(window, "Dun Marrow"));
  EXPECT_TRUE(hxWndUpdateWindow(window));
  EXPECT_TRUE(hxWndShowWindow(window, hxWndShowShow));  // it was created visible
}

TEST_F(WindowTest, WindowEventsBecomeMessagesOnlyWhenSomethingChanged) {
  // Creation's move, size and activation were dropped by the fixture's drain: the procedure saw
  // nothing (the fixture cleared after draining, so check a fresh window here).
  gSeen.clear();
  void* fresh = createGameWindow(5, 6, 320, 200);
  drain(fresh);
  EXPECT_TRUE(gSeen.empty());
  hxWndDestroyWindow(fresh);
  gSeen.clear();

  struct Case {
    uint8_t event;
    int32_t a, b;
    bool delivered;
    uint32_t message;
    uint64_t wParam;
    int32_t low, high;  // the lParam words, sign-extended
  };
  const Case cases[] = {
      {SDL_WINDOWEVENT_MOVED, 100, 100, false, 0, 0, 0, 0},  // where creation put it
      {SDL_WINDOWEVENT_MOVED, -20, -5, true, hxWndMsgMove, 0, -20, -5},
      {SDL_WINDOWEVENT_SIZE_CHANGED, 1334, 750, false, 0, 0, 0, 0},
      {SDL_WINDOWEVENT_SIZE_CHANGED, 800, 600, true, hxWndMsgSize, hxWndSizeRestored, 800, 600},
      {SDL_WINDOWEVENT_MINIMIZED, 0, 0, true, hxWndMsgSize, hxWndSizeMinimized, 0, 0},
      {SDL_WINDOWEVENT_SIZE_CHANGED, 800, 600, false, 0, 0, 0, 0},  // ignored while minimised
      {SDL_WINDOWEVENT_RESTORED, 0, 0, true, hxWndMsgSize, hxWndSizeRestored, 1334, 750},
      {SDL_WINDOWEVENT_FOCUS_GAINED, 0, 0, false, 0, 0, 0, 0},  // already active since creation
      {SDL_WINDOWEVENT_FOCUS_LOST, 0, 0, true, hxWndMsgActivateApp, 0, 0, 0},
      {SDL_WINDOWEVENT_FOCUS_LOST, 0, 0, false, 0, 0, 0, 0},
      {SDL_WINDOWEVENT_FOCUS_GAINED, 0, 0, true, hxWndMsgActivateApp, 1, 0, 0},
      {SDL_WINDOWEVENT_EXPOSED, 0, 0, false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.event));
    gSeen.clear();
    pushWindowEvent(id, c.event, c.a, c.b);
    drain(window);
    if (!c.delivered) {
      EXPECT_TRUE(gSeen.empty());
      continue;
    }
    ASSERT_EQ(gSeen.size(), 1u);
    EXPECT_EQ(gSeen[0].message, c.message);
    EXPECT_EQ(gSeen[0].wParam, c.wParam);
    EXPECT_EQ(hxWndLParamX(gSeen[0].lParam), c.low);
    EXPECT_EQ(hxWndLParamY(gSeen[0].lParam), c.high);
  }
}

TEST_F(WindowTest, KeysCarryVirtualKeyNumbers) {
  struct Case {
    SDL_Scancode code;
    uint32_t vk;
  };
  std::vector<Case> cases = {
      {SDL_SCANCODE_TAB, hxVkTab},         {SDL_SCANCODE_CAPSLOCK, hxVkCapital},
      {SDL_SCANCODE_RETURN, hxVkReturn},   {SDL_SCANCODE_KP_ENTER, hxVkReturn},
      {SDL_SCANCODE_UP, hxVkUp},           {SDL_SCANCODE_DOWN, hxVkDown},
      {SDL_SCANCODE_LEFT, hxVkLeft},       {SDL_SCANCODE_RIGHT, hxVkRight},
      {SDL_SCANCODE_INSERT, hxVkInsert},   {SDL_SCANCODE_DELETE, hxVkDelete},
      {SDL_SCANCODE_KP_PLUS, hxVkAdd},     {SDL_SCANCODE_KP_MINUS, hxVkSubtract},
      {SDL_SCANCODE_KP_MULTIPLY, hxVkMultiply}, {SDL_SCANCODE_KP_DIVIDE, hxVkDivide},
      {SDL_SCANCODE_BACKSPACE, hxVkBack},  {SDL_SCANCODE_ESCAPE, hxVkEscape},
      {SDL_SCANCODE_LSHIFT, hxVkShift},    {SDL_SCANCODE_RSHIFT, hxVkShift},
      {SDL_SCANCODE_LCTRL, hxVkControl},   {SDL_SCANCODE_RCTRL, hxVkControl},
      {SDL_SCANCODE_GRAVE, hxVkOem3},      {SDL_SCANCODE_SEMICOLON, hxVkOem1},
      {SDL_SCANCODE_EQUALS, hxVkOemPlus},  {SDL_SCANCODE_MINUS, hxVkOemMinus},
      {SDL_SCANCODE_SPACE, hxVkSpace},     {SDL_SCANCODE_COMMA, hxVkOemComma},
      {SDL_SCANCODE_PERIOD, hxVkOemPeriod}, {SDL_SCANCODE_APOSTROPHE, hxVkOem7},
      {SDL_SCANCODE_SLASH, hxVkOem2},      {SDL_SCANCODE_BACKSLASH, hxVkOem5},
      {SDL_SCANCODE_LEFTBRACKET, hxVkOem4}, {SDL_SCANCODE_RIGHTBRACKET, hxVkOem6},
      {SDL_SCANCODE_NUMLOCKCLEAR, hxVkNumLock},
  };
  for (int i = 0; i < 26; ++i) cases.push_back({SDL_Scancode(SDL_SCANCODE_A + i), hxVkA + uint32_t(i)});
  for (int i = 0; i < 9; ++i) cases.push_back({SDL_Scancode(SDL_SCANCODE_1 + i), hxVk0 + 1 + uint32_t(i)});
  cases.push_back({SDL_SCANCODE_0, hxVk0});
  for (int i = 0; i < 9; ++i) cases.push_back({SDL_Scancode(SDL_SCANCODE_KP_1 + i), hxVkNumpad0 + 1 + uint32_t(i)});
  cases.push_back({SDL_SCANCODE_KP_0, hxVkNumpad0});
  for (int i = 0; i < 12; ++i) cases.push_back({SDL_Scancode(SDL_SCANCODE_F1 + i), hxVkF1 + uint32_t(i)});
  ASSERT_EQ(hxVkF1 + 9, uint32_t(hxVkF10));

  for (const Case& c : cases) {
    SCOPED_TRACE(SDL_GetScancodeName(c.code));
    gSeen.clear();
    pushKey(id, c.code, true);
    pushKey(id, c.code, false);
    drain(window, false);
    ASSERT_EQ(gSeen.size(), 2u);
    bool system = c.vk == hxVkF10;
    EXPECT_EQ(gSeen[0].message, uint32_t(system ? hxWndMsgSysKeyDown : hxWndMsgKeyDown));
    EXPECT_EQ(gSeen[1].message, uint32_t(system ? hxWndMsgSysKeyUp : hxWndMsgKeyUp));
    EXPECT_EQ(gSeen[0].wParam, c.vk);
    EXPECT_EQ(gSeen[1].wParam, c.vk);
  }

  // Both Alt keys are Alt, and every key pressed while Alt is held is a system key.
  gSeen.clear();
  pushKey(id, SDL_SCANCODE_LALT, true, KMOD_LALT);
  pushKey(id, SDL_SCANCODE_F4, true, KMOD_LALT);
  pushKey(id, SDL_SCANCODE_RALT, true, KMOD_RALT);
  pushKey(id, SDL_SCANCODE_W, true, 0, 1);  // auto-repeat
  drain(window, false);
  ASSERT_EQ(gSeen.size(), 4u);
  EXPECT_EQ(gSeen[0].message, uint32_t(hxWndMsgSysKeyDown));
  EXPECT_EQ(gSeen[0].wParam, uint64_t(hxVkMenu));
  EXPECT_EQ(gSeen[1].message, uint32_t(hxWndMsgSysKeyDown));
  EXPECT_EQ(gSeen[1].wParam, uint64_t(hxVkF1 + 3));
  EXPECT_EQ(gSeen[2].wParam, uint64_t(hxVkMenu));
  EXPECT_EQ(gSeen[3].message, uint32_t(hxWndMsgKeyDown));
  EXPECT_NE(gSeen[3].lParam & (int64_t(1) << 30), 0);  // a repeat says the key was down before
}

TEST_F(WindowTest, TranslateTurnsKeyDownsIntoCharacterMessages) {
  pushKey(id, SDL_SCANCODE_A, true);
  pushText(id, "a");
  pushKey(id, SDL_SCANCODE_A, false);
  pushKey(id, SDL_SCANCODE_BACKSPACE, true);  // control keys type their character too
  pushKey(id, SDL_SCANCODE_RETURN, true);
  pushText(id, "\xC3\xA9\xE2\x82\xAC");        // e-acute from an input method, then the euro sign
  drain(window);
  std::vector<uint32_t> expected = {hxWndMsgKeyDown, hxWndMsgChar, hxWndMsgKeyUp, hxWndMsgKeyDown, hxWndMsgChar,
                                    hxWndMsgKeyDown, hxWndMsgChar, hxWndMsgChar};
  ASSERT_EQ(seenIds(), expected);
  EXPECT_EQ(gSeen[1].wParam, uint64_t('a'));
  EXPECT_EQ(gSeen[4].wParam, 0x08u);
  EXPECT_EQ(gSeen[6].wParam, 0x0Du);
  EXPECT_EQ(gSeen[7].wParam, 0xE9u);  // above 127 stays unsigned; the euro (above 255) is dropped

  // Without translation a key-down yields no character.
  gSeen.clear();
  pushKey(id, SDL_SCANCODE_B, true);
  pushText(id, "b");
  drain(window, false);
  EXPECT_EQ(seenIds(), std::vector<uint32_t>{hxWndMsgKeyDown});
}

TEST_F(WindowTest, MouseButtonsAndWheel) {
  struct Case {
    uint32_t type;
    uint8_t button;
    uint32_t message;
  };
  const Case buttons[] = {
      {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, hxWndMsgLButtonDown},   {SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, hxWndMsgLButtonUp},
      {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_MIDDLE, hxWndMsgMButtonDown}, {SDL_MOUSEBUTTONUP, SDL_BUTTON_MIDDLE, hxWndMsgMButtonUp},
      {SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, hxWndMsgRButtonDown},  {SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, hxWndMsgRButtonUp},
  };
  for (const Case& c : buttons) {
    gSeen.clear();
    SDL_Event e{};
    e.type = c.type;
    e.button.windowID = id;
    e.button.button = c.button;
    e.button.x = 12;
    e.button.y = 34;
    push(e);
    drain(window);
    ASSERT_EQ(gSeen.size(), 1u);
    EXPECT_EQ(gSeen[0].message, c.message);
    EXPECT_EQ(hxWndLParamX(gSeen[0].lParam), 12);
    EXPECT_EQ(hxWndLParamY(gSeen[0].lParam), 34);
  }

  struct Wheel {
    float notches;
    uint32_t direction;
    int32_t delta;  // 0: no message
  };
  const Wheel wheels[] = {
      {1.0f, SDL_MOUSEWHEEL_NORMAL, 120}, {-1.0f, SDL_MOUSEWHEEL_NORMAL, -120}, {-2.0f, SDL_MOUSEWHEEL_NORMAL, -240},
      {1.0f, SDL_MOUSEWHEEL_FLIPPED, -120}, {0.5f, SDL_MOUSEWHEEL_NORMAL, 60},  {0.0f, SDL_MOUSEWHEEL_NORMAL, 0},
  };
  for (const Wheel& w : wheels) {
    SCOPED_TRACE(w.notches);
    gSeen.clear();
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = id;
    e.wheel.y = int32_t(w.notches);
    e.wheel.preciseY = w.notches;
    e.wheel.direction = w.direction;
    push(e);
    drain(window);
    if (w.delta == 0) {
      EXPECT_TRUE(gSeen.empty());
      continue;
    }
    ASSERT_EQ(gSeen.size(), 1u);
    EXPECT_EQ(gSeen[0].message, uint32_t(hxWndMsgMouseWheel));
    EXPECT_EQ(hxWndWheelDelta(gSeen[0].wParam), w.delta);
  }
}

TEST_F(WindowTest, CloseDestroysSynchronouslyAndQuitEndsTheDrainUndispatched) {
  hxWndPostMessage(window, hxWndMsgKeyDown, hxVkA, 1);
  pushWindowEvent(id, SDL_WINDOWEVENT_CLOSE);
  hxWndMessage m;
  // Fetch the close (a filter that matches nothing queued makes the peek fetch back-end events),
  // then post a key after it: that key must vanish with the window.
  ASSERT_TRUE(hxWndPeekMessage(&m, window, hxWndMsgClose, hxWndMsgClose, hxWndPeekNoRemove));
  EXPECT_EQ(m.message, uint32_t(hxWndMsgClose));
  hxWndPostMessage(window, hxWndMsgKeyDown, hxVkA + 1, 1);
  EXPECT_TRUE(drain(window));
  std::vector<uint32_t> expected = {hxWndMsgKeyDown, hxWndMsgClose, hxWndMsgDestroy};
  EXPECT_EQ(seenIds(), expected);
  EXPECT_FALSE(hxWndIsWindow(window));
  // The quit was taken; nothing is left, and a dead handle is refused everywhere.
  EXPECT_FALSE(hxWndPeekMessage(&m, window, 0, 0, hxWndPeekRemove));
  EXPECT_EQ(hxWndGetLastError(), uint32_t(hxWndErrorInvalidWindow));
  EXPECT_FALSE(hxWndPostMessage(window, hxWndMsgClose, 0, 0));
  EXPECT_FALSE(hxWndDestroyWindow(window));
  m.window = window;
  EXPECT_EQ(hxWndDispatchMessage(&m), 0);
}

TEST_F(WindowTest, QuitComesAfterTheQueuedMessages) {
  hxWndPostQuitMessage(3);
  hxWndPostMessage(window, hxWndMsgKeyDown, hxVkA, 1);
  hxWndMessage m;
  ASSERT_TRUE(hxWndPeekMessage(&m, window, 0, 0, hxWndPeekRemove));
  EXPECT_EQ(m.message, uint32_t(hxWndMsgKeyDown));
  ASSERT_TRUE(hxWndPeekMessage(&m, window, 0, 0, hxWndPeekRemove));
  EXPECT_EQ(m.message, uint32_t(hxWndMsgQuit));
  EXPECT_EQ(m.window, nullptr);
  EXPECT_EQ(int64_t(m.wParam), 3);
  EXPECT_FALSE(hxWndPeekMessage(&m, window, 0, 0, hxWndPeekRemove));
}

// A signal posts a close to every window; with no window left the previous handlers are back,
// and a signal after that, to the next windows, is a first one again (a second one while the same
// catch lasts ends the process: the shell's death tests show it).
TEST_F(WindowTest, SignalsPostACloseToEveryWindow) {
  for (int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    if (!hxWndIsWindow(window)) {
      window = createGameWindow();
      ASSERT_NE(window, nullptr);
      drain(window);
    }
    void* second = createGameWindow(0, 0, 64, 64);
    ASSERT_NE(second, nullptr);
    raise(signal);
    hxWndMessage m;
    for (void* w : {window, second}) {
      ASSERT_TRUE(hxWndPeekMessage(&m, w, 0, 0, hxWndPeekRemove));
      EXPECT_EQ(m.message, uint32_t(hxWndMsgClose));
      EXPECT_EQ(m.window, w);
      EXPECT_FALSE(hxWndPeekMessage(&m, w, 0, 0, hxWndPeekRemove));
    }
    hxWndDestroyWindow(second);
    hxWndDestroyWindow(window);
    struct sigaction current;
    sigaction(signal, nullptr, &current);
    EXPECT_EQ(current.sa_handler, SIG_DFL);
  }
}

TEST_F(WindowTest, CursorPositionIsWholeOnAnyThreadAndDisplayCounterCounts) {
  hxWndPoint p;
  ASSERT_TRUE(hxWndSetCursorPos(-5, 7));
  ASSERT_TRUE(hxWndGetCursorPos(&p));
  EXPECT_EQ(p.x, -5);
  EXPECT_EQ(p.y, 7);

  // A reader on another thread never sees half of a move. Every position it can see, the first
  // included, has x == -y, so a reader that runs before the writer's loop reads no false tear.
  ASSERT_TRUE(hxWndSetCursorPos(0, 0));
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::thread reader([&] {
    hxWndPoint q;
    while (!stop.load()) {
      hxWndGetCursorPos(&q);
      if (q.x != -q.y) torn++;
    }
  });
  for (int i = 0; i < 20000; ++i) hxWndSetCursorPos(i, -i);
  stop = true;
  reader.join();
  EXPECT_EQ(torn.load(), 0);

  EXPECT_EQ(hxWndShowCursor(false), -1);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
  EXPECT_EQ(hxWndShowCursor(false), -2);
  EXPECT_EQ(hxWndShowCursor(true), -1);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
  EXPECT_EQ(hxWndShowCursor(true), 0);
  EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);
}

TEST_F(WindowTest, IconsComeFromResourcesAndAMissingOneIsNull) {
  EXPECT_EQ(hxWndGetSystemMetrics(hxWndMetricIconWidth), 32);
  EXPECT_EQ(hxWndLoadImage(nullptr, 101, hxWndImageIcon, 32, 32, 0), nullptr);
  std::vector<uint8_t> pixels(4 * 4 * 4, 0xFF);
  hxWndAddIconResource(101, pixels.data(), 4, 4);
  void* icon = hxWndLoadImage(nullptr, 101, hxWndImageIcon, 32, 32, 0);
  ASSERT_NE(icon, nullptr);
  EXPECT_EQ(hxWndSendMessage(window, hxWndMsgSetIcon, hxWndIconSmall, reinterpret_cast<int64_t>(icon)), 0);
  EXPECT_EQ(hxWndSendMessage(window, hxWndMsgSetIcon, hxWndIconSmall, reinterpret_cast<int64_t>(icon)),
            reinterpret_cast<int64_t>(icon));
}

namespace {

// The red, green and blue of a 32-bit window surface's pixel.
std::array<uint8_t, 3> rgbAt(SDL_Surface* s, int x, int y) {
  uint32_t pixel = 0;
  memcpy(&pixel, static_cast<uint8_t*>(s->pixels) + y * s->pitch + x * 4, 4);
  std::array<uint8_t, 3> rgb;
  SDL_GetRGB(pixel, s->format, &rgb[0], &rgb[1], &rgb[2]);
  return rgb;
}

}  // namespace

TEST_F(WindowTest, PresentCopiesRgbaAndBgraScaledToTheClientArea) {
  void* small = createGameWindow(0, 0, 4, 2);
  ASSERT_NE(small, nullptr);
  SDL_Window* sdl = SDL_GetWindowFromID(hxWndBackendId(small));
  // A 2x1 image with a row pitch of 12 bytes: red then blue, in RGBA byte order.
  const uint8_t rgba[12] = {255, 0, 0, 255, 0, 0, 255, 255, 9, 9, 9, 9};
  const uint8_t bgra[12] = {0, 0, 255, 255, 255, 0, 0, 255, 9, 9, 9, 9};
  struct Case {
    const uint8_t* pixels;
    uint32_t format;
  };
  for (const Case& c : {Case{rgba, 28}, Case{rgba, 29}, Case{bgra, 87}, Case{bgra, 91}}) {
    SCOPED_TRACE(c.format);
    ASSERT_TRUE(hxWndPresentPixels(small, c.pixels, 2, 1, 12, c.format, 0));
    SDL_Surface* s = SDL_GetWindowSurface(sdl);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->w, 4);
    ASSERT_EQ(s->h, 2);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x) {
        const std::array<uint8_t, 3> rgb = rgbAt(s, x, y);
        EXPECT_EQ(rgb, (std::array<uint8_t, 3>{uint8_t(x < 2 ? 255 : 0), 0, uint8_t(x < 2 ? 0 : 255)})) << x << "," << y;
      }
  }
  // An image of the window's own size, every texel its own colour, row pitch past the row.
  for (const uint32_t format : {28u, 87u}) {
    SCOPED_TRACE(format);
    uint8_t image[2][20] = {};
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x) {
        const uint8_t r = uint8_t(10 + x + 4 * y), g = uint8_t(100 + x + 4 * y), b = uint8_t(200 + x + 4 * y);
        uint8_t* p = &image[y][x * 4];
        p[0] = format == 28 ? r : b, p[1] = g, p[2] = format == 28 ? b : r, p[3] = 255;
      }
    ASSERT_TRUE(hxWndPresentPixels(small, image, 4, 2, 20, format, 0));
    SDL_Surface* s = SDL_GetWindowSurface(sdl);
    ASSERT_NE(s, nullptr);
    for (int y = 0; y < 2; ++y)
      for (int x = 0; x < 4; ++x) {
        const int k = x + 4 * y;
        EXPECT_EQ(rgbAt(s, x, y), (std::array<uint8_t, 3>{uint8_t(10 + k), uint8_t(100 + k), uint8_t(200 + k)}))
            << x << "," << y;
      }
  }
  EXPECT_FALSE(hxWndPresentPixels(small, rgba, 2, 1, 12, 2, 0));   // a float format
  EXPECT_FALSE(hxWndPresentPixels(small, rgba, 2, 1, 4, 28, 0));   // pitch shorter than a row
  EXPECT_FALSE(hxWndPresentPixels(small, nullptr, 2, 1, 8, 28, 0));
  hxWndDestroyWindow(small);
  EXPECT_FALSE(hxWndPresentPixels(small, rgba, 2, 1, 12, 28, 0));
}

// A frame number the window showed last leaves the window as it is; another number, none, or a
// window exposed, shown or sized since shows the image again.
TEST_F(WindowTest, PresentSkipsOnlyTheFrameTheWindowShowsAlready) {
  void* small = createGameWindow(0, 0, 2, 1);
  ASSERT_NE(small, nullptr);
  SDL_Window* sdl = SDL_GetWindowFromID(hxWndBackendId(small));
  const uint8_t red[8] = {255, 0, 0, 255, 255, 0, 0, 255}, blue[8] = {0, 0, 255, 255, 0, 0, 255, 255};
  // Each step presents the colour the window does not show, with a frame number.
  struct Step {
    const char* what;
    uint8_t event;  // a window event first (0: none)
    uint64_t frame;
    bool kept;  // the window still shows the colour before
  };
  const Step steps[] = {
      {"a first frame", 0, 7, false},
      {"the same number", 0, 7, true},
      {"no number", 0, 0, false},
      {"a number after none", 0, 7, false},
      {"another number", 0, 8, false},
      {"exposed", SDL_WINDOWEVENT_EXPOSED, 8, false},
      {"shown", SDL_WINDOWEVENT_SHOWN, 8, false},
      {"sized", SDL_WINDOWEVENT_SIZE_CHANGED, 8, false},
      {"restored", SDL_WINDOWEVENT_RESTORED, 8, false},
      {"moved", SDL_WINDOWEVENT_MOVED, 8, true},
  };
  bool showsRed = false;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    if (step.event) {
      pushWindowEvent(hxWndBackendId(small), step.event, 0, 0);
      drain(small);
    }
    ASSERT_TRUE(hxWndPresentPixels(small, showsRed ? blue : red, 2, 1, 8, 28, step.frame));
    if (!step.kept) showsRed = !showsRed;
    SDL_Surface* s = SDL_GetWindowSurface(sdl);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(rgbAt(s, 0, 0), (std::array<uint8_t, 3>{uint8_t(showsRed ? 255 : 0), 0, uint8_t(showsRed ? 0 : 255)}));
  }
  hxWndDestroyWindow(small);
}

// A real window on whatever display there is: x11 under Xvfb, or SDL's offscreen driver.
TEST(WindowSmoke, RealWindowOpensPumpsPresentsAndCloses) {
#ifdef HX_TEST_ASAN
  // SDL opens the X11 extension libraries at run time and closes them when the last window
  // goes; two 56-byte blocks that only their data still points to then look leaked, with no
  // module left to name them by (LeakSanitizer cannot look into a closed library). Allocations
  // made during this test are not leak-checked; the other window tests still are.
  __lsan_disable();
  struct Enable {
    ~Enable() { __lsan_enable(); }
  } enable;
#endif
  const char* display = getenv("DISPLAY");
  if (!getenv("SDL_VIDEODRIVER") && !(display && display[0])) setenv("SDL_VIDEODRIVER", "offscreen", 1);
  // A user's environment asking for a GL-backed window surface does not get one.
  setenv("SDL_FRAMEBUFFER_ACCELERATION", "1", 1);
  gSeen.clear();
  void* window = createGameWindow();
  ASSERT_NE(window, nullptr) << SDL_GetError();
  EXPECT_TRUE(hxWndShowWindow(window, hxWndShowShow));
  EXPECT_TRUE(hxWndUpdateWindow(window));
  hxWndRect client;
  ASSERT_TRUE(hxWndGetClientRect(window, &client));
  EXPECT_EQ(client.right, 1334);
  EXPECT_EQ(client.bottom, 750);
  std::vector<uint8_t> frame(64 * 36 * 4, 0x80);
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(drain(window));
    EXPECT_TRUE(hxWndPresentPixels(window, frame.data(), 64, 36, 64 * 4, 87, 0));
  }
  // The frames went to the window's plain software surface: no renderer was made behind it.
  EXPECT_EQ(SDL_GetRenderer(SDL_GetWindowFromID(hxWndBackendId(window))), nullptr);
  unsetenv("SDL_FRAMEBUFFER_ACCELERATION");
  // Creating and showing the window moved, sized and activated nothing the engine must hear of.
  for (const Seen& s : gSeen) EXPECT_TRUE(s.message != hxWndMsgMove && s.message != hxWndMsgSize) << s.message;
  pushWindowEvent(hxWndBackendId(window), SDL_WINDOWEVENT_CLOSE);
  EXPECT_TRUE(drain(window));
  EXPECT_FALSE(hxWndIsWindow(window));
  ASSERT_FALSE(gSeen.empty());
  EXPECT_EQ(gSeen.back().message, uint32_t(hxWndMsgDestroy));
}

namespace {

// The X server's own answers, asked directly: the window's geometry and whether a window manager
// announces itself.
struct XWindowOf {
  explicit XWindowOf(void* window) {
    SDL_VERSION(&info.version);
    SDL_Window* sdl = SDL_GetWindowFromID(hxWndBackendId(window));
    valid = sdl && SDL_GetWindowWMInfo(sdl, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11;
  }
  Display* display() const { return info.info.x11.display; }
  ::Window window() const { return info.info.x11.window; }
  bool hasWindowManager() const {
    const Atom check = XInternAtom(display(), "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None) return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    XGetWindowProperty(display(), DefaultRootWindow(display()), check, 0, 1, False, XA_WINDOW, &type, &format, &count,
                       &after, &data);
    if (data) XFree(data);
    return type == XA_WINDOW && count == 1;
  }
  SDL_SysWMinfo info;
  bool valid = false;
};

std::vector<std::pair<int32_t, int32_t>> sizesSeen() {
  std::vector<std::pair<int32_t, int32_t>> sizes;
  for (const Seen& s : gSeen)
    if (s.message == hxWndMsgSize) sizes.push_back({hxWndLParamX(s.lParam), hxWndLParamY(s.lParam)});
  return sizes;
}

}  // namespace

// On an X display without a window manager (the tests' Xvfb), full screen cannot be had: the
// request is refused and changes nothing. Sizes are what the server gives the window, whatever SDL
// reports: a geometry change comes as one size message, an SDL report the server contradicts as none.
TEST(WindowX11, SizesAreTheClientAreaTheServerGivesTheWindow) {
  const char* display = getenv("DISPLAY");
  if (!display || !display[0]) GTEST_SKIP() << "no X display";
  const char* driver = getenv("SDL_VIDEODRIVER");
  const std::string previousDriver = driver ? driver : "";
  setenv("SDL_VIDEODRIVER", "x11", 1);
  gSeen.clear();
  void* window = createGameWindow();
  ASSERT_NE(window, nullptr) << SDL_GetError();
  XWindowOf x(window);
  ASSERT_TRUE(x.valid);
  if (x.hasWindowManager()) {
    hxWndDestroyWindow(window);
    GTEST_SKIP() << "the display has a window manager";
  }
  drain(window);
  gSeen.clear();

  EXPECT_FALSE(hxWndSetFullscreen(window, true));
  drain(window);
  hxWndRect client{};
  ASSERT_TRUE(hxWndGetClientRect(window, &client));
  EXPECT_EQ(client.right, 1334);
  EXPECT_EQ(client.bottom, 750);
  EXPECT_TRUE(sizesSeen().empty());

  // What a window manager or the player's drag does to the window.
  XResizeWindow(x.display(), x.window(), 1000, 600);
  XSync(x.display(), False);
  drain(window);
  EXPECT_EQ(sizesSeen(), (std::vector<std::pair<int32_t, int32_t>>{{1000, 600}}));
  ASSERT_TRUE(hxWndGetClientRect(window, &client));
  EXPECT_EQ(client.right, 1000);
  EXPECT_EQ(client.bottom, 600);

  gSeen.clear();
  pushWindowEvent(hxWndBackendId(window), SDL_WINDOWEVENT_SIZE_CHANGED, 1600, 900);
  drain(window);
  EXPECT_TRUE(sizesSeen().empty());

  hxWndDestroyWindow(window);
  drain(nullptr);
  if (previousDriver.empty()) unsetenv("SDL_VIDEODRIVER");
  else setenv("SDL_VIDEODRIVER", previousDriver.c_str(), 1);
}
