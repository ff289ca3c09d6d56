/*
 * Implements the engine thread table. start claims the first free entry under the lock and
 * launches the thread through hxThreadTrampoline, which runs the caller's function and marks the
 * entry free again under the same lock. entriesInUse and waitUntilFree only read handles under
 * that lock. init must run before any of them, because they all take the lock.
 */
#include "engine/core/thread_table.h"

#include "engine/core/log.h"
#include "platform/os/clock.h"
#include "platform/os/system.h"

void hxThreadTable::init(hxThreadTable* table) {
  for (uint32_t i = 0; i < hxThreadTableSize; ++i) {
    table->entries[i] = hxThreadEntry{table, nullptr, nullptr, i, hxThreadHandleFree};
  }
  hxOsSystemInfo info;
  hxOsGetSystemInfo(&info);
  table->processorCount = info.processorCount;
  hxOsInitCriticalSection(&table->lock);
}

void hxThreadTable::release(hxThreadTable* table) { hxOsDeleteCriticalSection(&table->lock); }

uint32_t hxThreadTable::start(hxThreadTable* table, hxThreadFunction function, void* argument) {
  hxOsEnterCriticalSection(&table->lock);
  uint32_t index = 0;
  while (index < hxThreadTableSize && table->entries[index].handle != hxThreadHandleFree) ++index;
  if (index == hxThreadTableSize) {
    hxOsLeaveCriticalSection(&table->lock);
    hxLogStub("thread table: no free entry for a new thread\n");
    return hxThreadTableSize;
  }
  hxThreadEntry* entry = &table->entries[index];
  *entry = hxThreadEntry{table, function, argument, index, hxThreadHandleFree};
  // The lock is held until the handle is stored, so a thread that ends at once frees its entry
  // only after the entry was marked in use.
  const uint64_t handle = hxOsStartThread(hxThreadTrampoline, entry);
  // A zero handle means the thread was not started, so the entry goes back to free and can be
  // claimed again.
  entry->handle = handle ? handle : hxThreadHandleFree;
  hxOsLeaveCriticalSection(&table->lock);
  if (!handle) {
    hxLogStub("thread table: a thread could not be started\n");
    return hxThreadTableSize;
  }
  return index;
}

uint32_t hxThreadTable::entriesInUse(hxThreadTable* table) {
  hxOsEnterCriticalSection(&table->lock);
  uint32_t count = 0;
  for (const hxThreadEntry& entry : table->entries) count += entry.handle != hxThreadHandleFree;
  hxOsLeaveCriticalSection(&table->lock);
  return count;
}

void hxThreadTable::waitUntilFree(hxThreadTable* table, uint32_t index) {
  for (;;) {
    hxOsEnterCriticalSection(&table->lock);
    const bool free = table->entries[index].handle == hxThreadHandleFree;
    hxOsLeaveCriticalSection(&table->lock);
    if (free) return;
    // Sleeps between checks so the lock is not held continuously while the thread finishes.
    hxOsSleep(1);
  }
}

uint32_t hxThreadTrampoline(void* argument) {
  hxThreadEntry* entry = static_cast<hxThreadEntry*>(argument);
  hxThreadTable* table = entry->table;
  // The function runs without the lock. Its result becomes the exit code only after the entry has
  // been freed.
  const uint32_t result = entry->function(hxOsCurrentThreadId(), entry->argument);
  hxOsEnterCriticalSection(&table->lock);
  // From here start may reuse this entry, so nothing reads it after the lock is left.
  entry->handle = hxThreadHandleFree;
  hxOsLeaveCriticalSection(&table->lock);
  return result;
}
