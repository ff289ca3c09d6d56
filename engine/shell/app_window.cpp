/*
 * Keeps the process-wide window table, a 256-entry virtual-key to engine-key table and the
 * requested/applied cursor pair, and joins them through the pump and the window procedure.
 * hxAppAddWindow appends entries. hxAppWindowProc looks up the message's window and passes each
 * input message to the listeners of all running windows; a close message marks that window's entry
 * closing and a destroy message posts the quit message. hxAppRunMessagePump drains each running
 * window's queue, calls its frame callback, turns closing entries free after their close callback,
 * and stops when a pass finds no running window. A cursor request takes effect only at the start
 * of a pump pass.
 */
#include "engine/shell/app_window.h"

#include "engine/core/log.h"
#include "platform/os/clock.h"
#include "platform/window/vkeys.h"
#include "platform/window/window.h"

#include <cstring>

namespace {

hxAppWindowTable gTable;
// Requested and applied both start at 1, so applyCursor leaves the cursor alone until game code
// asks for something different.
int32_t gCursorRequested = 1;
int32_t gCursorApplied = 1;

struct KeyRange {
  uint32_t firstVirtualKey;
  uint32_t lastVirtualKey;
  uint32_t firstEngineKey;
};

// Virtual keys with an engine key code; every other key reads 0.
constexpr KeyRange kKeyRanges[] = {
    {hxVkNumpad0, hxVkNumpad0 + 9, 1},
    {hxVkTab, hxVkTab, 11},
    {hxVkCapital, hxVkCapital, 12},
    {hxVkReturn, hxVkReturn, 13},
    {hxVkUp, hxVkUp, 14},
    {hxVkDown, hxVkDown, 15},
    {hxVkLeft, hxVkLeft, 16},
    {hxVkRight, hxVkRight, 17},
    {hxVkInsert, hxVkInsert, 18},
    {hxVkDelete, hxVkDelete, 19},
    {hxVkAdd, hxVkAdd, 20},
    {hxVkSubtract, hxVkSubtract, 21},
    {hxVkMultiply, hxVkMultiply, 22},
    {hxVkDivide, hxVkDivide, 23},
    {hxVkBack, hxVkBack, 24},
    {hxVkShift, hxVkShift, 25},
    {hxVkControl, hxVkControl, 26},
    {hxVkEscape, hxVkEscape, 27},
    {hxVkOem3, hxVkOem3, 28},
    {hxVkOem1, hxVkOem1, 29},
    {hxVkOemPlus, hxVkOemPlus, 30},
    {hxVkOemMinus, hxVkOemMinus, 31},
    {hxVkSpace, hxVkSpace, 32},
    {hxVkOemComma, hxVkOemComma, 33},
    {hxVkOemPeriod, hxVkOemPeriod, 34},
    {hxVkOem7, hxVkOem7, 35},
    {hxVkF1, hxVkF1 + 11, 36},
    {hxVk0, hxVk0 + 9, 48},
    {hxVkOem2, hxVkOem2, 58},
    {hxVkOem5, hxVkOem5, 59},
    {hxVkOem4, hxVkOem4, 60},
    {hxVkOem6, hxVkOem6, 61},
    {hxVkA, hxVkA + 25, 65},
    {hxVkMenu, hxVkMenu, 91},
};

// Built at compile time. codes() zero-fills first, so any key outside kKeyRanges reads 0. For
// example, hxVkA + 2 gets 65 + (2) = 67.
struct KeyTable {
  uint32_t codes[256];
  constexpr KeyTable() : codes() {
    for (const KeyRange& range : kKeyRanges)
      for (uint32_t vk = range.firstVirtualKey; vk <= range.lastVirtualKey; ++vk)
        codes[vk] = range.firstEngineKey + (vk - range.firstVirtualKey);
  }
};
constexpr KeyTable kKeyTable;

// Searches every entry, free ones included. It gives -1 for a window not yet added, such as one
// whose messages arrive inside hxWndCreateWindow before hxAppAddWindow runs. Those messages go
// straight to the default procedure.
int32_t indexOf(void* window) {
  for (uint32_t i = 0; i < gTable.count; ++i)
    if (gTable.windows[i] == window) return int32_t(i);
  return -1;
}

// Calls the callback on the listener of every running window, in table order; the count is read
// again after each call.
template <typename Deliver>
void deliver(Deliver call) {
  for (uint32_t i = 0; i < gTable.count; ++i)
    if (gTable.states[i] == hxAppWindowRunning) call(gTable.listeners[i]);
}

void applyCursor() {
  if (gCursorRequested == gCursorApplied) return;
  hxWndShowCursor(gCursorRequested != 0);
  gCursorApplied = gCursorRequested;
}

void drainMessages(void* window) {
  hxWndMessage message;
  while (hxWndPeekMessage(&message, window, 0, 0, hxWndPeekRemove)) {
    // A quit message, posted when a window is destroyed, ends this window's drain for the pass;
    // the removed quit message is not dispatched.
    if (message.message == hxWndMsgQuit) break;
    hxWndTranslateMessage(&message);
    hxWndDispatchMessage(&message);
  }
}

}  // namespace

hxAppWindowTable* hxAppWindows() { return &gTable; }

bool hxAppAddWindow(void* window, const hxWindowListener* listener) {
  if (gTable.count >= hxAppMaxWindows) {
    hxLogStub("windows: the table's %u entries are used up; the window is not added\n", hxAppMaxWindows);
    return false;
  }
  // The entry is filled before count grows, so a loop bounded by count never reads a half-written
  // entry.
  uint32_t i = gTable.count;
  gTable.listeners[i] = *listener;
  gTable.windows[i] = window;
  gTable.states[i] = hxAppWindowRunning;
  gTable.count = i + 1;
  return true;
}

