// The particle system's live effects: creation with its world, adding, prewarming, stepping,
// resetting, removing and freeing effects. The per-type emitter steps are in particle_system.cpp.
#include <cmath>
#include <new>

#include "engine/anim/anim_layers.h"
#include "engine/anim/anim_states.h"
#include "engine/anim/joint_remap.h"
#include "engine/core/log.h"
#include "engine/particles/particle_system.h"

namespace {

// Skeleton pointers for the effect-level joint remap; a model with more skeletons borrows a block
// from the system's heap for the call.
constexpr uint32_t kInlineSkeletons = 8;

// Builds the pointer array the joint remap takes, one entry per skeleton of the effect's model. Up
// to kInlineSkeletons entries live on the stack; above that they come from the heap, and the block
// is freed right after the remap, so nothing outlives the call.
void driveSkeletons(hxHeap* heap, hxParticleEffect* effect) {
  const hxParticleEffectResource* resource = effect->resource;
  const uint32_t count = resource->model.skeletonCount;
  hxSkeleton* inlinePointers[kInlineSkeletons];
  hxSkeleton** pointers = inlinePointers;
  if (count > kInlineSkeletons) {
    pointers = static_cast<hxSkeleton**>(hxAlloc(heap, sizeof(hxSkeleton*) * count));
    // When the block cannot be had, the remap is skipped for this call only and the skeletons are
    // left untouched; the next update tries again.
    if (!pointers) {
      hxLogStub("particles: out of memory to pose an effect's %u skeletons\n", count);
      return;
    }
  }
  for (uint32_t s = 0; s < count; ++s) pointers[s] = &effect->skeletons[s];
  hxApplyJointRemap(resource->jointRemap, resource->jointRemapCount, effect->animation, pointers, count);
  if (pointers != inlinePointers) hxFree(heap, pointers);
}

}  // namespace

hxParticleSystem* hxParticleSystem::create(hxParticleEffectManager* manager, hxGfxEngine* gfx, hxRenderScene* scene,
                                           hxAnimInstanceList* animations) {
  void* memory = hxAlloc(&manager->heap, sizeof(hxParticleSystem));
  if (!memory) {
    hxLogStub("particles: out of memory for a world's particle system\n");
    return nullptr;
  }
  // The system is built in place in the manager's heap block, so destroy must run the destructor
  // and hand the block back with hxFree. Both lists and the system itself draw on that same heap.
  auto* system = new (memory) hxParticleSystem();
  system->effects.heap = &manager->heap;
  system->commands.heap = &manager->heap;
  system->heap = &manager->heap;
  system->manager = manager;
  system->gfx = gfx;
  system->scene = scene;
  system->animations = animations;
  system->drawResources = manager;
  system->seed = 1;
  return system;
}

// Frees each listed effect through the manager and the heap without calling removeEffect, whose
// swap-removal would reorder the list under this loop; a null system is accepted.
void hxParticleSystem::destroy(hxParticleSystem* system) {
  if (!system) return;
  for (hxParticleEffect* effect : system->effects) {
    system->manager->destroyEffect(effect);
    hxFree(system->heap, effect);
  }
  // The heap pointer is read before the destructor runs, as members may not be read afterwards.
  hxHeap* heap = system->heap;
  system->~hxParticleSystem();  // both lists give their blocks back
  hxFree(heap, system);
}

void hxParticleSystem::removeParticleAnimations(hxParticleEmitter* emitter) {
  // Only mesh emitters carry per-particle animations. One is removed for each of the emitter's
  // count live particles, so this must run while count still holds that number.
  if (emitter->def->type != EmitterMesh || !emitter->mesh.animations) return;
  for (uint32_t i = 0; i < emitter->count; ++i) removeAnimation(emitter->mesh.animations[i]);
}

// Steps every emitter with the same copy of the effect's transform and returns 1 only when each
// emitter of a known type reports done. An emitter of another type is skipped and does not hold
// the effect open, so an effect with none of the known types reports 1 at once. With emission
// disabled, the emitters get 0 for spawning.
uint32_t hxParticleSystem::stepEffect(hxParticleEffect* effect, float dt) {
  const hxDualQuat transform = effect->transform;
  const uint32_t spawning = (effect->flags & ParticleEffectEmissionDisabled) ? 0 : 1;
  uint32_t finished = 1;
  for (uint32_t i = 0; i < effect->emitterCount; ++i) {
    hxParticleEmitter* emitter = &effect->emitters[i];
    uint32_t done;
    switch (emitter->def->type) {
      case EmitterBillboard:
        done = updateBillboardEmitter(emitter, transform, dt, spawning);
        break;
      case EmitterTrail:
        done = updateTrailEmitter(emitter, transform, dt, spawning);
        break;
      case EmitterMesh:
        done = updateMeshEmitter(emitter, transform, dt, spawning);
        break;
      default:
        continue;
    }
    if (!done) finished = 0;
  }
  return finished;
}

uint32_t hxParticleSystem::prewarmEffect(hxParticleEffect* effect, float seconds) {
  float t = seconds > 0.0f ? seconds : 0.0f;  // NaN too
  if (std::isinf(t)) {
    hxLogStub("particles: an endless prewarm time does no step\n");
    t = 0.0f;
  } else if (t > hxParticleMaxPrewarm) {
    hxLogStub("particles: a prewarm of %g s is cut to %g s\n", double(t), double(hxParticleMaxPrewarm));
    t = hxParticleMaxPrewarm;
  }
  // t / step lies in 0..10800 here, so the truncation is defined.
  const uint32_t steps = static_cast<uint32_t>(std::trunc(t / hxParticlePrewarmStep));
  uint32_t finished = 0;
  // Whole fixed steps run first, stopping at the first that ends the effect. For example, t of 2.5
  // steps runs two full steps and then a last step of half a step length for the remainder.
  for (uint32_t i = 0; i < steps && !finished; ++i) finished = stepEffect(effect, hxParticlePrewarmStep);
  const float remainder = t - static_cast<float>(steps) * hxParticlePrewarmStep;
  if (remainder > 0.0f && !finished) finished = stepEffect(effect, remainder);
  // The prewarm time is cleared once spent, whether or not the effect ended during it.
  effect->prewarmTime = 0.0f;
  return finished;
}

