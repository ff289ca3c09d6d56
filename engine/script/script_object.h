// hxScriptObject: the one way native code holds a Lua value: {host, state, registry reference}.
// While the reference lives the value cannot be collected. Made by the host's createTable,
// wrapRef, createObject or a getTable read, allocated on the script heap, owned by the caller
// and released with hxScriptEngine::destroyObject. The field operations push the referenced
// value, index it with metamethods honoured (protected: an error is logged and reads as nil)
// and leave the stack as they found it. One thread at a time, as the host.
#pragma once
#include <cstdint>

struct lua_State;
struct hxScriptEngine;

struct hxScriptObject {
  hxScriptEngine* host;
  lua_State* state;
  int32_t reference;

  // Pushes the referenced value.
  void push() const;
  // Pushes value[name] of the value at index, metamethods honoured; protected (an error is
  // logged and pushes nil).
  static void pushField(lua_State* state, int index, const char* name);

  // table[name] = value (as a Lua number, true, a light userdata or a string).
  void setInt(const char* name, int32_t value) const;
  void setFloat(const char* name, float value) const;
  void setBool(const char* name) const;  // always true: there is no false form
  void setLightUserData(const char* name, void* pointer) const;
  void setString(const char* name, const char* text) const;
  // table[name] = the value another object references.
  void setObject(const char* name, const hxScriptObject* value) const;

  // Field reads: a number (or a numeric string) truncated toward zero, else 0; narrowed to f32;
  // the field's Lua truth. Each returns 1.
  int getInt(const char* name, int32_t* out) const;
  int getFloat(const char* name, float* out) const;
  int getBool(const char* name, uint8_t* out) const;
  // The field when it is a Lua number (a string is not): true and *out set; else false, *out
  // untouched.
  bool getNumber(const char* name, double* out) const;
  // A new object referencing the field's value, whatever its type (null when out of memory).
  int getTable(const char* name, hxScriptObject** out) const;
  // The pointer in table[index] (raw integer key): a light userdata's pointer, a full
  // userdata's payload, else null. Null too when the value is not a table.
  int getUserDataAt(int32_t index, void** out) const;
  // lua_rawlen of the value: bytes of a string, border of a table, size of a full userdata.
  uint64_t getLength() const;
  // The n-th pair (0-based, lua_next order) converted to strings; a key or value that is
  // neither a string nor a number gives null. The strings stay valid until the next collection
  // step: callers copy them at once. With n pairs or fewer the outputs are not written.
  void getPairAsStrings(uint64_t n, const char** key, const char** value) const;
  bool hasField(const char* name) const;
  // Whether the referenced value is a table (a class instance, as opposed to nil or a number).
  bool isTable() const;

  // The halves of the named reads for callers that pushed the value themselves: convert the
  // value on top and pop it with the table below it; or reference the top value (popping it)
  // and pop the table below.
  int popInt(int32_t* out) const;
  int popFloat(float* out) const;
  int getTableFromTop(hxScriptObject** out) const;
};
