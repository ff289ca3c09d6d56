// AnimTreeNodeLerp: the weight of a lerp node (plain or synchronised) and its two inputs.
// Functions given a node accept lerp nodes only, with their own instance data; the weight getter
// checks its instance data for null only. A refused call does nothing or answers 0, logged.
#include "engine/anim/anim_tree_nodes.h"
#include "engine/scriptbind/anim_node_access.h"
#include "engine/scriptbind/binding.h"

namespace {

using Node = hxAnimTreeNodeLerp;

const Node* lerpOf(const void* node, const char* what) {
  return static_cast<const Node*>(
      hxScriptAnimNode(node, hxAnimTreeNodeTypeLerp, hxAnimTreeNodeTypeLerpSynchronised, what));
}

float getInstanceWeight(hxAnimNodeInstance* d) {
  return hxScriptAnimData(d, "AnimTreeNodeLerp.getInstanceWeight") ? Node::getInstanceWeight(d) : 0.0f;
}

void setInstanceWeight(hxAnimTreeNode* n, hxAnimNodeInstance* d, float weight) {
  if (hxScriptAnimNodeData(lerpOf(n, "AnimTreeNodeLerp.setInstanceWeight"), d, "AnimTreeNodeLerp.setInstanceWeight"))
    Node::setInstanceWeight(d, weight);
}

void setInstanceInterpolatedWeight(hxAnimTreeNode* n, hxAnimNodeInstance* d, float weight) {
  const char* what = "AnimTreeNodeLerp.setInstanceInterpolatedWeight";
  if (hxScriptAnimNodeData(lerpOf(n, what), d, what)) Node::setInstanceInterpolatedWeight(d, weight);
}

int32_t getChildNodeIdx0(hxAnimTreeNode* n) {
  const Node* node = lerpOf(n, "AnimTreeNodeLerp.getChildNodeIdx0");
  return node ? int32_t(Node::getChildNodeIdx0(node)) : 0;
}

int32_t getChildNodeIdx1(hxAnimTreeNode* n) {
  const Node* node = lerpOf(n, "AnimTreeNodeLerp.getChildNodeIdx1");
  return node ? int32_t(Node::getChildNodeIdx1(node)) : 0;
}

const hxScriptFunction kFunctions[] = {
    {"getInstanceWeight", hxScriptFn<getInstanceWeight>},
    {"setInstanceWeight", hxScriptFn<setInstanceWeight>},
    {"setInstanceInterpolatedWeight", hxScriptFn<setInstanceInterpolatedWeight>},
    {"getChildNodeIdx0", hxScriptFn<getChildNodeIdx0>},
    {"getChildNodeIdx1", hxScriptFn<getChildNodeIdx1>},
};
const hxScriptClassDesc kLerp = hxScriptClassOf("AnimTreeNodeLerp", kFunctions);

}  // namespace

hxScriptClass* hxScriptBindAnimTreeNodeLerpCreate(hxScriptEngine* host) {
  return hxScriptNewBinder<hxScriptTableClass>(host, &kLerp);
}
