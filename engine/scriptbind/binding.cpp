/*
 * Implements the shared machinery behind every script class. bindTable publishes a class table,
 * runs its optional base text, and stores the constants and natives in the order the description
 * asks for. It also records each native's class and name in gNames, so later refusal lines can
 * name the running function. Three fixed, process-wide tables hold the state: gNames and gTaken
 * map native addresses by open addressing, and gRefusedAt keeps the last refused kind per stack
 * index until takeRefusedKind reads and clears it. Callback records pin a script function and
 * object through registry references until they are destroyed.
 */
#include "engine/scriptbind/binding.h"

#include <cstdio>
#include <cstring>

#include "engine/core/log.h"
#include "engine/script/script_object.h"

namespace {

// Each kind goes to its own table setter; a Float constant is stored from its real field, not from
// value.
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

// The class and name each bound native was first stored under, for the lines that report a
// refused argument. Open addressing by function address; the natives are the program's own, so
// the table only fills once however many hosts bind them.
struct NamedFunction {
  lua_CFunction function;
  const char* className;
  const char* name;
};
// A power of two equal to 1 << 12, so the shift in nameSlot and the mask kNameSlots - 1 both
// depend on it; changing one means changing the others.
constexpr uint64_t kNameSlots = 4096;
NamedFunction gNames[kNameSlots];

uint64_t nameSlot(lua_CFunction function) {
  // Multiplies the address by an odd 64-bit constant and keeps the top 12 bits, so the slot is
  // always in 0..4095.
  return uint64_t(reinterpret_cast<uintptr_t>(function) * 0x9E3779B97F4A7C15ull) >> (64 - 12);
}

// The first class and name stored for a native stay. When all 4096 slots hold other natives,
// nothing is stored and the native reports as "?".
void rememberName(lua_CFunction function, const char* className, const char* name) {
  for (uint64_t slot = nameSlot(function), n = 0; n < kNameSlots; slot = (slot + 1) & (kNameSlots - 1), ++n) {
    if (gNames[slot].function == function) return;
    if (!gNames[slot].function) {
      gNames[slot] = {function, className, name};
      return;
    }
  }
}

// How each typed native takes its first argument, noted at start-up; open addressing as above.
struct TakenEntry {
  lua_CFunction function;
  hxScriptBinding::Taken taken;
};
TakenEntry gTaken[kNameSlots];

// The kind each stack index's object argument was last refused as (index 0 unused); zero is
// "none" so that the record needs no start-up.
constexpr int kRefusalIndices = 16;
// Indexed by absolute stack index 1..15 and holding kind + 1, so a zeroed static array already
// means no refusal anywhere.
uint8_t gRefusedAt[kRefusalIndices];

void noteRefusal(lua_State* L, int index, hxScriptKind kind) {
  // Relative indexes become absolute: with three arguments, the adapter's index -1 is recorded at
  // 3. Indexes of 16 or more are not recorded.
  const int at = lua_absindex(L, index);
  if (at > 0 && at < kRefusalIndices) gRefusedAt[at] = uint8_t(kind + 1);
}

// The running native's class and name ("?" when it was bound by no class table).
void nameOfRunning(lua_State* L, const char** className, const char** name) {
  *className = *name = "?";
  lua_Debug ar;
  // Level 0 is the running native; the "f" option pushes the function itself, which is popped
  // after it is read.
  if (!lua_getstack(L, 0, &ar) || !lua_getinfo(L, "f", &ar)) return;
  const lua_CFunction function = lua_tocfunction(L, -1);
  lua_pop(L, 1);
  // Entries are never removed, so an empty slot ends the search; a Lua function (no C function)
  // skips it and stays "?".
  for (uint64_t slot = nameSlot(function), n = 0; function && n < kNameSlots; slot = (slot + 1) & (kNameSlots - 1), ++n) {
    if (!gNames[slot].function) return;
    if (gNames[slot].function != function) continue;
    *className = gNames[slot].className;
    *name = gNames[slot].name;
    return;
  }
}

// What a light userdata is, as the refusal lines say it.
void describeLight(const void* pointer, char* out, size_t size) {
  // kindsOf gives a bitmask of the kinds the pointer is registered with; the lowest set bit names
  // it. For example, kinds 0b1000 prints kind 3's name.
  const uint64_t kinds = hxScriptRegistry::kindsOf(pointer);
  if (!pointer) {
    std::snprintf(out, size, "a null light userdata");
    return;
  }
  if (!kinds) {
    std::snprintf(out, size, "a light userdata of no live object");
    return;
  }
  uint32_t kind = 0;
  while (!((kinds >> kind) & 1)) ++kind;
  std::snprintf(out, size, "%s", hxScriptRegistry::name(hxScriptKind(kind)));
}

// What a script value of the type is, as the refusal lines say it.
void describe(int type, const void* pointer, uint64_t size, char* out, size_t room) {
  switch (type) {
    case LUA_TLIGHTUSERDATA: describeLight(pointer, out, room); break;
    case LUA_TUSERDATA: std::snprintf(out, room, "a full userdata of %llu bytes", (unsigned long long)size); break;
    case LUA_TNONE:
    case LUA_TNIL: std::snprintf(out, room, "nil"); break;
    default: std::snprintf(out, room, "a %s", lua_typename(nullptr, type)); break;
  }
}

}  // namespace

void* hxScriptOutOfMemory(const char* what) {
  hxLogStub("script: out of memory for %s\n", what);
  return nullptr;
}

