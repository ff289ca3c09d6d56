// GameState: any game state, and the Lua base class of script-driven states. A native that needs
// a script-driven state checks the state's kind; a null state gives the function's empty result.
#include <cstddef>
#include <new>

#include "engine/core/heap.h"
#include "engine/core/log.h"
#include "engine/core/timer.h"
#include "engine/script/script_game_state.h"
#include "engine/script/script_object.h"
#include "engine/scriptbind/binding.h"

namespace {

// The base every script state class derives from: new makes an instance or a derived class,
// the hooks are empty so that a class overrides only what it needs.
constexpr char kBaseText[] =
    "GameState= GameState or {};\n"
    "\n"
    "function GameState:new()\n"
    "\tlocal newObj = {};\n"
    "\tsetmetatable(newObj, self);\n"
    "\tself.__index = self;\n"
    "\treturn newObj;\n"
    "end\n"
    "\n"
    "function GameState:init_internal()\n"
    "end\n"
    "\n"
    "function GameState:release_internal()\n"
    "end\n"
    "\n"
    "function GameState:update(timer)\n"
    "end\n"
    "\n"
    "function GameState:render(timer)\n"
    "end\n"
    "\n"
    "function GameState:resize()\n"
    "end\n";

bool present(const void* state, const char* function) {
  if (state) return true;
  hxLogStub("GameState.%s: no state\n", function);
  return false;
}

// The script-driven state behind state, or null (logged) for a null or other kind of state.
hxScriptGameState* scriptState(hxGameState* state, const char* function) {
  auto* script = state ? dynamic_cast<hxScriptGameState*>(state) : nullptr;
  if (!script) hxLogStub("GameState.%s: %s\n", function, state ? "not a script-driven state" : "no state");
  return script;
}

// A timer createTimer makes, with the heap it is freed on.
struct MadeTimer {
  hxHeap* heap;
  hxTimer timer;
};

hxTimer* createTimer(hxGameState* state) {
  if (!present(state, "createTimer")) return nullptr;
  void* block = state->heap ? hxAlloc(state->heap, sizeof(MadeTimer)) : nullptr;
  if (!block) {
    hxLogStub("GameState.createTimer: no memory for a timer\n");
    return nullptr;
  }
  auto* made = new (block) MadeTimer{state->heap, {}};
  hxScriptRegistry::add(&made->timer, hxScriptKindTimer);
  hxScriptRegistry::add(&made->timer, hxScriptKindMadeTimer);
  return &made->timer;
}

// Only a timer createTimer made is freed, on the heap it came from: any other timer (a world's,
// the engine's) belongs to its owner.
void destroyTimer(hxGameState* state, hxTimer* timer) {
  if (!present(state, "destroyTimer") || !timer) return;
  if (!hxScriptRegistry::has(timer, hxScriptKindMadeTimer)) {
    hxLogStub("GameState.destroyTimer: the timer was not made by createTimer\n");
    return;
  }
  hxScriptRegistry::remove(timer, hxScriptKindTimer);
  hxScriptRegistry::remove(timer, hxScriptKindMadeTimer);
  auto* made = reinterpret_cast<MadeTimer*>(reinterpret_cast<char*>(timer) - offsetof(MadeTimer, timer));
  hxFree(made->heap, made);
}

int getScriptTable(lua_State* L, hxGameState* state) {
  hxScriptGameState* script = scriptState(state, "getScriptTable");
  if (script && script->instance) lua_rawgeti(L, LUA_REGISTRYINDEX, script->instance->reference);
  else lua_pushnil(L);
  return 1;
}

hxUIGroup* getUIGroup(hxGameState* state) { return present(state, "getUIGroup") ? state->getUIGroup() : nullptr; }

int32_t getIdentifier(hxGameState* state) {
  return present(state, "getIdentifier") ? int32_t(state->getIdentifier()) : 0;
}

hxGfxCamera* getCamera(hxGameState* state) { return present(state, "getCamera") ? state->getCamera() : nullptr; }

void setCamera(hxGameState* state, hxGfxCamera* camera) {
  if (hxScriptGameState* script = scriptState(state, "setCamera")) script->camera = camera;
}

const hxScriptFunction kFunctions[] = {
    {"createTimer", hxScriptFn<createTimer>},
    {"destroyTimer", hxScriptFn<destroyTimer>},
    {"getScriptTable", hxScriptFn<getScriptTable>},
    {"getUIGroup", hxScriptFn<getUIGroup>},
    {"getIdentifier", hxScriptFn<getIdentifier>},
    {"getCamera", hxScriptFn<getCamera>},
    {"setCamera", hxScriptFn<setCamera>},
};
const hxScriptClassDesc kGameState = hxScriptClassWithBaseText(hxScriptClassOf("GameState", kFunctions), kBaseText);

}  // namespace

hxScriptClass* hxScriptBindGameStateCreate(hxScriptEngine* host) {
  return hxScriptNewBinder<hxScriptTableClass>(host, &kGameState);
}
