// Effect files from their image: a file the parser accepts becomes a resource (its textures,
// models and animations left out, as when they are missing) from which a live effect is
// created, placed and destroyed, so what the parser accepts must keep every array the effect
// sizes by it in bounds.
#include <cstring>
#include <vector>

#include "engine/particles/particle_effect.h"
#include "fuzz/support.h"

namespace {

hxParticleEffectManager* fuzzEffects() {
  static hxParticleEffectManager* manager = [] {
    static std::vector<uint8_t> region(2u << 20);
    auto* m = new hxParticleEffectManager;
    if (!m->createHeap(region.data(), region.size())) std::abort();
    m->animEngine = fuzzAnimEngine();
    return m;
  }();
  return manager;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hxParticleEffectManager* m = fuzzEffects();
  hxParticleEffectFile file;
  if (!hxParseParticleEffectFile(&m->heap, data, size, "fuzz.fx", m->heapBytes, &file)) return 0;
  hxParticleEffectResource resource = {};
  resource.emitters = file.emitters;
  resource.emitterCount = file.emitterCount;
  resource.prewarmTime = file.prewarmTime;
  hxParticleEffect effect;
  if (m->createEffect(&resource, &effect)) {
    hxParticlePlaceEmitters(&effect, {{0, 0, 0, 1}, {1, 2, 3, 0}});
    m->destroyEffect(&effect);
  }
  hxFreeParticleEffectFile(&m->heap, &file);
  return 0;
}
