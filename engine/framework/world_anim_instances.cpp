/*
 * Fills the world-system table's animation entry. create finds the world's animation engine and
 * builds an instance list on that engine's heap, scratch stack and job system. update, the
 * interpolated pass and destroy go straight to hxAnimInstanceList. The module's only start-up work
 * is to register this table.
 */
#include "engine/framework/world_anim_instances.h"

#include "engine/anim/anim_engine.h"
#include "engine/anim/anim_layers.h"
#include "engine/core/engine_systems.h"
#include "engine/core/log.h"
#include "engine/framework/world.h"

namespace {

hxAnimInstanceList* create(hxGameWorld* world) {
  // A world without engine systems, or an engine without an animation engine, gets a null list.
  hxAnimEngine* engine = world->engineSystems ? world->engineSystems->animEngine : nullptr;
  if (!engine) {
    hxLogStub("world: no animation engine, so no animation instance list\n");
    return nullptr;
  }
  return hxAnimInstanceList::create(&engine->heap, &engine->scratch, engine->jobSystem);
}

void destroy(hxGameWorld*, hxAnimInstanceList* list) { hxAnimInstanceList::destroy(list); }

void registerWorldSystems(hxWorldSystemTable* table) { table->animInstances = &hxWorldAnimInstances; }

}  // namespace

const hxWorldAnimInstancesOps hxWorldAnimInstances = {create, destroy, hxAnimInstanceList::update,
                                                      hxAnimInstanceList::updateInterpolated};

const hxEngineModule hxWorldAnimInstancesModule = {"world animation", nullptr, nullptr, registerWorldSystems, nullptr,
                                                   nullptr};