void hxAppCloseAllWindows() {
  for (uint32_t i = 0; i < gTable.count; ++i)
    if (gTable.states[i] == hxAppWindowRunning) gTable.states[i] = hxAppWindowClosing;
}

void hxAppRunMessagePump() {
  for (;;) {
    applyCursor();
    if (gTable.count == 0) return;
    bool foundRunning = false;
    for (uint32_t i = 0; i < gTable.count; ++i) {
      // Draining can deliver a close message that marks this entry closing. The state is therefore
      // read again, and the same pass then gives it onClose instead of onFrame.
      if (gTable.states[i] == hxAppWindowRunning) drainMessages(gTable.windows[i]);
      const hxWindowListener& listener = gTable.listeners[i];
      if (gTable.states[i] == hxAppWindowRunning) {
        listener.onFrame(listener.userData);
        foundRunning = true;
      } else if (gTable.states[i] == hxAppWindowClosing) {
        listener.onClose(listener.userData);
        gTable.states[i] = hxAppWindowFree;
      }
    }
    if (!foundRunning) return;
  }
}

int64_t hxAppWindowProc(void* window, uint32_t message, uint64_t wParam, int64_t lParam) {
  int32_t index = indexOf(window);
  if (index < 0) return hxWndDefWindowProc(window, message, wParam, lParam);
  switch (message) {
    case hxWndMsgMove: {
      // Sign-extended: a window left of or above the primary screen has a negative origin.
      int32_t x = hxWndLParamX(lParam), y = hxWndLParamY(lParam);
      deliver([&](const hxWindowListener& l) { l.onMove(x, y, l.userData); });
      break;
    }
    case hxWndMsgSize: {
      // Width is the low 16 bits and height the next 16; lParam 0x02EE0536 gives 1334 by 750.
      uint32_t width = uint32_t(uint64_t(lParam) & 0xFFFF), height = uint32_t((uint64_t(lParam) >> 16) & 0xFFFF);
      deliver([&](const hxWindowListener& l) { l.onSize(width, height, l.userData); });
      break;
    }
    case hxWndMsgActivateApp: {
      // Only a wParam of exactly 1 counts as active; any other value reports 0.
      uint32_t active = wParam == 1 ? 1 : 0;
      deliver([&](const hxWindowListener& l) { l.onActivate(active, l.userData); });
      break;
    }
    case hxWndMsgKeyDown:
    case hxWndMsgSysKeyDown: {
      uint32_t key = hxAppEngineKeyOfVirtualKey(wParam);
      deliver([&](const hxWindowListener& l) { l.onKeyDown(key, l.userData); });
      break;
    }
    case hxWndMsgKeyUp:
    case hxWndMsgSysKeyUp: {
      uint32_t key = hxAppEngineKeyOfVirtualKey(wParam);
      deliver([&](const hxWindowListener& l) { l.onKeyUp(key, l.userData); });
      break;
    }
    case hxWndMsgChar: {
      // Only the low byte of the character code is passed on.
      uint8_t character = uint8_t(wParam & 0xFF);
      deliver([&](const hxWindowListener& l) { l.onCharacter(character, l.userData); });
      break;
    }
    case hxWndMsgLButtonDown:
    case hxWndMsgMButtonDown:
    case hxWndMsgRButtonDown: {
      uint32_t button = message == hxWndMsgLButtonDown ? 0 : message == hxWndMsgMButtonDown ? 1 : 2;
      deliver([&](const hxWindowListener& l) { l.onMouseButtonDown(button, l.userData); });
      break;
    }
    case hxWndMsgLButtonUp:
    case hxWndMsgMButtonUp:
    case hxWndMsgRButtonUp: {
      uint32_t button = message == hxWndMsgLButtonUp ? 0 : message == hxWndMsgMButtonUp ? 1 : 2;
      deliver([&](const hxWindowListener& l) { l.onMouseButtonUp(button, l.userData); });
      break;
    }
    case hxWndMsgMouseWheel: {
      // One notch is 120 wheel units, so a delta of -240 reports -2.0.
      float notches = float(hxWndWheelDelta(wParam)) / 120.0f;
      deliver([&](const hxWindowListener& l) { l.onMouseWheel(notches, l.userData); });
      break;
    }
    case hxWndMsgClose:
      // The entry is marked before the window is destroyed. The destroy message this causes posts
      // the quit, and the pump then runs onClose on its next look at the entry.
      gTable.states[index] = hxAppWindowClosing;
      hxWndDestroyWindow(window);
      return 0;
    case hxWndMsgDestroy:
      hxWndPostQuitMessage(0);
      return 0;
    default: break;
  }
  return hxWndDefWindowProc(window, message, wParam, lParam);
}

// Codes of 256 and above would index past the table, so they answer 0.
uint32_t hxAppEngineKeyOfVirtualKey(uint64_t virtualKey) { return virtualKey < 256 ? kKeyTable.codes[virtualKey] : 0; }

void hxAppRequestCursorVisible(int32_t visible) { gCursorRequested = visible; }
int32_t hxAppCursorRequested() { return gCursorRequested; }
int32_t hxAppCursorApplied() { return gCursorApplied; }

int32_t hxConsoleCtrlHandler(uint32_t) {
  hxAppCloseAllWindows();
  hxOsSleep(10000);
  // Entries the pump already freed during the sleep fail the state check, so their close callback
  // is not run a second time here.
  for (uint32_t i = 0; i < gTable.count; ++i) {
    if (gTable.states[i] != hxAppWindowClosing) continue;
    gTable.listeners[i].onClose(gTable.listeners[i].userData);
    gTable.states[i] = hxAppWindowFree;
  }
  return 0;
}