// Returns false only when the effect has been freed. That happens just for auto-released effects
// that either end during prewarm or cannot be listed; with autoRelease zero it returns true even
// when the list could not grow.
bool hxParticleSystem::addEffect(hxParticleEffect* effect, const hxDualQuat& world, uint8_t autoRelease) {
  hxParticlePlaceEmitters(effect, world);
  if (autoRelease) effect->flags |= ParticleEffectAutoRelease;
  // The animation must take prewarmTime before prewarmEffect runs, since that call zeroes it.
  if (effect->animation) registerAnimation(effect->animation, effect->prewarmTime);
  const uint32_t ended = prewarmEffect(effect, effect->prewarmTime);
  const bool listed = effects.pushBack(effect);
  if (!listed) hxLogStub("particles: the world's effect list cannot grow; the effect is not added\n");
  if (!autoRelease || (listed && !ended)) return true;
  // removeEffect also takes an effect that never got listed: its search finds nothing and only the
  // animations are removed.
  removeEffect(effect);
  manager->destroyEffect(effect);
  hxFree(heap, effect);
  return false;
}

// Animations go first, then the list entry, which the last entry replaces, so list order is not
// kept; the effect itself is not freed here.
void hxParticleSystem::removeEffect(hxParticleEffect* effect) {
  for (uint32_t i = 0; i < effect->emitterCount; ++i) removeParticleAnimations(&effect->emitters[i]);
  if (effect->animation) removeAnimation(effect->animation);
  for (uint64_t i = 0; i < effects.size; ++i) {
    if (effects[i] == effect) {
      effects.removeSwap(i);
      return;
    }
  }
}

void hxParticleSystem::update(float dt) {
  // Ended auto-release effects are gathered and freed after the loop, because removeEffect's swap
  // would reorder the list under the iteration; four fit inline.
  hxInlineArray<hxParticleEffect*, 4> released(heap);
  for (hxParticleEffect* effect : effects) {
    // Skeletons are posed from the effect's animation before the step, and only when the resource
    // has a joint remap and both the animation and the skeletons exist.
    if (effect->resource->jointRemapCount && effect->animation && effect->skeletons) driveSkeletons(heap, effect);
    if (!stepEffect(effect, dt)) continue;
    // An ended effect without auto-release stays listed with the Ended flag and is stepped again
    // on each update.
    effect->flags |= ParticleEffectEnded;
    if ((effect->flags & ParticleEffectAutoRelease) && !released.pushBack(effect))
      hxLogStub("particles: no room to note an ended effect; it goes at a later frame\n");
  }
  for (hxParticleEffect* effect : released) {
    removeEffect(effect);
    manager->destroyEffect(effect);
    hxFree(heap, effect);
  }
}

void hxParticleSystem::resetEffects() {
  hxInlineArray<hxParticleEffect*, 4> released(heap);
  for (hxParticleEffect* effect : effects) {
    if (effect->flags & ParticleEffectAutoRelease) {
      if (!released.pushBack(effect)) hxLogStub("particles: no room to note an effect to free; it stays\n");
      continue;
    }
    // Only effects with emission disabled and at least one emitter are rewound; all others are
    // left as they are.
    if (!(effect->flags & ParticleEffectEmissionDisabled) || effect->emitterCount == 0) continue;
    for (uint32_t i = 0; i < effect->emitterCount; ++i) {
      hxParticleEmitter* emitter = &effect->emitters[i];
      const hxParticleEmitterDef* def = emitter->def;
      switch (def->type) {
        case EmitterBillboard:
          emitter->billboard.spawnAccumulator = 0.0f;
          emitter->billboard.delay = def->billboard.startDelay;
          break;
        case EmitterTrail:
          emitter->trail.first = 0;
          emitter->trail.added = 0;
          emitter->trail.frame = 0.0f;
          break;
        case EmitterMesh:
          // The particle animations go while count still holds the live particle number; count is
          // cleared below.
          removeParticleAnimations(emitter);
          emitter->mesh.spawnAccumulator = 0.0f;
          emitter->mesh.delay = def->mesh.startDelay;
          break;
        default:
          break;
      }
      emitter->count = 0;
    }
    if (hxAnimLayersInstance* animation = effect->animation) {
      // The layers snap back by the prewarm time from the animation list's last update: a last
      // update of 12.0 and a prewarm of 2.0 snap them to 10.0. Without an animation list the base
      // is 0.
      const float t = (animations ? animations->lastUpdateTime : 0.0f) - effect->prewarmTime;
      for (uint32_t i = 0; i < animation->definition->layerCount; ++i)
        hxAnimStatesInstance::snapToState(animation->states[i], 0, t, 0.0f);
    }
    // The prewarm then runs again over the cleared emitters.
    prewarmEffect(effect, effect->prewarmTime);
  }
  for (hxParticleEffect* effect : released) {
    removeEffect(effect);
    manager->destroyEffect(effect);
    hxFree(heap, effect);
  }
}
