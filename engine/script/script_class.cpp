/*
 * Gives script-class binders the steps their bind uses: publishing the class table as a named
 * global with a heap copy of the name, and storing native functions or binder-bound closures in
 * that table.
 */
#include "engine/script/script_class.h"

#include <lua.h>

#include <cstring>

#include "engine/core/heap.h"
#include "engine/core/log.h"
#include "engine/script/script_engine.h"
#include "engine/script/script_object.h"

bool hxScriptClass::publish(const char* name) {
  lua_State* L = host->L;
  classTable->push();
  // setglobal pops the pushed table, leaving the stack as it was; the global is set before the
  // name is copied, so it stays set even when publish returns false.
  lua_setglobal(L, name);
  const size_t length = std::strlen(name);
  className = static_cast<char*>(hxAlloc(heap, length + 1));
  if (!className) {
    hxLogStub("script: out of memory for the class name %s\n", name);
    return false;
  }
  std::memcpy(className, name, length + 1);
  return true;
}

void hxScriptClass::registerFunction(const char* name, lua_CFunction function) {
  lua_State* L = host->L;
  classTable->push();
  lua_pushcfunction(L, function);
  lua_setfield(L, -2, name);
  lua_pop(L, 1);
}

void hxScriptClass::registerClosure(const char* name, lua_CFunction function) {
  lua_State* L = host->L;
  classTable->push();
  lua_pushlightuserdata(L, this);
  lua_pushcclosure(L, function, 1);
  lua_setfield(L, -2, name);
  lua_pop(L, 1);
}
