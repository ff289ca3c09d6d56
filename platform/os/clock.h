// Clock stand-in: a high-resolution counter (steady clock, frequency 1e9), a millisecond
// tick and sleep. Any thread may call. Tests can replace the counter source.
#pragma once
#include <cstdint>

uint64_t hxOsQueryCounter();
uint64_t hxOsQueryFrequency();
uint32_t hxOsTickCount();
void hxOsSleep(uint32_t milliseconds);

// Replaces the counter with a test source; null restores the steady clock.
typedef uint64_t (*hxOsCounterSource)(void* user);
void hxOsSetCounterSource(hxOsCounterSource source, void* user);
