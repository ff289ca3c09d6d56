#include "engine/script/coroutine_wait.h"

#include <lauxlib.h>
#include <lua.h>

#include "engine/core/log.h"
#include "engine/script/script_engine.h"

void hxCoroutineWaitList::add(lua_State* thread, float seconds) {
  const bool isMain = lua_pushthread(thread) == 1;
  if (!isMain && thread != state) lua_xmove(thread, state, 1);
  const int32_t reference = luaL_ref(state, LUA_REGISTRYINDEX);
  if (!entries.pushBack({reference, seconds, Waiting})) {
    hxLogStub("script: cannot list a sleeping coroutine\n");
    luaL_unref(state, LUA_REGISTRYINDEX, reference);
  }
}

void hxCoroutineWaitList::cancel(lua_State* thread) {
  if (!thread) return;
  for (uint64_t i = 0; i < entries.size; ++i) {
    lua_rawgeti(state, LUA_REGISTRYINDEX, entries[i].reference);
    const bool match = lua_tothread(state, -1) == thread;
    lua_pop(state, 1);
    if (match) {
      remove(i);
      return;
    }
  }
}

void hxCoroutineWaitList::update(float dt) {
  // Age every present entry first: what the resumed coroutines do to the list (sleeping
  // again, cancelling) can then neither age an entry twice nor wake a new one in this pass.
  for (hxCoroutineWait& entry : entries) {
    entry.seconds -= dt;
    if (entry.seconds <= 0.0f && entry.phase == Waiting) entry.phase = Expired;
  }
  uint64_t i = entries.size;
  while (i > 0) {
    --i;
    if (i >= entries.size) {  // cancels during a resume shrank the list below this point
      i = entries.size;
      continue;
    }
    if (entries[i].phase != Expired) continue;
    entries[i].phase = Resuming;
    const int32_t reference = entries[i].reference;
    lua_rawgeti(state, LUA_REGISTRYINDEX, reference);  // keeps the coroutine alive meanwhile
    lua_State* thread = lua_tothread(state, -1);
    if (thread && lua_status(thread) == LUA_YIELD) {
      const int status = lua_resume(thread, nullptr, 0);
      if (status != LUA_OK && status != LUA_YIELD) hxScriptEngine::logResumeError(state, thread);
    } else {
      hxLogStub("script: a listed coroutine is no longer suspended; its wait is dropped\n");
    }
    lua_pop(state, 1);
    // The resume may have moved this entry or cancelled it (its reference number may even
    // have been handed out again to a new sleep): only the entry still Resuming is this one.
    for (uint64_t j = 0; j < entries.size; ++j) {
      if (entries[j].phase == Resuming && entries[j].reference == reference) {
        remove(j);
        break;
      }
    }
  }
}

void hxCoroutineWaitList::releaseAll() {
  for (const hxCoroutineWait& entry : entries)
    if (entry.reference >= 0) luaL_unref(state, LUA_REGISTRYINDEX, entry.reference);
  entries.clear();
}

int hxCoroutineWaitList::sleep(lua_State* thread, float seconds) {
  const bool isMain = lua_pushthread(thread) == 1;
  lua_pop(thread, 1);
  if (isMain) return luaL_error(thread, "corountineSleep: not called from a coroutine");
  add(thread, seconds);
  return lua_yield(thread, 0);
}

void hxCoroutineWaitList::remove(uint64_t index) {
  luaL_unref(state, LUA_REGISTRYINDEX, entries[index].reference);
  entries.removeSwap(index);
}
