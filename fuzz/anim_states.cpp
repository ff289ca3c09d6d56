// State files, read through the state-set cache from the drive with their trees and clips (the
// seeds' files, written to the drive once). A set that is read gets an instance that is faded,
// changed, snapped, re-triggered, stepped and evaluated: what the reader accepts must keep every
// state operation in bounds.
#include <vector>

#include "engine/anim/anim_engine.h"
#include "engine/anim/anim_states.h"
#include "fuzz/support.h"

namespace {

void drive(hxAnimEngine* e, hxAnimStatesInstance* instance) {
  const hxAnimStatesDefinition* set = instance->definition;
  std::vector<hxDualQuat> pose(set->jointCount + 1u);
  const uint32_t last = set->stateCount - 1u;
  float t = 0.0f;
  for (int round = 0; round < 3; ++round) {
    hxAnimStatesInstance::fadeToState(instance, set->nameHashes[last], t, round == 1);
    hxAnimStatesInstance::step(instance, t += 0.1f);
    hxAnimStatesInstance::addDynamicTreeInstance(instance, set->nameHashes[0], t);
    hxAnimStatesInstance::stepInterpolated(instance, t + 0.05f);
    hxAnimStatesInstance::evaluate(instance, &e->scratch, t, pose.data());
    hxAnimStatesInstance::evaluateInterpolated(instance, &e->scratch, t + 0.05f, pose.data());
    hxAnimStatesInstance::fadeToState(instance, set->nameHashes[0], t, false);
    hxAnimStatesInstance::step(instance, t += 0.3f);
    hxAnimStatesInstance::evaluate(instance, &e->scratch, t, pose.data());
  }
  hxAnimStatesInstance::snapToState(instance, int32_t(last), t, 0.5f);
  hxAnimStatesInstance::changeToState(instance, 0, t + 1.0f);
  hxAnimStatesInstance::setPlaySpeed(instance, 0.0f);
  hxAnimStatesInstance::fadeToState(instance, set->nameHashes[last], t + 2.0f, true);
  hxAnimStatesInstance::step(instance, t + 3.0f);
  hxAnimStatesInstance::evaluate(instance, &e->scratch, t + 3.0f, pose.data());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  hxAnimEngine* e = fuzzAnimEngine();
  fuzzContent().write("engine/fuzz.states", data, size);
  hxAnimStatesDefinition* set = hxAnimEngine::getAnimStates(&e->stateSetCache, "engine/fuzz.states");
  if (!set) return 0;
  hxAnimStatesInstance instance;
  if (hxAnimStatesInstance::init(&e->stateSetCache, set, &instance)) {
    drive(e, &instance);
    hxAnimStatesInstance::destroy(&instance);
  }
  hxAnimEngine::releaseAnimStates(&e->stateSetCache, set);
  return 0;
}
