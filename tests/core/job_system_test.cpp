/*
 * Tests the job system through its submit, finish and wait calls while reading its ring,
 * dependency hash, idle mask and wake counters directly under the job lock. A fixture forces the
 * processor count through the system-info override and starts the system over a fresh thread
 * table. It then shuts the system down and resets the override after each test. Jobs run `record`,
 * which finds its Probe through the first argument word and notes the run count, the thread and a
 * global event number. The tests build groups, children, dependency chains and full-ring cases,
 * then check which thread ran each job, in what order, and that the ring drains with live at zero
 * and tail equal to head.
 */
#include "engine/core/job_system.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <vector>

#include "engine/core/hash.h"
#include "platform/os/system.h"
#include "tests/support/log_capture.h"
#include "tests/support/wait.h"

namespace {

// Notes each run of a job: how often, on which thread and as which event in the test's order.
struct Probe {
  // Counts calls to `record`, so checking for exactly 1 catches a job that ran twice or never ran.
  std::atomic<uint32_t> runs{0};
  // Holds the id of the thread that ran the job last, for comparison with mainId() or workerId(k).
  std::atomic<uint32_t> thread{0};
  // Holds the global event number taken at the run, so that order 3 against 5 shows which of two
  // jobs ran first.
  std::atomic<uint32_t> order{0};
};

// Shared by every probe and never reset between tests, so only comparisons within one test mean
// anything.
std::atomic<uint32_t> gEvents{0};

// Reads the probe pointer back from the argument word that argsOf packed. All stores are
// sequentially consistent atomics and `runs` is bumped last, so a poller that sees runs != 0 also
// sees the thread and order already written.
void record(uint32_t threadId, hxJobArgs* args) {
  Probe* p = reinterpret_cast<Probe*>(args->word[0]);
  p->thread = threadId;
  p->order = ++gEvents;
  p->runs += 1;
}

// Round-trips the pointer through uintptr_t into the first of two argument words and leaves the
// second one zero.
hxJobArgs argsOf(void* p) { return hxJobArgs{{uint64_t(uintptr_t(p)), 0}}; }

// Filler function for tests that only need ring slots taken, with nothing recorded.
void nothing(uint32_t, hxJobArgs*) {}

// A job system over a fresh thread table with the smallest pool: two workers, worker 1 being
// the audio worker.
class JobSystemTest : public LogCaptureTest {
 protected:
  // Two processors gives the two-worker minimum, as the worker-count table shows, so worker 1 is
  // both the last worker and the audio worker.
  void SetUp() override { start(2); }
  // Some tests shut down and restart the system themselves, so the shutdown here runs only while
  // running_ says a system is up.
  void TearDown() override {
    if (running_) shutdown();
    hxOsOverrideSystemInfo(0, 0, 0);
  }

  // Initializes the thread table before the job system, because init starts its workers in that
  // table. running_ is set even when init returns false, since a partial start still leaves
  // workers that need shutting down.
  bool start(uint32_t processors) {
    hxOsOverrideSystemInfo(0, 0, processors);
    hxThreadTable::init(&table);
    running_ = true;
    return hxJobSystem::init(jobs.get(), &table, region, sizeof(region));
  }
  void shutdown() {
    hxJobSystem::shutdown(jobs.get());
    running_ = false;
  }

  // Copies the slot while holding the job lock so that a worker's update is never seen half
  // written. The copy is a snapshot and may be stale once the lock is released.
  hxJob job(uint32_t index) {
    hxOsEnterCriticalSection(&jobs->lock);
    const hxJob copy = jobs->ring[index];
    hxOsLeaveCriticalSection(&jobs->lock);
    return copy;
  }
  // Polls (under the job lock) until the job's own function has returned.
  void waitUntilDone(uint32_t index) {
    // The Done bit only means the function returned. A group can still be pending on its children
    // and its submitter's hold, as the first test shows with pending 2 after Done.
    waitUntil("a job's function to return", [&] { return (job(index).state & hxJobStateDone) != 0; });
  }
  // Signals every worker's condition variable under the lock so that sleeping workers scan the
  // ring again. The tests use this where a worker must pick up a queued job before any
  // finishAndWake.
  void wakeWorkers() {
    hxOsEnterCriticalSection(&jobs->lock);
    for (hxOsConditionVariable& wake : jobs->workerWake) hxOsWakeAllConditionVariable(&wake);
    hxOsLeaveCriticalSection(&jobs->lock);
  }
  // Polls (under the job lock) until every worker sleeps; returns the wakes handed out so far.
  std::vector<uint32_t> wakesOnceAllAsleep() {
    // Builds one bit per worker. With four workers this is (1 << 4) - 1 = 15, and the idle mask
    // must equal it.
    const uint64_t all = (uint64_t(1) << jobs->workerCount) - 1;
    std::vector<uint32_t> wakes;
    waitUntil("every worker to sleep", [&] {
      hxOsEnterCriticalSection(&jobs->lock);
      // Takes the wake counters only in a moment when the idle mask shows every worker asleep.
      // Comparing two such snapshots therefore gives the wakes per worker between them.
      if (jobs->idleWorkers == all) wakes.assign(jobs->workerWakes, jobs->workerWakes + jobs->workerCount);
      hxOsLeaveCriticalSection(&jobs->lock);
      // The pool has at least two workers, so the copy is non-empty exactly when the snapshot was
      // taken.
      return !wakes.empty();
    });
    return wakes;
  }
  // The live entries of the dependency hash that hold dependency's waiting jobs.
  std::vector<const hxJobDependents*> entriesOf(uint32_t dependency) {
    std::vector<const hxJobDependents*> found;
    for (const hxJobDependents& e : jobs->dependents) {
      if (e.count != 0 && e.job == dependency) found.push_back(&e);
    }
    return found;
  }
  // Index 0 of threadIds is the main thread, and worker k sits at k + 1.
  uint32_t mainId() const { return jobs->threadIds[0]; }
  uint32_t workerId(uint32_t k) const { return jobs->threadIds[k + 1]; }
  // Each affinity and the threads that may run a job of it.
  struct AffinityCase {
    uint16_t affinity;
    std::set<uint32_t> threads;
  };
  // With the two-worker fixture the audio affinity maps to worker 1, and only the Any affinity
  // includes the main thread.
  std::vector<AffinityCase> affinityCases() const {
    return {{hxJobAffinityAny, {mainId(), workerId(0), workerId(1)}},
            {hxJobAffinityAnyWorker, {workerId(0), workerId(1)}},
            {hxJobAffinityMain, {mainId()}},
            {hxJobAffinityWorker0, {workerId(0)}},
            {hxJobAffinityAudio, {workerId(1)}}};
  }

