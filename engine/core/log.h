// The engine's log call. Every diagnostic site calls hxLogStub: warnings and errors, which reach
// standard error in every build while no sink is set (a player learns why a window stays black
// or a level is missing). hxLogInfo is for informational lines, written there only when the
// environment sets HX_LOG=info. A sink (tests capture messages with one) receives both kinds and
// keeps standard error quiet, unless the HX_LOG_TO_STDERR build option (Debug) asks for both.
// Any thread may call.
#pragma once

void hxLogStub(const char* format, ...) __attribute__((format(printf, 1, 2)));
void hxLogInfo(const char* format, ...) __attribute__((format(printf, 1, 2)));

// While a hold made with true lives, this thread's lines of both kinds are dropped: for a caller
// that repeats a step whose failure it has said already (a refused file read again by its next
// user), so that the repeat adds nothing to the log. Holds nest; other threads log as ever.
class hxLogHold {
 public:
  explicit hxLogHold(bool hold);
  ~hxLogHold();
  hxLogHold(const hxLogHold&) = delete;
  hxLogHold& operator=(const hxLogHold&) = delete;

 private:
  bool held_;
};

// Receives each message, formatted (cut to 1023 characters), ending in one newline (added when
// the text lacks it) and NUL-terminated. Called on the logging thread.
typedef void (*hxLogSink)(const char* message, void* user);
// Installs sink (null removes it). Returns nothing; the previous sink is forgotten.
void hxLogSetSink(hxLogSink sink, void* user);
