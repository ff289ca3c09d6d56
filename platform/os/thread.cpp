/*
 * Implements the thread primitives over pthreads. It starts detached threads, builds recursive
 * mutexes and monotonic-clock condition variables inside the header records' opaque storage, and
 * provides a spin hint and sequentially consistent atomics. A heap-allocated start record carries
 * entry and argument to the new thread, which takes ownership of it. Critical sections and
 * condition variables must be initialised before any other call and deleted last.
 */
#include "platform/os/thread.h"

#include "platform/os/crash.h"

#include <atomic>
#include <errno.h>
#include <new>
#include <pthread.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

// These fail the build if a platform's pthread types outgrow the storage arrays.
static_assert(sizeof(pthread_mutex_t) <= sizeof(hxOsCriticalSection::storage));
static_assert(sizeof(pthread_cond_t) <= sizeof(hxOsConditionVariable::storage));

namespace {
struct ThreadStart {
  hxOsThreadEntry entry;
  void* argument;
};

void* threadMain(void* p) {
  // The record is copied before it is freed, so entry runs with no heap record alive; entry's
  // return value is discarded.
  ThreadStart start = *static_cast<ThreadStart*>(p);
  delete static_cast<ThreadStart*>(p);
  const hxOsSignalStack signalStack;  // a stack overflow here is reported too
  start.entry(start.argument);
  return nullptr;
}

std::atomic<uint64_t> gNextHandle{1};

pthread_mutex_t* mutexOf(hxOsCriticalSection* cs) { return reinterpret_cast<pthread_mutex_t*>(cs->storage); }
pthread_cond_t* condOf(hxOsConditionVariable* cv) { return reinterpret_cast<pthread_cond_t*>(cv->storage); }
}  // namespace

uint64_t hxOsStartThread(hxOsThreadEntry entry, void* argument) {
  // With nothrow, an allocation failure returns 0 instead of throwing.
  ThreadStart* start = new (std::nothrow) ThreadStart{entry, argument};
  if (!start) return 0;
  pthread_t thread;
  // On failure the thread never ran, so the record is freed here; on success threadMain owns and
  // frees it.
  if (pthread_create(&thread, nullptr, threadMain, start) != 0) {
    delete start;
    return 0;
  }
  pthread_detach(thread);
  // The handle is a counter value with no link to the pthread. It starts at 1, so the first
  // success returns 1, the next 2, and success never yields the failure value 0.
  return gNextHandle.fetch_add(1);
}

uint32_t hxOsCurrentThreadId() { return uint32_t(syscall(SYS_gettid)); }

void hxOsInitCriticalSection(hxOsCriticalSection* cs) {
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  // Because the mutex is recursive, the owning thread may enter again, and each enter needs its
  // own leave.
  pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(mutexOf(cs), &attr);
  pthread_mutexattr_destroy(&attr);
}

void hxOsDeleteCriticalSection(hxOsCriticalSection* cs) { pthread_mutex_destroy(mutexOf(cs)); }
void hxOsEnterCriticalSection(hxOsCriticalSection* cs) { pthread_mutex_lock(mutexOf(cs)); }
bool hxOsTryEnterCriticalSection(hxOsCriticalSection* cs) { return pthread_mutex_trylock(mutexOf(cs)) == 0; }
void hxOsLeaveCriticalSection(hxOsCriticalSection* cs) { pthread_mutex_unlock(mutexOf(cs)); }

void hxOsInitConditionVariable(hxOsConditionVariable* cv) {
  pthread_condattr_t attr;
  pthread_condattr_init(&attr);
  // Timed waits measure against the monotonic clock, which must match the clock read when the
  // deadline is built.
  pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
  pthread_cond_init(condOf(cv), &attr);
  pthread_condattr_destroy(&attr);
}

void hxOsDeleteConditionVariable(hxOsConditionVariable* cv) { pthread_cond_destroy(condOf(cv)); }

bool hxOsSleepConditionVariable(hxOsConditionVariable* cv, hxOsCriticalSection* cs, uint32_t milliseconds) {
  if (milliseconds == hxOsInfinite) return pthread_cond_wait(condOf(cv), mutexOf(cs)) == 0;
  timespec deadline;
  clock_gettime(CLOCK_MONOTONIC, &deadline);
  // For 1500 ms at tv_nsec 700,000,000, seconds grow by 1 and nanoseconds reach 1,200,000,000. The
  // carry then makes that seconds +2 and nanoseconds 200,000,000.
  deadline.tv_sec += milliseconds / 1000;
  deadline.tv_nsec += long(milliseconds % 1000) * 1000000L;
  if (deadline.tv_nsec >= 1000000000L) {
    deadline.tv_sec += 1;
    deadline.tv_nsec -= 1000000000L;
  }
  // Only ETIMEDOUT gives false; a spurious wake also gives true, so callers recheck their
  // condition.
  return pthread_cond_timedwait(condOf(cv), mutexOf(cs), &deadline) != ETIMEDOUT;
}

void hxOsWakeConditionVariable(hxOsConditionVariable* cv) { pthread_cond_signal(condOf(cv)); }
void hxOsWakeAllConditionVariable(hxOsConditionVariable* cv) { pthread_cond_broadcast(condOf(cv)); }

void hxOsSpinPause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__)
  asm volatile("yield");
#else
  asm volatile("" ::: "memory");
#endif
}

int32_t hxOsAtomicIncrement(volatile int32_t* value) { return __atomic_add_fetch(value, 1, __ATOMIC_SEQ_CST); }
int32_t hxOsAtomicDecrement(volatile int32_t* value) { return __atomic_sub_fetch(value, 1, __ATOMIC_SEQ_CST); }
int32_t hxOsAtomicAdd(volatile int32_t* value, int32_t amount) {
  return __atomic_add_fetch(value, amount, __ATOMIC_SEQ_CST);
}
int32_t hxOsAtomicCompareExchange(volatile int32_t* value, int32_t exchange, int32_t comparand) {
  int32_t expected = comparand;
  // Expected keeps comparand on success and takes the current value on failure. Either way it
  // holds the previous value.
  __atomic_compare_exchange_n(value, &expected, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return expected;
}
int64_t hxOsAtomicIncrement64(volatile int64_t* value) { return __atomic_add_fetch(value, 1, __ATOMIC_SEQ_CST); }
int64_t hxOsAtomicDecrement64(volatile int64_t* value) { return __atomic_sub_fetch(value, 1, __ATOMIC_SEQ_CST); }
