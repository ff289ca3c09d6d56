/*
 * Formats each message outside the lock, into a 512-byte buffer, then sends it under one
 * process-wide lock to the record's function or to standard error.
 */
#include "platform/os/message_log.h"

#include <cstdio>
#include <mutex>

namespace {
std::mutex gLogLock;  // one for every library's record: messages are rare
}  // namespace

void hxOsSetMessageLog(hxOsMessageLog* log, hxOsMessageFunction function, void* user) {
  std::lock_guard<std::mutex> lock(gLogLock);
  log->function = function;
  log->user = user;
}

void hxOsSendMessage(hxOsMessageLog* log, const char* format, va_list args) {
  char message[512];
  std::vsnprintf(message, sizeof(message), format, args);
  std::lock_guard<std::mutex> lock(gLogLock);
  if (log->function) {
    log->function(log->user, message);
  } else {
    std::fputs(message, stderr);
  }
}
