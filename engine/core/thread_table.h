// Engine thread table: one entry per thread the engine starts (the job system's workers), a
// lock guarding the entries' handles, and the processor count taken at start-up. It is the first
// member of the engine-systems block; init and release run on the main thread. Starting a thread
// and the end of a thread's function take the lock; every engine thread runs through
// hxThreadTrampoline, which frees the thread's entry once its function has returned.
#pragma once
#include <cstdint>

#include "platform/os/thread.h"

struct hxThreadTable;

// Runs on the new thread with that thread's id; the result is the thread's exit code.
typedef uint32_t (*hxThreadFunction)(uint32_t threadId, void* argument);

constexpr uint32_t hxThreadTableSize = 64;
constexpr uint64_t hxThreadHandleFree = ~uint64_t(0);

struct hxThreadEntry {
  hxThreadTable* table;
  hxThreadFunction function;
  void* argument;
  uint64_t index;   // position of this entry in the table
  uint64_t handle;  // hxThreadHandleFree while the entry is free
};

struct hxThreadTable {
  hxThreadEntry entries[hxThreadTableSize];
  hxOsCriticalSection lock;
  uint32_t processorCount;

  // Frees every entry, stores the processor count and initialises the lock.
  static void init(hxThreadTable* table);
  // Deletes the lock. Every thread started through the table must have freed its entry.
  static void release(hxThreadTable* table);

  // Takes the first free entry and starts function(threadId, argument) on a new thread through
  // the trampoline. Returns the entry's index, or hxThreadTableSize (logged) when no entry is
  // free or the thread could not be started.
  static uint32_t start(hxThreadTable* table, hxThreadFunction function, void* argument);
  static uint32_t entriesInUse(hxThreadTable* table);
  // Returns once entry index is free: its thread has finished with the table.
  static void waitUntilFree(hxThreadTable* table, uint32_t index);
};

// The thread procedure of every engine thread; entry is its hxThreadEntry.
uint32_t hxThreadTrampoline(void* entry);
