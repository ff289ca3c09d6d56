// The engine's log call. Every diagnostic site calls hxLogStub; the shipped build writes
// nothing. A sink (tests capture messages with one) receives each formatted message, and the
// HX_LOG_TO_STDERR build option prints them. Any thread may call.
#pragma once

void hxLogStub(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Receives each message, formatted and NUL-terminated. Called on the logging thread.
typedef void (*hxLogSink)(const char* message, void* user);
// Installs sink (null removes it). Returns nothing; the previous sink is forgotten.
void hxLogSetSink(hxLogSink sink, void* user);
