// Thread stand-in: detached threads, recursive critical sections (re-entrant like the engine
// expects), condition variables that sleep on a critical section, and atomics.
// The records are plain storage so engine records can embed them; only os/ sees pthreads.
#pragma once
#include <cstdint>

typedef uint32_t (*hxOsThreadEntry)(void* argument);

// Starts a thread running entry(argument). The thread is detached: it ends by returning and
// its resources are reclaimed then. Returns a non-zero handle, or 0 on failure.
uint64_t hxOsStartThread(hxOsThreadEntry entry, void* argument);
uint32_t hxOsCurrentThreadId();

struct hxOsCriticalSection {
  alignas(8) unsigned char storage[40];
};
void hxOsInitCriticalSection(hxOsCriticalSection* cs);
void hxOsDeleteCriticalSection(hxOsCriticalSection* cs);
void hxOsEnterCriticalSection(hxOsCriticalSection* cs);
bool hxOsTryEnterCriticalSection(hxOsCriticalSection* cs);
void hxOsLeaveCriticalSection(hxOsCriticalSection* cs);

constexpr uint32_t hxOsInfinite = 0xFFFFFFFFu;

struct hxOsConditionVariable {
  alignas(8) unsigned char storage[48];
};
void hxOsInitConditionVariable(hxOsConditionVariable* cv);
void hxOsDeleteConditionVariable(hxOsConditionVariable* cv);
// Releases cs (entered once by the caller), sleeps until woken or the timeout, re-enters cs.
// Returns false on timeout.
bool hxOsSleepConditionVariable(hxOsConditionVariable* cv, hxOsCriticalSection* cs, uint32_t milliseconds);
void hxOsWakeConditionVariable(hxOsConditionVariable* cv);
void hxOsWakeAllConditionVariable(hxOsConditionVariable* cv);

// Tells the processor the thread is in a spin-wait loop (a pause of some tens of nanoseconds).
void hxOsSpinPause();

// Interlocked operations; each returns the new value.
int32_t hxOsAtomicIncrement(volatile int32_t* value);
int32_t hxOsAtomicDecrement(volatile int32_t* value);
int32_t hxOsAtomicAdd(volatile int32_t* value, int32_t amount);
// Stores exchange when *value == comparand; returns the previous value.
int32_t hxOsAtomicCompareExchange(volatile int32_t* value, int32_t exchange, int32_t comparand);
int64_t hxOsAtomicIncrement64(volatile int64_t* value);
int64_t hxOsAtomicDecrement64(volatile int64_t* value);
