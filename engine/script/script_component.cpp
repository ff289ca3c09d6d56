/*
 * Adapts the entity component life cycle to a Lua class instance. initScript copies the script
 * path, loads the file, instantiates the class named after it and records once which kFunctions
 * names the instance defines. Each later hook goes through beginCall, which pushes the function
 * and self only when its bit is set, and then finishCall, which runs the call and checks that the
 * owner's entity still exists before the record is touched again. The BehaviorTree component
 * reuses initScript over the properties after its first two, adds a tree instance, layout and
 * blackboard, and limits its script to the pre-update, where the tree ticks after the script.
 */
#include "engine/script/script_component.h"

#include <lua.h>

#include <cstring>

#include "engine/core/engine_systems.h"
#include "engine/core/log.h"
#include "engine/core/timer.h"
#include "engine/framework/entity.h"
#include "engine/framework/entity_manager.h"
#include "engine/script/behavior_tree.h"
#include "engine/script/behavior_tree_component_access.h"
#include "engine/script/script_class_name.h"
#include "engine/script/script_engine.h"
#include "engine/script/script_object.h"
#include "engine/script/value_pools.h"

namespace {

// Pairs a hxScriptComponentFunction bit with the Lua field name that initScript looks up to decide
// whether the instance defines that function.
struct FunctionName {
  uint32_t bit;
  const char* name;
};

// All 22 hookable functions; init and release are absent because they are called without a flag
// check. The order only decides the order of the hasField lookups.
constexpr FunctionName kFunctions[] = {
    {ScriptFunctionAddToGameEntity, "addToGameEntity"},
    {ScriptFunctionRemoveFromGameEntity, "removeFromGameEntity"},
    {ScriptFunctionEndAddingComponent, "endAddingComponent"},
    {ScriptFunctionAddToWorld, "addToWorld"},
    {ScriptFunctionRemoveFromWorld, "removeFromWorld"},
    {ScriptFunctionPreUpdate, "preUpdate"},
    {ScriptFunctionPreAnimUpdate, "preAnimUpdate"},
    {ScriptFunctionPostAnimUpdate, "postAnimUpdate"},
    {ScriptFunctionPrePhysicsUpdate, "prePhysicsUpdate"},
    {ScriptFunctionPostPhysicsUpdate, "postPhysicsUpdate"},
    {ScriptFunctionPostUpdate, "postUpdate"},
    {ScriptFunctionPreInterpolatedAnimUpdate, "preInterpolatedAnimUpdate"},
    {ScriptFunctionPostInterpolatedAnimUpdate, "postInterpolatedAnimUpdate"},
    {ScriptFunctionPreInterpolatedPhysicsUpdate, "preInterpolatedPhysicsUpdate"},
    {ScriptFunctionPostInterpolatedPhysicsUpdate, "postInterpolatedPhysicsUpdate"},
    {ScriptFunctionLevelLoaded, "levelLoaded"},
    {ScriptFunctionOnEvent, "onEvent"},
    {ScriptFunctionSetWorldTransform, "setWorldTransform"},
    {ScriptFunctionSaveState, "saveState"},
    {ScriptFunctionLoadState, "loadState"},
    {ScriptFunctionCanSaveLoadState, "canSaveLoadState"},
    {ScriptFunctionComponentOverrideChanged, "componentOverrideChanged"},
};

// self.entity = the handle as a Lua number (all 32 bits), or nil.
void setEntityField(hxScriptObject* instance, const uint32_t* handle) {
  lua_State* L = instance->state;
  // The instance table goes on the stack so that setfield can target it at -2; the final pop
  // leaves the stack as it was.
  instance->push();
  if (handle) {
    // A double holds every 32-bit value exactly, so a script sees handle 0x80000001 as 2147483649
    // with no rounding.
    lua_pushnumber(L, double(*handle));
  } else {
    lua_pushnil(L);
  }
  lua_setfield(L, -2, "entity");
  lua_pop(L, 1);
}

// Null systems give a null host, which every caller treats as having no scripting.
hxScriptEngine* hostOf(const hxGameEngineSystems* systems) { return systems ? systems->scriptEngine : nullptr; }

}  // namespace

// ---- the Script component

