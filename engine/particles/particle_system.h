// The particle system of a world and the per-type emitter steps: ageing, moving, removing and
// spawning particles and trail points, with one random generator per system so a world replays
// the same particles. Steps allocate nothing and run on the thread that runs the world update.
#pragma once
#include <cstdint>

#include "engine/core/geometry.h"
#include "engine/core/inline_array.h"
#include "engine/particles/particle_effect.h"

struct hxAnimInstanceList;
struct hxRenderScene;

struct hxParticleSystem {
  hxInlineArray<hxParticleEffect*, 1> effects;  // the live effects, in no order
  hxHeap* heap = nullptr;
  hxParticleEffectManager* manager = nullptr;
  hxGfxEngine* gfx = nullptr;
  hxRenderScene* scene = nullptr;
  hxAnimInstanceList* animations = nullptr;
  hxParticleEffectManager* drawResources = nullptr;
  uint32_t seed = 1;  // the random generator's state

  // A draw in 0..1 (both reachable) from the system's generator.
  float random();
  // a + r x (b - a) for one draw r.
  float random(float a, float b) { return a + random() * (b - a); }

  // One step of a billboard or trail emitter under the effect's transform. Non-zero when the
  // emitter has finished: nothing live and no further emission in this step.
  uint32_t updateBillboardEmitter(hxParticleEmitter* emitter, const hxDualQuat& effectTransform, float dt,
                                  uint32_t spawning);
  uint32_t updateTrailEmitter(hxParticleEmitter* emitter, const hxDualQuat& effectTransform, float dt,
                              uint32_t spawning);
};


// The emitter's world transform: effect x attach joint (when attached) x local transform.
hxDualQuat hxParticleEmitterTransform(const hxParticleEmitter& emitter, const hxDualQuat& effectTransform);