  hxThreadTable table;
  // The same instance is re-initialized after each shutdown when a test restarts the system.
  std::unique_ptr<hxJobSystem> jobs{new hxJobSystem};
  // Memory and its size handed to init, aligned to 16 bytes.
  alignas(16) unsigned char region[4096];

 private:
  // True from start() until shutdown(), so that TearDown knows whether a system is still up.
  bool running_ = false;
};

TEST_F(JobSystemTest, GroupCompletesAfterItsOwnRunTheSubmittersFinishAndEveryChild) {
  Probe child;
  // The group's pending count covers its own run, the submitter's hold and later each child. Here
  // that makes 3 once the child joins.
  const uint32_t group = hxJobSystem::submitEmpty(jobs.get());
  const uint32_t c = hxJobSystem::submitChild(jobs.get(), group, record, argsOf(&child), hxJobAffinityMain);
  // A fresh child carries only the parent bit: it is neither waiting nor running.
  EXPECT_EQ(job(c).state, hxJobStateHasParent);
  EXPECT_EQ(job(c).parent, group);

  wakeWorkers();
  waitUntilDone(group);  // a worker ran the group's empty function
  // After the group's own run, 3 - 1 = 2 remain: the hold and the child.
  EXPECT_EQ(job(group).pending, 2u) << "the submitter's hold and the child keep the group pending";

  // Drops the submitter's hold, which takes pending from 2 to 1.
  hxJobSystem::finishAndWake(jobs.get(), group);
  EXPECT_EQ(job(group).pending, 1u);
  EXPECT_EQ(child.runs, 0u) << "only the main thread may run the child";

  // The child is bound to the main thread, so this wait runs it there. The child's finish then
  // takes the group from 1 to 0.
  hxJobSystem::wait(jobs.get(), group);
  EXPECT_EQ(job(group).pending, 0u);
  EXPECT_EQ(child.runs, 1u);
  EXPECT_EQ(child.thread, mainId());
  // Nothing is left in the ring: no live jobs, the tail caught up with the head, and nothing is
  // ready.
  EXPECT_EQ(jobs->live, 0u);
  EXPECT_EQ(jobs->tail, jobs->head);
  EXPECT_EQ(jobs->ready, 0u);
}

TEST_F(JobSystemTest, ChildCompletionFinishesItsChainOfParentsAtOnce) {
  Probe middle, leaf;
  const uint32_t group = hxJobSystem::submitEmpty(jobs.get());
  // The middle job starts with its own run and then gains the leaf as a child.
  const uint32_t m = hxJobSystem::submitChild(jobs.get(), group, record, argsOf(&middle), hxJobAffinityAnyWorker);
  const uint32_t l = hxJobSystem::submitChild(jobs.get(), m, record, argsOf(&leaf), hxJobAffinityMain);
  hxJobSystem::finishAndWake(jobs.get(), group);
  waitUntilDone(group);
  waitUntilDone(m);
  // The middle job ran on a worker and keeps 1 pending for the leaf. The group has lost its hold
  // and its own run but keeps 1 for the middle job.
  EXPECT_EQ(job(m).pending, 1u);
  EXPECT_EQ(job(group).pending, 1u);

  // The leaf's finish takes the middle job from 1 to 0. That completion takes the group from 1 to
  // 0 within the same call.
  hxJobSystem::wait(jobs.get(), group);  // runs the leaf, whose finish completes both parents
  EXPECT_EQ(job(l).pending, 0u);
  EXPECT_EQ(job(m).pending, 0u);
  EXPECT_EQ(job(group).pending, 0u);
  // The leaf could only run in the wait, after a worker had already run the middle job.
  EXPECT_LT(middle.order, leaf.order);
  EXPECT_EQ(jobs->live, 0u);
}

TEST_F(JobSystemTest, JobAfterACompletedDependencyIsRunnableAtOnce) {
  const uint32_t dependency = hxJobSystem::submitEmpty(jobs.get());
  hxJobSystem::finishAndWake(jobs.get(), dependency);
  // Completes the dependency before any job names it.
  hxJobSystem::wait(jobs.get(), dependency);

  Probe after;
  const uint32_t group = hxJobSystem::submitEmpty(jobs.get());
  const uint32_t a = hxJobSystem::submitAfter(jobs.get(), group, record, argsOf(&after), dependency);
  // A completed dependency sets no Waiting bit and leaves the dependency field at 0, and the job
  // takes the AnyWorker affinity by default.
  EXPECT_EQ(job(a).state & (hxJobStateHasParent | hxJobStateWaiting), hxJobStateHasParent);
  EXPECT_EQ(job(a).dependency, 0u);
  EXPECT_EQ(job(a).affinity, hxJobAffinityAnyWorker);
  hxJobSystem::finishAndWake(jobs.get(), group);
  hxJobSystem::wait(jobs.get(), group);
  EXPECT_EQ(after.runs, 1u);
  EXPECT_NE(after.thread, mainId());
}

// A dependency whose own function has returned still holds its dependents back until its
// children complete.
TEST_F(JobSystemTest, JobAfterADependencyStartsOnlyOnceTheDependencyAndItsChildrenComplete) {
  Probe dependencyChild, after;
  const uint32_t group = hxJobSystem::submitEmpty(jobs.get());
  const uint32_t dependency = hxJobSystem::submitEmpty(jobs.get());
  // The dependency's child is bound to the main thread, so no worker can complete the dependency.
  hxJobSystem::submitChild(jobs.get(), dependency, record, argsOf(&dependencyChild), hxJobAffinityMain);
  wakeWorkers();
  waitUntilDone(dependency);

  // The dependency's function has returned but it is still pending on its hold and its child. The
  // new job is therefore recorded as waiting, and the dependency gains the HasDependents bit.
  const uint32_t a = hxJobSystem::submitAfter(jobs.get(), group, record, argsOf(&after), dependency);
  EXPECT_EQ(job(a).state, hxJobStateHasParent | hxJobStateWaiting);
  EXPECT_EQ(job(a).dependency, dependency);
  EXPECT_TRUE(job(dependency).state & hxJobStateHasDependents);

  hxJobSystem::finishAndWake(jobs.get(), dependency);
  hxJobSystem::finishAndWake(jobs.get(), group);
  // Both holds are gone, but the main-thread child still keeps the dependency incomplete.
  EXPECT_TRUE(job(a).state & hxJobStateWaiting) << "the dependency's child has not run yet";
  EXPECT_EQ(after.runs, 0u);

  hxJobSystem::wait(jobs.get(), group);  // the main thread runs the child; a worker then runs `after`
  EXPECT_EQ(dependencyChild.runs, 1u);
  EXPECT_EQ(after.runs, 1u);
  EXPECT_LT(dependencyChild.order, after.order);
  // Releasing a waiting job clears its dependency field, and the emptied hash entry is freed.
  EXPECT_EQ(job(a).dependency, 0u);
  EXPECT_TRUE(entriesOf(dependency).empty());
}

TEST_F(JobSystemTest, TwoHundredDependentsKeepTheirLinksAcrossTheGrowthAndAllRun) {
  constexpr uint32_t kWaiting = 200;
  std::vector<Probe> probes(kWaiting);
  const uint32_t group = hxJobSystem::submitEmpty(jobs.get());
  const uint32_t dependency = hxJobSystem::submitEmpty(jobs.get());
  std::vector<uint32_t> waiting;
  // Every waiting job names the same dependency, so all 200 links must land in one entry.
  for (Probe& p : probes) waiting.push_back(hxJobSystem::submitAfter(jobs.get(), group, record, argsOf(&p), dependency));

  // The lock keeps any worker from changing the entry while its count, capacity and links are
  // read.
  hxOsEnterCriticalSection(&jobs->lock);
  std::vector<const hxJobDependents*> entries = entriesOf(dependency);
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0]->count, kWaiting);
  // The link array grew past its first size, ending at 256 slots for the 200 links, and kept them
  // in submission order.
  EXPECT_EQ(entries[0]->capacity, 256u);
  EXPECT_EQ(std::vector<uint32_t>(entries[0]->links, entries[0]->links + kWaiting), waiting);
  hxOsLeaveCriticalSection(&jobs->lock);

  hxJobSystem::finishAndWake(jobs.get(), dependency);
  hxJobSystem::finishAndWake(jobs.get(), group);
  hxJobSystem::wait(jobs.get(), group);
  for (const Probe& p : probes) EXPECT_EQ(p.runs, 1u);
  EXPECT_TRUE(entriesOf(dependency).empty());
  // Checks the heap that holds the link arrays after their growth and their frees.
  EXPECT_TRUE(hxHeapVerify(&jobs->heap.heap));
}