void hxGameEntityComponentScript::init(hxGameEngineSystems* systems, hxHeap* heap, const uint64_t* values,
                                       const uint32_t* kinds, uint32_t count) {
  // Forwards to initScript so that the BehaviorTree component can run the same setup over a
  // shifted property list.
  initScript(systems, heap, values, kinds, count);
}

void hxGameEntityComponentScript::initScript(hxGameEngineSystems* systems, hxHeap* heap, const uint64_t* values,
                                             const uint32_t* kinds, uint32_t count) {
  // Every field is reset before any early return, so each failure below leaves a consistent inert
  // component that release can still undo.
  engineSystems = systems;
  instance = nullptr;
  functionFlags = 0;
  scriptLoaded = 0;
  callFailed = 0;
  scriptPath = nullptr;
  const char* path = stringProperty(values, kinds, count, 0);
  if (!path) return;
  // The path is kept on init's heap and release frees it with the heap it is given, so both calls
  // must receive the same heap.
  scriptPath = hxCopyString(heap, path, std::strlen(path));
  if (!scriptPath) {
    hxLogStub("script component: out of memory for the path '%s'\n", path);
    return;
  }
  if (!*scriptPath) return;  // an empty path: a component that does nothing
  hxScriptEngine* host = hostOf(systems);
  if (!host) {
    hxLogStub("script component: no script host for '%s'; the component stays inert\n", scriptPath);
    return;
  }
  // scriptLoaded records a use only when loadScript answers 1, so release unloads exactly what was
  // loaded; instantiation is still tried after any other answer.
  scriptLoaded = host->loadScript(scriptPath) == 1;
  char className[256];
  // Example: 'scripts/Guard.lua' yields 'Guard'. A name of 256 characters or more does not fit the
  // buffer, and the component stays without an instance.
  if (!hxScriptClassNameCopy(scriptPath, className)) {
    hxLogStub("script component: class name of '%s' too long; the component stays inert\n", scriptPath);
    return;
  }
  instance = host->createInstance(className, scriptPath);
  if (!instance) return;  // the component stays inert
  // The defined functions are sampled once, here: a function added to the class later is never
  // called, and one removed later keeps its bit.
  for (const FunctionName& f : kFunctions)
    if (instance->hasField(f.name)) functionFlags |= f.bit;
  // order starts at 0 and is converted to unsigned, so a priority of -1 is stored as 0xFFFFFFFF.
  int32_t order = 0;
  instance->getInt("priority", &order);
  priority = uint32_t(order);
  // Lets native bindings that are called with self find this component record.
  instance->setLightUserData("componentLightUserData", this);
  // init is called whether or not the class defines it, with the engine systems as its one
  // argument; a failure only sets callFailed, and the instance is kept.
  host->pushMethod(instance, "init");
  host->pushArgumentPointer(systems);
  if (!host->call(0)) callFailed = 1;
}

void hxGameEntityComponentScript::release(hxGameEngineSystems* systems, hxHeap* heap) {
  // The systems stored at init are preferred, so the host that made the instance is the one that
  // destroys it.
  hxScriptEngine* host = hostOf(engineSystems ? engineSystems : systems);
  if (instance && host) {
    // The script's release runs before its object is destroyed; the outcome of that call is
    // ignored.
    host->pushMethod(instance, "release");
    host->pushArgumentPointer(systems);
    host->call(0);
    host->destroyObject(instance);
  }
  instance = nullptr;
  functionFlags = 0;
  // Unloads only the use that init took; scriptPath is freed afterwards because unloadScript is
  // given it.
  if (scriptLoaded && host) host->unloadScript(scriptPath);
  scriptLoaded = 0;
  hxFree(heap, scriptPath);
  scriptPath = nullptr;
}

hxScriptEngine* hxGameEntityComponentScript::beginCall(uint32_t function, const char* name) {
  // Null when the component is inert or init found no such function, so an undefined hook costs
  // only a bit test.
  if (!instance || !(functionFlags & function)) return nullptr;
  hxScriptEngine* host = hostOf(engineSystems);
  if (host) host->pushMethod(instance, name);
  return host;
}

