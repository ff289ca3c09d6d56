#include "engine/scriptbind/binding.h"

#include <cstring>

#include "engine/core/log.h"
#include "engine/script/script_object.h"

namespace {

void storeConstants(hxScriptClass* binder, const hxScriptClassDesc* desc) {
  for (uint32_t i = 0; i < desc->constantCount; ++i) {
    const hxScriptConstant& constant = desc->constants[i];
    switch (constant.kind) {
      case hxScriptConstant::Int: binder->classTable->setInt(constant.name, constant.value); break;
      case hxScriptConstant::String: binder->classTable->setString(constant.name, constant.text); break;
      case hxScriptConstant::Pointer: binder->classTable->setLightUserData(constant.name, constant.pointer); break;
      case hxScriptConstant::Float: binder->classTable->setFloat(constant.name, constant.real); break;
    }
  }
}

}  // namespace

void* hxScriptOutOfMemory(const char* what) {
  hxLogStub("script: out of memory for %s\n", what);
  return nullptr;
}

void* hxScriptObjectOf(hxScriptUserData object, uint64_t size, const char* className, const char* function,
                       const char* what) {
  if (object.pointer && (object.size == 0 || object.size >= size)) return object.pointer;
  hxLogStub("script: %s.%s without %s\n", className, function, what);
  return nullptr;
}

void hxScriptBinding::bindTable(hxScriptClass* binder, const hxScriptClassDesc* desc) {
  binder->publish(desc->name);
  if (desc->baseText) binder->host->runChunk(desc->baseText, std::strlen(desc->baseText), nullptr);
  if (desc->order == hxScriptClassDesc::ConstantsFirst) storeConstants(binder, desc);
  for (uint32_t i = 0; i < desc->functionCount; ++i) {
    const hxScriptFunction& entry = desc->functions[i];
    if (entry.closure) binder->registerClosure(entry.name, entry.function);
    else binder->registerFunction(entry.name, entry.function);
  }
  if (desc->order == hxScriptClassDesc::ConstantsAfter) storeConstants(binder, desc);
}

void hxScriptTableClass::bind(hxScriptEngine*) { hxScriptBinding::bindTable(this, desc); }

bool hxScriptRegisterBinder(hxScriptEngine* host, hxScriptClass* binder) {
  if (!binder) return false;
  if (host->registerClass(binder)) return true;
  hxFree(&host->heap, binder);  // unbound by the host; not listed, so its release will not free it
  return false;
}

bool hxScriptRegisterClass(hxScriptEngine* host, const hxScriptClassDesc* desc) {
  return hxScriptRegisterBinder(host, hxScriptNewBinder<hxScriptTableClass>(host, desc));
}

void hxScriptBinding::refuse(lua_State* L, int index, const char* what) {
  luaL_error(L, "bad argument (stack index %d): %s is required", index, what);
  __builtin_unreachable();
}

void hxScriptBinding::poolExhausted(lua_State* L, const char* what) {
  luaL_error(L, "the %s pool is full (%d values): end a scope or wait for the next frame", what,
             static_cast<int>(hxScriptPoolSize));
  __builtin_unreachable();
}

hxScriptCallback* hxScriptCallbackCreate(hxScriptClass* binder, lua_State* L, hxScriptValue function,
                                         hxScriptValue object) {
  void* block = hxAlloc(binder->heap, sizeof(hxScriptCallback));
  if (!block) return static_cast<hxScriptCallback*>(hxScriptOutOfMemory("a callback record"));
  lua_pushvalue(L, function.index);
  const int32_t functionReference = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_pushvalue(L, object.index);
  const int32_t objectReference = luaL_ref(L, LUA_REGISTRYINDEX);
  return new (block) hxScriptCallback{binder->host, functionReference, objectReference};
}

void hxScriptCallbackDestroy(hxScriptClass* binder, hxScriptCallback* record) {
  if (!record) return;
  lua_State* L = record->engine->L;
  luaL_unref(L, LUA_REGISTRYINDEX, record->functionReference);
  luaL_unref(L, LUA_REGISTRYINDEX, record->objectReference);
  hxFree(binder->heap, record);
}
