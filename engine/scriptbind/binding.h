// The conventions every script binding follows, and the one generic mechanism that declares
// them. A script class is a table of {name, native function} entries plus its constants
// (hxScriptClassDesc); registering it publishes the class table under the class's name. A
// native function is either written against the Lua stack or, far more often, a typed
// operation wrapped by hxScriptFn<op>: the adapter (hxScriptBinding::invoke) pads missing
// arguments, reads argument k of n at index k - n - 1 (surplus leading values are ignored),
// converts each by its C++ type, calls the operation and pushes its result by type:
//
//   argument type               read as
//   T* (native object)          a light userdata registered with T's kind (script_kinds.h),
//                               else null; anything but nil or null is logged as refused
//   void* (an address)          light userdata address or full userdata payload, else null;
//                               only stored or compared, never read through
//   const Vector3*, Matrix4x4*  an entry of the host's value pool or a full userdata of at
//                               least the value's size (a kept value); anything else is a Lua error
//   double / float              number (numeric strings converted), else 0; float rounded
//   int32_t / uint32_t          number truncated toward zero, low 32 bits; NaN, inf, out of range 0
//   const char*                 string; a number is converted in place ("%.14g"); else null
//   bool                        Lua truth (0 and "" are true)
//   hxScriptThread              the coroutine, else null
//   hxScriptValue               the argument's stack index (callback functions and objects)
//   hxScriptUserData            the address as void* takes it, and where the value is
//   hxScriptHandle64            a number's 64 bits as they lie (a numeric string's number's), else 0
//
//   result type                 pushed as
//   void                        nothing
//   double, float, int32_t      number (handles are returned as int32_t: signed)
//   uint32_t, uint64_t          number, unsigned
//   bool                        boolean
//   hxScriptHandle64            a number whose 64 bits are the handle's, unconverted
//   const char*                 string copy; null gives nil
//   T*                          light userdata, null too
//   Vector3, Matrix4x4          the next entry of the host's value pool, as light userdata
//
// An operation taking lua_State* first receives the state, pushes its own results and returns
// their count (for several results). Binding bodies run inside Lua calls and Lua unwinds with
// longjmp: they hold no C++ objects with destructors. Used by the thread that runs Lua.
#pragma once
#include <lauxlib.h>
#include <lua.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <tuple>
#include <type_traits>
#include <utility>

#include "engine/core/math.h"
#include "engine/core/script_registry.h"
#include "engine/script/script_class.h"
#include "engine/script/script_engine.h"
#include "engine/script/script_number.h"
#include "engine/script/value_pools.h"
#include "engine/scriptbind/script_kinds.h"

struct hxScriptThread {
  lua_State* thread;
};
struct hxScriptValue {
  int index;  // absolute stack index
};
struct hxScriptUserData {
  void* pointer;
  lua_State* state;  // where the value is, asked only when a refusal or a kept value needs it
  int index;

  int type() const { return lua_type(state, index); }
  // Of a full userdata's payload; 0 for a light userdata.
  uint64_t size() const { return type() == LUA_TUSERDATA ? lua_rawlen(state, index) : 0; }
};
// A native 64-bit handle that scripts hold as an opaque number: its bits are the number's bits,
// copied in and out without numeric conversion (the number may be subnormal or any other value;
// scripts only pass it on).
struct hxScriptHandle64 {
  uint64_t bits;
};

// A native object a script hands over: a light userdata registered with kind. Anything else
// gives null, logged as "script: Class.function without what" and what it got, and the function
// gives its fallback.
// The refusal: null, logged with what the value was.
// Notes, without logging, that a binding which checks its object its own way refused object as
// kind (for the checks over every bound class, hxScriptBinding::takeRefusedKind).
void hxScriptObjectRefusedAs(hxScriptUserData object, hxScriptKind kind);
void* hxScriptObjectRefused(hxScriptUserData object, hxScriptKind kind, const char* className, const char* function,
                            const char* what);
