// Console stand-in. The configuration never asks for a console window, so these calls do nothing
// and report success; a registered control handler is never called (signals reach the windows,
// platform/window/window.h). Main thread.
#pragma once
#include <cstdint>

typedef int32_t (*hxOsConsoleHandler)(uint32_t controlType);

struct hxOsConsoleRect {
  int16_t left, top, right, bottom;
};

constexpr uint32_t hxOsStdOutput = 0xFFFFFFF5u;  // (uint32_t)-11

bool hxOsAllocConsole();
bool hxOsFreeConsole();
bool hxOsSetConsoleCtrlHandler(hxOsConsoleHandler handler, bool add);
bool hxOsSetConsoleTitle(const char* title);
// A non-null handle for any standard stream.
void* hxOsGetStdHandle(uint32_t which);
bool hxOsSetConsoleScreenBufferSize(void* handle, int16_t columns, int16_t rows);
bool hxOsSetConsoleWindowInfo(void* handle, bool absolute, const hxOsConsoleRect* window);