// Dependency hash slot of a ring index: FNV-1a over its four bytes, each widened as signed.
uint32_t hashSlot(uint32_t index) {
  uint32_t h = hxFnv1aBasis;
  for (int i = 0; i < 4; ++i) {
    const int8_t byte = int8_t(uint8_t(index >> (8 * i)));
    h = (h ^ uint32_t(int32_t(byte))) * hxFnv1aPrime;
  }
  return h % hxJobDependencySlots;
}

// Y and X share a hash slot; X's entry sits one past Y's. Once Y's entry is freed, a new job
// waiting for X must join X's entry, not open a second one in Y's old slot (whose jobs would
// then never be released).
TEST_F(JobSystemTest, DependencyKeepsOneHashEntryWhenAnEntryBeforeItOnItsProbePathIsFreed) {
  // Finds the smallest x whose slot matches some earlier index y. The `break` only leaves the
  // inner loop, and the outer condition stops once x is set. Both indices start at 1 because index
  // 0 is taken by the group.
  uint32_t y = 0, x = 0;
  for (uint32_t i = 1; !x; ++i) {
    for (uint32_t j = 1; j < i; ++j) {
      if (hashSlot(i) == hashSlot(j)) {
        y = j;
        x = i;
        break;
      }
    }
  }
  const uint32_t slot = hashSlot(y);

  const uint32_t group = hxJobSystem::submitEmpty(jobs.get());
  // On a fresh ring the i-th submission lands at index i, which lets y and x be chosen as plain
  // indices.
  ASSERT_EQ(group, 0u);
  for (uint32_t i = 1; i <= x; ++i) {
    const uint32_t index = hxJobSystem::submitEmpty(jobs.get());
    ASSERT_EQ(index, i);
    // Every filler except x and y loses its hold and completes, so only y and x stay valid
    // dependencies.
    if (i != x && i != y) hxJobSystem::finishAndWake(jobs.get(), index);
  }
  Probe first, second, third;
  hxJobSystem::submitAfter(jobs.get(), group, record, argsOf(&first), y);
  hxJobSystem::submitAfter(jobs.get(), group, record, argsOf(&second), x);
  // y takes its home slot first, so x, which hashes to the same slot, probes on to the next one.
  EXPECT_EQ(jobs->dependents[slot].job, y);
  EXPECT_EQ(jobs->dependents[(slot + 1) % hxJobDependencySlots].job, x);

  hxJobSystem::finishAndWake(jobs.get(), y);
  waitUntil("the first dependent to run", [&] { return first.runs != 0; });
  // Releasing y's only waiting job frees y's entry, leaving a hole in front of x's entry on the
  // shared probe path.
  EXPECT_EQ(jobs->dependents[slot].count, 0u);

  // This lookup must probe past the freed slot to find x's live entry.
  hxJobSystem::submitAfter(jobs.get(), group, record, argsOf(&third), x);
  hxOsEnterCriticalSection(&jobs->lock);
  std::vector<const hxJobDependents*> entries = entriesOf(x);
  hxOsLeaveCriticalSection(&jobs->lock);
  ASSERT_EQ(entries.size(), 1u);
  // The second and third jobs share x's one entry.
  EXPECT_EQ(entries[0]->count, 2u);

  hxJobSystem::finishAndWake(jobs.get(), x);
  hxJobSystem::finishAndWake(jobs.get(), group);
  hxJobSystem::wait(jobs.get(), group);
  EXPECT_EQ(second.runs, 1u);
  EXPECT_EQ(third.runs, 1u);
}

