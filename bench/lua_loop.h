// One timed Lua loop for the script-binding benchmarks: prelude runs once; each benchmark
// iteration is one call of a function doing "for round = 1, 25 do <perRound> for i = 1, 4000 do
// <body> end end", so 100,000 bodies with the pools emptied as perRound says.
#pragma once
#include <lauxlib.h>
#include <lua.h>

#include <string>

#include <benchmark/benchmark.h>

inline void hxBenchLuaLoop(benchmark::State& state, lua_State* L, const std::string& prelude, const std::string& perRound,
                           const char* body) {
  const std::string chunk = prelude + " return function() for round = 1, 25 do " + perRound + " for i = 1, 4000 do " +
                            body + " end end end";
  luaL_loadbufferx(L, chunk.data(), chunk.size(), "bench", nullptr);
  lua_call(L, 0, 1);
  const int loop = luaL_ref(L, LUA_REGISTRYINDEX);
  for (auto _ : state) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, loop);
    lua_call(L, 0, 0);
  }
  luaL_unref(L, LUA_REGISTRYINDEX, loop);
}
