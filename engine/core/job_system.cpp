#include "engine/core/job_system.h"

#include <cstring>

#include "engine/core/hash.h"
#include "engine/core/log.h"
#include "platform/os/clock.h"

namespace {

constexpr uint32_t kRunning = 1;  // flags bit 0
constexpr uint16_t kStarted = hxJobStateRunning | hxJobStateDone;
constexpr uint32_t kFirstLinkCapacity = 128;

uint32_t ringNext(uint32_t index) { return index + 1 < hxJobRingSize ? index + 1 : 0; }
uint32_t ringDistance(uint32_t from, uint32_t to) { return to >= from ? to - from : to + hxJobRingSize - from; }

// 32-bit FNV-1a over the index's four bytes, lowest first, each byte widened as a signed value.
uint32_t dependencySlot(uint32_t index) {
  uint32_t hash = hxFnv1aBasis;
  for (uint32_t shift = 0; shift < 32; shift += 8) hash = hxFnv1aStepSigned(hash, uint8_t(index >> shift));
  return hash & (hxJobDependencySlots - 1);
}

uint32_t dependencyNext(uint32_t slot) { return (slot + 1) & (hxJobDependencySlots - 1); }

void emptyJob(uint32_t, hxJobArgs*) {}

// The calling thread's id, asked of the system once per thread (the question is a system call).
uint32_t currentThreadId() {
  static thread_local uint32_t id = hxOsCurrentThreadId();
  return id;
}

// Which affinities a thread accepts when it looks for work.
struct Runner {
  bool anyWorker;  // affinity 1
  bool main;       // affinity 2
  uint16_t own;    // 3 + k on worker k's own loop; 0 matches no worker binding
};

bool accepts(const Runner& runner, uint16_t affinity) {
  switch (affinity) {
    case hxJobAffinityAny:
      return true;
    case hxJobAffinityAnyWorker:
      return runner.anyWorker;
    case hxJobAffinityMain:
      return runner.main;
    default:
      return affinity == runner.own;
  }
}

// First runnable job the runner accepts, in ring order from the tail. Slots that have started
// can never be runnable again, so the scan skips the started run after the tail and remembers
// where it ends; the job found is the same one a scan from the tail would find.
uint32_t findRunnable(hxJobSystem* jobs, const Runner& runner) {
  uint32_t offset = ringDistance(jobs->tail, jobs->scanFrom);
  if (offset > jobs->live) {
    offset = 0;
    jobs->scanFrom = jobs->tail;
  }
  bool startedRun = true;
  for (uint32_t index = jobs->scanFrom; offset < jobs->live; ++offset, index = ringNext(index)) {
    const hxJob& job = jobs->ring[index];
    if (job.state & kStarted) {
      if (startedRun) jobs->scanFrom = ringNext(index);
      continue;
    }
    startedRun = false;
    if (!(job.state & hxJobStateWaiting) && job.pending != 0 && accepts(runner, job.affinity)) return index;
  }
  return hxJobInvalid;
}

// Runs the job outside the lock on a copy of its arguments, then completes its run. The caller
// holds the job lock once; it is held again on return.
void runJob(hxJobSystem* jobs, uint32_t index, uint32_t threadId) {
  hxJob& job = jobs->ring[index];
  job.state |= hxJobStateRunning;
  const hxJobFunction function = job.function;
  hxJobArgs args = job.args;
  jobs->ready -= 1;
  hxOsLeaveCriticalSection(&jobs->lock);
  function(threadId, &args);
  hxOsEnterCriticalSection(&jobs->lock);
  job.state = uint16_t((job.state & ~hxJobStateRunning) | hxJobStateDone);
  hxJobSystem::finish(jobs, index);
  hxOsWakeAllConditionVariable(&jobs->wake);
}

// Hands out the slot at the head (job lock held). A full ring refuses: handing the slot out
// would overwrite a live job.
uint32_t takeSlot(hxJobSystem* jobs) {
  if (jobs->live == hxJobRingSize) {
    hxLogStub("job system: all %u job slots are live; submission dropped\n", hxJobRingSize);
    return hxJobInvalid;
  }
  const uint32_t index = jobs->head;
  jobs->head = ringNext(index);
  jobs->ready += 1;
  jobs->live += 1;
  return index;
}

// Gives the new job its parent, or none when the parent index is not a job.
void attachToParent(hxJobSystem* jobs, hxJob* job, uint32_t parent) {
  if (parent < hxJobRingSize) {
    job->parent = parent;
    job->state |= hxJobStateHasParent;
    jobs->ring[parent].pending += 1;
  } else {
    job->parent = 0;
    job->state &= uint16_t(~hxJobStateHasParent);
  }
}

// Lets every job waiting for index run (job lock held).
void releaseDependents(hxJobSystem* jobs, uint32_t index) {
  uint32_t slot = dependencySlot(index);
  for (uint32_t probe = 0; probe < hxJobDependencySlots; ++probe, slot = dependencyNext(slot)) {
    hxJobDependents& entry = jobs->dependents[slot];
    if (entry.job == hxJobInvalid) return;
    if (entry.count == 0 || entry.job != index) continue;
    for (uint32_t i = 0; i < entry.count; ++i) {
      hxJob& waiting = jobs->ring[entry.links[i]];
      waiting.state &= uint16_t(~hxJobStateWaiting);
      waiting.dependency = 0;
    }
    hxLockedFree(&jobs->heap, entry.links);
    entry.links = nullptr;
    entry.count = 0;
    entry.capacity = 0;
    return;
  }
}

struct WorkerStart {
  hxJobSystem* jobs;
  uint32_t worker;
  volatile int32_t started;
};

uint32_t workerMain(uint32_t threadId, void* argument) {
  WorkerStart* start = static_cast<WorkerStart*>(argument);
  hxJobSystem* jobs = start->jobs;
  const uint32_t worker = start->worker;
  jobs->threadIds[worker + 1] = threadId;
  hxOsAtomicIncrement(&start->started);  // the record lives on init's stack: not touched after this
  const Runner runner{true, false, uint16_t(hxJobAffinityWorker0 + worker)};
  hxOsEnterCriticalSection(&jobs->lock);
  for (;;) {
    // Sleep only when nothing at all is queued; queued jobs this worker may not run yet are
    // looked at again at once.
    if ((jobs->flags & kRunning) && jobs->ready == 0) hxOsSleepConditionVariable(&jobs->wake, &jobs->lock, hxOsInfinite);
    if (!(jobs->flags & kRunning)) break;
    const uint32_t index = findRunnable(jobs, runner);
    if (index != hxJobInvalid) {
      runJob(jobs, index, threadId);
      continue;
    }
    hxOsLeaveCriticalSection(&jobs->lock);
    hxOsEnterCriticalSection(&jobs->lock);
  }
  hxOsLeaveCriticalSection(&jobs->lock);
  hxOsAtomicDecrement(&jobs->workerCount);
  return 0;
}

}  // namespace

