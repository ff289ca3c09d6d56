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

// Takes the job lock. Its holders keep it for a few hundred nanoseconds, so a thread that finds
// it taken tries again for a moment before the system puts it to sleep: sleeping and being woken
// for a lock held that briefly costs more than the wait.
void lockJobs(hxJobSystem* jobs) {
  for (uint32_t i = 0; i < 128; ++i) {
    if (hxOsTryEnterCriticalSection(&jobs->lock)) return;
    hxOsSpinPause();
  }
  hxOsEnterCriticalSection(&jobs->lock);
}

// How long a thread that found nothing to run keeps looking before it sleeps: a few microseconds,
// long enough that work handed out at once (the next group of a fork-join, the last child of the
// group a thread waits for) is taken without the cost of sleeping and being woken, short enough
// that an idle engine's workers stay asleep.
constexpr uint32_t kSpinPauses = 160;

uint32_t serialOf(const uint32_t* serial) { return __atomic_load_n(serial, __ATOMIC_ACQUIRE); }
void bump(uint32_t* serial) { __atomic_add_fetch(serial, 1, __ATOMIC_RELEASE); }

// Called with the job lock held, returns with it held. Leaves the lock while it spins and
// reports whether either serial moved meanwhile; the caller then looks again instead of sleeping.
bool spinBeforeSleep(hxJobSystem* jobs, const uint32_t* first, const uint32_t* second) {
  const uint32_t a = serialOf(first), b = serialOf(second);
  hxOsLeaveCriticalSection(&jobs->lock);
  bool moved = false;
  for (uint32_t i = 0; i < kSpinPauses && !moved; ++i) {
    hxOsSpinPause();
    moved = serialOf(first) != a || serialOf(second) != b;
  }
  lockJobs(jobs);
  return moved || serialOf(first) != a || serialOf(second) != b;
}

// Hands idle worker k a wake (job lock held). Its bit is cleared at once, so the next wake-up
// counts it as busy and picks another worker for another job.
void wakeWorker(hxJobSystem* jobs, uint32_t worker) {
  jobs->idleWorkers &= ~(uint64_t(1) << worker);
  jobs->workerWakes[worker] += 1;
  hxOsWakeConditionVariable(&jobs->workerWake[worker]);
}

// Wakes the sleepers that have something to do now that jobs may have become runnable (job
// lock held). Threads asleep in wait() may run, or wait for, anything: all of them wake. A job
// bound to one worker wakes that worker when it sleeps; any-thread and any-worker jobs wake one
// idle worker each, lowest first. A calling worker that looks for work next counts as one of
// them (own = 1).
void wakeRunners(hxJobSystem* jobs, uint32_t own = 0) {
  bump(&jobs->workSerial);
  if (jobs->sleepingWaiters != 0) hxOsWakeAllConditionVariable(&jobs->waiterWake);
  const uint64_t idle = jobs->idleWorkers;
  if (idle == 0) return;
  const uint32_t idleCount = uint32_t(__builtin_popcountll(idle));
  uint64_t bound = 0;  // idle workers a queued job is bound to
  uint32_t shared = 0;  // queued jobs any worker may run
  uint32_t offset = ringDistance(jobs->tail, jobs->scanFrom);
  uint32_t index = offset > jobs->live ? jobs->tail : jobs->scanFrom;
  if (offset > jobs->live) offset = 0;
  for (; offset < jobs->live && shared + uint32_t(__builtin_popcountll(bound)) < idleCount + own;
       ++offset, index = ringNext(index)) {
    const hxJob& job = jobs->ring[index];
    if ((job.state & (kStarted | hxJobStateWaiting)) || job.pending == 0 || job.affinity == hxJobAffinityMain) continue;
    if (job.affinity <= hxJobAffinityAnyWorker) {
      shared += 1;
    } else if (uint32_t(job.affinity - hxJobAffinityWorker0) < hxJobMaxWorkers) {
      bound |= idle & (uint64_t(1) << (job.affinity - hxJobAffinityWorker0));
    }
  }
  shared = shared > own ? shared - own : 0;
  for (uint64_t rest = bound; rest != 0; rest &= rest - 1) wakeWorker(jobs, uint32_t(__builtin_ctzll(rest)));
  for (uint64_t rest = idle & ~bound; rest != 0 && shared != 0; rest &= rest - 1, --shared) {
    wakeWorker(jobs, uint32_t(__builtin_ctzll(rest)));
  }
}

