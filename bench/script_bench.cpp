// Script bindings called from a Lua loop: Vector3.add through the light-userdata metatable's
// class table, and a plain typed binding of three numbers. Reported per call, loop included.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/scriptbind/binding.h"
#include "engine/scriptbind/value_classes.h"

namespace {

float sum3(float a, float b, float c) { return a + b + c; }
// The anchor: a bare native function that reads nothing and returns nothing.
int bare(lua_State*) { return 0; }
const hxScriptFunction kBenchFunctions[] = {{"sum3", hxScriptFn<sum3>}, {"bare", bare}};
const hxScriptClassDesc kBench = hxScriptClassOf("Bench", kBenchFunctions);

constexpr int kCallsPerRun = 25 * 4000;

void runLoop(benchmark::State& state, const char* body) {
  std::vector<unsigned char> region(16 << 20);
  hxScriptBindInstallValueClasses();
  hxScriptEngine host;
  if (!host.init(nullptr, nullptr, region.data(), region.size()) || !hxScriptRegisterClass(&host, &kBench)) {
    state.SkipWithError("no script host");
    return;
  }
  // 25 rounds of 4,000 calls: each round empties the vector pool once.
  const std::string chunk = std::string("a, b = Vector3.create(1, 2, 3), Vector3.create(4, 5, 6) ") +
                            "return function() for round = 1, 25 do Vector3.endScope(0) for i = 1, 4000 do " + body +
                            " end end end";
  luaL_loadbufferx(host.L, chunk.data(), chunk.size(), "bench", nullptr);
  lua_call(host.L, 0, 1);
  const int loop = luaL_ref(host.L, LUA_REGISTRYINDEX);
  for (auto _ : state) {
    lua_rawgeti(host.L, LUA_REGISTRYINDEX, loop);
    lua_call(host.L, 0, 0);
    host.update(0.016f);  // resets the pool, as the frame does
  }
  state.SetItemsProcessed(state.iterations() * kCallsPerRun);
  state.counters["ns_per_call"] =
      benchmark::Counter(double(state.iterations()) * kCallsPerRun, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  host.release();
  hxScriptEngine::valueClassInstaller = nullptr;
}

// Each call as scripts write it: globals looked up, class table indexed.
void BM_Vector3Add(benchmark::State& state) { runLoop(state, "Vector3.__add(a, b)"); }
void BM_Vector3AddOperator(benchmark::State& state) { runLoop(state, "local c = a + b"); }
void BM_ThreeNumbers(benchmark::State& state) { runLoop(state, "Bench.sum3(1, 2, 3)"); }
void BM_BareFunction(benchmark::State& state) { runLoop(state, "Bench.bare(1, 2, 3)"); }
void BM_EmptyLoop(benchmark::State& state) { runLoop(state, "local c = a"); }

BENCHMARK(BM_Vector3Add);
BENCHMARK(BM_Vector3AddOperator);
BENCHMARK(BM_ThreeNumbers);
BENCHMARK(BM_BareFunction);
BENCHMARK(BM_EmptyLoop);

}  // namespace