// With every hash slot held by another dependency a further dependency cannot be recorded: the
// job is logged and left runnable rather than waiting for ever.
TEST_F(JobSystemTest, DependencyBeyondAFullHashIsLoggedAndDoesNotHoldItsJob) {
  const uint32_t group = hxJobSystem::submitEmpty(jobs.get());
  std::vector<uint32_t> dependencies;
  // Creates slots + 1 distinct dependencies, one more than the hash can hold, each kept incomplete
  // by its hold.
  for (uint32_t i = 0; i <= hxJobDependencySlots; ++i) dependencies.push_back(hxJobSystem::submitEmpty(jobs.get()));
  std::vector<Probe> probes(dependencies.size());
  std::vector<uint32_t> waiting;
  for (size_t i = 0; i < dependencies.size(); ++i) {
    waiting.push_back(hxJobSystem::submitAfter(jobs.get(), group, record, argsOf(&probes[i]), dependencies[i]));
  }
  EXPECT_TRUE(log.contains("dependency hash full"));
  // Every job but the last found a slot and waits.
  for (size_t i = 0; i + 1 < waiting.size(); ++i) ASSERT_TRUE(job(waiting[i]).state & hxJobStateWaiting);
  EXPECT_EQ(job(waiting.back()).dependency, 0u);

  hxJobSystem::finishAndWake(jobs.get(), group);
  // The job past the full hash runs although its dependency is still incomplete.
  waitUntil("the job past the full hash to run", [&] { return probes.back().runs != 0; });
  for (size_t i = 0; i + 1 < probes.size(); ++i) EXPECT_EQ(probes[i].runs, 0u);
  // Completing each dependency releases its one waiting job.
  for (uint32_t d : dependencies) hxJobSystem::finishAndWake(jobs.get(), d);
  hxJobSystem::wait(jobs.get(), group);
  for (const Probe& p : probes) EXPECT_EQ(p.runs, 1u);
  EXPECT_TRUE(hxHeapVerify(&jobs->heap.heap));
}

TEST_F(JobSystemTest, AffinityChoosesTheThreadsThatMayRunAJob) {
  for (const AffinityCase& c : affinityCases()) {
    // Sixteen jobs per case give several threads a chance to take one, so a wrong thread in the
    // allowed set is likely to show.
    std::vector<Probe> probes(16);
    const uint32_t group = hxJobSystem::submitEmpty(jobs.get());
    for (Probe& p : probes) hxJobSystem::submitChild(jobs.get(), group, record, argsOf(&p), c.affinity);
    hxJobSystem::finishAndWake(jobs.get(), group);
    hxJobSystem::wait(jobs.get(), group);
    for (const Probe& p : probes) {
      EXPECT_EQ(p.runs, 1u);
      EXPECT_TRUE(c.threads.count(p.thread)) << "affinity " << c.affinity;
    }
  }

  Probe audio;
  // A plain submit takes the audio affinity. The main thread's wait cannot run it, so the wait
  // returns only after worker 1 has.
  const uint32_t a = hxJobSystem::submit(jobs.get(), record, argsOf(&audio));
  EXPECT_EQ(job(a).affinity, hxJobAffinityAudio);
  hxJobSystem::wait(jobs.get(), a);
  EXPECT_EQ(audio.thread, workerId(1));
}

