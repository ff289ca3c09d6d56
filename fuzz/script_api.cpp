// The script API: every function of every engine and game class, called with arguments from a
// pool of script values, over the engine and the small world of fuzz/script_world.h (an entity of
// each component type). The pool: nil, booleans, numbers at the edges of the conversions (0, -1,
// 2^31, 2^32, NaN, infinities), strings (empty, 300 characters, a tag, a content path),
// tables, functions, coroutines, a kept vector and matrix, pool values, and the object of every
// kind scripts take, live and destroyed. The input is a list of calls, each a flag byte (bit 0:
// made inside a fresh coroutine; bit 1: the first argument is the live object of the kind the
// function takes first), two bytes choosing the function, one the argument count (0 to 8) and
// one byte per argument: below twice the number of kinds, the live (even) or destroyed (odd)
// object of kind byte / 2; above, a value of the rest of the pool (its first, nil). Every call
// is protected and bounded in instructions; a Lua error is a normal outcome. What a call may not
// do is read or write memory it does not own: the sanitizers watch for that.
#include <lauxlib.h>
#include <lua.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "engine/script/script_engine.h"
#include "fuzz/script_world.h"

namespace {

constexpr size_t kMaxCalls = 64;
constexpr int kInstructionLimit = 100000;
static_assert(2 * hxScriptKindCount < 256, "an argument byte names every kind's live and destroyed object");

// The values besides the objects, made again for each input.
constexpr char kPool[] = R"lua(
local P = {}
local function add(v) P[#P + 1] = v end
add(false) add(true) add(0) add(-1) add(1) add(2147483648) add(4294967296) add(-2147483648)
add(4294967295) add(0.5) add(0 / 0) add(1 / 0) add(-1 / 0) add(1e30)
add('') add(long) add('abcd') add('0x10') add(level) add('FUZZ')
add({}) add({live.Camera, live.Camera}) add({0.5, 0.5}) add({1, 'a', {}})
add(function() end) add(function() local raise = nil raise() end) add(function(...) return ... end)
add(coroutine.create(function() coroutine.yield() end))
local dead = coroutine.create(function() end) coroutine.resume(dead) add(dead)
add(Vector3Perm.create()) add(Matrix4x4Perm.create()) add(Vector3.create(1, 2, 3)) add(Matrix4x4.createIdentity())
add(NULL) add(GameEntityManager.gameEntityEventDispatcherFunc)
pool = P
function invoke(inCoroutine, f, ...)
  if inCoroutine then return coroutine.resume(coroutine.create(f), ...) end
  return f(...)
end
)lua";

void stop(lua_State* L, lua_Debug*) { luaL_error(L, "instruction limit"); }

// The function, as its class table holds it.
void pushFunction(lua_State* L, const FuzzScriptFunction& f) {
  lua_getglobal(L, f.className.c_str());
  lua_getfield(L, -1, f.name.c_str());
  lua_remove(L, -2);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzScriptWorld& api = FuzzScriptWorld::get();
  lua_State* L = api.L();
  const int top = lua_gettop(L);
  api.begin();
  const std::string longText(300, 'x');
  lua_pushlstring(L, longText.data(), longText.size());
  lua_setglobal(L, "long");
  if (luaL_loadbufferx(L, kPool, std::strlen(kPool), "pool", nullptr) != LUA_OK || !hxScriptEngine::protectedCall(L, 0, 0))
    std::abort();
  lua_getglobal(L, "pool");
  const int pool = lua_gettop(L);
  const int poolSize = int(lua_rawlen(L, pool));
  const auto& functions = api.functions();
  lua_sethook(L, stop, LUA_MASKCOUNT, kInstructionLimit);
  size_t at = 0;
  for (size_t call = 0; call < kMaxCalls && at + 4 <= size; ++call) {
    const uint8_t flags = data[at];
    const size_t which = (size_t(data[at + 1]) << 8 | data[at + 2]) % functions.size();
    const int count = data[at + 3] % 9;
    at += 4;
    lua_getglobal(L, "invoke");
    lua_pushboolean(L, flags & 1);
    pushFunction(L, functions[which]);
    const hxScriptKind first = FuzzScriptWorld::firstKind(functions[which]);
    for (int i = 0; i < count; ++i) {
      const uint32_t b = at < size ? data[at++] : 0xFF;
      if (i == 0 && (flags & 2) && first < hxScriptKindCount) {
        lua_pushlightuserdata(L, api.live(first));
      } else if (b < 2 * hxScriptKindCount) {
        lua_pushlightuserdata(L, b & 1 ? api.destroyed(hxScriptKind(b / 2)) : api.live(hxScriptKind(b / 2)));
      } else if (const uint32_t index = (b - 2 * hxScriptKindCount) % uint32_t(poolSize + 1); index == 0) {
        lua_pushnil(L);
      } else {
        lua_rawgeti(L, pool, int(index));
      }
    }
    hxScriptEngine::protectedCall(L, 2 + count, 0);
  }
  lua_sethook(L, nullptr, 0, 0);
  lua_settop(L, top);
  for (const char* global : {"pool", "long", "invoke"}) {
    lua_pushnil(L);
    lua_setglobal(L, global);
  }
  api.end();
  return 0;
}
