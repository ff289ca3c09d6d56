// The Script component lets a Lua class implement a component: init instantiates the class named
// after the script file (property 0) and forwards the life cycle to the same-named functions of
// that instance, but only to those the class defined when init tested them. The BehaviorTree
// component is a Script component that also owns a behaviour-tree instance and a blackboard and
// ticks the tree in its pre-update. Both live on the entity manager's heap; every call into Lua is
// protected. A script may destroy the component's own entity from inside a call, so after a call
// nothing touches the record until the owner's handle is found live again. Missing or unfit
// properties, scripts, classes, trees or layouts leave the part they concern inert, logged.
// Used by the thread that updates the owner's world.
#pragma once
#include <cstdint>

#include "engine/framework/component.h"

struct hxScriptObject;
struct hxScriptEngine;
struct hxAiBehaviorTreeInstance;
struct hxAiBehaviorTreeBlackboard;
struct hxAiBehaviorTreeBlackboardLayout;

// One bit per life-cycle function a script class may define (0x4 is never assigned).
enum hxScriptComponentFunction : uint32_t {
  ScriptFunctionAddToGameEntity = 0x1,
  ScriptFunctionRemoveFromGameEntity = 0x2,
  ScriptFunctionEndAddingComponent = 0x8,
  ScriptFunctionAddToWorld = 0x10,
  ScriptFunctionRemoveFromWorld = 0x20,
  ScriptFunctionPreUpdate = 0x40,
  ScriptFunctionPreAnimUpdate = 0x80,
  ScriptFunctionPostAnimUpdate = 0x100,
  ScriptFunctionPrePhysicsUpdate = 0x200,
  ScriptFunctionPostPhysicsUpdate = 0x400,
  ScriptFunctionPostUpdate = 0x800,
  ScriptFunctionPreInterpolatedAnimUpdate = 0x1000,
  ScriptFunctionPostInterpolatedAnimUpdate = 0x2000,
  ScriptFunctionPreInterpolatedPhysicsUpdate = 0x4000,
  ScriptFunctionPostInterpolatedPhysicsUpdate = 0x8000,
  ScriptFunctionLevelLoaded = 0x10000,
  ScriptFunctionOnEvent = 0x20000,
  ScriptFunctionSetWorldTransform = 0x40000,
  ScriptFunctionSaveState = 0x80000,
  ScriptFunctionLoadState = 0x100000,
  ScriptFunctionCanSaveLoadState = 0x200000,
  ScriptFunctionComponentOverrideChanged = 0x400000,
};

// The Lua instance of a Script or BehaviorTree component (null when inert), for code that
// cannot include this header beside the script bindings' own names.
hxScriptObject* hxScriptComponentInstance(hxGameEntityComponent* component);

struct hxGameEntityComponentScript : hxGameEntityComponent {
  hxGameEngineSystems* engineSystems = nullptr;
  char* scriptPath = nullptr;          // copy of property 0 on init's heap; null when there was none
  hxScriptObject* instance = nullptr;  // the class instance; null when inert
  uint32_t functionFlags = 0;          // hxScriptComponentFunction bits, fixed by init
  uint32_t scriptLoaded = 0;           // init took a use of the script file, which release drops
  uint32_t callFailed = 0;             // a call into the instance raised a script error (never cleared)