// Worker 0 waits for a group whose child is bound to worker 1 while worker 1 is held busy. The
// wait runs the group's empty function but must leave the bound child to worker 1.
TEST_F(JobSystemTest, WaitOnAWorkerLeavesJobsBoundToAWorkerToThatWorker) {
  struct Scene {
    hxJobSystem* jobs;
    std::atomic<bool> gate{false};
    // Starts invalid so that the test can poll for worker 0 publishing its inner group.
    std::atomic<uint32_t> inner{hxJobInvalid};
    Probe child;
  } scene;
  scene.jobs = jobs.get();

  // A lambda without captures converts to the function pointer that submitChild takes. This job
  // holds worker 1 busy until the gate opens.
  auto holdWorker1 = [](uint32_t, hxJobArgs* args) {
    Scene* s = reinterpret_cast<Scene*>(args->word[0]);
    waitUntil("the gate that frees worker 1", [&] { return s->gate.load(); });
  };
  // Runs on worker 0, submits an inner group with a child bound to worker 1, publishes the group's
  // index, and then waits on worker 0 for that group to complete.
  auto waitOnWorker0 = [](uint32_t, hxJobArgs* args) {
    Scene* s = reinterpret_cast<Scene*>(args->word[0]);
    const uint32_t inner = hxJobSystem::submitEmpty(s->jobs);
    hxJobSystem::submitChild(s->jobs, inner, record, argsOf(&s->child), hxJobAffinityAudio);
    s->inner = inner;
    hxJobSystem::finishAndWake(s->jobs, inner);
    hxJobSystem::wait(s->jobs, inner);
  };

  const uint32_t outer = hxJobSystem::submitEmpty(jobs.get());
  // Submitted first and bound to worker 1, so this job occupies worker 1 and keeps it from running
  // the inner child.
  hxJobSystem::submitChild(jobs.get(), outer, holdWorker1, argsOf(&scene), hxJobAffinityAudio);
  hxJobSystem::submitChild(jobs.get(), outer, waitOnWorker0, argsOf(&scene), hxJobAffinityWorker0);
  wakeWorkers();
  waitUntil("worker 0 to submit its inner group", [&] { return scene.inner != hxJobInvalid; });
  waitUntilDone(scene.inner);  // worker 0's wait ran the inner group's function and looked again
  // Reads the child at the slot after the inner group, where submitChild placed it right after
  // submitEmpty.
  EXPECT_EQ(job(scene.inner + 1).state & (hxJobStateRunning | hxJobStateDone), 0)
      << "worker 0 took a job bound to worker 1";

  // Frees worker 1, which can then run the child and let worker 0's wait return.
  scene.gate = true;
  hxJobSystem::finishAndWake(jobs.get(), outer);
  hxJobSystem::wait(jobs.get(), outer);
  EXPECT_EQ(scene.child.runs, 1u);
  EXPECT_EQ(scene.child.thread, workerId(1));
}

// A worker sleeps while every queued job is one it may not run (bound to the main thread, or
// waiting for a dependency), and the dependency's completion still wakes one to run its
// dependent.
TEST_F(JobSystemTest, WorkersSleepWhileNoQueuedJobIsTheirsAndWakeForAReleasedDependent) {
  Probe onMain, after;
  // Gets no finishAndWake until later, so its hold keeps it incomplete and the dependent keeps
  // waiting.
  const uint32_t dependency = hxJobSystem::submitEmpty(jobs.get());
  const uint32_t group = hxJobSystem::submitEmpty(jobs.get());
  hxJobSystem::submitChild(jobs.get(), group, record, argsOf(&onMain), hxJobAffinityMain);
  hxJobSystem::submitAfter(jobs.get(), group, record, argsOf(&after), dependency);
  hxJobSystem::finishAndWake(jobs.get(), group);
  waitUntilDone(group);
  waitUntilDone(dependency);

  // Both workers go to sleep although three jobs are queued; a spinning worker never would.
  uint32_t asleep = 0;
  waitUntil("both workers to sleep", [&] {
    hxOsEnterCriticalSection(&jobs->lock);
    // The popcount of the idle mask gives the number of workers asleep.
    asleep = uint32_t(__builtin_popcountll(jobs->idleWorkers));
    hxOsLeaveCriticalSection(&jobs->lock);
    return asleep == 2;
  });
  EXPECT_EQ(asleep, 2u);
  EXPECT_EQ(job(group).pending, 2u) << "the two children";
  EXPECT_EQ(after.runs, 0u);

  // Completing the dependency must wake a worker, because the released job may not run on the main
  // thread here.
  hxJobSystem::finishAndWake(jobs.get(), dependency);
  waitUntil("the released dependent to run", [&] { return after.runs != 0; });
  EXPECT_NE(after.thread, mainId());
  EXPECT_EQ(onMain.runs, 0u);
  // The main thread's wait is the only place the main-bound child can run.
  hxJobSystem::wait(jobs.get(), group);
  EXPECT_EQ(onMain.runs, 1u);
  EXPECT_EQ(onMain.thread, mainId());
}

