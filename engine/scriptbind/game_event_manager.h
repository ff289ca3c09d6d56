// The trampoline of the calls GameEventManager.queueEventScriptFunc queues: it runs on the Lua
// state of the current script engine, calls function(object) protected (an error is logged with
// its traceback and the flush goes on), then releases both references. With no script engine
// running (the host already released) the call is dropped, logged, and no Lua state is touched.
// Lives with the bindings because it calls Lua, which the world library may not.
#pragma once
#include <cstdint>

struct hxGameEventManager;

// user = (object reference << 32) | function reference as u32; manager, b and a are unused.
void hxGameEventManagerRunQueuedScriptCall(hxGameEventManager* manager, uint32_t b, void* user, uint64_t a);
