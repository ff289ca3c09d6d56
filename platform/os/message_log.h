// Where a platform library's messages go: a function with its user pointer, or standard error
// while none is set. One record per library (zero-initialised, process-wide); any thread may
// set it or send through it, and the function is called with a lock held, one message at a time.
#pragma once
#include <cstdarg>

typedef void (*hxOsMessageFunction)(void* user, const char* message);

struct hxOsMessageLog {
  hxOsMessageFunction function;
  void* user;
};

void hxOsSetMessageLog(hxOsMessageLog* log, hxOsMessageFunction function, void* user);
// Formats the message (at most 511 characters are kept) and sends it.
void hxOsSendMessage(hxOsMessageLog* log, const char* format, va_list args);
