// Job system: small functions run on a fixed pool of worker threads and on threads that wait.
// Jobs sit in a ring of 65,535 slots; a job may have a parent that completes only after its
// children, a dependency that must complete before it starts, and an affinity naming the threads
// that may run it. Worker 1 is the audio worker. One lock (the job lock) guards the ring, the
// counters and the dependency hash. Each idle worker sleeps on a condition variable of its own
// and threads in wait() on a shared one; sleepers are woken only for what they can do: a worker
// sleeps whenever no queued job is one it may run, and a job bound to one worker wakes that worker.
// Any thread may submit and wait. The record lives in the engine-systems block; its only
// allocations are the dependency link arrays, on the job heap laid over the region given to init.
#pragma once
#include <cstdint>

#include "engine/core/heap.h"
#include "engine/core/thread_table.h"
#include "platform/os/thread.h"

// Copied in at submission and copied again when the job starts; the job gets the copy.
struct hxJobArgs {
  uint64_t word[2];
};
typedef void (*hxJobFunction)(uint32_t threadId, hxJobArgs* args);

enum hxJobState : uint16_t {
  hxJobStateRunning = 0x1,
  hxJobStateHasParent = 0x2,
  hxJobStateWaiting = 0x4,  // for its dependency
  hxJobStateHasDependents = 0x8,
  hxJobStateDone = 0x10,  // its own function has returned (children may still be pending)
};

// Which threads may run a job; 3 + k binds it to worker k.
enum hxJobAffinity : uint16_t {
  hxJobAffinityAny = 0,
  hxJobAffinityAnyWorker = 1,
  hxJobAffinityMain = 2,
  hxJobAffinityWorker0 = 3,
  hxJobAffinityAudio = 4,  // worker 1
};

constexpr uint32_t hxJobRingSize = 65535;
constexpr uint32_t hxJobDependencySlots = 1024;
constexpr uint32_t hxJobMaxWorkers = 64;
constexpr uint32_t hxJobInvalid = 0xFFFFFFFFu;  // a refused submission; operations ignore it

// One child of a group handed out whole by submitGroup. after names an earlier child of the same
// group (its position in the list) that must complete before this one starts, or
// hxJobGroupNoAfter.
struct hxJobGroupChild {
  hxJobFunction function;
  hxJobArgs args;
  uint16_t affinity;  // hxJobAffinity
  uint16_t after;
};
constexpr uint16_t hxJobGroupNoAfter = 0xFFFF;

struct hxJob {
  hxJobFunction function;
  hxJobArgs args;
  uint32_t parent;      // meaningful with hxJobStateHasParent
  uint32_t dependency;  // while hxJobStateWaiting; 0 otherwise
  uint32_t pending;     // 1 for its own run + 1 per child not yet complete; 0 once complete
  uint16_t state;       // hxJobState bits
  uint16_t affinity;    // hxJobAffinity
};

// The jobs waiting for one dependency. job is hxJobInvalid in a slot never used; a slot whose
// links were released keeps its job index with count 0 and may be taken again.
struct hxJobDependents {
  uint32_t job;
  uint32_t* links;
  uint32_t count;
  uint32_t capacity;
};

