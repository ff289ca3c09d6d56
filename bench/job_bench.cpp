// Per-job overhead of the job system: one group of 10,000 empty any-thread jobs submitted,
// released and waited for by the main thread (which helps), with 1, 2 and 4 workers.
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/core/job_system.h"

namespace {

constexpr int kJobs = 10000;

void emptyJob(uint32_t, hxJobArgs*) {}

void BM_EmptyJobsInOneGroup(benchmark::State& state) {
  hxThreadTable table;
  hxThreadTable::init(&table);
  std::unique_ptr<hxJobSystem> jobs(new hxJobSystem);
  alignas(16) static unsigned char region[4096];
  if (!hxJobSystem::init(jobs.get(), &table, region, sizeof(region), uint32_t(state.range(0)))) {
    state.SkipWithError("workers could not be started");
  }
  for (auto _ : state) {
    const uint32_t group = hxJobSystem::submitEmpty(jobs.get());
    for (int i = 0; i < kJobs; ++i) hxJobSystem::submitChild(jobs.get(), group, emptyJob, hxJobArgs{}, hxJobAffinityAny);
    hxJobSystem::finishAndWake(jobs.get(), group);
    hxJobSystem::wait(jobs.get(), group);
  }
  hxJobSystem::shutdown(jobs.get());
  // Shown with an SI prefix: "450n" is 450 nanoseconds per job.
  state.counters["per_job"] = benchmark::Counter(double(kJobs), benchmark::Counter::kIsIterationInvariantRate |
                                                                    benchmark::Counter::kInvert);
  state.SetItemsProcessed(int64_t(state.iterations()) * kJobs);
}
BENCHMARK(BM_EmptyJobsInOneGroup)->ArgName("workers")->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