bool hxGameEntityComponentScript::finishCall(hxScriptEngine* host, int results) {
  // The call may destroy the owner and with it this record: what is needed afterwards is kept here.
  hxGameEntity* entity = owner;
  hxGameEntityManager* manager = engineSystems ? engineSystems->entityManager : nullptr;
  const uint32_t handle = entity ? entity->handle : hxEntityHandleNone;
  const bool called = host->call(results);
  // The entity counts as alive when there is no owner or manager to check, or when the handle
  // still maps to the same entity pointer; a handle that now maps to another entity counts as
  // gone.
  const bool alive = !entity || !manager || manager->getEntity(handle) == entity;
  // callFailed is written only after liveness is proven, since a freed record must not be written.
  if (alive && !called) callFailed = 1;
  return alive;
}

// The phase functions' bits, from preUpdate (0x40) to postInterpolatedPhysicsUpdate (0x8000), are
// the hxComponentPhase bits shifted by 6.
static_assert(ScriptFunctionPreUpdate >> 6 == PhasePreUpdate, "phase bits line up");
static_assert(ScriptFunctionPostInterpolatedPhysicsUpdate >> 6 == PhasePostInterpolatedPhysicsUpdate,
              "phase bits line up");

// Example: a class defining preUpdate and postUpdate has flags 0x840; shifted right by 6 that is
// 0x21, and the mask 0x3FF keeps the ten phase bits only.
uint32_t hxGameEntityComponentScript::calledPhases() const { return (functionFlags >> 6) & 0x3FFu; }

void hxGameEntityComponentScript::addToGameEntity(hxGameEntity* entity, hxHeap*) {
  // The entity gave the phases of the type; a phase the class leaves undefined is not even called.
  phases &= calledPhases();
  // The mask is applied before the inert test: an inert component has no flags and so ends up in
  // no phase, and the BehaviorTree override leaves at most PhasePreUpdate.
  if (!instance) return;
  // self.entity is set before the script's addToGameEntity runs, so that function can already use
  // it.
  setEntityField(instance, &entity->handle);
  if (hxScriptEngine* host = beginCall(ScriptFunctionAddToGameEntity, "addToGameEntity")) {
    host->pushArgumentPointer(engineSystems->entityManager);
    host->pushArgumentNumber(double(entity->handle));
    finishCall(host, 0);
  }
}

void hxGameEntityComponentScript::removeFromGameEntity(hxGameEntity* entity, hxHeap*) {
  if (!instance) return;
  // self.entity is cleared before the call; the script still receives the handle as its second
  // argument.
  setEntityField(instance, nullptr);
  if (hxScriptEngine* host = beginCall(ScriptFunctionRemoveFromGameEntity, "removeFromGameEntity")) {
    host->pushArgumentPointer(engineSystems->entityManager);
    host->pushArgumentNumber(double(entity->handle));
    finishCall(host, 0);
  }
}

void hxGameEntityComponentScript::endAddingComponent(hxHeap*) {
  if (hxScriptEngine* host = beginCall(ScriptFunctionEndAddingComponent, "endAddingComponent")) finishCall(host, 0);
}

void hxGameEntityComponentScript::setWorldTransform(const Matrix4x4& world) {
  // The flag is tested before a pool matrix is taken, so an undefined function uses no pool slot.
  if (!instance || !(functionFlags & ScriptFunctionSetWorldTransform)) return;
  // The script receives a pointer to this pool copy, not to the caller's matrix.
  Matrix4x4* copy = hxScriptTakeMatrix4x4(hostOf(engineSystems));
  if (!copy) return;  // the pool is full: this one call is dropped (logged)
  *copy = world;
  hxScriptEngine* host = beginCall(ScriptFunctionSetWorldTransform, "setWorldTransform");
  host->pushArgumentPointer(copy);
  finishCall(host, 0);
}

void hxGameEntityComponentScript::addToWorld(hxGameWorld* world, const Matrix4x4& transform) {
  if (!instance || !(functionFlags & ScriptFunctionAddToWorld)) return;
  Matrix4x4* copy = hxScriptTakeMatrix4x4(hostOf(engineSystems));
  if (!copy) return;
  *copy = transform;
  // The arguments after self are the world first, then the matrix copy.
  hxScriptEngine* host = beginCall(ScriptFunctionAddToWorld, "addToWorld");
  host->pushArgumentPointer(world);
  host->pushArgumentPointer(copy);
  finishCall(host, 0);
}

void hxGameEntityComponentScript::removeFromWorld(hxGameWorld* world) {
  if (hxScriptEngine* host = beginCall(ScriptFunctionRemoveFromWorld, "removeFromWorld")) {
    host->pushArgumentPointer(world);
    finishCall(host, 0);
  }
}

