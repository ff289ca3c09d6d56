// Window stand-in: window classes, top-level windows and their message streams, the cursor and
// presenting pixels, in the shape the engine's window table and window procedure expect. Windows
// are SDL windows; their events become messages with the classic window-message numbers.
// Everything here runs on the main thread, except hxWndGetCursorPos (any thread). Window handles
// are opaque pointers; a destroyed window's handle is recognised as dead and never dereferenced.
// Memory comes from the C++ heap: the platform layer sits below the engine heaps.
// While a window exists, and from hxWndHoldCloseSignals on, the first SIGINT or SIGTERM only posts
// a close message to every window; the close then runs on the main thread like one from the
// window's close button. A second one ends the process at once by its default action.
#pragma once
#include <cstdint>

// Message numbers (the engine's window procedure switches on them).
enum hxWndMessageId : uint32_t {
  hxWndMsgDestroy = 0x0002,
  hxWndMsgMove = 0x0003,          // lParam: client x (low word), y (high word), signed 16-bit
  hxWndMsgSize = 0x0005,          // wParam: hxWndSize*; lParam: width (low), height (high)
  hxWndMsgClose = 0x0010,
  hxWndMsgQuit = 0x0012,          // wParam: exit code; a thread message, window is null
  hxWndMsgActivateApp = 0x001C,   // wParam: 1 activated, 0 deactivated
  hxWndMsgSetIcon = 0x0080,       // wParam: hxWndIconSmall/Big; lParam: icon; returns the previous
  hxWndMsgKeyDown = 0x0100,       // wParam: virtual key (platform/window/vkeys.h)
  hxWndMsgKeyUp = 0x0101,
  hxWndMsgChar = 0x0102,          // wParam: character code 0-255
  hxWndMsgSysKeyDown = 0x0104,    // key messages while Alt is held, and F10
  hxWndMsgSysKeyUp = 0x0105,
  hxWndMsgLButtonDown = 0x0201,   // button messages: lParam = client x, y
  hxWndMsgLButtonUp = 0x0202,
  hxWndMsgRButtonDown = 0x0204,
  hxWndMsgRButtonUp = 0x0205,
  hxWndMsgMButtonDown = 0x0207,
  hxWndMsgMButtonUp = 0x0208,
  hxWndMsgMouseWheel = 0x020A,    // wParam high word: signed delta, 120 per notch; lParam: screen x, y
};

enum hxWndSizeKind : uint32_t { hxWndSizeRestored = 0, hxWndSizeMinimized = 1, hxWndSizeMaximized = 2 };
enum hxWndIconKind : uint32_t { hxWndIconSmall = 0, hxWndIconBig = 1 };

// Window styles that change the window: a caption and a sizing frame grow the adjusted rectangle,
// visible shows the window at creation.
enum hxWndStyle : uint32_t {
  hxWndStyleThickFrame = 0x00040000,
  hxWndStyleDlgFrame = 0x00400000,
  hxWndStyleBorder = 0x00800000,
  hxWndStyleCaption = 0x00C00000,
  hxWndStyleOverlappedWindow = 0x00CF0000,
  hxWndStyleVisible = 0x10000000,
};

enum hxWndShowCommand : int32_t { hxWndShowHide = 0, hxWndShowShow = 5 };

// Last-error values of this library (hxWndGetLastError).
enum hxWndError : uint32_t {
  hxWndErrorNone = 0,
  hxWndErrorNoResources = 8,           // the display back end could not make the window
  hxWndErrorInvalidParameter = 87,
  hxWndErrorInvalidWindow = 1400,
  hxWndErrorClassNotFound = 1407,
  hxWndErrorClassExists = 1410,
};

// Message and peek constants.
constexpr uint32_t hxWndPeekNoRemove = 0;
constexpr uint32_t hxWndPeekRemove = 1;
// Resource ids and system metrics the engine asks for.
constexpr uint32_t hxWndCursorArrow = 32512;
constexpr uint32_t hxWndImageIcon = 1;
constexpr int32_t hxWndMetricIconWidth = 11;
constexpr int32_t hxWndMetricIconHeight = 12;

typedef int64_t (*hxWndProc)(void* window, uint32_t message, uint64_t wParam, int64_t lParam);

struct hxWndClass {
  uint32_t style;
  hxWndProc procedure;
  void* instance;
  void* cursor;
  void* icon;
  const char* name;  // copied at registration
};

struct hxWndRect {
  int32_t left, top, right, bottom;
};

struct hxWndPoint {
  int32_t x, y;
};

struct hxWndMessage {
  void* window;       // null for the quit message
  uint32_t message;
  uint64_t wParam;
  int64_t lParam;
  uint32_t time;      // millisecond tick when the message was queued
  // Characters typed with a key-down; hxWndTranslateMessage turns them into character messages.
  uint8_t textCount;
  uint8_t text[15];
};

