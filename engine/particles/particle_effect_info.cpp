/*
 * Keeps one cache reference on an effect resource without building a live effect: init acquires it
 * by the first property's file name, release drops it, and initFromResource adopts a reference the
 * caller already holds.
 */
#include "engine/particles/particle_effect_info.h"

#include "engine/core/engine_systems.h"
#include "engine/core/log.h"
#include "engine/particles/particle_effect.h"

void hxGameEntityComponentParticleEffectInfo::init(hxGameEngineSystems* systems, hxHeap*, const uint64_t* values,
                                                   const uint32_t* kinds, uint32_t count) {
  priority = PriorityLow;
  manager = systems ? systems->particleEffectManager : nullptr;
  const char* name = stringProperty(values, kinds, count, 0);
  if (!name) return;
  if (!manager) {
    hxLogStub("ParticleEffectInfo: no effect manager for '%s'\n", name);
    return;
  }
  resource = manager->acquireEffect(name);
  // On failure resource stays null, so release later has nothing to drop.
  if (!resource) hxLogStub("ParticleEffectInfo: '%s' gives no effect; the component stays inert\n", name);
}

void hxGameEntityComponentParticleEffectInfo::release(hxGameEngineSystems*, hxHeap*) {
  if (manager && resource) manager->releaseEffect(resource);
  resource = nullptr;
}

// No acquire here: release later drops the adopted reference, so the caller must not drop it as
// well.
void hxGameEntityComponentParticleEffectInfo::initFromResource(hxParticleEffectManager* effects,
                                                               hxParticleEffectResource* shared) {
  manager = effects;
  resource = shared;
  priority = PriorityLow;
}
