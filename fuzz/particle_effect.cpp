// Effect files read through the effect manager's cache from the drive "engine" (each input is
// served from memory), with what they name fetched from the real texture, model and layer-set
// caches (the seeds name a texture, a model of two skeletons and a layer set that are on the
// drive, fuzzParticleEffectFiles). A resource that is read becomes a live effect (unless it asks
// for more skinned mesh slots than kMaxLiveSkinnedSlots) that is
// created, placed and destroyed, before the last reference is released: what the reader accepts
// must keep every array the effect sizes by it, every joint it resolves and every animation
// instance it makes in bounds.
#include <cstdlib>

#include "engine/anim/anim_engine.h"
#include "engine/particles/particle_effect.h"
#include "engine/render/gfx_engine.h"
#include "fuzz/seeds.h"
#include "fuzz/support.h"

namespace {

constexpr char kInput[] = "engine/fuzz/input.fx";

struct FuzzEffects {
  static constexpr uint64_t kHeapA = 16u << 20, kHeapB = 2u << 20, kFrame = 4u << 20, kEffects = 2u << 20;
  void* regions[4] = {std::aligned_alloc(64, kHeapA), std::aligned_alloc(64, kHeapB), std::aligned_alloc(64, kFrame),
                      std::aligned_alloc(64, kEffects)};
  hxGfxEngine gfx;
  hxParticleEffectManager manager;
  hxModel model;
};

hxParticleEffectManager* fuzzEffects() {
  static FuzzEffects* effects = [] {
    FuzzContent& content = fuzzContent();
    hxAnimEngine* anim = fuzzAnimEngine();  // writes the layer seeds' state sets, trees and clips
    for (const FuzzSeed& file : fuzzParticleEffectFiles()) content.write(file.name, file.bytes.data(), file.bytes.size());
    auto* e = new FuzzEffects;
    if (!e->gfx.init(nullptr, &content.files, e->regions[0], FuzzEffects::kHeapA, e->regions[1],
                     FuzzEffects::kHeapB, e->regions[2], FuzzEffects::kFrame, 2))
      std::abort();
    if (!e->manager.createHeap(e->regions[3], FuzzEffects::kEffects)) std::abort();
    e->manager.gfx = &e->gfx;
    e->manager.animEngine = anim;
    e->manager.fileSystem = &content.files;
    // What the seeds name stays loaded: an input pays for its own file, not for reading the
    // texture, the model and the layer set again each time the last effect lets them go.
    if (!e->gfx.textureCache.get(kFuzzEffectTexture) || !e->gfx.models.get(&e->model, kFuzzEffectModel) ||
        !hxAnimEngine::getAnimLayers(&anim->layersCache, kFuzzEffectLayers))
      std::abort();
    return e;
  }();
  return &effects->manager;
}

// Each slot of a mesh emitter with an animation or a skinned model carries its own animation
// instance and copy of the skeletons, so an effect asking for tens of thousands of them spends
// its time growing and releasing heaps (seconds per input, up to the fuzz job's time-out) and
// says nothing more about the reader than a few dozen do. Such an effect is read, checked and
// released, but not made live.
constexpr uint32_t kMaxLiveSkinnedSlots = 64;

uint32_t skinnedSlots(const hxParticleEffectResource* resource) {
  uint32_t slots = 0;
  for (uint32_t i = 0; i < resource->emitterCount; ++i) {
    const hxParticleEmitterDef& def = resource->emitters[i];
    if (def.type == EmitterMesh && (def.mesh.animation || def.mesh.model.skeletonCount)) slots += def.maxParticles;
  }
  return slots;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hxParticleEffectManager* m = fuzzEffects();
  fuzzContent().serve(kInput, data, size);
  hxParticleEffectResource* resource = m->acquireEffect(kInput);
  if (!resource) return 0;
  hxParticleEffect effect;
  if (skinnedSlots(resource) <= kMaxLiveSkinnedSlots && m->createEffect(resource, &effect)) {
    hxParticlePlaceEmitters(&effect, {{0, 0, 0, 1}, {1, 2, 3, 0}});
    m->destroyEffect(&effect);
  }
  m->releaseEffect(resource);
  return 0;
}