bool hxJobSystem::init(hxJobSystem* jobs, hxThreadTable* threads, void* regionBase, uint64_t regionSize,
                       uint32_t workerCount) {
  hxHeap::create(&jobs->heap.heap, regionBase, regionSize);
  if (!jobs->heap.heap.mspace) hxLogStub("job system: the job heap's region was refused\n");
  hxOsInitCriticalSection(&jobs->heap.lock);

  jobs->flags = kRunning;
  memset(jobs->threadIds, 0, sizeof(jobs->threadIds));
  jobs->threadIds[0] = hxOsCurrentThreadId();
  jobs->tail = jobs->ready = jobs->live = jobs->head = 0;
  jobs->scanFrom = 0;
  memset(jobs->ring, 0, sizeof(jobs->ring));
  for (hxJobDependents& entry : jobs->dependents) entry = hxJobDependents{hxJobInvalid, nullptr, 0, 0};
  hxOsInitCriticalSection(&jobs->lock);
  hxOsInitConditionVariable(&jobs->wake);
  jobs->threads = threads;
  for (uint32_t& entry : jobs->workerEntries) entry = hxThreadTableSize;

  int64_t count = workerCount;
  if (count == 0) {
    count = int64_t(threads->processorCount) - int64_t(hxThreadTable::entriesInUse(threads)) - 1;
    if (count < 2) count = 2;
  }
  if (count > hxJobMaxWorkers) count = hxJobMaxWorkers;
  jobs->workerCount = int32_t(count);

  for (uint32_t worker = 0; worker < count; ++worker) {
    WorkerStart start{jobs, worker, 0};
    const uint32_t entry = hxThreadTable::start(threads, workerMain, &start);
    if (entry == hxThreadTableSize) {
      hxOsAtomicAdd(&jobs->workerCount, -int32_t(count - worker));
      hxLogStub("job system: started %u of %u workers\n", worker, uint32_t(count));
      return false;
    }
    jobs->workerEntries[worker] = entry;
    while (hxOsAtomicAdd(&start.started, 0) == 0) hxOsSleep(1);
  }
  return true;
}

