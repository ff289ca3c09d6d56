#include "engine/script/script_object.h"

#include <lauxlib.h>
#include <lua.h>

#include "engine/script/script_engine.h"
#include "engine/script/script_number.h"

namespace {

// value[name], with the value and the name as arguments 1 and 2 (run protected).
int indexField(lua_State* L) {
  lua_gettable(L, 1);
  return 1;
}

// value[name] = argument 3 (run protected).
int assignField(lua_State* L) {
  lua_settable(L, 1);
  return 0;
}

// Pushes the value to store, then this assigns it to the referenced value's field and pops it.
void assign(const hxScriptObject* object, const char* name) {
  lua_State* L = object->state;
  lua_pushcfunction(L, assignField);
  lua_insert(L, -2);
  object->push();
  lua_insert(L, -2);
  lua_pushstring(L, name);
  lua_insert(L, -2);
  hxScriptEngine::protectedCall(L, 3, 0);
}

int32_t toInt(lua_State* L, int index) {
  int isNumber = 0;
  const double value = lua_tonumberx(L, index, &isNumber);
  return isNumber ? hxScriptNumberToInt(value) : 0;
}

float toFloat(lua_State* L, int index) {
  int isNumber = 0;
  const double value = lua_tonumberx(L, index, &isNumber);
  return isNumber ? static_cast<float>(value) : 0.0f;
}

}  // namespace

void hxScriptObject::push() const { lua_rawgeti(state, LUA_REGISTRYINDEX, reference); }

// value[name] of the value at index when reading it runs no metamethod function: the value and
// every __index met on the way are tables, walked with raw reads exactly as lua_gettable walks
// them. Pushed, true; otherwise nothing is pushed (the protected read then decides).
static bool pushTableField(lua_State* L, int index, const char* name) {
  constexpr int kChainLimit = 100;  // lua_gettable's own loop limit: beyond it, its error
  const int value = lua_absindex(L, index);
  if (!lua_istable(L, value)) return false;
  const int top = lua_gettop(L);
  lua_pushstring(L, name);   // top + 1
  lua_pushvalue(L, value);   // top + 2: the table read now
  for (int link = 0; link < kChainLimit; ++link) {
    lua_pushvalue(L, top + 1);
    lua_rawget(L, top + 2);  // top + 3
    if (!lua_isnil(L, -1) || !lua_getmetatable(L, top + 2)) break;  // found, or nil for good
    lua_pushliteral(L, "__index");
    lua_rawget(L, -2);  // top + 5: the metatable's __index
    if (lua_isnil(L, -1)) {
      lua_settop(L, top + 3);
      break;
    }
    if (!lua_istable(L, -1)) break;  // a function or another value: not walked here
    lua_replace(L, top + 2);
    lua_settop(L, top + 2);
  }
  if (lua_gettop(L) != top + 3) {
    lua_settop(L, top);
    return false;
  }
  lua_replace(L, top + 1);
  lua_settop(L, top + 1);
  return true;
}

void hxScriptObject::pushField(lua_State* L, int index, const char* name) {
  const int value = lua_absindex(L, index);
  if (pushTableField(L, value, name)) return;
  lua_pushcfunction(L, indexField);
  lua_pushvalue(L, value);
  lua_pushstring(L, name);
  hxScriptEngine::protectedCall(L, 2, 1);
}

void hxScriptObject::setInt(const char* name, int32_t value) const {
  lua_pushinteger(state, value);
  assign(this, name);
}

void hxScriptObject::setFloat(const char* name, float value) const {
  lua_pushnumber(state, value);
  assign(this, name);
}

void hxScriptObject::setBool(const char* name) const {
  lua_pushboolean(state, 1);
  assign(this, name);
}

void hxScriptObject::setLightUserData(const char* name, void* pointer) const {
  lua_pushlightuserdata(state, pointer);
  assign(this, name);
}

void hxScriptObject::setString(const char* name, const char* text) const {
  lua_pushstring(state, text);
  assign(this, name);
}

void hxScriptObject::setObject(const char* name, const hxScriptObject* value) const {
  lua_rawgeti(state, LUA_REGISTRYINDEX, value->reference);  // the registry is shared by every thread
  assign(this, name);
}

int hxScriptObject::getInt(const char* name, int32_t* out) const {
  push();
  pushField(state, -1, name);
  return popInt(out);
}

int hxScriptObject::getFloat(const char* name, float* out) const {
  push();
  pushField(state, -1, name);
  return popFloat(out);
}


bool hxScriptObject::getNumber(const char* name, double* out) const {
  push();
  pushField(state, -1, name);
  const bool number = lua_type(state, -1) == LUA_TNUMBER;
  if (number) *out = lua_tonumber(state, -1);
  lua_pop(state, 2);
  return number;
}

int hxScriptObject::getBool(const char* name, uint8_t* out) const {
  push();
  pushField(state, -1, name);
  *out = lua_toboolean(state, -1) ? 1 : 0;
  lua_pop(state, 2);
  return 1;
}

int hxScriptObject::getTable(const char* name, hxScriptObject** out) const {
  push();
  pushField(state, -1, name);
  return getTableFromTop(out);
}

int hxScriptObject::getUserDataAt(int32_t index, void** out) const {
  push();
  *out = nullptr;
  if (lua_type(state, -1) == LUA_TTABLE) {
    lua_rawgeti(state, -1, index);
    *out = lua_touserdata(state, -1);
    lua_pop(state, 1);
  }
  lua_pop(state, 1);
  return 1;
}

uint64_t hxScriptObject::getLength() const {
  push();
  const uint64_t length = lua_rawlen(state, -1);
  lua_pop(state, 1);
  return length;
}

void hxScriptObject::getPairAsStrings(uint64_t n, const char** key, const char** value) const {
  push();
  if (lua_type(state, -1) != LUA_TTABLE) {
    lua_pop(state, 1);
    return;
  }
  lua_pushnil(state);
  for (uint64_t i = 0; lua_next(state, -2); ++i) {
    if (i == n) {
      // Convert copies: converting the key slot itself would break the traversal.
      lua_pushvalue(state, -2);
      lua_pushvalue(state, -2);
      *key = lua_tolstring(state, -2, nullptr);
      *value = lua_tolstring(state, -1, nullptr);
      lua_pop(state, 5);
      return;
    }
    lua_pop(state, 1);
  }
  lua_pop(state, 1);
}

bool hxScriptObject::hasField(const char* name) const {
  push();
  pushField(state, -1, name);
  const bool present = !lua_isnil(state, -1);
  lua_pop(state, 2);
  return present;
}

bool hxScriptObject::isTable() const {
  push();
  const bool table = lua_istable(state, -1);
  lua_pop(state, 1);
  return table;
}

int hxScriptObject::popInt(int32_t* out) const {
  *out = toInt(state, -1);
  lua_pop(state, 2);
  return 1;
}

int hxScriptObject::popFloat(float* out) const {
  *out = toFloat(state, -1);
  lua_pop(state, 2);
  return 1;
}

int hxScriptObject::getTableFromTop(hxScriptObject** out) const {
  const int32_t fieldReference = luaL_ref(state, LUA_REGISTRYINDEX);
  lua_pop(state, 1);
  *out = host->wrapRef(state, fieldReference);
  return 1;
}
