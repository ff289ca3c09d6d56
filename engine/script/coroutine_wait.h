// hxCoroutineWaitList: sleeping script coroutines with the seconds each has left. The owner
// ages the list with its own clock (a world with its step time, the host with the frame's dt)
// and every coroutine whose time has run out is resumed with no values. Made on the script heap
// by hxScriptEngine::createCoroutineWaitList; one thread at a time, as the host.
#pragma once
#include <cstdint>

#include "engine/core/inline_array.h"

struct lua_State;

struct hxCoroutineWait {
  int32_t reference;  // registry reference to the coroutine
  float seconds;      // left
  uint32_t phase;     // Waiting, or where it is in the update under way (below)
};

struct hxCoroutineWaitList {
  enum : uint32_t { Waiting, Expired, Resuming };

  hxInlineArray<hxCoroutineWait, 1> entries;
  lua_State* state;  // the host's main state: its registry holds the references

  hxCoroutineWaitList(hxHeap* heap, lua_State* main) : entries(heap), state(main) {}

  // Registers thread (the running coroutine) to wake after seconds.
  void add(lua_State* thread, float seconds);
  // Removes the first entry of thread and releases its reference; null or an unlisted
  // coroutine changes nothing. The coroutine itself is not touched.
  void cancel(lua_State* thread);
  // Subtracts dt from every entry and resumes, from the last entry to the first, each whose time
  // is 0 or less, dropping its entry. Entries added during the pass wait for the next update.
  // Resumed coroutines may sleep again or cancel any entry, their own included.
  void update(float dt);
  // Releases every reference (the list's owner frees the list afterwards).
  void releaseAll();

  // The body of the sleep bindings: refuses (a Lua error, nothing registered) outside a
  // coroutine; otherwise registers the calling coroutine and yields it with no values. Returned
  // from the binding as is.
  int sleep(lua_State* thread, float seconds);

 private:
  void remove(uint64_t index);
};
