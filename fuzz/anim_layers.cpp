// Layer files, read through the layer-set cache from the drive with their state sets, trees and
// clips (the seeds' files, written to the drive once). A set that is read gets an instance in a
// list that is stepped, evaluated, interpolated and asked for notifies, with its layer weights
// changed between steps: what the reader accepts must keep every layer operation in bounds.

#include "engine/anim/anim_engine.h"
#include "engine/anim/anim_layers.h"
#include "engine/anim/anim_states.h"
#include "fuzz/support.h"

namespace {

void ignoreNotify(const hxAnimClip*, float, uint32_t, void*) {}

void drive(hxAnimEngine* e, hxAnimLayersInstance* instance) {
  hxAnimInstanceList* list = hxAnimInstanceList::create(&e->heap, &e->scratch, nullptr);
  if (!list) return;
  hxAnimInstanceList::add(list, instance);
  hxAnimLayersInstance::setNotifyCallback(instance, ignoreNotify, nullptr);
  const uint32_t layers = hxAnimLayersInstance::getNumOfLayers(instance);
  float t = 0.0f;
  for (int round = 0; round < 4; ++round) {
    hxAnimInstanceList::update(list, t += 0.25f);
    hxAnimInstanceList::updateInterpolated(list, t + 0.1f);
    hxAnimStatesInstance* layer = hxAnimLayersInstance::getLayer(instance, uint32_t(round) % layers);
    hxAnimStatesInstance::fadeToState(layer, layer->definition->nameHashes[layer->definition->stateCount - 1u], t,
                                      round == 2);
    hxAnimLayersInstance::setLayerWeight(instance, uint32_t(round) % layers, round == 1 ? 0.0f : 0.5f);
  }
  for (uint32_t j = 0; j < hxAnimLayersInstance::getNumOfTransform(instance); ++j)
    hxAnimLayersInstance::getTransform(instance, j);
  hxAnimInstanceList::remove(list, instance);
  hxAnimInstanceList::destroy(list);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hxAnimEngine* e = fuzzAnimEngine();
  fuzzContent().write("engine/fuzz.layers", data, size);
  hxAnimLayersDefinition* set = hxAnimEngine::getAnimLayers(&e->layersCache, "engine/fuzz.layers");
  if (!set) return 0;
  hxAnimLayersInstance instance;
  if (hxAnimLayersInstance::create(&e->layersCache, set, &instance)) {
    drive(e, &instance);
    hxAnimLayersInstance::destroy(&e->layersCache, &instance);
  }
  hxAnimEngine::releaseAnimLayers(&e->layersCache, set);
  return 0;
}
