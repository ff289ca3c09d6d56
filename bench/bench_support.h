// What every benchmark reports the same way, so tools/bench.sh can put an engine row beside its
// baseline: "per_item" is the time of one item (a call, a command, a job, an entity step), shown
// with an SI prefix ("7.5n" is 7.5 nanoseconds).
#pragma once
#include <benchmark/benchmark.h>

inline void hxBenchPerItem(benchmark::State& state, double itemsPerIteration) {
  state.counters["per_item"] = benchmark::Counter(
      itemsPerIteration, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetItemsProcessed(int64_t(double(state.iterations()) * itemsPerIteration));
}

// For benchmarks whose item count per iteration varies: the total over the run.
inline void hxBenchPerItemTotal(benchmark::State& state, double items) {
  state.counters["per_item"] = benchmark::Counter(items, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.SetItemsProcessed(int64_t(items));
}
