// How the entity and component script classes reach their natives. Scripts address entities by
// handle and components by address, both untrusted: a handle names an entity only while its slot
// holds that very handle, and a component address reaches a class only when it is registered as
// a live component (the binding adapter's check) and its type is one the class accepts. The fallback each function gives when its entity or component cannot
// be used is kept as data beside the class's table. Used by the thread that runs Lua.
#pragma once
#include <cstdint>

struct hxGameEntity;
struct hxGameEntityComponent;
struct hxGameEntityManager;

// The live entity of handle (slot = low 16 bits, all 32 bits must match), or null: a null manager
// (logged), a slot at or past 4,096 or a stale handle.
hxGameEntity* hxScriptEntity(const hxGameEntityManager* manager, uint32_t handle);

// The component, or null (logged) when component is null (the adapter gives null for anything
// but a live component) or its type is not one of the count accepted types. A count of 0 accepts every type.
hxGameEntityComponent* hxScriptComponent(hxGameEntityComponent* component, const uint32_t* types, uint32_t count,
                                         const char* className);

// A function's result when its object cannot be used, as the binding tests print it ("nil",
// "null", "", "0", a vector "(x, y, z)", "identity", "-65536", "none" for no effect).
struct hxScriptFallback {
  const char* function;
  const char* result;
};
// The fallbacks of the GameEntityManager functions taking a handle.
const hxScriptFallback* hxScriptEntityFallbacks(uint32_t* count);

// GameEntityComponent.reset, which the particle-effect class registers under its own name too.
typedef struct lua_State lua_State;
typedef int (*lua_CFunction)(lua_State* L);
lua_CFunction hxScriptComponentResetFunction();
