#include "engine/core/log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace {
struct Sink {
  hxLogSink function;
  void* user;
};
std::atomic<Sink*> gSink{nullptr};
Sink gSinks[2];          // alternated so a reader never sees a half-written record
std::atomic<int> gNext{0};
}  // namespace

void hxLogStub(const char* format, ...) {
  Sink* sink = gSink.load(std::memory_order_acquire);
#ifdef HX_LOG_TO_STDERR
  const bool toStderr = true;
#else
  const bool toStderr = false;
#endif
  if (!sink && !toStderr) return;
  char message[1024];
  va_list args;
  va_start(args, format);
  vsnprintf(message, sizeof(message), format, args);
  va_end(args);
  if (toStderr) fputs(message, stderr);
  if (sink) sink->function(message, sink->user);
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
