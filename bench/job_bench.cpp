// Per-job cost of the job system against two baselines in the same binary: a plain mutex and
// condition-variable queue, and (when the build found it) oneTBB's task group in an arena of the
// same number of threads. Three shapes: 10,000 empty jobs in one group; fork-join, 625 groups of
// 16 empty children each submitted and waited for in turn; and 10,000 jobs of about 0.5 µs of
// work each at 1, 2, 4 and 8 workers. The main thread helps in every case, so a run has workers + 1
// threads. "per_item" is the wall time per job.
#include <atomic>
#include <chrono>
#include <ctime>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <sys/resource.h>

#include "bench/bench_support.h"
#include "engine/core/job_system.h"

#ifdef HX_BENCH_TBB
#include <oneapi/tbb/global_control.h>
#include <oneapi/tbb/task_arena.h>
#include <oneapi/tbb/task_group.h>
#endif

namespace {

constexpr int kJobs = 10000;
constexpr int kChildren = 16;
constexpr int kGroups = kJobs / kChildren;

// About half a microsecond of arithmetic the compiler cannot drop.
__attribute__((noinline)) void work() {
  uint64_t x = 0x9E3779B97F4A7C15ull;
  for (int i = 0; i < 150; ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
  }
  benchmark::DoNotOptimize(x);
}

void emptyJob(uint32_t, hxJobArgs*) {}
void workJob(uint32_t, hxJobArgs*) { work(); }

enum Shape { Empty, ForkJoin, Work };

struct Engine {
  hxThreadTable table;
  std::unique_ptr<hxJobSystem> jobs{new hxJobSystem};
  alignas(16) unsigned char region[4096];
  bool ok;
  explicit Engine(uint32_t workers) {
    hxThreadTable::init(&table);
    ok = hxJobSystem::init(jobs.get(), &table, region, sizeof(region), workers);
  }
  ~Engine() { hxJobSystem::shutdown(jobs.get()); }
  // One round of the lock hands out the group and its children.
  void group(int children, bool working) {
    static const std::vector<hxJobGroupChild> empty(kJobs, {emptyJob, {}, hxJobAffinityAny, hxJobGroupNoAfter});
    static const std::vector<hxJobGroupChild> work(kJobs, {workJob, {}, hxJobAffinityAny, hxJobGroupNoAfter});
    hxJobSystem* j = jobs.get();
    hxJobSystem::wait(j, hxJobSystem::submitGroup(j, working ? work.data() : empty.data(), uint32_t(children)));
  }
};

void runShape(Shape shape, auto group) {
  switch (shape) {
    case Empty:
      group(kJobs, false);
      break;
    case ForkJoin:
      for (int g = 0; g < kGroups; ++g) group(kChildren, false);
      break;
    case Work:
      group(kJobs, true);
      break;
  }
}

void JobSystem(benchmark::State& state, Shape shape) {
  Engine engine(uint32_t(state.range(0)));
  if (!engine.ok) state.SkipWithError("workers could not be started");
  for (auto _ : state) runShape(shape, [&](int n, bool working) { engine.group(n, working); });
  hxBenchPerItem(state, shape == ForkJoin ? kGroups * kChildren : kJobs);
}

// The baseline queue: one mutex, one condition variable, a vector of pending functions and a
// count of unfinished ones per group; the waiting thread runs queued jobs too.
class PlainQueue {
 public:
  explicit PlainQueue(int workers) {
    for (int i = 0; i < workers; ++i) threads_.emplace_back([this] { loop(); });
  }
  ~PlainQueue() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  void group(int children, void (*function)()) {
    std::atomic<int> left{children};
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (int i = 0; i < children; ++i) queue_.push_back({function, &left});
    }
    wake_.notify_all();
    std::unique_lock<std::mutex> lock(mutex_);
    while (left.load(std::memory_order_acquire) != 0) {
      if (!queue_.empty()) {
        runOne(lock);
      } else {
        done_.wait(lock);
      }
    }
  }

 private:
  struct Item {
    void (*function)();
    std::atomic<int>* left;
  };
  void runOne(std::unique_lock<std::mutex>& lock) {
    const Item item = queue_.back();
    queue_.pop_back();
    lock.unlock();
    item.function();
    const bool last = item.left->fetch_sub(1, std::memory_order_acq_rel) == 1;
    lock.lock();
    if (last) done_.notify_all();
  }
  void loop() {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      while (!stop_ && queue_.empty()) wake_.wait(lock);
      if (stop_) return;
      runOne(lock);
    }
  }
  std::mutex mutex_;
  std::condition_variable wake_, done_;
  std::vector<Item> queue_;
  std::vector<std::thread> threads_;
  bool stop_ = false;
};

void nothing() {}

void MutexQueue(benchmark::State& state, Shape shape) {
  PlainQueue queue(int(state.range(0)));
  for (auto _ : state) runShape(shape, [&](int n, bool working) { queue.group(n, working ? work : nothing); });
  hxBenchPerItem(state, shape == ForkJoin ? kGroups * kChildren : kJobs);
}