void hxScriptObjectRefusedAs(hxScriptUserData object, hxScriptKind kind) {
  // Nil or none with no pointer is an absent argument, not a refusal, so nothing is noted.
  if (object.pointer || (object.type() != LUA_TNIL && object.type() != LUA_TNONE)) noteRefusal(object.state, object.index, kind);
}

void* hxScriptObjectRefused(hxScriptUserData object, hxScriptKind kind, const char* className, const char* function,
                            const char* what) {
  const int type = object.type();
  // An absent object, or a null light userdata, logs the plain line and notes nothing. A non-null
  // light userdata of the wrong kind falls through and is described.
  if (!object.pointer && (type == LUA_TNIL || type == LUA_TNONE || type == LUA_TLIGHTUSERDATA)) {
    hxLogStub("script: %s.%s without %s\n", className, function, what);
    return nullptr;
  }
  noteRefusal(object.state, object.index, kind);
  char got[64];
  describe(type, object.pointer, object.size(), got, sizeof got);
  hxLogStub("script: %s.%s without %s (given %s)\n", className, function, what, got);
  return nullptr;
}

void hxScriptBinding::refuseObject(lua_State* L, int index, hxScriptKind kind) {
  noteRefusal(L, index, kind);
  const int type = lua_type(L, index);
  char got[64];
  // The byte size is asked only of a full userdata; every other value passes 0.
  describe(type, lua_touserdata(L, index), type == LUA_TUSERDATA ? lua_rawlen(L, index) : 0, got, sizeof got);
  const char *className, *function;
  nameOfRunning(L, &className, &function);
  hxLogStub("script: %s.%s refused its argument at stack index %d: %s where %s is taken\n", className, function,
            index, got, hxScriptRegistry::name(kind));
}

// Returns true in every case so it can initialise hxScriptFnNoted at start-up. The first record
// for a native stays, and a full table drops the record.
bool hxScriptBinding::noteTaken(lua_CFunction function, Taken taken) {
  for (uint64_t slot = nameSlot(function), n = 0; n < kNameSlots; slot = (slot + 1) & (kNameSlots - 1), ++n) {
    if (gTaken[slot].function == function) return true;
    if (!gTaken[slot].function) {
      gTaken[slot] = {function, taken};
      return true;
    }
  }
  return true;
}

hxScriptBinding::Taken hxScriptBinding::takenBy(lua_CFunction function) {
  for (uint64_t slot = nameSlot(function), n = 0; n < kNameSlots; slot = (slot + 1) & (kNameSlots - 1), ++n) {
    // An empty slot means the native was never noted; the result is then kFirstUnknown with a
    // count of 0.
    if (!gTaken[slot].function) break;
    if (gTaken[slot].function == function) return gTaken[slot].taken;
  }
  return {kFirstUnknown, 0};
}

hxScriptKind hxScriptBinding::takeRefusedKind(int index) {
  // Reads one index and then clears every index, so each refusal is reported at most once.
  const uint8_t at = index > 0 && index < kRefusalIndices ? gRefusedAt[index] : 0;
  std::memset(gRefusedAt, 0, sizeof gRefusedAt);
  return at ? hxScriptKind(at - 1) : hxScriptKindCount;
}

void hxScriptBinding::bindTable(hxScriptClass* binder, const hxScriptClassDesc* desc) {
  // The table is published before the base text runs, so that text can reach it; the natives are
  // stored after the text runs.
  binder->publish(desc->name);
  if (desc->baseText) binder->host->runChunk(desc->baseText, std::strlen(desc->baseText), nullptr);
  if (desc->order == hxScriptClassDesc::ConstantsFirst) storeConstants(binder, desc);
  for (uint32_t i = 0; i < desc->functionCount; ++i) {
    const hxScriptFunction& entry = desc->functions[i];
    // A closure gets the binder as its one upvalue, which hxScriptBinding::binder reads back.
    if (entry.closure) binder->registerClosure(entry.name, entry.function);
    else binder->registerFunction(entry.name, entry.function);
    // A native bound under several classes keeps the first class's name in the refusal lines.
    rememberName(entry.function, desc->name, entry.name);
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
  // luaL_error unwinds with longjmp and never returns; __builtin_unreachable satisfies the
  // [[noreturn]] declaration.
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
  // Failing before either reference is taken leaves nothing pinned in the registry.
  if (!block) return static_cast<hxScriptCallback*>(hxScriptOutOfMemory("a callback record"));
  // lua_pushvalue copies the value to the top and luaL_ref pops it into the registry; the function
  // is referenced first, then the object.
  lua_pushvalue(L, function.index);
  const int32_t functionReference = luaL_ref(L, LUA_REGISTRYINDEX);
  lua_pushvalue(L, object.index);
  const int32_t objectReference = luaL_ref(L, LUA_REGISTRYINDEX);
  return new (block) hxScriptCallback{binder->host, functionReference, objectReference};
}

void hxScriptCallbackDestroy(hxScriptClass* binder, hxScriptCallback* record) {
  // A null record is accepted and does nothing.
  if (!record) return;
  lua_State* L = record->engine->L;
  // Uses the state of the engine the record was created for, not the binder's, to release both
  // references.
  luaL_unref(L, LUA_REGISTRYINDEX, record->functionReference);
  luaL_unref(L, LUA_REGISTRYINDEX, record->objectReference);
  hxFree(binder->heap, record);
}
