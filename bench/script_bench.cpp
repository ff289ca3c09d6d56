// Script bindings called from a Lua loop: Vector3.__add through the class table, and a plain
// typed binding of three numbers. Each has its baseline in the same binary: a hand-written
// lua_CFunction doing the same work on the Lua stack. "per_item" is one call, loop included.
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "engine/scriptbind/binding.h"
#include "engine/scriptbind/value_classes.h"

namespace {

float sum3(float a, float b, float c) { return a + b + c; }
// The anchor: a bare native function that reads nothing and returns nothing.
int bare(lua_State*) { return 0; }

// The baselines, written by hand against the Lua stack: the same reads, work and result.
int sum3Hand(lua_State* L) {
  const float a = float(lua_tonumberx(L, 1, nullptr));
  const float b = float(lua_tonumberx(L, 2, nullptr));
  const float c = float(lua_tonumberx(L, 3, nullptr));
  lua_pushnumber(L, a + b + c);
  return 1;
}
int addHand(lua_State* L) {
  const Vector3* a = static_cast<const Vector3*>(lua_touserdata(L, 1));
  const Vector3* b = static_cast<const Vector3*>(lua_touserdata(L, 2));
  hxScriptBindVector3* pool = hxScriptEngine::currentInstance->vector3;
  if (!a || !b || pool->count >= hxScriptPoolSize) return luaL_error(L, "bad vectors");
  Vector3* out = &pool->entries[pool->count++];
  *out = *a + *b;
  lua_pushlightuserdata(L, out);
  return 1;
}
const hxScriptFunction kBenchFunctions[] = {
    {"sum3", hxScriptFn<sum3>}, {"bare", bare}, {"sum3Hand", sum3Hand}, {"addHand", addHand}};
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
  hxBenchPerItem(state, kCallsPerRun);
  host.release();
  hxScriptEngine::valueClassInstaller = nullptr;
}

// Each call as scripts write it: globals looked up, class table indexed.
void BM_Vector3Add(benchmark::State& state) { runLoop(state, "Vector3.__add(a, b)"); }
void BM_Vector3AddOperator(benchmark::State& state) { runLoop(state, "local c = a + b"); }
void BM_Vector3AddHand(benchmark::State& state) { runLoop(state, "Bench.addHand(a, b)"); }
void BM_ThreeNumbers(benchmark::State& state) { runLoop(state, "Bench.sum3(1, 2, 3)"); }
void BM_ThreeNumbersHand(benchmark::State& state) { runLoop(state, "Bench.sum3Hand(1, 2, 3)"); }
void BM_BareFunction(benchmark::State& state) { runLoop(state, "Bench.bare(1, 2, 3)"); }
void BM_EmptyLoop(benchmark::State& state) { runLoop(state, "local c = a"); }

BENCHMARK(BM_Vector3Add);
BENCHMARK(BM_Vector3AddOperator);
BENCHMARK(BM_Vector3AddHand);
BENCHMARK(BM_ThreeNumbers);
BENCHMARK(BM_ThreeNumbersHand);
BENCHMARK(BM_BareFunction);
BENCHMARK(BM_EmptyLoop);

}  // namespace