void hxGameEntityComponentScript::levelLoaded(hxGameLevel* level) {
  if (hxScriptEngine* host = beginCall(ScriptFunctionLevelLoaded, "levelLoaded")) {
    host->pushArgumentPointer(level);
    finishCall(host, 0);
  }
}

// The six plain phases pass (timer, camera) after self; callInterpolated adds the step as a
// number.
void hxGameEntityComponentScript::callPhase(uint32_t function, const char* name, hxTimer* timer, hxGfxCamera* camera) {
  if (hxScriptEngine* host = beginCall(function, name)) {
    host->pushArgumentPointer(timer);
    host->pushArgumentPointer(camera);
    finishCall(host, 0);
  }
}

void hxGameEntityComponentScript::callInterpolated(uint32_t function, const char* name, hxTimer* timer,
                                                   hxGfxCamera* camera, float step) {
  if (hxScriptEngine* host = beginCall(function, name)) {
    host->pushArgumentPointer(timer);
    host->pushArgumentPointer(camera);
    host->pushArgumentNumber(step);
    finishCall(host, 0);
  }
}

void hxGameEntityComponentScript::preUpdate(hxTimer* timer, hxGfxCamera* camera) {
  callPhase(ScriptFunctionPreUpdate, "preUpdate", timer, camera);
}
void hxGameEntityComponentScript::preAnimUpdate(hxTimer* timer, hxGfxCamera* camera) {
  callPhase(ScriptFunctionPreAnimUpdate, "preAnimUpdate", timer, camera);
}
void hxGameEntityComponentScript::postAnimUpdate(hxTimer* timer, hxGfxCamera* camera) {
  callPhase(ScriptFunctionPostAnimUpdate, "postAnimUpdate", timer, camera);
}
void hxGameEntityComponentScript::prePhysicsUpdate(hxTimer* timer, hxGfxCamera* camera) {
  callPhase(ScriptFunctionPrePhysicsUpdate, "prePhysicsUpdate", timer, camera);
}
void hxGameEntityComponentScript::postPhysicsUpdate(hxTimer* timer, hxGfxCamera* camera) {
  callPhase(ScriptFunctionPostPhysicsUpdate, "postPhysicsUpdate", timer, camera);
}
void hxGameEntityComponentScript::postUpdate(hxTimer* timer, hxGfxCamera* camera) {
  callPhase(ScriptFunctionPostUpdate, "postUpdate", timer, camera);
}
void hxGameEntityComponentScript::preInterpolatedAnimUpdate(hxTimer* timer, hxGfxCamera* camera, float step) {
  callInterpolated(ScriptFunctionPreInterpolatedAnimUpdate, "preInterpolatedAnimUpdate", timer, camera, step);
}
void hxGameEntityComponentScript::postInterpolatedAnimUpdate(hxTimer* timer, hxGfxCamera* camera, float step) {
  callInterpolated(ScriptFunctionPostInterpolatedAnimUpdate, "postInterpolatedAnimUpdate", timer, camera, step);
}
void hxGameEntityComponentScript::preInterpolatedPhysicsUpdate(hxTimer* timer, hxGfxCamera* camera, float step) {
  callInterpolated(ScriptFunctionPreInterpolatedPhysicsUpdate, "preInterpolatedPhysicsUpdate", timer, camera, step);
}
void hxGameEntityComponentScript::postInterpolatedPhysicsUpdate(hxTimer* timer, hxGfxCamera* camera, float step) {
  callInterpolated(ScriptFunctionPostInterpolatedPhysicsUpdate, "postInterpolatedPhysicsUpdate", timer, camera,
                   step);
}

void hxGameEntityComponentScript::onEvent(hxGameEventManager* events, uint32_t eventIndex) {
  if (hxScriptEngine* host = beginCall(ScriptFunctionOnEvent, "onEvent")) {
    host->pushArgumentPointer(events);
    host->pushArgumentNumber(eventIndex);
    finishCall(host, 0);
  }
}

void hxGameEntityComponentScript::saveState(hxGameWorldSaveLoaderEntry* record) {
  if (hxScriptEngine* host = beginCall(ScriptFunctionSaveState, "saveState")) {
    host->pushArgumentPointer(record);
    finishCall(host, 0);
  }
}

