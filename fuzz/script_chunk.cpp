// Script chunks as text, each on a fresh script host. A precompiled chunk is trusted like the
// program (Lua does not verify bytecode), so inputs that start like one are skipped. Chunks are
// stopped after a bounded number of instructions and a bounded amount of memory, so that endless
// loops and growth are script errors here rather than findings.
#include <lauxlib.h>
#include <lua.h>

#include <cstdlib>
#include <vector>

#include "engine/script/script_engine.h"
#include "fuzz/support.h"

namespace {

constexpr int kInstructionLimit = 200000;
constexpr size_t kMemoryLimit = 64u << 20;

struct Budget {
  lua_Alloc alloc;
  void* user;
  size_t used;
};

void* limitedAlloc(void* user, void* block, size_t oldSize, size_t newSize) {
  Budget* budget = static_cast<Budget*>(user);
  const size_t held = block ? oldSize : 0;
  if (newSize > held && budget->used + (newSize - held) > kMemoryLimit) return nullptr;
  void* result = budget->alloc(budget->user, block, oldSize, newSize);
  if (result || newSize == 0) budget->used = (budget->used > held ? budget->used - held : 0) + newSize;
  return result;
}

void stop(lua_State* L, lua_Debug*) { luaL_error(L, "instruction limit"); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 0 && data[0] == LUA_SIGNATURE[0]) return 0;
  static std::vector<uint8_t> region(16u << 20);
  hxScriptEngine host;
  if (!host.init(nullptr, nullptr, region.data(), region.size())) std::abort();
  Budget budget = {};
  budget.alloc = lua_getallocf(host.L, &budget.user);
  budget.used = 0;
  lua_setallocf(host.L, limitedAlloc, &budget);
  lua_sethook(host.L, stop, LUA_MASKCOUNT, kInstructionLimit);
  host.runChunk(reinterpret_cast<const char*>(data), size, "fuzz");
  lua_setallocf(host.L, budget.alloc, budget.user);
  host.release();
  return 0;
}
