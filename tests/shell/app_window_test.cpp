// The window table, the window procedure and the message pump, each case with windows in a
// process of its own; the virtual-key table in this process.
#include "engine/shell/app_window.h"
#include "platform/window/vkeys.h"
#include "platform/window/window.h"
#include "tests/shell/shell_fixture.h"
#include "tests/support/log_capture.h"

#include <string>
#include <vector>

namespace {

// Journal shared by every recording callback. Each entry starts with its listener's tag, so
// "1:keydown 65" came from the listener built with tag 1. Each case clears it before sending.
std::vector<std::string> gCalls;

// Turns the user pointer back into the integer tag and adds a colon, so a listener made with tag 2
// gives "2:".
std::string tagOf(void* user) { return std::to_string(reinterpret_cast<uintptr_t>(user)) + ":"; }

// Every callback appends a tagged line to gCalls. The tag is passed as userData, cast from an
// integer and never dereferenced, so a journal entry tells which window's listener ran.
hxWindowListener recordingListener(uintptr_t tag) {
  hxWindowListener l{};
  l.onKeyUp = [](uint32_t k, void* u) { gCalls.push_back(tagOf(u) + "keyup " + std::to_string(k)); };
  l.onKeyDown = [](uint32_t k, void* u) { gCalls.push_back(tagOf(u) + "keydown " + std::to_string(k)); };
  l.onCharacter = [](uint8_t c, void* u) { gCalls.push_back(tagOf(u) + "char " + std::to_string(c)); };
  l.onMouseButtonUp = [](uint32_t b, void* u) { gCalls.push_back(tagOf(u) + "up " + std::to_string(b)); };
  l.onMouseButtonDown = [](uint32_t b, void* u) { gCalls.push_back(tagOf(u) + "down " + std::to_string(b)); };
  // std::to_string prints a float with six decimals, which is why the wheel cases expect "wheel
  // -1.000000".
  l.onMouseWheel = [](float n, void* u) { gCalls.push_back(tagOf(u) + "wheel " + std::to_string(n)); };
  l.onMove = [](int32_t x, int32_t y, void* u) {
    gCalls.push_back(tagOf(u) + "move " + std::to_string(x) + " " + std::to_string(y));
  };
  l.onSize = [](uint32_t w, uint32_t h, void* u) {
    gCalls.push_back(tagOf(u) + "size " + std::to_string(w) + " " + std::to_string(h));
  };
  l.onActivate = [](uint32_t a, void* u) { gCalls.push_back(tagOf(u) + "activate " + std::to_string(a)); };
  l.onFrame = [](void* u) { gCalls.push_back(tagOf(u) + "frame"); };
  l.onClose = [](void* u) { gCalls.push_back(tagOf(u) + "close"); };
  l.userData = reinterpret_cast<void*>(tag);
  return l;
}

// Registers the class on the first call in the process, with hxAppWindowProc as its procedure. If
// registration fails, the flag stays false and the next call tries again. The window is added to
// the app table only when creation succeeds; otherwise null is returned and nothing is added.
void* openWindow(const hxWindowListener& listener) {
  static bool registered = false;
  if (!registered) {
    hxWndClass c{0x23, hxAppWindowProc, nullptr, nullptr, nullptr, "test"};
    registered = hxWndRegisterClass(&c);
  }
  void* w = hxWndCreateWindow(0, "test", "test", hxWndStyleOverlappedWindow, 0, 0, 320, 200, nullptr, nullptr,
                              nullptr, nullptr);
  if (w) hxAppAddWindow(w, &listener);
  return w;
}

// Two running windows and a closing one: a message to either running window reaches the
// listeners of both, in table order, and never the closing one's.
void messagesBecomeCallbacksOfEveryRunningWindow(Problems& p, const TempDir&) {
  void* first = openWindow(recordingListener(0));
  openWindow(recordingListener(1));
  openWindow(recordingListener(2));
  p.expectTrue(first != nullptr, "window made");
  // Sets the third entry to closing directly in the table, so the expectations below hold only
  // "0:" and "1:" lines.
  hxAppWindows()->states[2] = hxAppWindowClosing;
  struct Case {
    uint32_t message;
    uint64_t wParam;
    int64_t lParam;
    const char* call;  // null: no callback
  };
  // Worked values: ActivateApp with wParam 2 expects "activate 0". Char 0x1E9 (489) expects 233,
  // its low byte. A wheel delta of -120 in the high word expects -1 and 240 expects 2. NumLock
  // maps to key 0. SetIcon expects no callback.
  const Case cases[] = {
      {hxWndMsgMove, 0, hxWndMakeLParam(-5, 7), "move -5 7"},
      {hxWndMsgSize, 0, hxWndMakeLParam(800, 600), "size 800 600"},
      {hxWndMsgActivateApp, 1, 0, "activate 1"},
      {hxWndMsgActivateApp, 2, 0, "activate 0"},
      {hxWndMsgKeyDown, 'A', 0, "keydown 65"},
      {hxWndMsgSysKeyDown, hxVkMenu, 0, "keydown 91"},
      {hxWndMsgKeyUp, hxVkNumLock, 0, "keyup 0"},
      {hxWndMsgSysKeyUp, hxVkF1 + 11, 0, "keyup 47"},
      {hxWndMsgChar, 0x1E9, 0, "char 233"},
      {hxWndMsgLButtonDown, 0, 0, "down 0"},
      {hxWndMsgMButtonUp, 0, 0, "up 1"},
      {hxWndMsgRButtonDown, 0, 0, "down 2"},
      {hxWndMsgMouseWheel, uint64_t(uint16_t(int16_t(-120))) << 16, 0, "wheel -1.000000"},
      {hxWndMsgMouseWheel, uint64_t(240) << 16, 0, "wheel 2.000000"},
      {hxWndMsgSetIcon, 0, 0, nullptr},
  };
  for (const Case& c : cases) {
    gCalls.clear();
    // Only the first window gets the message, yet both running listeners are expected to report it
    // in table order.
    hxWndSendMessage(first, c.message, c.wParam, c.lParam);
    std::vector<std::string> expected;
    if (c.call) expected = {std::string("0:") + c.call, std::string("1:") + c.call};
    p.expectJournal(gCalls, expected);
  }
}

TEST(AppWindowDeathTest, MessagesBecomeCallbacksOfEveryRunningWindow) {
  EXPECT_IN_OWN_PROCESS(messagesBecomeCallbacksOfEveryRunningWindow);
}

// The close message marks the window closing; the pump's next pass runs its close callback once
// and no further frame; the requested cursor visibility is applied by the pump.
void pumpClosesOnTheNextPass(Problems& p, const TempDir&) {
  hxWindowListener listener = recordingListener(0);
  // Replaces the frame callback. When the second frame's line makes the journal size 2, it posts a
  // close to the first table window. The expected journal then ends in close with no third frame.
  listener.onFrame = [](void* u) {
    gCalls.push_back(tagOf(u) + "frame");
    if (gCalls.size() == 2) hxWndPostMessage(hxAppWindows()->windows[0], hxWndMsgClose, 0, 0);
  };
  void* window = openWindow(listener);
  // The request is made before the pump starts. The checks afterwards read the applied value and
  // the display counter.
  hxAppRequestCursorVisible(0);
  hxAppRunMessagePump();
  p.expectJournal(gCalls, {"0:frame", "0:frame", "0:close"});
  p.expectEq(hxAppWindows()->states[0], uint32_t(hxAppWindowFree), "window entry free");
  p.expectTrue(!hxWndIsWindow(window), "window destroyed");
  p.expectEq(hxAppCursorApplied(), 0, "cursor hidden");
  // Raising the counter brings it back to 0, which the test reads as proof the pump lowered it
  // exactly once.
  p.expectEq(hxWndShowCursor(true), 0, "the display counter was lowered once");
}

TEST(AppWindowDeathTest, PumpRunsTheCloseCallbackOnceOnTheNextPass) { EXPECT_IN_OWN_PROCESS(pumpClosesOnTheNextPass); }

// Entries are never reused: the table takes eight windows in a process and refuses the ninth.
void tableHoldsEightWindows(Problems& p, const TempDir&) {
  // Captures the log so the refusal's "used up" message can be checked.
  LogCapture log;
  hxWindowListener listener = recordingListener(0);
  // Adds the made-up handles 1 through 8 straight to the table without creating windows, so only
  // the table's capacity is tested.
  for (uintptr_t i = 0; i < hxAppMaxWindows; ++i)
    p.expectTrue(hxAppAddWindow(reinterpret_cast<void*>(i + 1), &listener), "added");
  // Handle 99 would be the ninth entry, one past hxAppMaxWindows.
  p.expectTrue(!hxAppAddWindow(reinterpret_cast<void*>(99), &listener), "ninth refused");
  p.expectTrue(log.contains("used up"), "logged");
  p.expectEq(hxAppWindows()->count, hxAppMaxWindows, "count");
}

TEST(AppWindowDeathTest, TableRefusesANinthWindow) { EXPECT_IN_OWN_PROCESS(tableHoldsEightWindows); }

TEST(AppWindow, VirtualKeysMapToEngineKeyCodes) {
  struct Case {
    uint64_t virtualKey;
    uint32_t engineKey;
  };
  // Worked values: numpad 0 through 9 map to 1 through 10, and F1 through F12 map to 36 through
  // 47. Digits and letters keep their character codes, so 'A' gives 65. F13, decimal, Oem102, 255,
  // 256 and 1<<40 all give 0, the unmapped code.
  const Case cases[] = {
      {hxVkNumpad0, 1},   {hxVkNumpad0 + 9, 10}, {hxVkTab, 11},     {hxVkCapital, 12},    {hxVkReturn, 13},
      {hxVkUp, 14},       {hxVkDown, 15},        {hxVkLeft, 16},    {hxVkRight, 17},      {hxVkInsert, 18},
      {hxVkDelete, 19},   {hxVkAdd, 20},         {hxVkSubtract, 21}, {hxVkMultiply, 22},  {hxVkDivide, 23},
      {hxVkBack, 24},     {hxVkShift, 25},       {hxVkControl, 26}, {hxVkEscape, 27},     {hxVkOem3, 28},
      {hxVkOem1, 29},     {hxVkOemPlus, 30},     {hxVkOemMinus, 31}, {hxVkSpace, 32},     {hxVkOemComma, 33},
      {hxVkOemPeriod, 34}, {hxVkOem7, 35},       {hxVkF1, 36},      {hxVkF1 + 11, 47},    {'0', 48},
      {'9', 57},          {hxVkOem2, 58},        {hxVkOem5, 59},    {hxVkOem4, 60},       {hxVkOem6, 61},
      {'A', 65},          {'Z', 90},             {hxVkMenu, 91},    {hxVkNumLock, 0},     {hxVkF1 + 12, 0},
      {hxVkDecimal, 0},   {hxVkOem102, 0},       {255, 0},          {256, 0},             {uint64_t(1) << 40, 0},
  };
  // Streams the virtual key so a failed expectation names the input that broke.
  for (const Case& c : cases) EXPECT_EQ(hxAppEngineKeyOfVirtualKey(c.virtualKey), c.engineKey) << c.virtualKey;
}

}  // namespace