// Runs the job outside the lock on a copy of its arguments, then completes its run. The caller
// holds the job lock once; it is held again on return. The completion wakes threads asleep in
// wait() (it may be the job they wait for) and, when it released dependents, the idle workers
// that can now run them; a completion that changes nothing for an idle worker leaves it asleep.
void runJob(hxJobSystem* jobs, uint32_t index, uint32_t threadId, const Runner& runner) {
  hxJob& job = jobs->ring[index];
  job.state |= hxJobStateRunning;
  const hxJobFunction function = job.function;
  hxJobArgs args = job.args;
  jobs->ready -= 1;
  hxOsLeaveCriticalSection(&jobs->lock);
  function(threadId, &args);
  lockJobs(jobs);
  job.state = uint16_t((job.state & ~hxJobStateRunning) | hxJobStateDone);
  const uint32_t released = jobs->releasedDependents;
  hxJobSystem::finish(jobs, index);
  bump(&jobs->doneSerial);
  if (jobs->releasedDependents != released) {
    wakeRunners(jobs, runner.anyWorker ? 1 : 0);
  } else if (jobs->sleepingWaiters != 0) {
    hxOsWakeAllConditionVariable(&jobs->waiterWake);
  }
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
    jobs->releasedDependents += 1;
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
  lockJobs(jobs);
  while (jobs->flags & kRunning) {
    const uint32_t index = findRunnable(jobs, runner);
    if (index != hxJobInvalid) {
      runJob(jobs, index, threadId, runner);
      continue;
    }
    // Nothing this worker may run: queued jobs that wait for a dependency or belong to another
    // thread are no reason to stay awake. Whatever makes a job runnable for it wakes it.
    if (spinBeforeSleep(jobs, &jobs->workSerial, &jobs->workSerial)) continue;
    const uint64_t bit = uint64_t(1) << worker;
    jobs->idleWorkers |= bit;
    hxOsSleepConditionVariable(&jobs->workerWake[worker], &jobs->lock, hxOsInfinite);
    jobs->idleWorkers &= ~bit;  // already clear unless the system woke it on its own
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
  jobs->idleWorkers = 0;
  jobs->sleepingWaiters = jobs->releasedDependents = 0;
  memset(jobs->workerWakes, 0, sizeof(jobs->workerWakes));
  jobs->workSerial = jobs->doneSerial = 0;
  memset(jobs->ring, 0, sizeof(jobs->ring));
  for (hxJobDependents& entry : jobs->dependents) entry = hxJobDependents{hxJobInvalid, nullptr, 0, 0};
  hxOsInitCriticalSection(&jobs->lock);
  for (hxOsConditionVariable& wake : jobs->workerWake) hxOsInitConditionVariable(&wake);
  hxOsInitConditionVariable(&jobs->waiterWake);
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
  lockJobs(jobs);
  jobs->flags &= ~kRunning;
  hxOsLeaveCriticalSection(&jobs->lock);
  while (hxOsAtomicAdd(&jobs->workerCount, 0) != 0) {
    for (hxOsConditionVariable& wake : jobs->workerWake) hxOsWakeAllConditionVariable(&wake);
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
  for (hxOsConditionVariable& wake : jobs->workerWake) hxOsDeleteConditionVariable(&wake);
  hxOsDeleteConditionVariable(&jobs->waiterWake);
  hxOsDeleteCriticalSection(&jobs->lock);
  hxThreadTable::release(jobs->threads);
}

uint32_t hxJobSystem::submit(hxJobSystem* jobs, hxJobFunction function, hxJobArgs args) {
  lockJobs(jobs);
  const uint32_t index = takeSlot(jobs);
  if (index != hxJobInvalid) {
    jobs->ring[index] = hxJob{function, args, 0, 0, 1, 0, hxJobAffinityAudio};
    wakeRunners(jobs);
  }
  hxOsLeaveCriticalSection(&jobs->lock);
  return index;
}

uint32_t hxJobSystem::submitEmpty(hxJobSystem* jobs) {
  lockJobs(jobs);
  const uint32_t index = takeSlot(jobs);
  if (index != hxJobInvalid) jobs->ring[index] = hxJob{emptyJob, hxJobArgs{{0, 0}}, 0, 0, 2, 0, hxJobAffinityAny};
  hxOsLeaveCriticalSection(&jobs->lock);
  return index;
}

uint32_t hxJobSystem::submitChild(hxJobSystem* jobs, uint32_t parent, hxJobFunction function, hxJobArgs args,
                                  uint16_t affinity) {
  lockJobs(jobs);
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
  lockJobs(jobs);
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
  lockJobs(jobs);
  finish(jobs, index);
  wakeRunners(jobs);
  hxOsLeaveCriticalSection(&jobs->lock);
}

uint32_t hxJobSystem::submitGroup(hxJobSystem* jobs, const hxJobGroupChild* children, uint32_t count) {
  lockJobs(jobs);
  // The group and every child must fit, or nothing is handed out.
  if (hxJobRingSize - jobs->live < count + 1) {
    hxOsLeaveCriticalSection(&jobs->lock);
    hxLogStub("job system: a group of %u jobs does not fit the %u free slots; submission dropped\n", count,
              hxJobRingSize - jobs->live);
    return hxJobInvalid;
  }
  const uint32_t group = takeSlot(jobs);
  hxJob& parent = jobs->ring[group];
  // Submitted with its children, the group has no submitter's hold left to drop.
  parent = hxJob{emptyJob, hxJobArgs{{0, 0}}, 0, 0, 1 + count, 0, hxJobAffinityAny};
  for (uint32_t i = 0; i < count; ++i) {
    const hxJobGroupChild& child = children[i];
    const uint32_t index = takeSlot(jobs);
    hxJob& job = jobs->ring[index];
    job = hxJob{child.function, child.args, group, 0, 1, hxJobStateHasParent, child.affinity};
    if (child.after >= i) continue;
    // Children take consecutive slots after the group.
    const uint32_t dependency = (group + 1 + child.after) % hxJobRingSize;
    if (jobs->ring[dependency].pending != 0 && addDependent(jobs, index, dependency)) {
      job.state |= hxJobStateWaiting;
      job.dependency = dependency;
    }
  }
  // The submitter waits next and runs one of them, the group's own run at least.
  wakeRunners(jobs, 1);
  hxOsLeaveCriticalSection(&jobs->lock);
  return group;
}

void hxJobSystem::wait(hxJobSystem* jobs, uint32_t index) {
  if (index >= hxJobRingSize) return;
  const uint32_t threadId = currentThreadId();
  const bool main = threadId == jobs->threadIds[0];
  // A waiting worker leaves the jobs bound to one worker to their own loops.
  const Runner runner{!main, main, 0};
  lockJobs(jobs);
  while (jobs->ring[index].pending != 0) {
    const uint32_t found = findRunnable(jobs, runner);
    if (found != hxJobInvalid) {
      runJob(jobs, found, threadId, runner);
    } else {
      if (spinBeforeSleep(jobs, &jobs->workSerial, &jobs->doneSerial)) continue;
      jobs->sleepingWaiters += 1;
      hxOsSleepConditionVariable(&jobs->waiterWake, &jobs->lock, hxOsInfinite);
      jobs->sleepingWaiters -= 1;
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