void hxJobSystem::shutdown(hxJobSystem* jobs) {
  hxOsEnterCriticalSection(&jobs->lock);
  jobs->flags &= ~kRunning;
  hxOsLeaveCriticalSection(&jobs->lock);
  while (hxOsAtomicAdd(&jobs->workerCount, 0) != 0) {
    hxOsWakeAllConditionVariable(&jobs->wake);
    hxOsSleep(1);
  }
  // A worker that has counted itself out still frees its thread-table entry under the table's
  // lock; the lock may only be deleted once every worker has done so.
  for (uint32_t entry : jobs->workerEntries) {
    if (entry != hxThreadTableSize) hxThreadTable::waitUntilFree(jobs->threads, entry);
  }
  for (hxJobDependents& entry : jobs->dependents) {
    hxLockedFree(&jobs->heap, entry.links);
    entry.links = nullptr;
    entry.count = 0;
    entry.capacity = 0;
  }
  hxHeap::destroy(&jobs->heap.heap);
  hxOsDeleteCriticalSection(&jobs->heap.lock);
  hxOsDeleteConditionVariable(&jobs->wake);
  hxOsDeleteCriticalSection(&jobs->lock);
  hxThreadTable::release(jobs->threads);
}

uint32_t hxJobSystem::submit(hxJobSystem* jobs, hxJobFunction function, hxJobArgs args) {
  hxOsEnterCriticalSection(&jobs->lock);
  const uint32_t index = takeSlot(jobs);
  if (index != hxJobInvalid) {
    jobs->ring[index] = hxJob{function, args, 0, 0, 1, 0, hxJobAffinityAudio};
    hxOsWakeAllConditionVariable(&jobs->wake);
  }
  hxOsLeaveCriticalSection(&jobs->lock);
  return index;
}

uint32_t hxJobSystem::submitEmpty(hxJobSystem* jobs) {
  hxOsEnterCriticalSection(&jobs->lock);
  const uint32_t index = takeSlot(jobs);
  if (index != hxJobInvalid) jobs->ring[index] = hxJob{emptyJob, hxJobArgs{{0, 0}}, 0, 0, 2, 0, hxJobAffinityAny};
  hxOsLeaveCriticalSection(&jobs->lock);
  return index;
}

uint32_t hxJobSystem::submitChild(hxJobSystem* jobs, uint32_t parent, hxJobFunction function, hxJobArgs args,
                                  uint16_t affinity) {
  hxOsEnterCriticalSection(&jobs->lock);
  const uint32_t index = takeSlot(jobs);
  if (index != hxJobInvalid) {
    hxJob& job = jobs->ring[index];
    job = hxJob{function, args, 0, 0, 1, 0, affinity};
    attachToParent(jobs, &job, parent);
  }
  hxOsLeaveCriticalSection(&jobs->lock);
  return index;
}

uint32_t hxJobSystem::submitAfter(hxJobSystem* jobs, uint32_t parent, hxJobFunction function, hxJobArgs args,
                                  uint32_t dependency) {
  hxOsEnterCriticalSection(&jobs->lock);
  const uint32_t index = takeSlot(jobs);
  if (index != hxJobInvalid) {
    hxJob& job = jobs->ring[index];
    job = hxJob{function, args, 0, 0, 1, 0, hxJobAffinityAnyWorker};
    attachToParent(jobs, &job, parent);
    // A dependency whose own run is done may still wait for children; only a completed one
    // (pending 0) no longer holds its dependents back.
    if (dependency < hxJobRingSize && jobs->ring[dependency].pending != 0 &&
        addDependent(jobs, index, dependency)) {
      job.state |= hxJobStateWaiting;
      job.dependency = dependency;
    }
  }
  hxOsLeaveCriticalSection(&jobs->lock);
  return index;
}

