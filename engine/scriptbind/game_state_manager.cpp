// GameStateManager: scripts place states on the active stack and in the registered list, look
// them up by four-character identifier (a longer identifier matches by its first four) and end
// their lives. removeState frees only a state that stands in no active stack entry: one pushed
// again after a pop is in both lists, and freeing it would leave the stack pointing at freed
// memory, so it is refused (logged) until popped. A null manager, a null state and an identifier
// that matches nothing give the fallback or do nothing, logged. Used by the thread that runs Lua.
#include "engine/core/fourcc.h"
#include "engine/core/log.h"
#include "engine/framework/game_state.h"
#include "engine/scriptbind/binding.h"
#include "engine/scriptbind/class_fallbacks.h"

namespace {

typedef hxInlineArray<hxGameState*, 4> StateList;

hxGameStateManager* managerOf(hxScriptUserData object, const char* function) {
  return hxScriptNativeObject<hxGameStateManager>(object, "GameStateManager", function, "a state manager");
}

// The first state of list (from index 0) with the identifier's code, or -1.
int64_t find(const StateList& list, const char* identifier) {
  if (!identifier) return -1;
  const uint32_t code = hxFourCC(identifier);
  for (uint64_t i = 0; i < list.size; ++i)
    if (list[i]->identifier == code) return int64_t(i);
  return -1;
}

bool contains(const StateList& list, const hxGameState* state) {
  for (const hxGameState* s : list)
    if (s == state) return true;
  return false;
}

// Appends state; null is refused (logged).
void append(StateList& list, hxGameState* state, const char* function) {
  if (!state) hxLogStub("script: GameStateManager.%s refused a null state\n", function);
  else if (!list.pushBack(state)) hxLogStub("script: GameStateManager.%s: the list cannot grow\n", function);
}

void pushState(hxScriptUserData object, hxGameState* state) {
  if (hxGameStateManager* manager = managerOf(object, "pushState")) append(manager->active, state, "pushState");
}

void addState(hxScriptUserData object, hxGameState* state) {
  if (hxGameStateManager* manager = managerOf(object, "addState")) append(manager->registered, state, "addState");
}

// Moves the first match from the bottom of the stack to the registered list, calling nothing.
void popState(hxScriptUserData object, const char* identifier) {
  hxGameStateManager* manager = managerOf(object, "popState");
  const int64_t i = manager ? find(manager->active, identifier) : -1;
  if (i < 0) {
    if (manager) hxLogStub("script: GameStateManager.popState: no active state %s\n", identifier ? identifier : "");
    return;
  }
  hxGameState* state = manager->active[uint64_t(i)];
  if (!manager->registered.pushBack(state)) {
    hxLogStub("script: GameStateManager.popState: the registered list cannot grow\n");
    return;
  }
  manager->active.removeAt(uint64_t(i));
}

void removeState(hxScriptUserData object, const char* identifier) {
  hxGameStateManager* manager = managerOf(object, "removeState");
  const int64_t i = manager ? find(manager->registered, identifier) : -1;
  if (i < 0) {
    if (manager) hxLogStub("script: GameStateManager.removeState: no registered state %s\n", identifier ? identifier : "");
    return;
  }
  hxGameState* state = manager->registered[uint64_t(i)];
  if (contains(manager->active, state)) {
    hxLogStub("script: GameStateManager.removeState refused a state that is on the active stack\n");
    return;
  }
  manager->registered.removeAt(uint64_t(i));
  manager->destroyState(state);
}

hxGameState* getTopState(hxScriptUserData object) {
  hxGameStateManager* manager = managerOf(object, "getTopState");
  return manager ? manager->topState() : nullptr;
}

hxGameState* getStateByIdx(hxScriptUserData object, int32_t index) {
  hxGameStateManager* manager = managerOf(object, "getStateByIdx");
  if (manager && index >= 0 && uint64_t(index) < manager->active.size) return manager->active[uint64_t(index)];
  if (manager) hxLogStub("script: GameStateManager.getStateByIdx refused index %d\n", index);
  return nullptr;
}

hxGameState* getState(hxScriptUserData object, const char* identifier) {
  hxGameStateManager* manager = managerOf(object, "getState");
  if (!manager) return nullptr;
  int64_t i = find(manager->active, identifier);
  if (i >= 0) return manager->active[uint64_t(i)];
  i = find(manager->registered, identifier);
  return i >= 0 ? manager->registered[uint64_t(i)] : nullptr;
}

const hxScriptFunction kFunctions[] = {
    {"pushState", hxScriptFn<pushState>},
    {"popState", hxScriptFn<popState>},
    {"addState", hxScriptFn<addState>},
    {"removeState", hxScriptFn<removeState>},
    {"getTopState", hxScriptFn<getTopState>},
    {"getStateByIdx", hxScriptFn<getStateByIdx>},
    {"getState", hxScriptFn<getState>},
};
const hxScriptClassDesc kClass = hxScriptClassOf("GameStateManager", kFunctions);

const hxScriptFallback kFallbacks[] = {
    {"pushState", "none"},   {"popState", "none"},      {"addState", "none"}, {"removeState", "none"},
    {"getTopState", "null"}, {"getStateByIdx", "null"}, {"getState", "null"},
};

}  // namespace

const hxScriptFallback* hxScriptGameStateManagerFallbacks(uint32_t* count) {
  *count = uint32_t(sizeof kFallbacks / sizeof kFallbacks[0]);
  return kFallbacks;
}

hxScriptClass* hxScriptBindGameStateManagerCreate(hxScriptEngine* host) {
  return hxScriptNewBinder<hxScriptTableClass>(host, &kClass);
}
