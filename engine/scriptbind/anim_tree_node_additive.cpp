// AnimTreeNodeAdditive: the weight of an additive node (plain or synchronised) and its two
// inputs, base and additive. Every function accepts additive nodes only, with their own instance
// data; a refused call does nothing or answers 0, logged.
#include "engine/anim/anim_tree_nodes.h"
#include "engine/scriptbind/anim_node_access.h"
#include "engine/scriptbind/binding.h"

namespace {

using Node = hxAnimTreeNodeAdditive;

const Node* additiveOf(const void* node, const char* what) {
  return static_cast<const Node*>(
      hxScriptAnimNode(node, hxAnimTreeNodeTypeAdditive, hxAnimTreeNodeTypeAdditiveSynchronised, what));
}

void setInstanceWeight(hxAnimTreeNode* n, hxAnimNodeInstance* d, float weight) {
  const char* what = "AnimTreeNodeAdditive.setInstanceWeight";
  if (hxScriptAnimNodeData(additiveOf(n, what), d, what)) Node::setInstanceWeight(d, weight);
}

void setInstanceInterpolatedWeight(hxAnimTreeNode* n, hxAnimNodeInstance* d, float weight) {
  const char* what = "AnimTreeNodeAdditive.setInstanceInterpolatedWeight";
  if (hxScriptAnimNodeData(additiveOf(n, what), d, what)) Node::setInstanceInterpolatedWeight(d, weight);
}

int32_t getChildNodeIdx0(hxAnimTreeNode* n) {
  const Node* node = additiveOf(n, "AnimTreeNodeAdditive.getChildNodeIdx0");
  return node ? int32_t(Node::getChildNodeIdx0(node)) : 0;
}

int32_t getChildNodeIdx1(hxAnimTreeNode* n) {
  const Node* node = additiveOf(n, "AnimTreeNodeAdditive.getChildNodeIdx1");
  return node ? int32_t(Node::getChildNodeIdx1(node)) : 0;
}

const hxScriptFunction kFunctions[] = {
    {"setInstanceWeight", hxScriptFn<setInstanceWeight>},
    {"setInstanceInterpolatedWeight", hxScriptFn<setInstanceInterpolatedWeight>},
    {"getChildNodeIdx0", hxScriptFn<getChildNodeIdx0>},
    {"getChildNodeIdx1", hxScriptFn<getChildNodeIdx1>},
};
const hxScriptClassDesc kAdditive = hxScriptClassOf("AnimTreeNodeAdditive", kFunctions);

}  // namespace

hxScriptClass* hxScriptBindAnimTreeNodeAdditiveCreate(hxScriptEngine* host) {
  return hxScriptNewBinder<hxScriptTableClass>(host, &kAdditive);
}