inline void* hxScriptObjectOf(hxScriptUserData object, hxScriptKind kind, const char* className, const char* function,
                              const char* what) {
  if (hxScriptRegistry::has(object.pointer, kind)) return object.pointer;
  return hxScriptObjectRefused(object, kind, className, function, what);
}
template <typename T>
inline T* hxScriptNativeObject(hxScriptUserData object, const char* className, const char* function, const char* what) {
  static_assert(hxScriptKindOf<T>::known, "a binding takes objects of registered kinds only (script_kinds.h)");
  return static_cast<T*>(hxScriptObjectOf(object, hxScriptKindOf<T>::value, className, function, what));
}

// One entry of a class table. A closure gets the binder as its one upvalue (lua_upvalueindex(1)).
struct hxScriptFunction {
  const char* name;
  lua_CFunction function;
  bool closure = false;
};

struct hxScriptConstant {
  enum Kind : uint8_t { Int, String, Pointer, Float };
  const char* name;
  Kind kind;
  int32_t value;
  const char* text;
  void* pointer;
  float real = 0.0f;  // a Float constant, widened when stored
};
constexpr hxScriptConstant hxScriptConstantInt(const char* name, int32_t value) {
  return {name, hxScriptConstant::Int, value, nullptr, nullptr};
}
constexpr hxScriptConstant hxScriptConstantString(const char* name, const char* text) {
  return {name, hxScriptConstant::String, 0, text, nullptr};
}
// A single-precision constant: scripts read the float widened (pi reads 3.1415927410125732).
constexpr hxScriptConstant hxScriptConstantFloat(const char* name, float real) {
  return {name, hxScriptConstant::Float, 0, nullptr, nullptr, real};
}
inline hxScriptConstant hxScriptConstantPointer(const char* name, void* pointer) {
  return {name, hxScriptConstant::Pointer, 0, nullptr, pointer};
}

// A script class: its functions in registration order and its constants, stored before or
// after the functions as the class has it. A class with a Lua base class carries its source
// text, run once the class table is published and before the natives are stored, so that the
// text's functions and the natives share the table.
struct hxScriptClassDesc {
  enum ConstantOrder : uint8_t { ConstantsAfter, ConstantsFirst };
  const char* name;
  const hxScriptFunction* functions;
  uint32_t functionCount;
  const hxScriptConstant* constants;
  uint32_t constantCount;
  ConstantOrder order;
  const char* baseText = nullptr;  // run as one chunk without a name (Lua calls it "?")
};
template <uint32_t F>
constexpr hxScriptClassDesc hxScriptClassOf(const char* name, const hxScriptFunction (&functions)[F]) {
  return {name, functions, F, nullptr, 0, hxScriptClassDesc::ConstantsAfter};
}
template <uint32_t F, uint32_t C>
constexpr hxScriptClassDesc hxScriptClassOf(const char* name, const hxScriptFunction (&functions)[F],
                                             const hxScriptConstant (&constants)[C],
                                             hxScriptClassDesc::ConstantOrder order) {
  return {name, functions, F, constants, C, order};
}

// The description with a Lua base class.
constexpr hxScriptClassDesc hxScriptClassWithBaseText(hxScriptClassDesc desc, const char* text) {
  desc.baseText = text;
  return desc;
}

// A binder without state of its own: binds its description.
struct hxScriptTableClass : hxScriptClass {
  const hxScriptClassDesc* desc;
  explicit hxScriptTableClass(const hxScriptClassDesc* d) : desc(d) {}
  void bind(hxScriptEngine* owner) override;
};

// Logs that what could not be allocated; returns null.
void* hxScriptOutOfMemory(const char* what);
// Allocates a binder on the script heap with T's constructor arguments; null (logged) when out
// of memory. The host frees registered binders at release.
template <typename T, typename... Args>
T* hxScriptNewBinder(hxScriptEngine* host, Args... args) {
  void* block = hxAlloc(&host->heap, sizeof(T));
  return block ? new (block) T(args...) : static_cast<T*>(hxScriptOutOfMemory("a binder"));
}
// Registers a binder made by hxScriptNewBinder (null is accepted and fails); a binder that
// could not be registered is freed. False (logged) on failure.
bool hxScriptRegisterBinder(hxScriptEngine* host, hxScriptClass* binder);
// Registers a stateless class.
bool hxScriptRegisterClass(hxScriptEngine* host, const hxScriptClassDesc* desc);

