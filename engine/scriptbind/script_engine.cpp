// ScriptEngine: scripts load, reload and unload other script files, sleep the running coroutine
// on the host's own wait list (aged by the host's frame update, not by a world), collect garbage
// and read the memory in use. Every function is a closure over its binder and reaches the host
// through the binder. A path that is neither a string nor a number does nothing, logged.
#include "engine/core/log.h"
#include "engine/script/coroutine_wait.h"
#include "engine/scriptbind/binding.h"
#include "engine/scriptbind/class_fallbacks.h"

namespace {

hxScriptEngine* hostOf(lua_State* L) { return hxScriptBinding::binder<hxScriptClass>(L)->host; }

bool isPath(const char* path, const char* function) {
  if (path) return true;
  hxLogStub("script: ScriptEngine.%s without a path\n", function);
  return false;
}

int loadScript(lua_State* L, const char* path) {
  if (isPath(path, "loadScript")) hostOf(L)->loadScript(path);
  return 0;
}

int reloadScript(lua_State* L, const char* path) {
  if (isPath(path, "reloadScript")) hostOf(L)->reloadScript(path);
  return 0;
}

int unloadScript(lua_State* L, const char* path) {
  if (isPath(path, "unloadScript")) hostOf(L)->unloadScript(path);
  return 0;
}

// Yields: the wait list's result is the binding's. Outside a coroutine it raises before
// registering anything.
int corountineSleep(lua_State* L, float seconds) { return hostOf(L)->waitList->sleep(L, seconds); }

int corountineCancelSleep(lua_State* L, hxScriptThread thread) {
  hostOf(L)->waitList->cancel(thread.thread);
  return 0;
}

int gcFull(lua_State* L) {
  hostOf(L)->collectFull();
  return 0;
}

// The collector's kilobytes and byte remainder, as a signed 32-bit count of bytes.
int memoryUsed(lua_State* L) {
  const uint32_t bytes = uint32_t(lua_gc(L, LUA_GCCOUNT, 0)) * 1024u + uint32_t(lua_gc(L, LUA_GCCOUNTB, 0));
  lua_pushnumber(L, int32_t(bytes));
  return 1;
}

constexpr bool kClosure = true;
const hxScriptFunction kScriptEngineFunctions[] = {
    {"loadScript", hxScriptFn<loadScript>, kClosure},
    {"reloadScript", hxScriptFn<reloadScript>, kClosure},
    {"unloadScript", hxScriptFn<unloadScript>, kClosure},
    {"corountineSleep", hxScriptFn<corountineSleep>, kClosure},
    {"corountineCancelSleep", hxScriptFn<corountineCancelSleep>, kClosure},
    {"gcFull", hxScriptFn<gcFull>, kClosure},
    {"memoryUsed", hxScriptFn<memoryUsed>, kClosure},
};
const hxScriptClassDesc kScriptEngine = hxScriptClassOf("ScriptEngine", kScriptEngineFunctions);

const hxScriptFallback kFallbacks[] = {
    {"loadScript", "none"},
    {"reloadScript", "none"},
    {"unloadScript", "none"},
};

}  // namespace

const hxScriptFallback* hxScriptScriptEngineFallbacks(uint32_t* count) {
  *count = sizeof kFallbacks / sizeof kFallbacks[0];
  return kFallbacks;
}

hxScriptClass* hxScriptBindScriptEngineCreate(hxScriptEngine* host) {
  return hxScriptNewBinder<hxScriptTableClass>(host, &kScriptEngine);
}
