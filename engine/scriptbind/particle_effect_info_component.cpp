// GameEntityComponentParticleEffectInfo: spawns live effects of the component's resource into the
// particle system of its entity's world, and takes them out again. Spawning needs a resource, an
// owner in a world with a particle system and an effect the manager can build; otherwise nothing
// stays allocated and null is pushed, logged. An auto-release effect that ended in its prewarm is
// already freed: null is pushed for it too. Removal frees only an effect the system holds. A null
// component, one of another type or an inert one (no resource) gives the fallbacks, logged.
#include <cmath>

#include "engine/core/log.h"
#include "engine/framework/entity.h"
#include "engine/framework/world.h"
#include "engine/particles/particle_effect.h"
#include "engine/particles/particle_effect_info.h"
#include "engine/particles/particle_system.h"
#include "engine/scriptbind/binding.h"
#include "engine/scriptbind/class_fallbacks.h"

namespace {

constexpr uint32_t kTypes[] = {TypeParticleEffectInfo};

// The component and its world's particle system, or null (logged).
hxGameEntityComponentParticleEffectInfo* infoOf(hxGameEntityComponent* c, const char* function, hxParticleSystem** system) {
  auto* info = static_cast<hxGameEntityComponentParticleEffectInfo*>(hxScriptComponent(c, kTypes, 1, function));
  if (!info) return nullptr;
  if (!info->resource || !info->manager) {
    hxLogStub("script: %s on an effect info without a resource\n", function);
    return nullptr;
  }
  hxGameWorld* world = info->owner ? info->owner->getWorld() : nullptr;
  *system = world ? world->particleSystem : nullptr;
  if (!*system) {
    hxLogStub("script: %s: the component's entity is in no world with a particle system\n", function);
    return nullptr;
  }
  return info;
}

// A new effect of the component's resource placed at transform and added; null when it cannot
// be had or ended inside addEffect.
hxParticleEffect* spawn(hxGameEntityComponent* c, const hxDualQuat& transform, bool automaticRelease, const char* function) {
  hxParticleSystem* system = nullptr;
  hxGameEntityComponentParticleEffectInfo* info = infoOf(c, function, &system);
  if (!info) return nullptr;
  hxParticleEffectManager* manager = info->manager;
  auto* effect = static_cast<hxParticleEffect*>(hxAlloc(&manager->heap, sizeof(hxParticleEffect)));
  if (!effect || !manager->createEffect(info->resource, effect)) {
    if (effect) hxFree(&manager->heap, effect);
    hxLogStub("script: %s: no effect could be built\n", function);
    return nullptr;
  }
  if (system->addEffect(effect, transform, automaticRelease ? 1 : 0)) return effect;
  if (!automaticRelease) {  // refused by the list and still ours
    manager->destroyEffect(effect);
    hxFree(&manager->heap, effect);
  }
  hxLogStub("script: %s: the effect did not stay in the world\n", function);
  return nullptr;
}

hxParticleEffect* spawnEffect(hxGameEntityComponent* c, const Matrix4x4* m, bool automaticRelease) {
  return spawn(c, hxDualQuatFromMatrix(*m), automaticRelease, "GameEntityComponentParticleEffectInfo.spawnEffect");
}

// The shortest turn taking +Y onto d (not normalised); at or below d.y = -1 a half turn about Z.
hxParticleEffect* spawnEffectAlongDir(hxGameEntityComponent* c, const Vector3* d, const Vector3* p, bool automaticRelease) {
  float s = 2.0f * (1.0f + d->y);
  hxQuaternion rotation;
  if (s > 0.0f) {
    s = std::sqrt(s);
    rotation = {d->z / s, 0.0f, -d->x / s, s / 2.0f};
  } else {
    rotation = {0.0f, 0.0f, -1.0f, std::cos(3.14159265f / 2.0f)};
  }
  const hxQuaternion tr = hxQuaternionMultiply({p->x, p->y, p->z, 0.0f}, rotation);
  const hxDualQuat transform = {rotation, {0.5f * tr.x, 0.5f * tr.y, 0.5f * tr.z, 0.5f * tr.w}};
  return spawn(c, transform, automaticRelease, "GameEntityComponentParticleEffectInfo.spawnEffectAlongDir");
}

void removeAndDestroyEffect(hxGameEntityComponent* c, hxParticleEffect* effect) {
  hxParticleSystem* system = nullptr;
  hxGameEntityComponentParticleEffectInfo* info =
      infoOf(c, "GameEntityComponentParticleEffectInfo.removeAndDestroyEffect", &system);
  if (!info) return;
  bool held = false;
  for (hxParticleEffect* live : system->effects) held = held || (effect && live == effect);
  if (!held) {
    hxLogStub("script: GameEntityComponentParticleEffectInfo.removeAndDestroyEffect: the effect is not in the "
              "world's particle system\n");
    return;
  }
  system->removeEffect(effect);
  info->manager->destroyEffect(effect);
  hxFree(&info->manager->heap, effect);
}

const hxScriptFunction kFunctions[] = {
    {"spawnEffect", hxScriptFn<spawnEffect>},
    {"spawnEffectAlongDir", hxScriptFn<spawnEffectAlongDir>},
    {"removeAndDestroyEffect", hxScriptFn<removeAndDestroyEffect>},
};
const hxScriptClassDesc kInfo = hxScriptClassOf("GameEntityComponentParticleEffectInfo", kFunctions);

const hxScriptFallback kFallbacks[] = {
    {"spawnEffect", "null"},
    {"spawnEffectAlongDir", "null"},
    {"removeAndDestroyEffect", "none"},
};
static_assert(sizeof kFallbacks / sizeof kFallbacks[0] == sizeof kFunctions / sizeof kFunctions[0]);

}  // namespace

const hxScriptFallback* hxScriptParticleEffectInfoFallbacks(uint32_t* count) {
  *count = sizeof kFallbacks / sizeof kFallbacks[0];
  return kFallbacks;
}

hxScriptClass* hxScriptBindGameEntityComponentParticleEffectInfoCreate(hxScriptEngine* host) {
  return hxScriptNewBinder<hxScriptTableClass>(host, &kInfo);
}
