// The application's windows: the process-wide table of at most 8 windows with their listener
// records and states, the message pump that drives them, the window procedure that turns window
// messages into listener callbacks, and the cursor visibility that game code requests and only
// the pump applies. Entries are appended by window creation and never removed or reused; a
// closed window stays in the table as free. Everything runs on the main thread, except that
// game code may mark windows closing and request the cursor from the frame's jobs (the pump
// reads both only after the frame has finished). No allocation.
#pragma once
#include <cstdint>

struct hxInputTouch;

constexpr uint32_t hxAppMaxWindows = 8;

enum hxAppWindowState : uint32_t {
  hxAppWindowFree = 0,
  hxAppWindowRunning = 1,
  hxAppWindowClosing = 2,  // its close callback runs on the pump's next pass
};

// Every callback receives its event's arguments followed by userData.
struct hxWindowListener {
  void (*onKeyUp)(uint32_t key, void* user);  // engine key codes
  void (*onKeyDown)(uint32_t key, void* user);
  void (*onCharacter)(uint8_t character, void* user);
  void (*onMouseButtonUp)(uint32_t button, void* user);  // 0 left, 1 middle, 2 right
  void (*onMouseButtonDown)(uint32_t button, void* user);
  void (*onMouseWheel)(float notches, void* user);
  // Never raised by this platform's window procedure.
  void (*onTouchBegan)(const hxInputTouch* touch, void* user);
  void (*onTouchMoved)(const hxInputTouch* touch, void* user);
  void (*onTouchEnded)(const hxInputTouch* touch, void* user);
  void (*onMove)(int32_t x, int32_t y, void* user);  // client origin, negative left of the screen
  void (*onSize)(uint32_t width, uint32_t height, void* user);
  void (*onActivate)(uint32_t active, void* user);
  void (*onFrame)(void* user);
  void (*spare)(void* user);  // never called
  void (*onClose)(void* user);
  void* userData;
};

struct hxAppWindowTable {
  uint32_t count;
  hxWindowListener listeners[hxAppMaxWindows];
  void* windows[hxAppMaxWindows];
  uint32_t states[hxAppMaxWindows];  // hxAppWindowState
};

// The process-wide table, zero at load.
hxAppWindowTable* hxAppWindows();
// Appends a running window with a copy of its listener. False (logged) when all 8 entries were
// ever used.
bool hxAppAddWindow(void* window, const hxWindowListener* listener);
// Marks every running window closing: how the game quits.
void hxAppCloseAllWindows();

// Runs passes over the table until a pass finds no running window: each running window's
// messages are drained (translated and dispatched) and then it gets its frame callback; a closing
// window gets its close callback once and becomes free.
void hxAppRunMessagePump();

// The window procedure registered with the window class.
int64_t hxAppWindowProc(void* window, uint32_t message, uint64_t wParam, int64_t lParam);

// The engine key code of a virtual key; 0 (unknown) for keys without one.
uint32_t hxAppEngineKeyOfVirtualKey(uint64_t virtualKey);

// Cursor visibility, 1 shown: what game code asks for, and what the pump last applied.
void hxAppRequestCursorVisible(int32_t visible);
int32_t hxAppCursorRequested();
int32_t hxAppCursorApplied();

// Console control events: marks every running window closing, gives the pump ten seconds to
// close them, then closes what is left from the calling thread. Returns 0, so that the default
// handling ends the process. Installed only when the configuration asks for a console.
int32_t hxConsoleCtrlHandler(uint32_t controlType);