void hxGameEntityComponentScript::loadState(hxGameWorldSaveLoaderEntry* record, float value) {
  if (hxScriptEngine* host = beginCall(ScriptFunctionLoadState, "loadState")) {
    host->pushArgumentPointer(record);
    host->pushArgumentNumber(value);
    finishCall(host, 0);
  }
}

uint32_t hxGameEntityComponentScript::canSaveLoadState() {
  hxScriptEngine* host = beginCall(ScriptFunctionCanSaveLoadState, "canSaveLoadState");
  if (!host) return 0;
  finishCall(host, 1);  // an error leaves nil: false
  // The result is read from the host, not the record, so it is popped whether or not the entity
  // survived the call.
  return host->popResultBool() ? 1 : 0;
}

void hxGameEntityComponentScript::componentOverrideChanged() {
  if (hxScriptEngine* host = beginCall(ScriptFunctionComponentOverrideChanged, "componentOverrideChanged"))
    finishCall(host, 0);
}

// ---- the BehaviorTree component

void hxGameEntityComponentBehaviorTree::init(hxGameEngineSystems* systems, hxHeap* heap, const uint64_t* values,
                                             const uint32_t* kinds, uint32_t count) {
  // engineSystems is set first, even when no tree is made, so release finds the same manager that
  // made the tree.
  engineSystems = systems;
  const char* treePath = stringProperty(values, kinds, count, 0);
  // Property 1 is read only when property 0 exists.
  const char* layoutPath = treePath ? stringProperty(values, kinds, count, 1) : nullptr;
  if (!layoutPath) return;  // inert, never enabled (logged)
  hxAiBehaviorTreeManager* trees = systems ? systems->behaviorTreeManager : nullptr;
  // Without a manager the component still runs its script and is enabled, with no tree to tick.
  if (!trees) {
    hxLogStub("behaviour-tree component: no behaviour-tree manager for '%s'; the tree is not run\n", treePath);
  } else {
    treeInstance = trees->createTreeInstance(treePath);
    layout = trees->getBlackboardLayout(layoutPath);
    // A blackboard exists only when the layout was found, and it lives on the manager's heap.
    if (layout) blackboard = hxAiBehaviorTreeBlackboard::create(trees->heap, layout);
    // Points at the manager's seed, so every tree of that manager shares one seed.
    randomSeed = &trees->seed;
  }
  // Two properties name no script: the component only runs its tree.
  if (count > 2) initScript(systems, heap, values + 2, kinds + 2, count - 2);
  // enabled is set even when the tree, blackboard or script failed. Example: with three properties
  // the script path is property 2, read as property 0 by initScript.
  enabled = 1;
}

void hxGameEntityComponentBehaviorTree::release(hxGameEngineSystems* systems, hxHeap* heap) {
  // Read before the base release, so the tree manager comes from the systems stored at init
  // whenever there are any.
  hxGameEngineSystems* owned = engineSystems ? engineSystems : systems;
  // The script part is released first, so its release function runs while the tree and blackboard
  // still exist.
  hxGameEntityComponentScript::release(systems, heap);
  hxAiBehaviorTreeManager* trees = owned ? owned->behaviorTreeManager : nullptr;
  if (trees) {
    if (treeInstance) trees->releaseTreeInstance(treeInstance);
    // The blackboard is destroyed before the layout it was built from is released.
    hxAiBehaviorTreeBlackboard::destroy(trees->heap, blackboard);
    if (layout) trees->releaseBlackboardLayout(layout);
  }
  treeInstance = nullptr;
  blackboard = nullptr;
  layout = nullptr;
  randomSeed = nullptr;
  enabled = 0;
}

void hxGameEntityComponentBehaviorTree::preUpdate(hxTimer* timer, hxGfxCamera* camera) {
  // A disabled component neither calls its script nor ticks its tree.
  if (!enabled) return;
  if (hxScriptEngine* host = beginCall(ScriptFunctionPreUpdate, "preUpdate")) {
    host->pushArgumentPointer(timer);
    host->pushArgumentPointer(camera);
    if (!finishCall(host, 0)) return;  // the script destroyed its entity: nothing here is left to tick
  }
  // Also reached when the script defines no preUpdate; the tree gets the timer's scaled total
  // time, the blackboard and the shared seed.
  if (treeInstance) treeInstance->update(timer->scaledTotalF32, blackboard, randomSeed);
}