struct hxAnimClip;
struct hxTimer;

// A native-to-script callback: {script engine, function reference, object reference}.
struct hxScriptCallback {
  hxScriptEngine* engine;
  int32_t functionReference;
  int32_t objectReference;

  // The animation notify trampoline (an hxAnimNotifyCallback whose user pointer is the record).
  static void callAnimNotify(const hxAnimClip* clip, float time, uint32_t id, void* user);
  // The root-motion update trampoline (an hxRootMotionUpdateCallback whose user pointer is the
  // record): function(object, timer, velocity in a new pool entry, ended).
  static void callRootMotionUpdate(hxTimer* timer, const Vector3& velocity, bool ended, void* user);
};

namespace hxScriptBinding {

// Publishes the class table, runs the base text (errors logged) and stores the description's
// functions and constants.
void bindTable(hxScriptClass* binder, const hxScriptClassDesc* desc);

// Raise Lua errors (never return): a refused argument; a full value pool.
[[noreturn]] void refuse(lua_State* L, int index, const char* what);
[[noreturn]] void poolExhausted(lua_State* L, const char* what);

// The next pool entry inside a binding.
inline Vector3* takeVector3(lua_State* L) {
  hxScriptEngine* host = hxScriptEngine::currentInstance;
  hxScriptBindVector3* pool = host ? host->vector3 : nullptr;
  if (!pool || pool->count >= hxScriptPoolSize) poolExhausted(L, "Vector3");
  return &pool->entries[pool->count++];
}
inline Matrix4x4* takeMatrix4x4(lua_State* L) {
  hxScriptEngine* host = hxScriptEngine::currentInstance;
  hxScriptBindMatrix4x4* pool = host ? host->matrix4x4 : nullptr;
  if (!pool || pool->count >= hxScriptPoolSize) poolExhausted(L, "Matrix4x4");
  return &pool->entries[pool->count++];
}

inline double toNumber(lua_State* L, int index) { return lua_tonumberx(L, index, nullptr); }
inline float toFloat(lua_State* L, int index) { return static_cast<float>(toNumber(L, index)); }
inline int32_t toInt(lua_State* L, int index) { return hxScriptNumberToInt(toNumber(L, index)); }
inline const char* toString(lua_State* L, int index) { return lua_tolstring(L, index, nullptr); }

// Whether address holds a whole T inside one of the current host's value pools (a vector may
// also be read from a matrix entry, whose first three floats it is).
template <typename T>
inline bool inPool(uintptr_t address, const T* entries) {
  const uintptr_t base = reinterpret_cast<uintptr_t>(entries);
  return entries && address >= base && address <= base + sizeof(T) * (hxScriptPoolSize - 1);
}
inline bool inValuePool(uintptr_t address, const Vector3*) {
  hxScriptEngine* host = hxScriptEngine::currentInstance;
  if (!host) return false;
  if (host->vector3 && inPool(address, host->vector3->entries)) return true;
  const Matrix4x4* matrices = host->matrix4x4 ? host->matrix4x4->entries : nullptr;
  const uintptr_t base = reinterpret_cast<uintptr_t>(matrices);
  return matrices && address >= base && address + sizeof(Vector3) <= base + sizeof(Matrix4x4) * hxScriptPoolSize;
}
inline bool inValuePool(uintptr_t address, const Matrix4x4*) {
  hxScriptEngine* host = hxScriptEngine::currentInstance;
  return host && host->matrix4x4 && inPool(address, host->matrix4x4->entries);
}

// A vector or matrix argument: a pool entry (the usual case, asked first), or a full userdata
// large enough (a kept value). Anything else is refused: null, a full userdata too small, and
// every other light userdata, which may be a native object or a freed one.
template <typename T>
inline T* toValue(lua_State* L, int index, const char* what) {
  void* pointer = lua_touserdata(L, index);
  if (inValuePool(reinterpret_cast<uintptr_t>(pointer), static_cast<const T*>(nullptr))) return static_cast<T*>(pointer);
  if (!pointer || lua_type(L, index) != LUA_TUSERDATA || lua_rawlen(L, index) < sizeof(T)) refuse(L, index, what);
  return static_cast<T*>(pointer);
}

// A native object argument: the light userdata when it is registered with kind; otherwise null,
// and anything but nil or a null light userdata is logged with the function's name. A full
// userdata's payload is Lua's memory, which no owner registers, so the registry alone decides.
void refuseObject(lua_State* L, int index, hxScriptKind kind);
inline void* toObject(lua_State* L, int index, hxScriptKind kind) {
  void* pointer = lua_touserdata(L, index);
  if (hxScriptRegistry::has(pointer, kind)) return pointer;
  if (pointer || !lua_isnoneornil(L, index)) refuseObject(L, index, kind);
  return nullptr;
}

template <typename T>
struct Arg;
template <>
struct Arg<lua_State*>;  // the state comes first or not at all; a coroutine is an hxScriptThread
template <typename T>
struct Arg<T*> {
  static_assert(hxScriptKindOf<std::remove_const_t<T>>::known,
                "a binding takes objects of registered kinds only (script_kinds.h), or void* for an address");
  static T* get(lua_State* L, int index) {
    return static_cast<T*>(toObject(L, index, hxScriptKindOf<std::remove_const_t<T>>::value));
  }
};
// An address a binding stores, compares or hands on, and never reads through.
template <>
struct Arg<void*> {
  static void* get(lua_State* L, int index) { return lua_touserdata(L, index); }
};
template <>
struct Arg<const void*> : Arg<void*> {};
template <>
struct Arg<Vector3*> {
  static Vector3* get(lua_State* L, int index) { return toValue<Vector3>(L, index, "a vector"); }
};
template <>
struct Arg<const Vector3*> : Arg<Vector3*> {};
template <>
struct Arg<Matrix4x4*> {
  static Matrix4x4* get(lua_State* L, int index) { return toValue<Matrix4x4>(L, index, "a matrix"); }
};
template <>
struct Arg<const Matrix4x4*> : Arg<Matrix4x4*> {};
template <>
struct Arg<const char*> {
  static const char* get(lua_State* L, int index) { return toString(L, index); }
};
template <>
struct Arg<double> {
  static double get(lua_State* L, int index) { return toNumber(L, index); }
};
template <>
struct Arg<float> {
  static float get(lua_State* L, int index) { return toFloat(L, index); }
};
template <>
struct Arg<int32_t> {
  static int32_t get(lua_State* L, int index) { return toInt(L, index); }
};
template <>
struct Arg<uint32_t> {
  static uint32_t get(lua_State* L, int index) { return static_cast<uint32_t>(toInt(L, index)); }
};
template <>
struct Arg<bool> {
  static bool get(lua_State* L, int index) { return lua_toboolean(L, index) != 0; }
};
template <>
struct Arg<hxScriptThread> {
  static hxScriptThread get(lua_State* L, int index) { return {lua_tothread(L, index)}; }
};
template <>
struct Arg<hxScriptValue> {
  static hxScriptValue get(lua_State* L, int index) { return {lua_absindex(L, index)}; }
};
template <>
struct Arg<hxScriptHandle64> {
  static hxScriptHandle64 get(lua_State* L, int index) {
    hxScriptHandle64 handle{0};
    int isNumber = 0;
    const lua_Number number = lua_tonumberx(L, index, &isNumber);
    if (isNumber) std::memcpy(&handle.bits, &number, sizeof handle.bits);
    return handle;
  }
};
template <>
struct Arg<hxScriptUserData> {
  static hxScriptUserData get(lua_State* L, int index) {
    return {lua_touserdata(L, index), L, lua_absindex(L, index)};
  }
};

// Results.
inline void push(lua_State* L, double value) { lua_pushnumber(L, value); }
inline void push(lua_State* L, float value) { lua_pushnumber(L, value); }
inline void push(lua_State* L, int32_t value) { lua_pushnumber(L, value); }
inline void push(lua_State* L, uint32_t value) { lua_pushnumber(L, value); }
inline void push(lua_State* L, uint64_t value) { lua_pushnumber(L, static_cast<double>(value)); }
inline void push(lua_State* L, bool value) { lua_pushboolean(L, value); }
inline void push(lua_State* L, hxScriptHandle64 handle) {
  lua_Number number;
  std::memcpy(&number, &handle.bits, sizeof number);
  lua_pushnumber(L, number);
}
inline void push(lua_State* L, const char* text) {
  if (text) lua_pushstring(L, text);
  else lua_pushnil(L);
}
inline void push(lua_State* L, char* text) { push(L, static_cast<const char*>(text)); }
template <typename T>
inline void push(lua_State* L, T* pointer) {
  lua_pushlightuserdata(L, const_cast<std::remove_const_t<T>*>(pointer));
}
// Pool values: inside a binding a full pool is a Lua error.
inline void push(lua_State* L, const Vector3& value) {
  Vector3* entry = takeVector3(L);
  *entry = value;
  lua_pushlightuserdata(L, entry);
}
inline void push(lua_State* L, const Matrix4x4& value) {
  Matrix4x4* entry = takeMatrix4x4(L);
  *entry = value;
  lua_pushlightuserdata(L, entry);
}

// Pushes from native code outside any Lua call (callbacks): a full pool pushes a null light
// userdata and logs instead of raising.
template <typename T>
inline void pushFromNative(lua_State* L, const T& value) {
  push(L, value);
}
inline void pushFromNative(lua_State* L, const Vector3& value) {
  Vector3* entry = hxScriptTakeVector3(hxScriptEngine::currentInstance);
  if (entry) *entry = value;
  lua_pushlightuserdata(L, entry);
}
inline void pushFromNative(lua_State* L, const Matrix4x4& value) {
  Matrix4x4* entry = hxScriptTakeMatrix4x4(hxScriptEngine::currentInstance);
  if (entry) *entry = value;
  lua_pushlightuserdata(L, entry);
}

// How an operation takes its first script argument, read from its signature: the kind of native
// object the adapter resolves (checked before the operation runs), or one of these. The checks
// over every bound class read it, so a class is covered the day it is bound.
constexpr uint8_t kFirstTakesNoObject = hxScriptKindCount;  // a number, string, value, address or nothing
constexpr uint8_t kFirstTakesUserData = 0xFE;               // the operation resolves the object itself
constexpr uint8_t kFirstUnknown = 0xFF;                     // a native written against the stack
template <typename T>
struct FirstTaken {
  static constexpr uint8_t value = kFirstTakesNoObject;
};
template <typename T>
constexpr uint8_t kindTaken() {
  if constexpr (hxScriptKindOf<T>::known) return uint8_t(hxScriptKindOf<T>::value);
  else return kFirstTakesNoObject;
}
template <typename T>
struct FirstTaken<T*> {
  static constexpr uint8_t value = kindTaken<std::remove_const_t<T>>();
};
template <>
struct FirstTaken<hxScriptUserData> {
  static constexpr uint8_t value = kFirstTakesUserData;
};
// How a native takes its script arguments: the first as above, and how many it reads.
struct Taken {
  uint8_t first;
  uint8_t count;
};
template <typename Op>
struct TakenOf;
template <typename R, typename... A>
struct TakenOf<R (*)(A...)> {
  static constexpr uint8_t first = FirstTaken<std::tuple_element_t<0, std::tuple<A..., void>>>::value;
  static constexpr Taken value = {first, uint8_t(sizeof...(A))};
};
template <typename R, typename... A>
struct TakenOf<R (*)(lua_State*, A...)> {
  static constexpr uint8_t first = FirstTaken<std::tuple_element_t<0, std::tuple<A..., void>>>::value;
  static constexpr Taken value = {first, uint8_t(sizeof...(A))};
};
// Records, once per native, how its operation takes its arguments; always true.
bool noteTaken(lua_CFunction function, Taken taken);
// What noteTaken recorded for the native; first kFirstUnknown for one it never saw.
Taken takenBy(lua_CFunction function);
// The kind an object argument at the running native's stack index was refused as since the
// last call, then forgets every refusal; hxScriptKindCount when none was refused there.
hxScriptKind takeRefusedKind(int index);

template <typename R, typename... A, size_t... I>
inline int call(lua_State* L, R (*op)(A...), std::index_sequence<I...>) {
  constexpr int n = sizeof...(A);
  if constexpr (std::is_void_v<R>) {
    op(Arg<A>::get(L, int(I) - n)...);
    return 0;
  } else {
    push(L, op(Arg<A>::get(L, int(I) - n)...));
    return 1;
  }
}
template <typename... A, size_t... I>
inline int callWithState(lua_State* L, int (*op)(lua_State*, A...), std::index_sequence<I...>) {
  constexpr int n = sizeof...(A);
  return op(L, Arg<A>::get(L, int(I) - n)...);
}

// The adapter for every argument shape.
template <typename R, typename... A>
inline int invoke(lua_State* L, R (*op)(A...)) {
  if (lua_gettop(L) < int(sizeof...(A))) lua_settop(L, int(sizeof...(A)));
  return call(L, op, std::index_sequence_for<A...>{});
}
template <typename R, typename... A>
inline int invoke(lua_State* L, R (*op)(lua_State*, A...)) {
  static_assert(std::is_same_v<R, int>, "an operation taking the state pushes its results and returns their count");
  if (lua_gettop(L) < int(sizeof...(A))) lua_settop(L, int(sizeof...(A)));
  return callWithState(L, op, std::index_sequence_for<A...>{});
}

// The binder of a closure (its upvalue).
template <typename T>
inline T* binder(lua_State* L) {
  return static_cast<T*>(lua_touserdata(L, lua_upvalueindex(1)));
}

}  // namespace hxScriptBinding