// An idle engine: one second of 60 frames of the frame's graph (a services job on a worker, a
// render job after it, a main-thread flush of about 2 ms) and the frame's audio batch (a job bound
// to the audio worker), each frame then resting until its sixtieth of a second is over, as the
// present does. per_item is the workers' CPU time per second of it (process CPU less the main
// thread's), context_switches the workers' context switches per second; the baseline runs the same
// functions on the main thread alone, with no job system, so its figures beyond the main thread are
// what any idle process spends.
constexpr int kIdleFrames = 60;

double cpuSeconds(clockid_t clock) {
  timespec t;
  clock_gettime(clock, &t);
  return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// Voluntary and involuntary context switches of the process (RUSAGE_SELF) or the calling thread.
double contextSwitches(int who) {
  rusage usage;
  getrusage(who, &usage);
  return double(usage.ru_nvcsw + usage.ru_nivcsw);
}

void flushWork() {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(2);
  while (std::chrono::steady_clock::now() < end) work();
}

void flushJob(uint32_t, hxJobArgs*) { flushWork(); }

template <class Frame>
void idleSecond(benchmark::State& state, Frame frame) {
  double workers = 0, switches = 0;
  for (auto _ : state) {
    const double process = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID), main = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    const double processSwitches = contextSwitches(RUSAGE_SELF), mainSwitches = contextSwitches(RUSAGE_THREAD);
    auto due = std::chrono::steady_clock::now();
    for (int f = 0; f < kIdleFrames; ++f) {
      frame();
      due += std::chrono::microseconds(1000000 / kIdleFrames);
      std::this_thread::sleep_until(due);
    }
    workers += (cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - process) - (cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - main);
    switches += (contextSwitches(RUSAGE_SELF) - processSwitches) - (contextSwitches(RUSAGE_THREAD) - mainSwitches);
  }
  // Reported as the workers' CPU seconds per second of idle engine.
  state.counters["per_item"] = workers / double(state.iterations());
  state.counters["worker_cpu_share"] = workers / double(state.iterations());
  state.counters["context_switches"] = switches / double(state.iterations());
}

void IdleEngine(benchmark::State& state) {
  Engine engine(uint32_t(state.range(0)));
  if (!engine.ok) state.SkipWithError("workers could not be started");
  hxJobSystem* j = engine.jobs.get();
  idleSecond(state, [j] {
    static const hxJobGroupChild graph[] = {{emptyJob, {}, hxJobAffinityAnyWorker, hxJobGroupNoAfter},
                                            {emptyJob, {}, hxJobAffinityAnyWorker, 0},
                                            {flushJob, {}, hxJobAffinityMain, hxJobGroupNoAfter}};
    hxJobSystem::wait(j, hxJobSystem::submitGroup(j, graph, 3));
    hxJobSystem::submit(j, emptyJob, hxJobArgs{});
  });
}
BENCHMARK(IdleEngine)->Arg(7)->ArgName("workers")->Iterations(1)->Unit(benchmark::kMillisecond);

void IdleMainThreadOnly(benchmark::State& state) {
  idleSecond(state, [] {
    emptyJob(0, nullptr);
    emptyJob(0, nullptr);
    flushWork();
    emptyJob(0, nullptr);
  });
}
BENCHMARK(IdleMainThreadOnly)->Iterations(1)->Unit(benchmark::kMillisecond);

#ifdef HX_BENCH_TBB
void OneTbb(benchmark::State& state, Shape shape) {
  const int threads = int(state.range(0)) + 1;
  oneapi::tbb::global_control limit(oneapi::tbb::global_control::max_allowed_parallelism, size_t(threads));
  oneapi::tbb::task_arena arena(threads);
  for (auto _ : state) {
    arena.execute([&] {
      runShape(shape, [&](int n, bool working) {
        oneapi::tbb::task_group group;
        for (int i = 0; i < n; ++i) {
          if (working) {
            group.run([] { work(); });
          } else {
            group.run([] {});
          }
        }
        group.wait();
      });
    });
  }
  hxBenchPerItem(state, shape == ForkJoin ? kGroups * kChildren : kJobs);
}
#endif

void workers(benchmark::internal::Benchmark* b, Shape shape) {
  b->ArgName("workers")->UseRealTime()->Unit(benchmark::kMicrosecond);
  if (shape == Work) {
    b->Arg(1)->Arg(2)->Arg(4)->Arg(8);
  } else {
    b->Arg(1)->Arg(2)->Arg(4);
  }
}

#define HX_JOB_BENCH(Function, Shape) \
  BENCHMARK_CAPTURE(Function, Shape, Shape)->Apply([](benchmark::internal::Benchmark* b) { workers(b, Shape); })

HX_JOB_BENCH(JobSystem, Empty);
HX_JOB_BENCH(JobSystem, ForkJoin);
HX_JOB_BENCH(JobSystem, Work);
HX_JOB_BENCH(MutexQueue, Empty);
HX_JOB_BENCH(MutexQueue, ForkJoin);
HX_JOB_BENCH(MutexQueue, Work);
#ifdef HX_BENCH_TBB
HX_JOB_BENCH(OneTbb, Empty);
HX_JOB_BENCH(OneTbb, ForkJoin);
HX_JOB_BENCH(OneTbb, Work);
#endif

}  // namespace
