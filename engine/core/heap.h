// Engine heap: a boundary-tagged allocator laid over one caller-owned region (exact-size small
// bins, bitwise-trie tree bins, a designated victim and a top chunk). When the region runs out
// the heap continues in segments of system memory, and large requests get mappings of their own.
// The heap takes no lock: one thread at a time uses an hxHeap, several share an hxLockedHeap and
// hold its critical section around every call. Corruption found during a call ends the process.
#pragma once
#include <cstdint>

#include "platform/os/thread.h"

struct hxHeap {
  void* mspace;  // the control block at the start of the region (null when create refused the region)

  // Lays a heap over [base, base + size). Regions of 1,024 bytes or less are refused (null).
  static void create(hxHeap* out, void* base, uint64_t size);
  // Returns the system segments the heap mapped. The region and live direct mappings stay.
  static void destroy(hxHeap* heap);
};

// 16-byte aligned; 0 bytes gives a minimum block. Null when system memory cannot be had.
void* hxAlloc(hxHeap* heap, uint64_t bytes);
// Aligned to max(32, alignment raised to a power of two).
void* hxAllocAligned(hxHeap* heap, uint64_t alignment, uint64_t bytes);
// Null is ignored.
void hxFree(hxHeap* heap, void* p);
// The length characters of text and a NUL in a new block; null when out of memory.
char* hxCopyString(hxHeap* heap, const char* text, uint64_t length);
// Usable bytes of a block from hxAlloc/hxAllocAligned (at least the bytes asked for).
uint64_t hxAllocSize(const void* p);

// A heap shared between threads. The owner calls hxOsInitCriticalSection right after create.
struct hxLockedHeap {
  hxHeap heap;
  hxOsCriticalSection lock;
};
void* hxLockedAlloc(hxLockedHeap* heap, uint64_t bytes);  // lock, allocate, unlock
void hxLockedFree(hxLockedHeap* heap, void* p);

// Bytes currently obtained (the region, mapped segments, direct mappings) and their peak.
uint64_t hxHeapFootprint(const hxHeap* heap);
uint64_t hxHeapMaxFootprint(const hxHeap* heap);

struct hxHeapStats {
  uint64_t footprint;
  uint64_t maxFootprint;
  uint64_t segmentBytes;  // the region and the mapped segments; footprint less this is direct mappings
  uint32_t segmentCount;
  uint64_t freeBytes;     // in the bins, the designated victim and the top
  uint64_t topSize;
};
// Walks every segment, bin and tree and checks that they agree. On the first inconsistency it
// logs what is wrong and returns false. Fills stats when given. For tests and debugging.
bool hxHeapVerify(const hxHeap* heap, hxHeapStats* stats = nullptr);
