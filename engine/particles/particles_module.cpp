#include "engine/particles/particles_module.h"

#include "engine/anim/anim_engine.h"
#include "engine/core/engine_systems.h"
#include "engine/framework/entity_manager.h"
#include "engine/particles/particle_effect.h"
#include "engine/particles/particle_effect_info.h"

namespace {

bool startup(const hxEngineModuleContext* context) {
  auto* manager = static_cast<hxParticleEffectManager*>(context->system);
  hxGameEngineSystems* systems = context->systems;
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
  context->systems->particleEffectManager = nullptr;
}

void registerComponents(hxGameEntityManager* manager) {
  manager->registerComponentType(TypeParticleEffectInfo, hxConstructComponent<hxGameEntityComponentParticleEffectInfo>);
}

}  // namespace

const hxEngineModule hxParticlesModule = {"particles", startup, shutdown, nullptr, registerComponents, nullptr};
