// Clock stand-in: a high-resolution counter (steady clock, frequency 1e9), a millisecond
// tick and sleep. Any thread may call. Tests can replace the counter source.
#pragma once
#include <cstdint>

uint64_t hxOsQueryCounter();
uint64_t hxOsQueryFrequency();
uint32_t hxOsTickCount();
void hxOsSleep(uint32_t milliseconds);
// Returns once the counter reads at least deadline: the thread sleeps to an absolute time and
// spins only the last stretch a wake-up can come late by. Under a test counter it reads the
// counter until the deadline, so a test counts the wait instead of timing it.
void hxOsSleepUntil(uint64_t deadline);

// Replaces the counter with a test source; null restores the steady clock.
typedef uint64_t (*hxOsCounterSource)(void* user);
void hxOsSetCounterSource(hxOsCounterSource source, void* user);
