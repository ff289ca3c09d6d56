// GameEventManager: a world's events of the step, their typed values by key, and the calls queued
// for the end of the step. Self is the event manager (the world's address). The store's own
// refusals (long names, full store, a value for an earlier event, an index past the step's events)
// reach scripts as the getters' fallbacks; a null manager or a key that is no string gives them
// too, logged. Queued script calls hold registry references until their trampoline has run them,
// protected; scripts may queue only the natives of an allow-list.
#include <lauxlib.h>

#include "engine/core/fourcc.h"
#include "engine/core/log.h"
#include "engine/framework/entity_manager.h"
#include "engine/framework/event_manager.h"
#include "engine/scriptbind/binding.h"
#include "engine/scriptbind/game_event_manager.h"

namespace {

using Events = hxGameEventManager;

// The natives a script may queue (a light userdata is otherwise any address at all), each with
// the user pointer it reads: none of them accepts null.
// The natives scripts may queue, each with the kind of object its user pointer must be: the call
// reads it when the queue runs.
const struct {
  hxDeferredFunction function;
  hxScriptKind userKind;
} kQueueableNatives[] = {{&hxGameEntityManager::gameEntityEventDispatcherFunc, hxScriptKindEntityManager}};

bool usable(const Events* m, const char* function) {
  if (m) return true;
  hxLogStub("script: GameEventManager.%s called without an event manager\n", function);
  return false;
}

bool keyOf(const Events* m, const char* text, uint32_t* key, const char* function) {
  if (!usable(m, function)) return false;
  if (!text) {
    hxLogStub("script: GameEventManager.%s needs a key string\n", function);
    return false;
  }
  *key = hxFourCC(text);
  return true;
}

// A refused event is answered as -1, which the adders and getters take back as refused.
int32_t createEvent(Events* m, const char* name) {
  if (!usable(m, "createEvent")) return -1;
  if (!name) {
    hxLogStub("script: GameEventManager.createEvent needs a name string\n");
    return -1;
  }
  return int32_t(m->createEvent(name));
}

void addEventValueBoolean(Events* m, uint32_t event, const char* k, bool value) {
  uint32_t key;
  if (keyOf(m, k, &key, "addEventValueBoolean")) m->addEventValueBoolean(event, key, value);
}
void addEventValueS32(Events* m, uint32_t event, const char* k, int32_t value) {
  uint32_t key;
  if (keyOf(m, k, &key, "addEventValueS32")) m->addEventValueS32(event, key, value);
}
void addEventValueF32(Events* m, uint32_t event, const char* k, float value) {
  uint32_t key;
  if (keyOf(m, k, &key, "addEventValueF32")) m->addEventValueF32(event, key, value);
}
void addEventValueVector3(Events* m, uint32_t event, const char* k, const Vector3* value) {
  uint32_t key;
  if (keyOf(m, k, &key, "addEventValueVector3")) m->addEventValueVector3(event, key, *value);
}
void addEventValueMatrix4x4(Events* m, uint32_t event, const char* k, const Matrix4x4* value) {
  uint32_t key;
  if (keyOf(m, k, &key, "addEventValueMatrix4x4")) m->addEventValueMatrix4x4(event, key, *value);
}
// A full userdata stores its payload's address.
void addEventValuePointer(Events* m, uint32_t event, const char* k, void* value) {
  uint32_t key;
  if (keyOf(m, k, &key, "addEventValuePointer")) m->addEventValuePointer(event, key, value);
}

const char* getEventName(Events* m, uint32_t event) { return usable(m, "getEventName") ? m->getEventName(event) : ""; }
bool getEventValueBoolean(Events* m, uint32_t event, const char* k) {
  uint32_t key;
  return keyOf(m, k, &key, "getEventValueBoolean") && m->getEventValueBoolean(event, key);
}
int32_t getEventValueS32(Events* m, uint32_t event, const char* k) {
  uint32_t key;
  return keyOf(m, k, &key, "getEventValueS32") ? m->getEventValueS32(event, key) : 0;
}
float getEventValueF32(Events* m, uint32_t event, const char* k) {
  uint32_t key;
  return keyOf(m, k, &key, "getEventValueF32") ? m->getEventValueF32(event, key) : 0.0f;
}
Vector3 getEventValueVector3(Events* m, uint32_t event, const char* k) {
  uint32_t key;
  return keyOf(m, k, &key, "getEventValueVector3") ? m->getEventValueVector3(event, key) : Vector3{0, 0, 0};
}
// A missing key reads sixteen zeros, not the identity.
Matrix4x4 getEventValueMatrix4x4(Events* m, uint32_t event, const char* k) {
  uint32_t key;
  return keyOf(m, k, &key, "getEventValueMatrix4x4") ? m->getEventValueMatrix4x4(event, key) : Matrix4x4{};
}
void* getEventValuePointer(Events* m, uint32_t event, const char* k) {
  uint32_t key;
  return keyOf(m, k, &key, "getEventValuePointer") ? m->getEventValuePointer(event, key) : nullptr;
}

// The user word packs both references: the object's above, the function's below.
void* packReferences(int32_t functionReference, int32_t objectReference) {
  const uint64_t word = uint64_t(uint32_t(objectReference)) << 32 | uint32_t(functionReference);
  return reinterpret_cast<void*>(uintptr_t(word));
}

// function(object) at the end of the step; the integer is kept in the entry and never passed.
int queueEventScriptFunc(lua_State* L, Events* m, hxScriptValue function, hxScriptValue object, int32_t integer) {
  if (!usable(m, "queueEventScriptFunc")) return 0;
  lua_pushvalue(L, function.index);
  const int32_t functionReference = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_pushvalue(L, object.index);
  const int32_t objectReference = luaL_ref(L, LUA_REGISTRYINDEX);
  if (!m->queueNativeCall(hxGameEventManagerRunQueuedScriptCall, packReferences(functionReference, objectReference),
                          0, uint32_t(integer))) {
    luaL_unref(L, LUA_REGISTRYINDEX, functionReference);  // the queue logged the dropped call
    luaL_unref(L, LUA_REGISTRYINDEX, objectReference);
  }
  return 0;
}

// function(manager, b, user, a) at the end of the step, for a function of the allow-list only.
void queueEventNativeFuncLightUserDataS32(Events* m, void* function, void* user, int32_t a, int32_t b) {
  if (!usable(m, "queueEventNativeFuncLightUserDataS32")) return;
  for (const auto& allowed : kQueueableNatives) {
    if (reinterpret_cast<void*>(allowed.function) != function) continue;
    if (hxScriptRegistry::has(user, allowed.userKind)) m->queueNativeCall(allowed.function, user, uint32_t(a), uint32_t(b));
    else hxLogStub("script: GameEventManager.queueEventNativeFuncLightUserDataS32 refused a call without its user (%s)\n",
                   hxScriptRegistry::name(allowed.userKind));
    return;
  }
  hxLogStub("script: GameEventManager.queueEventNativeFuncLightUserDataS32 refused %p: "
            "not a native scripts may queue\n",
            function);
}

const hxScriptFunction kFunctions[] = {
    {"createEvent", hxScriptFn<createEvent>},
    {"addEventValueBoolean", hxScriptFn<addEventValueBoolean>},
    {"addEventValueS32", hxScriptFn<addEventValueS32>},
    {"addEventValueF32", hxScriptFn<addEventValueF32>},
    {"addEventValueVector3", hxScriptFn<addEventValueVector3>},
    {"addEventValueMatrix4x4", hxScriptFn<addEventValueMatrix4x4>},
    {"addEventValuePointer", hxScriptFn<addEventValuePointer>},
    {"getEventName", hxScriptFn<getEventName>},
    {"getEventValueBoolean", hxScriptFn<getEventValueBoolean>},
    {"getEventValueS32", hxScriptFn<getEventValueS32>},
    {"getEventValueF32", hxScriptFn<getEventValueF32>},
    {"getEventValueVector3", hxScriptFn<getEventValueVector3>},
    {"getEventValueMatrix4x4", hxScriptFn<getEventValueMatrix4x4>},
    {"getEventValuePointer", hxScriptFn<getEventValuePointer>},
    {"queueEventScriptFunc", hxScriptFn<queueEventScriptFunc>},
    {"queueEventNativeFuncLightUserDataS32", hxScriptFn<queueEventNativeFuncLightUserDataS32>},
};
const hxScriptClassDesc kEvents = hxScriptClassOf("GameEventManager", kFunctions);

}  // namespace

void hxGameEventManagerRunQueuedScriptCall(hxGameEventManager*, uint32_t, void* user, uint64_t) {
  const uint64_t word = uint64_t(reinterpret_cast<uintptr_t>(user));
  const int32_t functionReference = int32_t(uint32_t(word));
  const int32_t objectReference = int32_t(uint32_t(word >> 32));
  hxScriptEngine* host = hxScriptEngine::currentInstance;
  if (!host || !host->L) {
    hxLogStub("script: a queued script call is dropped: no script engine runs\n");
    return;
  }
  hxScriptCallReferences(host, functionReference, objectReference);  // an error is logged with its traceback
  luaL_unref(host->L, LUA_REGISTRYINDEX, functionReference);
  luaL_unref(host->L, LUA_REGISTRYINDEX, objectReference);
}

hxScriptClass* hxScriptBindGameEventManagerCreate(hxScriptEngine* host) {
  return hxScriptNewBinder<hxScriptTableClass>(host, &kEvents);
}
