/*
 * Wires three systems into the engine's module list: the script host, the behaviour-tree manager
 * and the component-factory chain. Each start step casts the context's system to its type and
 * starts it over the context's first region. Only on success does it publish the system in the
 * engine-systems record, so other code never finds one that failed to start. Each shutdown step
 * releases its system and clears that pointer again. The script module also gives worlds a
 * coroutine wait-list table whose operations reach the host through the world's engine systems.
 */
#include "engine/script/script_module.h"

#include "engine/core/engine_systems.h"
#include "engine/core/log.h"
#include "engine/framework/entity_manager.h"
#include "engine/framework/world.h"
#include "engine/framework/world_systems.h"
#include "engine/script/behavior_tree.h"
#include "engine/script/component_factory_chain.h"
#include "engine/script/coroutine_wait.h"
#include "engine/script/script_component.h"
#include "engine/script/script_engine.h"

namespace {

bool startup(const hxEngineModuleContext* context) {
  auto* host = static_cast<hxScriptEngine*>(context->system);
  hxGameEngineSystems* systems = context->systems;
  // regions[0] is the only region this step reads; when init fails, scriptEngine stays unset in
  // the record.
  if (!host->init(systems->jobSystem, systems->fileSystem, context->regions[0].base, context->regions[0].size)) {
    return false;
  }
  systems->scriptEngine = host;
  return true;
}

void shutdown(const hxEngineModuleContext* context) {
  // Clearing the pointer after release makes hostOf give null, so createWaits makes no list for a
  // world created afterwards.
  context->systems->scriptEngine->release();
  context->systems->scriptEngine = nullptr;
}

bool startBehaviorTrees(const hxEngineModuleContext* context) {
  auto* manager = static_cast<hxAiBehaviorTreeManager*>(context->system);
  if (!manager->start(context->regions[0].base, context->regions[0].size, context->systems->fileSystem)) return false;
  context->systems->behaviorTreeManager = manager;
  return true;
}

void shutdownBehaviorTrees(const hxEngineModuleContext* context) {
  context->systems->behaviorTreeManager->shutdown();
  context->systems->behaviorTreeManager = nullptr;
}

bool startComponentChain(const hxEngineModuleContext* context) {
  auto* chain = static_cast<hxComponentFactoryChain*>(context->system);
  hxGameEngineSystems* systems = context->systems;
  // The chain has nowhere to install itself without an entity manager, so start fails before its
  // heap is made.
  if (!systems->entityManager) {
    hxLogStub("component factory chain: no entity manager to serve\n");
    return false;
  }
  if (!chain->start(context->regions[0].base, context->regions[0].size)) return false;
  // The chain becomes the manager's factory callback, passed itself as that callback's context
  // pointer.
  systems->entityManager->setComponentFactory(hxComponentFactoryChain::createComponent, chain);
  systems->componentFactoryChain = chain;
  return true;
}

void shutdownComponentChain(const hxEngineModuleContext* context) {
  context->systems->componentFactoryChain->shutdown();
  context->systems->componentFactoryChain = nullptr;
}

// ---- a world's coroutine wait list

hxScriptEngine* hostOf(const hxGameWorld* world) {
  // A world without engine systems, or engine systems without a started host, gives null;
  // createWaits then returns no list.
  return world->engineSystems ? world->engineSystems->scriptEngine : nullptr;
}

hxCoroutineWaitList* createWaits(hxGameWorld* world) {
  hxScriptEngine* host = hostOf(world);
  return host ? host->createCoroutineWaitList() : nullptr;
}

void destroyWaits(hxGameWorld* world, hxCoroutineWaitList* waits) {
  hostOf(world)->destroyCoroutineWaitList(waits);  // drops every sleeping coroutine's reference
}

void updateWaits(hxCoroutineWaitList* waits, float dt) { waits->update(dt); }

// Aggregate order follows the ops struct's fields: create, destroy, update.
const hxWorldCoroutineWaitsOps kCoroutineWaits = {createWaits, destroyWaits, updateWaits};

void registerWorldSystems(hxWorldSystemTable* table) { table->coroutineWaits = &kCoroutineWaits; }

}  // namespace

// After the name come start, shutdown, world-system registration and component registration; only
// the script module fills the last two, and the sixth field is null in all three.
const hxEngineModule hxScriptModule = {"script", startup, shutdown, registerWorldSystems,
                                       hxScriptRegisterComponentTypes, nullptr};
const hxEngineModule hxBehaviorTreeModule = {"behaviour trees", startBehaviorTrees, shutdownBehaviorTrees, nullptr,
                                             nullptr, nullptr};
const hxEngineModule hxComponentFactoryChainModule = {"component factory chain", startComponentChain,
                                                     shutdownComponentChain, nullptr, nullptr, nullptr};