void hxJobSystem::finish(hxJobSystem* jobs, uint32_t index) {
  while (index < hxJobRingSize) {
    hxJob& job = jobs->ring[index];
    if (--job.pending != 0) break;
    if (job.state & hxJobStateHasDependents) releaseDependents(jobs, index);
    if (!(job.state & hxJobStateHasParent)) break;
    index = job.parent;
  }
  // Only the tail's own completion leaves a completed slot at the tail.
  while (jobs->live != 0 && jobs->ring[jobs->tail].pending == 0) {
    jobs->tail = ringNext(jobs->tail);
    jobs->live -= 1;
  }
}

void hxJobSystem::finishAndWake(hxJobSystem* jobs, uint32_t index) {
  hxOsEnterCriticalSection(&jobs->lock);
  finish(jobs, index);
  hxOsWakeAllConditionVariable(&jobs->wake);
  hxOsLeaveCriticalSection(&jobs->lock);
}

void hxJobSystem::wait(hxJobSystem* jobs, uint32_t index) {
  if (index >= hxJobRingSize) return;
  const uint32_t threadId = currentThreadId();
  const bool main = threadId == jobs->threadIds[0];
  // A waiting worker leaves the jobs bound to one worker to their own loops.
  const Runner runner{!main, main, 0};
  hxOsEnterCriticalSection(&jobs->lock);
  while (jobs->ring[index].pending != 0) {
    const uint32_t found = findRunnable(jobs, runner);
    if (found != hxJobInvalid) {
      runJob(jobs, found, threadId);
    } else {
      hxOsSleepConditionVariable(&jobs->wake, &jobs->lock, hxOsInfinite);
    }
  }
  hxOsLeaveCriticalSection(&jobs->lock);
}

bool hxJobSystem::addDependent(hxJobSystem* jobs, uint32_t waiting, uint32_t dependency) {
  // One dependency owns at most one entry: look for its entry along the whole probe sequence
  // (to the first never-used slot) and take the first free slot only when it has none.
  uint32_t chosen = hxJobInvalid;
  uint32_t slot = dependencySlot(dependency);
  for (uint32_t probe = 0; probe < hxJobDependencySlots; ++probe, slot = dependencyNext(slot)) {
    const hxJobDependents& entry = jobs->dependents[slot];
    if (entry.count != 0) {
      if (entry.job == dependency) {
        chosen = slot;
        break;
      }
      continue;
    }
    if (chosen == hxJobInvalid) chosen = slot;
    if (entry.job == hxJobInvalid) break;
  }
  if (chosen == hxJobInvalid) {
    hxLogStub("job system: dependency hash full; job %u does not wait for job %u\n", waiting, dependency);
    return false;
  }
  hxJobDependents& entry = jobs->dependents[chosen];
  if (entry.count == entry.capacity) {
    const uint32_t capacity = entry.capacity ? entry.capacity * 2 : kFirstLinkCapacity;
    uint32_t* links = jobs->heap.heap.mspace
                          ? static_cast<uint32_t*>(hxLockedAlloc(&jobs->heap, uint64_t(capacity) * sizeof(uint32_t)))
                          : nullptr;
    if (!links) {
      hxLogStub("job system: no memory for %u dependency links; job %u does not wait for job %u\n", capacity,
                waiting, dependency);
      return false;
    }
    if (entry.count) memcpy(links, entry.links, entry.count * sizeof(uint32_t));
    hxLockedFree(&jobs->heap, entry.links);
    entry.links = links;
    entry.capacity = capacity;
  }
  entry.job = dependency;
  entry.links[entry.count++] = waiting;
  jobs->ring[dependency].state |= hxJobStateHasDependents;
  return true;
}
