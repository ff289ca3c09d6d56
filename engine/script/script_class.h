// hxScriptClass: the binder of one script class. Registered once with the host at start-up
// (hxScriptEngine::registerClass), its bind publishes the class table as the global of the
// class's name and fills it with native functions and constants; release runs at host shutdown
// and update every frame for binders on the host's per-frame list. Derived binders add their own
// state after these fields. Allocated on the script heap; used by the thread that runs Lua.
#pragma once
#include <cstdint>

struct lua_State;
typedef int (*lua_CFunction)(lua_State* L);
struct hxHeap;
struct hxScriptEngine;
struct hxScriptObject;

struct hxScriptClass {
  hxHeap* heap = nullptr;               // the host's script heap
  hxScriptEngine* host = nullptr;
  hxScriptObject* classTable = nullptr;  // a Lua table held in the registry
  char* className = nullptr;            // heap copy of the published name; null until bind

  virtual void bind(hxScriptEngine* owner) = 0;
  virtual void release() {}
  virtual void update(float dt) { (void)dt; }

  // Sets the global name to the class table and keeps a copy of the name. False (logged) when
  // the copy cannot be allocated.
  bool publish(const char* name);
  // Stores function under name in the class table: a light native function, or a closure whose
  // one upvalue is this binder as light userdata.
  void registerFunction(const char* name, lua_CFunction function);
  void registerClosure(const char* name, lua_CFunction function);

 protected:
  ~hxScriptClass() = default;  // binders are released through the host, never deleted
};
