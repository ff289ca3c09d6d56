// Back-end key to virtual-key table, shared by the window's event conversion and its tests.
#pragma once
#include <cstdint>

// The virtual key of an SDL scancode; 0 for keys without one.
uint32_t hxWndVirtualKeyFromScancode(int32_t scancode);