  void init(hxGameEngineSystems* systems, hxHeap* heap, const uint64_t* values, const uint32_t* kinds,
            uint32_t count) override;
  void release(hxGameEngineSystems* systems, hxHeap* heap) override;
  void addToGameEntity(hxGameEntity* entity, hxHeap* heap) override;
  void removeFromGameEntity(hxGameEntity* entity, hxHeap* heap) override;
  void endAddingComponent(hxHeap* heap) override;
  void setWorldTransform(const Matrix4x4& world) override;
  void addToWorld(hxGameWorld* world, const Matrix4x4& transform) override;
  void removeFromWorld(hxGameWorld* world) override;
  void levelLoaded(hxGameLevel* level) override;
  void preUpdate(hxTimer* timer, hxGfxCamera* camera) override;
  void preAnimUpdate(hxTimer* timer, hxGfxCamera* camera) override;
  void postAnimUpdate(hxTimer* timer, hxGfxCamera* camera) override;
  void prePhysicsUpdate(hxTimer* timer, hxGfxCamera* camera) override;
  void postPhysicsUpdate(hxTimer* timer, hxGfxCamera* camera) override;
  void postUpdate(hxTimer* timer, hxGfxCamera* camera) override;
  void preInterpolatedAnimUpdate(hxTimer* timer, hxGfxCamera* camera, float step) override;
  void postInterpolatedAnimUpdate(hxTimer* timer, hxGfxCamera* camera, float step) override;
  void preInterpolatedPhysicsUpdate(hxTimer* timer, hxGfxCamera* camera, float step) override;
  void postInterpolatedPhysicsUpdate(hxTimer* timer, hxGfxCamera* camera, float step) override;
  void onEvent(hxGameEventManager* events, uint32_t eventIndex) override;
  void saveState(hxGameWorldSaveLoaderEntry* record) override;
  void loadState(hxGameWorldSaveLoaderEntry* record, float value) override;
  uint32_t canSaveLoadState() override;
  void componentOverrideChanged() override;

 protected:
  // The Script init over a property list of its own (the BehaviorTree component's from index 2).
  void initScript(hxGameEngineSystems* systems, hxHeap* heap, const uint64_t* values, const uint32_t* kinds,
                  uint32_t count);
  // The host with [function, self] pushed when the instance defines the function, else null.
  hxScriptEngine* beginCall(uint32_t function, const char* name);
  // Runs the call begun with beginCall; false when the owner's entity went with it, after which
  // the record must not be touched.
  bool finishCall(hxScriptEngine* host, int results);
  // The phases taking (timer, camera) and (timer, camera, step).
  void callPhase(uint32_t function, const char* name, hxTimer* timer, hxGfxCamera* camera);
  void callInterpolated(uint32_t function, const char* name, hxTimer* timer, hxGfxCamera* camera, float step);
  // The update phases this component acts in: the world need not call the others.
  virtual uint32_t calledPhases() const;
};

struct hxGameEntityComponentBehaviorTree : hxGameEntityComponentScript {
  hxAiBehaviorTreeInstance* treeInstance = nullptr;  // null: no tick
  hxAiBehaviorTreeBlackboard* blackboard = nullptr;  // null: reads give 0, writes do nothing
  uint32_t* randomSeed = nullptr;                    // the manager's shared seed
  uint32_t enabled = 0;                              // 1 after init; scripts switch it
  const hxAiBehaviorTreeBlackboardLayout* layout = nullptr;  // the use init took

  void init(hxGameEngineSystems* systems, hxHeap* heap, const uint64_t* values, const uint32_t* kinds,
            uint32_t count) override;
  void release(hxGameEngineSystems* systems, hxHeap* heap) override;
  void preUpdate(hxTimer* timer, hxGfxCamera* camera) override;
  // A behaviour-tree component's script gets no animation, physics, post-update, interpolated or
  // event calls: these are the base's.
  void preAnimUpdate(hxTimer* timer, hxGfxCamera* camera) override;
  void postAnimUpdate(hxTimer* timer, hxGfxCamera* camera) override;
  void prePhysicsUpdate(hxTimer* timer, hxGfxCamera* camera) override;
  void postPhysicsUpdate(hxTimer* timer, hxGfxCamera* camera) override;
  void postUpdate(hxTimer* timer, hxGfxCamera* camera) override;
  void preInterpolatedAnimUpdate(hxTimer* timer, hxGfxCamera* camera, float step) override;
  void postInterpolatedAnimUpdate(hxTimer* timer, hxGfxCamera* camera, float step) override;
  void preInterpolatedPhysicsUpdate(hxTimer* timer, hxGfxCamera* camera, float step) override;
  void postInterpolatedPhysicsUpdate(hxTimer* timer, hxGfxCamera* camera, float step) override;
  void onEvent(hxGameEventManager* events, uint32_t eventIndex) override;
  void viewportResized(uint32_t width, uint32_t height, float aspect) override;

 protected:
  uint32_t calledPhases() const override;
};

// Registers both types with the entity manager.
struct hxGameEntityManager;
void hxScriptRegisterComponentTypes(hxGameEntityManager* manager);