// Packing of the two 16-bit words of lParam; the readers sign-extend, so positions left of or
// above the primary screen stay negative.
inline int64_t hxWndMakeLParam(int32_t low, int32_t high) {
  return int64_t((uint32_t(uint16_t(low)) | (uint32_t(uint16_t(high)) << 16)));
}
inline int32_t hxWndLParamX(int64_t lParam) { return int16_t(uint16_t(uint64_t(lParam) & 0xFFFF)); }
inline int32_t hxWndLParamY(int64_t lParam) { return int16_t(uint16_t((uint64_t(lParam) >> 16) & 0xFFFF)); }
inline int32_t hxWndWheelDelta(uint64_t wParam) { return int16_t(uint16_t((wParam >> 16) & 0xFFFF)); }

uint32_t hxWndGetLastError();

// Classes. A second registration of a name fails with hxWndErrorClassExists.
bool hxWndRegisterClass(const hxWndClass* windowClass);
void* hxWndLoadCursor(void* instance, uint32_t id);  // the arrow for hxWndCursorArrow, else null
int32_t hxWndGetSystemMetrics(int32_t index);

// Grows a client rectangle into the window rectangle of style; creation undoes exactly this.
bool hxWndAdjustWindowRect(hxWndRect* rect, uint32_t style, bool menu, uint32_t exStyle);
// Creates a window of a registered class from its outer rectangle, so that the client area is
// the rectangle hxWndAdjustWindowRect was given. Null on failure (see hxWndGetLastError). The
// move, size and activation that creation itself causes are not delivered as messages.
void* hxWndCreateWindow(uint32_t exStyle, const char* className, const char* title, uint32_t style,
                        int32_t x, int32_t y, int32_t width, int32_t height, void* parent, void* menu,
                        void* instance, void* param);
// Sends the destroy message synchronously, then removes the window and its queued messages.
bool hxWndDestroyWindow(void* window);
bool hxWndIsWindow(void* window);
// Returns whether the window was visible before.
bool hxWndShowWindow(void* window, int32_t command);
bool hxWndUpdateWindow(void* window);
bool hxWndSetWindowText(void* window, const char* text);
// The client area the window really has (on X11 as the server has it), not the size last asked for.
bool hxWndGetClientRect(void* window, hxWndRect* rect);
// The back end's id of the window (the SDL window id); 0 for a dead handle. Tests address
// back-end events with it.
uint32_t hxWndBackendId(void* window);

// Icons: the executable's icon resources (none unless added) and loading them by id.
void hxWndAddIconResource(uint32_t id, const uint8_t* rgba, uint32_t width, uint32_t height);
void* hxWndLoadImage(void* instance, uint32_t id, uint32_t type, int32_t width, int32_t height, uint32_t flags);

// Messages. Peek looks at the window's queue (all windows when window is null), fetching new
// back-end events when it is empty; the quit message comes once every queue is empty.
bool hxWndPeekMessage(hxWndMessage* message, void* window, uint32_t filterMin, uint32_t filterMax,
                      uint32_t remove);
// Queues the character messages a key-down carries in front of the window's queue.
bool hxWndTranslateMessage(const hxWndMessage* message);
// Calls the window's procedure; 0 for the quit message and dead windows.
int64_t hxWndDispatchMessage(const hxWndMessage* message);
int64_t hxWndSendMessage(void* window, uint32_t message, uint64_t wParam, int64_t lParam);
bool hxWndPostMessage(void* window, uint32_t message, uint64_t wParam, int64_t lParam);
void hxWndPostQuitMessage(int32_t exitCode);
// Default handling: close destroys the window, set-icon sets it; everything else returns 0.
int64_t hxWndDefWindowProc(void* window, uint32_t message, uint64_t wParam, int64_t lParam);

// Catches SIGINT and SIGTERM until hxWndReleaseCloseSignals, whether a window exists or not, and
// over an inherited "ignore" too (a background job of a script starts with SIGINT ignored; the
// signal was still sent on purpose). The handler only marks the quit: a signal that comes before
// any window exists becomes a close message to every window at the first one's creation. A second
// signal while they are caught, of either kind, ends the process by that signal's default action
// (SIG_DFL, whatever the program was started with): no close runs. Without the hold, the signals
// are caught only while a window exists.
void hxWndHoldCloseSignals();
// The signals go back to what they were before, once no window is left; a quit that found no
// window is forgotten.
void hxWndReleaseCloseSignals();

// Cursor. The position is the last one seen by the message pump (or set); any thread may read it.
bool hxWndGetCursorPos(hxWndPoint* point);
bool hxWndSetCursorPos(int32_t x, int32_t y);
// Display counter: the cursor shows while the counter is 0 or more. Returns the new counter.
int32_t hxWndShowCursor(bool show);

// Asks for the window in desktop full screen, or back in its window. Size messages carry the
// client size the window really has: the one it has now, and later the one a window manager gives
// it. False, and nothing changes, for a dead window and where no window manager could carry the
// request out (the dummy and offscreen drivers, X11 without one).
bool hxWndSetFullscreen(void* window, bool fullscreen);

// Copies an 8-bit RGBA (formats 28, 29) or BGRA (87, 91) image, scaled, into the window's client
// area. False for other formats, empty images or a dead window. frame: a nonzero number that
// comes only with these same pixels; a window that shows them whole already, and was not
// exposed, shown or sized since, keeps them (0: the image is always copied).
bool hxWndPresentPixels(void* window, const void* pixels, uint32_t width, uint32_t height,
                        uint32_t rowPitch, uint32_t dxgiFormat, uint64_t frame);