// A job bound to one worker (the audio batch, every frame) wakes that worker and leaves the rest
// of a sleeping pool asleep; a group's own run, which any thread may take, wakes one more.
TEST_F(JobSystemTest, JobBoundToAWorkerWakesThatWorkerAlone) {
  shutdown();
  // Five processors minus one gives four workers, going by the worker-count table.
  ASSERT_TRUE(start(5));
  ASSERT_EQ(jobs->workerCount, 4);

  std::vector<uint32_t> before = wakesOnceAllAsleep();
  Probe audio;
  // Defaults to the audio affinity, so only worker 1's wake counter should rise by one.
  hxJobSystem::wait(jobs.get(), hxJobSystem::submit(jobs.get(), record, argsOf(&audio)));
  EXPECT_EQ(audio.thread, workerId(1));
  std::vector<uint32_t> after = wakesOnceAllAsleep();
  for (uint32_t k = 0; k < 4; ++k) EXPECT_EQ(after[k] - before[k], k == 1 ? 1u : 0u) << "worker " << k;

  for (uint32_t bound = 0; bound < 4; ++bound) {
    before = after;
    Probe child;
    const uint32_t group = hxJobSystem::submitEmpty(jobs.get());
    // Worker affinities are taken as consecutive values from Worker0, so Worker0 + bound names
    // worker `bound`.
    hxJobSystem::submitChild(jobs.get(), group, record, argsOf(&child), uint16_t(hxJobAffinityWorker0 + bound));
    hxJobSystem::finishAndWake(jobs.get(), group);
    hxJobSystem::wait(jobs.get(), group);
    EXPECT_EQ(child.thread, workerId(bound));
    after = wakesOnceAllAsleep();
    uint32_t others = 0;
    for (uint32_t k = 0; k < 4; ++k) others += k == bound ? 0 : after[k] - before[k];
    EXPECT_EQ(after[bound] - before[bound], 1u) << "bound to worker " << bound;
    // Apart from the bound worker, exactly one other wake is expected, for the group's own run,
    // which any thread may take.
    EXPECT_EQ(others, 1u) << "bound to worker " << bound << ": only the group's own run wakes another";
  }

  // The frame's graph: the submitter runs the group's own run and the main-thread child, one
  // worker the services child and then, without a wake, the child after it.
  before = after;
  Probe services, render, flush;
  // The last field is the index of an earlier child to wait for. Here render waits for services at
  // index 0, and flush is bound to the main thread.
  const hxJobGroupChild frame[] = {{record, argsOf(&services), hxJobAffinityAnyWorker, hxJobGroupNoAfter},
                                   {record, argsOf(&render), hxJobAffinityAnyWorker, 0},
                                   {record, argsOf(&flush), hxJobAffinityMain, hxJobGroupNoAfter}};
  hxJobSystem::wait(jobs.get(), hxJobSystem::submitGroup(jobs.get(), frame, 3));
  // The worker that finished services went on to run render without another wake.
  EXPECT_EQ(render.thread, services.thread);
  after = wakesOnceAllAsleep();
  uint32_t woken = 0;
  for (uint32_t k = 0; k < 4; ++k) woken += after[k] - before[k];
  EXPECT_EQ(woken, 1u) << "the frame's graph";
}

TEST_F(JobSystemTest, SubmitGroupHandsOutALetGoGroupAndItsChildrenInOneRound) {
  for (const AffinityCase& c : affinityCases()) {
    std::vector<Probe> probes(3);
    std::vector<hxJobGroupChild> children;
    for (Probe& p : probes) children.push_back({record, argsOf(&p), c.affinity, hxJobGroupNoAfter});
    // Held lock: the workers cannot start anything before the slots are compared.
    hxOsEnterCriticalSection(&jobs->lock);
    const uint32_t group = hxJobSystem::submitGroup(jobs.get(), children.data(), 3);
    ASSERT_NE(group, hxJobInvalid);
    // A submitted group counts its own run plus three children, 1 + 3 = 4. There is no hold, so no
    // finishAndWake is needed before the wait.
    EXPECT_EQ(jobs->ring[group].pending, 4u) << "its own run and three children; no submitter's hold";
    for (uint32_t i = 1; i <= 3; ++i) {
      // The children sit directly after the group in array order, at group + 1 to group + 3.
      const hxJob& child = jobs->ring[group + i];
      EXPECT_EQ(child.parent, group);
      EXPECT_EQ(child.state, hxJobStateHasParent);
      EXPECT_EQ(child.affinity, c.affinity);
      EXPECT_EQ(child.args.word[0], children[i - 1].args.word[0]);
    }
    hxOsLeaveCriticalSection(&jobs->lock);
    hxJobSystem::wait(jobs.get(), group);
    for (const Probe& p : probes) {
      EXPECT_EQ(p.runs, 1u);
      EXPECT_TRUE(c.threads.count(p.thread)) << "affinity " << c.affinity;
    }
    EXPECT_EQ(jobs->live, 0u);
  }

  // A group that does not fit the free slots is refused whole.
  const uint32_t holder = hxJobSystem::submitEmpty(jobs.get());
  // The holder plus 65,533 children leave 65,534 live, so two of the 65,536 slots stay free.
  for (uint32_t i = 0; i < hxJobRingSize - 3; ++i) hxJobSystem::submitChild(jobs.get(), holder, nothing, hxJobArgs{}, hxJobAffinityAny);
  hxOsEnterCriticalSection(&jobs->lock);
  const uint32_t live = jobs->live, head = jobs->head;
  const hxJobGroupChild three[3] = {{nothing, {}, hxJobAffinityAny, hxJobGroupNoAfter},
                                     {nothing, {}, hxJobAffinityAny, 0},
                                     {nothing, {}, hxJobAffinityAny, hxJobGroupNoAfter}};
  // Two children need 1 + 2 = 3 slots against 2 free, so the group is refused and neither live nor
  // head moves.
  EXPECT_EQ(hxJobSystem::submitGroup(jobs.get(), three, 2), hxJobInvalid);
  EXPECT_EQ(jobs->live, live);
  EXPECT_EQ(jobs->head, head);
  hxOsLeaveCriticalSection(&jobs->lock);
  EXPECT_TRUE(log.contains("does not fit"));
  // head + 1 is where the first child would have gone, so no link may name it even though the
  // second child names it.
  EXPECT_TRUE(entriesOf(head + 1).empty()) << "a refused group links no dependents";
  // One child needs 1 + 1 = 2 slots, which fits exactly and fills the ring.
  const uint32_t fits = hxJobSystem::submitGroup(jobs.get(), three, 1);
  EXPECT_NE(fits, hxJobInvalid);
  hxJobSystem::finishAndWake(jobs.get(), holder);
  hxJobSystem::wait(jobs.get(), holder);
  hxJobSystem::wait(jobs.get(), fits);
  EXPECT_EQ(jobs->live, 0u);
}

