// hxGameEntityComponentParticleEffectInfo (TypeParticleEffectInfo): keeps one effect resource
// cached for the scripts, which spawn live effects of it into the entity's world. Its first
// property names the effect file; a file that is missing or refused leaves it inert (logged).
// It does not join the world, is not updated and saves nothing. Lives on the entity manager's
// heap like every component; used by the world's thread.
#pragma once
#include "engine/framework/component.h"

struct hxParticleEffectManager;
struct hxParticleEffectResource;

struct hxGameEntityComponentParticleEffectInfo final : hxGameEntityComponent {
  hxParticleEffectManager* manager = nullptr;
  hxParticleEffectResource* resource = nullptr;  // one cache reference, or null

  void init(hxGameEngineSystems* systems, hxHeap* heap, const uint64_t* values, const uint32_t* kinds,
            uint32_t count) override;
  void release(hxGameEngineSystems* systems, hxHeap* heap) override;
  // Takes over one cache reference the caller holds on resource, without touching the cache.
  void initFromResource(hxParticleEffectManager* effects, hxParticleEffectResource* shared);
};
