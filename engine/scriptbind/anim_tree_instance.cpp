// AnimTreeInstance: finding the nodes of a tree instance and their instance data, by index or by
// node name (compared by FNV-1a hash only). A null instance, a name that is no string, or an
// index outside the tree's nodes gives null or -1, logged.
#include "engine/anim/anim_tree.h"
#include "engine/core/log.h"
#include "engine/scriptbind/binding.h"

namespace {

using Instance = hxAnimTreeInstance;

Instance* instanceOf(Instance* instance, const char* what) {
  if (!instance) hxLogStub("script: AnimTreeInstance.%s of a null instance\n", what);
  return instance;
}

void* getNodeInstance(hxAnimTreeInstance* i, int32_t index) {
  const Instance* instance = instanceOf(i, "getNodeInstance");
  if (!instance) return nullptr;
  if (index < 0 || index >= int32_t(instance->tree->nodeCount)) {
    hxLogStub("script: AnimTreeInstance.getNodeInstance has no node %d\n", index);
    return nullptr;
  }
  return Instance::getNodeInstance(instance, index);
}

hxAnimTreeNode* getNode(hxAnimTreeInstance* i, int32_t index) {
  const Instance* instance = instanceOf(i, "getNode");
  hxAnimTreeNode* node = instance ? Instance::getNode(instance, index) : nullptr;
  if (instance && !node) hxLogStub("script: AnimTreeInstance.getNode has no node %d\n", index);
  return node;
}

int32_t getNodeIdx(hxAnimTreeInstance* i, const char* name) {
  const Instance* instance = instanceOf(i, "getNodeIdx");
  if (instance && !name) hxLogStub("script: AnimTreeInstance.getNodeIdx needs a node name\n");
  return instance && name ? Instance::getNodeIdx(instance, name) : -1;
}

const hxScriptFunction kFunctions[] = {
    {"getNodeInstance", hxScriptFn<getNodeInstance>},
    {"getNode", hxScriptFn<getNode>},
    {"getNodeIdx", hxScriptFn<getNodeIdx>},
};
const hxScriptClassDesc kAnimTreeInstance = hxScriptClassOf("AnimTreeInstance", kFunctions);

}  // namespace

hxScriptClass* hxScriptBindAnimTreeInstanceCreate(hxScriptEngine* host) {
  return hxScriptNewBinder<hxScriptTableClass>(host, &kAnimTreeInstance);
}
