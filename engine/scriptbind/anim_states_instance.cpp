// AnimStatesInstance: one layer's state machine as scripts see it: state changes by name or
// index, dynamic tree instances, and the tree instances of each state. States are named by the
// signed FNV-1a of their names; a name of no state, and an index outside the counts, is ignored
// by the state operations (logged) and answers null, 0 or -1. A null instance, or a name that is
// no string, gives the same empty results, logged.
#include "engine/anim/anim_states.h"
#include "engine/core/log.h"
#include "engine/scriptbind/binding.h"

namespace {

using Instance = hxAnimStatesInstance;

Instance* instanceOf(Instance* instance, const char* what) {
  if (!instance) hxLogStub("script: AnimStatesInstance.%s of a null instance\n", what);
  return instance;
}

// The instance when both it and the name are present, else null (logged).
Instance* namedOf(Instance* instance, const char* name, const char* what) {
  Instance* states = instanceOf(instance, what);
  if (states && !name) hxLogStub("script: AnimStatesInstance.%s needs a state name\n", what);
  return name ? states : nullptr;
}

hxAnimTreeInstance* addDynamicTreeInstance(hxAnimStatesInstance* i, const char* name, float t) {
  Instance* instance = namedOf(i, name, "addDynamicTreeInstance");
  return instance ? Instance::addDynamicTreeInstance(instance, name, t) : nullptr;
}

void fadeToState(hxAnimStatesInstance* i, const char* name, float t, bool restart) {
  if (Instance* instance = namedOf(i, name, "fadeToState")) Instance::fadeToState(instance, name, t, restart);
}

void changeToState(hxAnimStatesInstance* i, const char* name, float t) {
  if (Instance* instance = namedOf(i, name, "changeToState")) Instance::changeToState(instance, name, t);
}

void changeToStateByIdx(hxAnimStatesInstance* i, int32_t state, float t) {
  if (Instance* instance = instanceOf(i, "changeToStateByIdx")) Instance::changeToState(instance, state, t);
}

void snapToState(hxAnimStatesInstance* i, const char* name, float t, float position) {
  if (Instance* instance = namedOf(i, name, "snapToState")) Instance::snapToState(instance, name, t, position);
}

hxAnimTreeInstance* getAnimTree(hxAnimStatesInstance* i, const char* name) {
  const Instance* instance = namedOf(i, name, "getAnimTree");
  return instance ? Instance::getAnimTree(instance, name) : nullptr;
}

uint32_t getNumAnimTree(hxAnimStatesInstance* i, const char* name) {
  const Instance* instance = namedOf(i, name, "getNumAnimTree");
  return instance ? Instance::getNumAnimTree(instance, name) : 0;
}

int32_t getAnimTreeIdx(hxAnimStatesInstance* i, const char* name) {
  const Instance* instance = namedOf(i, name, "getAnimTreeIdx");
  return instance ? Instance::getAnimTreeIdx(instance, name) : -1;
}

uint32_t getNumAnimTreeByIdx(hxAnimStatesInstance* i, int32_t state) {
  const Instance* instance = instanceOf(i, "getNumAnimTreeByIdx");
  return instance ? Instance::getNumAnimTreeByIdx(instance, state) : 0;
}

hxAnimTreeInstance* getAnimTreeByIdx(hxAnimStatesInstance* i, int32_t state, int32_t tree) {
  const Instance* instance = instanceOf(i, "getAnimTreeByIdx");
  if (!instance) return nullptr;
  hxAnimTreeInstance* found = tree >= 0 ? Instance::getAnimTreeByIdx(instance, state, uint32_t(tree)) : nullptr;
  if (!found) hxLogStub("script: AnimStatesInstance.getAnimTreeByIdx has no tree %d of state %d\n", tree, state);
  return found;
}

float getAnimTreeClipLength(hxAnimStatesInstance* i, const char* name) {
  const Instance* instance = namedOf(i, name, "getAnimTreeClipLength");
  return instance ? Instance::getAnimTreeClipLength(instance, name) : 0.0f;
}

const hxScriptFunction kFunctions[] = {
    {"addDynamicTreeInstance", hxScriptFn<addDynamicTreeInstance>},
    {"fadeToState", hxScriptFn<fadeToState>},
    {"changeToState", hxScriptFn<changeToState>},
    {"changeToStateByIdx", hxScriptFn<changeToStateByIdx>},
    {"snapToState", hxScriptFn<snapToState>},
    {"getAnimTree", hxScriptFn<getAnimTree>},
    {"getNumAnimTree", hxScriptFn<getNumAnimTree>},
    {"getAnimTreeIdx", hxScriptFn<getAnimTreeIdx>},
    {"getNumAnimTreeByIdx", hxScriptFn<getNumAnimTreeByIdx>},
    {"getAnimTreeByIdx", hxScriptFn<getAnimTreeByIdx>},
    {"getAnimTreeClipLength", hxScriptFn<getAnimTreeClipLength>},
};
const hxScriptClassDesc kAnimStatesInstance = hxScriptClassOf("AnimStatesInstance", kFunctions);

}  // namespace

hxScriptClass* hxScriptBindAnimStatesInstanceCreate(hxScriptEngine* host) {
  return hxScriptNewBinder<hxScriptTableClass>(host, &kAnimStatesInstance);
}
