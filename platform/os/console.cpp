/*
 * Satisfies the console interface with calls that do nothing and report success; handlers and
 * titles are ignored, and any stream gets the same non-null handle.
 */
#include "platform/os/console.h"

namespace {
char gStdStream;  // every standard handle is this byte's address
}

bool hxOsAllocConsole() { return true; }
bool hxOsFreeConsole() { return true; }
bool hxOsSetConsoleCtrlHandler(hxOsConsoleHandler, bool) { return true; }
bool hxOsSetConsoleTitle(const char*) { return true; }
void* hxOsGetStdHandle(uint32_t) { return &gStdStream; }
bool hxOsSetConsoleScreenBufferSize(void*, int16_t, int16_t) { return true; }
bool hxOsSetConsoleWindowInfo(void*, bool, const hxOsConsoleRect*) { return true; }
