#include "engine/core/log.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
struct Sink {
  hxLogSink function;
  void* user;
};
std::atomic<Sink*> gSink{nullptr};
Sink gSinks[2];          // alternated so a reader never sees a half-written record
std::atomic<int> gNext{0};
thread_local uint32_t tHolds = 0;  // holds alive on this thread

#ifdef HX_LOG_TO_STDERR
constexpr bool kStderrBesideSink = true;
#else
constexpr bool kStderrBesideSink = false;
#endif

bool infoRequested() {
  const char* level = std::getenv("HX_LOG");
  return level && std::strcmp(level, "info") == 0;
}

void send(bool info, const char* format, va_list args) {
  if (tHolds) return;
  Sink* sink = gSink.load(std::memory_order_acquire);
  const bool toStderr = (!sink || kStderrBesideSink) && (!info || infoRequested());
  if (!sink && !toStderr) return;
  // One byte is kept back for the newline a caller's text may lack, so that a line on standard
  // error never runs into the next one, a cut line included.
  char message[1025];
  const int written = vsnprintf(message, sizeof(message) - 1, format, args);
  size_t length = written < 0 ? 0 : std::min(size_t(written), sizeof(message) - 2);
  message[length] = '\0';
  if (length == 0 || message[length - 1] != '\n') {
    message[length++] = '\n';
    message[length] = '\0';
  }
  if (toStderr) fputs(message, stderr);
  if (sink) sink->function(message, sink->user);
}

}  // namespace

void hxLogStub(const char* format, ...) {
  va_list args;
  va_start(args, format);
  send(false, format, args);
  va_end(args);
}

void hxLogInfo(const char* format, ...) {
  va_list args;
  va_start(args, format);
  send(true, format, args);
  va_end(args);
}

hxLogHold::hxLogHold(bool hold) : held_(hold) {
  if (held_) ++tHolds;
}

hxLogHold::~hxLogHold() {
  if (held_) --tHolds;
}

void hxLogSetSink(hxLogSink function, void* user) {
  if (!function) {
    gSink.store(nullptr, std::memory_order_release);
    return;
  }
  int slot = gNext.fetch_xor(1);
  gSinks[slot] = Sink{function, user};
  gSink.store(&gSinks[slot], std::memory_order_release);
}