// Only pre-update, whatever the script defines: the inherited addToGameEntity masks the type's
// phases with this value, so the world never calls this component's other update phases.
uint32_t hxGameEntityComponentBehaviorTree::calledPhases() const { return PhasePreUpdate; }

using Base = hxGameEntityComponent;
// These skip the Script versions and go straight to hxGameEntityComponent, so the script's
// functions for these hooks are never called, even when defined.
void hxGameEntityComponentBehaviorTree::preAnimUpdate(hxTimer* t, hxGfxCamera* c) { Base::preAnimUpdate(t, c); }
void hxGameEntityComponentBehaviorTree::postAnimUpdate(hxTimer* t, hxGfxCamera* c) { Base::postAnimUpdate(t, c); }
void hxGameEntityComponentBehaviorTree::prePhysicsUpdate(hxTimer* t, hxGfxCamera* c) { Base::prePhysicsUpdate(t, c); }
void hxGameEntityComponentBehaviorTree::postPhysicsUpdate(hxTimer* t, hxGfxCamera* c) {
  Base::postPhysicsUpdate(t, c);
}
void hxGameEntityComponentBehaviorTree::postUpdate(hxTimer* t, hxGfxCamera* c) { Base::postUpdate(t, c); }
void hxGameEntityComponentBehaviorTree::preInterpolatedAnimUpdate(hxTimer* t, hxGfxCamera* c, float s) {
  Base::preInterpolatedAnimUpdate(t, c, s);
}
void hxGameEntityComponentBehaviorTree::postInterpolatedAnimUpdate(hxTimer* t, hxGfxCamera* c, float s) {
  Base::postInterpolatedAnimUpdate(t, c, s);
}
void hxGameEntityComponentBehaviorTree::preInterpolatedPhysicsUpdate(hxTimer* t, hxGfxCamera* c, float s) {
  Base::preInterpolatedPhysicsUpdate(t, c, s);
}
void hxGameEntityComponentBehaviorTree::postInterpolatedPhysicsUpdate(hxTimer* t, hxGfxCamera* c, float s) {
  Base::postInterpolatedPhysicsUpdate(t, c, s);
}
void hxGameEntityComponentBehaviorTree::onEvent(hxGameEventManager* events, uint32_t eventIndex) {
  Base::onEvent(events, eventIndex);
}
// viewportResized goes to the base in the same way.
void hxGameEntityComponentBehaviorTree::viewportResized(uint32_t width, uint32_t height, float aspect) {
  Base::viewportResized(width, height, aspect);
}

// Each accessor casts without a check, so the caller must pass a BehaviorTree component.
hxAiBehaviorTreeInstance* hxBehaviorTreeComponentTree(hxGameEntityComponent* component) {
  return static_cast<hxGameEntityComponentBehaviorTree*>(component)->treeInstance;
}
hxAiBehaviorTreeBlackboard* hxBehaviorTreeComponentBlackboard(hxGameEntityComponent* component) {
  return static_cast<hxGameEntityComponentBehaviorTree*>(component)->blackboard;
}
bool hxBehaviorTreeComponentEnabled(const hxGameEntityComponent* component) {
  return static_cast<const hxGameEntityComponentBehaviorTree*>(component)->enabled != 0;
}
// Scripts switch the tree off and on through this; preUpdate reads the flag on every call.
void hxBehaviorTreeComponentSetEnabled(hxGameEntityComponent* component, bool enabled) {
  static_cast<hxGameEntityComponentBehaviorTree*>(component)->enabled = enabled ? 1 : 0;
}

void hxScriptRegisterComponentTypes(hxGameEntityManager* manager) {
  // Each type id is paired with a constructor of the matching record type.
  manager->registerComponentType(TypeScript, hxConstructComponent<hxGameEntityComponentScript>);
  manager->registerComponentType(TypeBehaviorTree, hxConstructComponent<hxGameEntityComponentBehaviorTree>);
}

hxScriptObject* hxScriptComponentInstance(hxGameEntityComponent* component) {
  // The cast to the Script type also serves BehaviorTree components, which derive from it.
  return static_cast<hxGameEntityComponentScript*>(component)->instance;
}