// The frame's graph: a child that names an earlier child waits for it (here one only the main
// thread may run); a child naming itself or a later one does not wait.
TEST_F(JobSystemTest, SubmitGroupChildStartsOnlyAfterTheEarlierChildItNames) {
  Probe first, second, third;
  const hxJobGroupChild children[] = {{record, argsOf(&first), hxJobAffinityMain, hxJobGroupNoAfter},
                                      {record, argsOf(&second), hxJobAffinityAnyWorker, 0},
                                      {record, argsOf(&third), hxJobAffinityAnyWorker, 2}};
  hxOsEnterCriticalSection(&jobs->lock);
  const uint32_t group = hxJobSystem::submitGroup(jobs.get(), children, 3);
  ASSERT_NE(group, hxJobInvalid);
  // The first child gains the HasDependents bit because the second one names it.
  EXPECT_EQ(jobs->ring[group + 1].state, hxJobStateHasParent | hxJobStateHasDependents);
  EXPECT_EQ(jobs->ring[group + 2].state, hxJobStateHasParent | hxJobStateWaiting);
  EXPECT_EQ(jobs->ring[group + 2].dependency, group + 1);
  // The third child names itself at index 2, so it gets no Waiting bit.
  EXPECT_EQ(jobs->ring[group + 3].state, hxJobStateHasParent);
  hxOsLeaveCriticalSection(&jobs->lock);

  // The third child runs on a worker while the second waits for the main thread to run the first.
  waitUntil("the third child to run", [&] { return third.runs != 0; });
  EXPECT_EQ(second.runs, 0u) << "the main thread has not run the first child yet";
  hxJobSystem::wait(jobs.get(), group);
  EXPECT_EQ(first.thread, mainId());
  EXPECT_NE(second.thread, mainId());
  EXPECT_LT(first.order, second.order);
  EXPECT_TRUE(entriesOf(group + 1).empty());
  EXPECT_EQ(jobs->live, 0u);
}

TEST_F(JobSystemTest, HeadTailAndScanWrapFromTheLastSlotToTheFirst) {
  constexpr uint32_t kStart = hxJobRingSize - 5;  // 65,530
  // Fills and drains in batches of 1000 while a whole batch fits below 65,530. Sixty-five batches
  // bring the head to 65,000, and 530 single groups then make up the rest.
  while (jobs->head + 1000 <= kStart) {
    const uint32_t group = hxJobSystem::submitEmpty(jobs.get());
    for (int i = 0; i < 999; ++i) hxJobSystem::submitChild(jobs.get(), group, nothing, hxJobArgs{}, hxJobAffinityAny);
    hxJobSystem::finishAndWake(jobs.get(), group);
    hxJobSystem::wait(jobs.get(), group);
  }
  while (jobs->head < kStart) {
    const uint32_t group = hxJobSystem::submitEmpty(jobs.get());
    hxJobSystem::finishAndWake(jobs.get(), group);
    hxJobSystem::wait(jobs.get(), group);
  }
  ASSERT_EQ(jobs->head, kStart);
  ASSERT_EQ(jobs->live, 0u);

  std::vector<Probe> probes(5);
  Probe after;
  const uint32_t group = hxJobSystem::submitEmpty(jobs.get());  // 65,530
  std::vector<uint32_t> children;
  // Four children take 65,531 to 65,534, and the fifth wraps around to slot 0.
  for (Probe& p : probes) children.push_back(hxJobSystem::submitChild(jobs.get(), group, record, argsOf(&p), hxJobAffinityMain));
  // Lands at slot 1 and waits on the child at 65,531 across the wrap.
  const uint32_t a = hxJobSystem::submitAfter(jobs.get(), group, record, argsOf(&after), children[0]);
  EXPECT_EQ(children, (std::vector<uint32_t>{65531, 65532, 65533, 65534, 0}));
  EXPECT_EQ(a, 1u);
  EXPECT_EQ(jobs->live, 7u);

  hxJobSystem::finishAndWake(jobs.get(), group);
  hxJobSystem::wait(jobs.get(), group);
  for (const Probe& p : probes) EXPECT_EQ(p.runs, 1u);
  EXPECT_EQ(after.runs, 1u);
  EXPECT_LT(probes[0].order, after.order);
  // Seven jobs starting at 65,530 end at (65,530 + 7) mod 65,536 = 1, so the head rests at 2.
  EXPECT_EQ(jobs->head, 2u);
  EXPECT_EQ(jobs->tail, 2u);
  EXPECT_EQ(jobs->live, 0u);
}