struct hxJobSystem {
  hxJobDependents dependents[hxJobDependencySlots];
  hxLockedHeap heap;
  hxJob ring[hxJobRingSize];
  uint32_t tail;   // oldest slot still counted live
  uint32_t ready;  // submitted and not yet started
  uint32_t live;   // slots from the tail up to the head
  uint32_t head;   // next slot to hand out
  uint32_t flags;  // bit 0: running
  int32_t workerCount;  // also the workers still alive; each exiting worker decrements it atomically
  hxOsCriticalSection lock;
  hxOsConditionVariable workerWake[hxJobMaxWorkers];  // worker k sleeps on entry k, so a wake can pick its worker
  hxOsConditionVariable waiterWake;  // threads in wait() sleep on it, so waking them leaves idle workers asleep
  uint32_t threadIds[hxJobMaxWorkers + 1];  // 0: the main thread, k + 1: worker k
  hxThreadTable* threads;
  uint32_t workerEntries[hxJobMaxWorkers];  // thread-table entry of each worker
  // Every slot from the tail up to here has started, so scans for a runnable job begin here.
  uint32_t scanFrom;
  uint64_t idleWorkers;         // bit k: worker k sleeps with nothing it may run and no wake is on its way
  uint32_t workerWakes[hxJobMaxWorkers];  // wakes handed to each worker, so tests can see who was woken
  uint32_t sleepingWaiters;     // threads asleep in wait()
  uint32_t releasedDependents;  // counts dependency releases, so a completion knows it made jobs runnable
  // Moved (atomically, under the lock) when jobs may have become runnable and when a job
  // completes; a thread that found nothing watches them for a moment, without the lock, before
  // it sleeps.
  uint32_t workSerial;
  uint32_t doneSerial;

  // Creates the job heap over [regionBase, regionBase + regionSize) and starts the workers
  // through the thread table: processors - entries in use - 1 of them, at least 2 and at most
  // 64, unless workerCount is non-zero (benchmarks choose their own). The calling thread becomes
  // the main thread. Returns false (logged) when not every worker could be started; the ones
  // that did start run until shutdown.
  static bool init(hxJobSystem* jobs, hxThreadTable* threads, void* regionBase, uint64_t regionSize,
                   uint32_t workerCount = 0);
  // Stops and joins the workers (they run no further jobs), frees the link arrays and the job
  // heap's segments, and deletes the job lock and the thread table's lock.
  static void shutdown(hxJobSystem* jobs);

  // The submit functions return the job's ring index, or hxJobInvalid (logged) when all 65,535
  // slots are live.
  // An audio job (worker 1); wakes every waiting thread.
  static uint32_t submit(hxJobSystem* jobs, hxJobFunction function, hxJobArgs args);
  // A group: an empty job that stays pending until its own run, one finish by the submitter and
  // every child have completed. No wake-up.
  static uint32_t submitEmpty(hxJobSystem* jobs);
  // A child of parent with the given affinity. No wake-up.
  static uint32_t submitChild(hxJobSystem* jobs, uint32_t parent, hxJobFunction function, hxJobArgs args,
                              uint16_t affinity);
  // A child of parent for any worker that starts only once dependency has completed. No wake-up.
  static uint32_t submitAfter(hxJobSystem* jobs, uint32_t parent, hxJobFunction function, hxJobArgs args,
                              uint32_t dependency);
  // Drops one hold of the job; at zero it completes: its dependents are released, its parent
  // loses a hold in turn and the tail moves past completed slots. The caller holds the job lock.
  static void finish(hxJobSystem* jobs, uint32_t index);
  // finish under the job lock, then wakes the threads that can run what is now runnable (every
  // sleeper when a thread is asleep in wait()): how a group's submitter lets go.
  static void finishAndWake(hxJobSystem* jobs, uint32_t index);
  // The whole group pattern in one round of the lock: a group (any thread) with count children
  // taking the slots after it in list order, already let go by its submitter, so the caller only
  // waits for it. A child whose after is not an earlier child starts at once. Returns the group,
  // or hxJobInvalid (logged, nothing handed out) when the group and its children do not fit the
  // free slots.
  static uint32_t submitGroup(hxJobSystem* jobs, const hxJobGroupChild* children, uint32_t count);
  // Returns when the job has completed, running jobs this thread may run meanwhile: the main
  // thread runs any-thread and main-thread jobs, other threads any-thread and any-worker jobs.
  static void wait(hxJobSystem* jobs, uint32_t index);
  // Links waiting to dependency's dependents. The caller holds the job lock. False (logged)
  // when the dependency hash is full or the link array cannot grow.
  static bool addDependent(hxJobSystem* jobs, uint32_t waiting, uint32_t dependency);
};
