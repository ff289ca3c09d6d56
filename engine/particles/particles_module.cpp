/*
 * Hooks the effect manager into the engine and into each world. Startup lays the manager's heap
 * over the module's first memory region, hands the manager the engine systems, initialises it and
 * only then publishes it in the system table; shutdown undoes these steps in reverse. Worlds reach
 * their particle system only through the operations table, whose create looks up the published
 * manager, so a world created after shutdown gets no particles.
 */
#include "engine/particles/particles_module.h"

#include "engine/anim/anim_engine.h"
#include "engine/core/engine_systems.h"
#include "engine/core/log.h"
#include "engine/framework/entity_manager.h"
#include "engine/framework/world.h"
#include "engine/framework/world_systems.h"
#include "engine/particles/particle_effect.h"
#include "engine/particles/particle_effect_component.h"
#include "engine/particles/particle_effect_info.h"
#include "engine/particles/particle_system.h"

namespace {

bool startup(const hxEngineModuleContext* context) {
  auto* manager = static_cast<hxParticleEffectManager*>(context->system);
  hxGameEngineSystems* systems = context->systems;
  // A heap that cannot be made fails startup before any field is set or the manager is published.
  if (!manager->createHeap(context->regions[0].base, context->regions[0].size)) return false;
  manager->gfx = systems->gfxEngine;
  manager->animEngine = systems->animEngine;
  manager->jobSystem = systems->jobSystem;
  manager->fileSystem = systems->fileSystem;
  manager->init();
  systems->particleEffectManager = manager;
  return true;
}

void shutdown(const hxEngineModuleContext* context) {
  hxParticleEffectManager* manager = context->systems->particleEffectManager;
  manager->shutdown();
  manager->destroyHeap();
  // Cleared so that a later world creation finds no manager and logs instead of using it.
  context->systems->particleEffectManager = nullptr;
}

void registerComponents(hxGameEntityManager* manager) {
  manager->registerComponentType(TypeParticleEffectInfo, hxConstructComponent<hxGameEntityComponentParticleEffectInfo>);
  manager->registerComponentType(TypeParticleEffect, hxConstructComponent<hxGameEntityComponentParticleEffect>);
}

hxParticleSystem* createWorldParticles(hxGameWorld* world) {
  hxGameEngineSystems* systems = world->engineSystems;
  // A world without engine systems, or engine systems without the manager, both give a null
  // system.
  hxParticleEffectManager* manager = systems ? systems->particleEffectManager : nullptr;
  if (!manager) {
    hxLogStub("world: no effect manager, so no particle system\n");
    return nullptr;
  }
  return hxParticleSystem::create(manager, systems->gfxEngine, world->renderScene, world->animInstances);
}

// The world is not needed here, and destroy accepts a null system.
void destroyWorldParticles(hxGameWorld*, hxParticleSystem* particles) { hxParticleSystem::destroy(particles); }

void updateWorldParticles(hxParticleSystem* particles, float dt) { particles->update(dt); }

void resetWorldParticles(hxParticleSystem* particles) { particles->resetEffects(); }

// Field order follows hxWorldParticlesOps: create, destroy, update, resetEffects.
const hxWorldParticlesOps kWorldOps = {createWorldParticles, destroyWorldParticles, updateWorldParticles,
                                       resetWorldParticles};

void registerWorldSystems(hxWorldSystemTable* table) {
  table->particles = &kWorldOps;
  table->sequenceTargets.enableParticles = hxParticleSequenceEnable;
}

}  // namespace

const hxEngineModule hxParticlesModule = {"particles", startup, shutdown, registerWorldSystems, registerComponents,
                                           nullptr};