TEST_F(JobSystemTest, FullRingRefusesFurtherJobsAndLogs) {
  const uint32_t group = hxJobSystem::submitEmpty(jobs.get());
  // The group plus 65,535 children take all 65,536 slots, which does not trip the log.
  for (uint32_t i = 1; i < hxJobRingSize; ++i) hxJobSystem::submitChild(jobs.get(), group, nothing, hxJobArgs{}, hxJobAffinityAny);
  EXPECT_EQ(jobs->live, hxJobRingSize);
  EXPECT_EQ(log.count(), 0u);

  // The job lock is re-entrant: holding it keeps the workers still while the group is compared.
  hxOsEnterCriticalSection(&jobs->lock);
  const uint32_t pending = jobs->ring[group].pending;
  EXPECT_EQ(hxJobSystem::submitEmpty(jobs.get()), hxJobInvalid);
  EXPECT_EQ(hxJobSystem::submit(jobs.get(), nothing, hxJobArgs{}), hxJobInvalid);
  EXPECT_EQ(hxJobSystem::submitChild(jobs.get(), group, nothing, hxJobArgs{}, hxJobAffinityAny), hxJobInvalid);
  EXPECT_EQ(hxJobSystem::submitAfter(jobs.get(), group, nothing, hxJobArgs{}, group), hxJobInvalid);
  // The group's pending count is unchanged, so a refused child never joined the group.
  EXPECT_EQ(jobs->ring[group].pending, pending) << "refused children never joined the group";
  hxOsLeaveCriticalSection(&jobs->lock);
  EXPECT_TRUE(log.contains("submission dropped"));

  hxJobSystem::finishAndWake(jobs.get(), group);
  hxJobSystem::wait(jobs.get(), group);
  EXPECT_EQ(jobs->live, 0u);
  // 65,536 submissions bring the head back to 0 once it wraps.
  EXPECT_EQ(jobs->head, 0u) << "the head wrapped onto the tail";
  hxJobSystem::wait(jobs.get(), hxJobInvalid);  // returns at once
}

TEST_F(JobSystemTest, ShutdownStopsTheWorkersFreesTheirEntriesAndTheHeldLinks) {
  Probe never;
  const uint32_t group = hxJobSystem::submitEmpty(jobs.get());
  const uint32_t dependency = hxJobSystem::submitEmpty(jobs.get());
  // The dependency keeps its hold, so this job stays waiting until shutdown.
  hxJobSystem::submitAfter(jobs.get(), group, record, argsOf(&never), dependency);
  ASSERT_EQ(entriesOf(dependency).size(), 1u);
  wakeWorkers();
  waitUntilDone(dependency);

  shutdown();
  EXPECT_EQ(jobs->workerCount, 0);
  for (const hxThreadEntry& e : table.entries) EXPECT_EQ(e.handle, hxThreadHandleFree);
  // Shutdown releases the link arrays still held by waiting jobs.
  for (const hxJobDependents& e : jobs->dependents) EXPECT_EQ(e.links, nullptr);
  EXPECT_EQ(never.runs, 0u);
}

// Blocks a thread-table entry for the worker-count cases.
struct Occupant {
  std::atomic<bool> release{false};
  // Keeps its thread-table entry in use until the test sets `release`.
  static uint32_t run(uint32_t, void* argument) {
    auto* occupant = static_cast<Occupant*>(argument);
    waitUntil("the occupant's release", [&] { return occupant->release.load(); });
    return 0;
  }
};

TEST_F(JobSystemTest, WorkerCountIsProcessorsLessEntriesInUseLessOneWithinTwoAndSixtyFour) {
  shutdown();
  struct Case {
    uint32_t processors;
    uint32_t occupied;  // thread-table entries in use before start-up
    uint32_t workers;
    bool allStarted;
  };
  // The expected count is processors - occupied - 1, clamped to 2..64. For example 8 - 3 - 1 = 4,
  // while 8 - 6 - 1 = 1 rises to 2 and 100 - 0 - 1 = 99 falls to 64.
  const Case cases[] = {
      {1, 0, 2, true},  {2, 0, 2, true},  {3, 0, 2, true},    {4, 0, 3, true},
      {8, 0, 7, true},  {100, 0, 64, true}, {8, 3, 4, true},  {8, 6, 2, true},
      {100, 62, 2, false},  // 37 asked for, two entries free
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.processors << " processors, " << c.occupied << " entries in use");
    log.clear();
    hxOsOverrideSystemInfo(0, 0, c.processors);
    hxThreadTable::init(&table);
    std::vector<Occupant> occupants(c.occupied);
    // Starts the occupants on the fresh table before init, so that their entries are in use when
    // the workers are counted.
    for (Occupant& o : occupants) hxThreadTable::start(&table, Occupant::run, &o);

    // Init returns false, and logs, only when fewer workers started than it asked for. Those that
    // did start still count.
    EXPECT_EQ(hxJobSystem::init(jobs.get(), &table, region, sizeof(region)), c.allStarted);
    EXPECT_EQ(jobs->workerCount, int32_t(c.workers));
    EXPECT_EQ(hxThreadTable::entriesInUse(&table), c.occupied + c.workers);
    EXPECT_EQ(log.contains("workers"), !c.allStarted);
    std::set<uint32_t> ids(jobs->threadIds, jobs->threadIds + c.workers + 1);
    EXPECT_EQ(ids.size(), c.workers + 1) << "main thread and workers have distinct ids";
    // Zero never appears among the main thread's or the workers' ids.
    EXPECT_EQ(ids.count(0), 0u);

    for (Occupant& o : occupants) o.release = true;
    // Waits on entries 0 to occupied - 1, the ones the occupants took on the fresh table, before
    // the next case re-initializes it.
    for (uint32_t i = 0; i < c.occupied; ++i) hxThreadTable::waitUntilFree(&table, i);
    hxJobSystem::shutdown(jobs.get());
    EXPECT_EQ(jobs->workerCount, 0);
    for (const hxThreadEntry& e : table.entries) EXPECT_EQ(e.handle, hxThreadHandleFree);
  }
}

}  // namespace