// The native function of a typed operation: { "name", hxScriptFn<op> }. Naming one records how
// its operation takes its first argument, at start-up.
template <auto Op>
int hxScriptFn(lua_State* L);
template <auto Op>
inline const bool hxScriptFnNoted = hxScriptBinding::noteTaken(hxScriptFn<Op>, hxScriptBinding::TakenOf<decltype(Op)>::value);
template <auto Op>
int hxScriptFn(lua_State* L) {
  (void)&hxScriptFnNoted<Op>;
  return hxScriptBinding::invoke(L, Op);
}

// Callback records. Create references the function first and then the object (both given as
// values) and allocates the record from the binder's heap; null (logged) when out of memory,
// with no reference kept. Destroy releases both references and frees the record.
hxScriptCallback* hxScriptCallbackCreate(hxScriptClass* binder, lua_State* L, hxScriptValue function,
                                         hxScriptValue object);
void hxScriptCallbackDestroy(hxScriptClass* binder, hxScriptCallback* record);

// Calls the referenced function with the referenced object first and then args, protected and
// without results: a script error is logged and play continues. False on an error.
template <typename... A>
bool hxScriptCallReferences(hxScriptEngine* engine, int32_t functionReference, int32_t objectReference, A... args) {
  lua_State* L = engine->L;
  lua_rawgeti(L, LUA_REGISTRYINDEX, functionReference);
  lua_rawgeti(L, LUA_REGISTRYINDEX, objectReference);
  (hxScriptBinding::pushFromNative(L, args), ...);
  return hxScriptEngine::protectedCall(L, 1 + int(sizeof...(A)), 0);
}
template <typename... A>
bool hxScriptCallbackCall(const hxScriptCallback* record, A... args) {
  return hxScriptCallReferences(record->engine, record->functionReference, record->objectReference, args...);
}
