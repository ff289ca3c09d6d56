// AnimTreeNodeDirectionalBlend: the direction of a directional blend node (plain or signed),
// set at once or approached at a blend speed, its weights, the direction last set, and its five
// inputs. Functions given a node accept directional blends only, with their own instance data;
// the instance-only getters check their instance data for null only. A refused call does nothing
// or answers 0, logged.
#include "engine/anim/anim_tree_nodes.h"
#include "engine/scriptbind/anim_node_access.h"
#include "engine/scriptbind/binding.h"

namespace {

using Node = hxAnimTreeNodeDirectionalBlend;
using Data = hxAnimDirectionalBlendData;

// Accepts the plain and the signed directional blend types; any other type, or null, is logged and
// gives null.
const Node* blendOf(const void* node, const char* what) {
  return static_cast<const Node*>(
      hxScriptAnimNode(node, hxAnimTreeNodeTypeDirectionalBlend, hxAnimTreeNodeTypeDirectionalBlendSigned, what));
}
// Gives the instance data only when the node passed the type check and the record begins with that
// node, so the cast to directional blend data rests on that check.
Data* dataOf(const void* node, void* data, const char* what) {
  return hxScriptAnimNodeData(blendOf(node, what), data, what) ? static_cast<Data*>(data) : nullptr;
}
// Null check only: the record's node is not compared, so any non-null instance data is read as
// directional blend data.
const Data* readable(const void* data, const char* what) {
  return hxScriptAnimData(data, what) ? static_cast<const Data*>(data) : nullptr;
}

void setInstanceWeight(hxAnimTreeNode* n, hxAnimNodeInstance* d, float x, float y) {
  if (Data* data = dataOf(n, d, "AnimTreeNodeDirectionalBlend.setInstanceWeight")) Node::setInstanceWeight(data, x, y);
}

// Moves toward x, y at the instance's blend speed instead of setting the direction at once;
// setInstanceBlendSpeed sets that speed.
void blendInstanceWeight(hxAnimTreeNode* n, hxAnimNodeInstance* d, float x, float y) {
  if (Data* data = dataOf(n, d, "AnimTreeNodeDirectionalBlend.blendInstanceWeight"))
    Node::blendInstanceWeight(data, x, y);
}

void setInstanceBlendSpeed(hxAnimTreeNode* n, hxAnimNodeInstance* d, float speed) {
  if (Data* data = dataOf(n, d, "AnimTreeNodeDirectionalBlend.setInstanceBlendSpeed"))
    Node::setInstanceBlendSpeed(data, speed);
}

// A refused record answers 0, which cannot be told apart from a real weight of 0.
float getInstanceWeightX(hxAnimNodeInstance* d) {
  const Data* data = readable(d, "AnimTreeNodeDirectionalBlend.getInstanceWeightX");
  return data ? Node::getInstanceWeightX(data) : 0.0f;
}

float getInstanceWeightY(hxAnimNodeInstance* d) {
  const Data* data = readable(d, "AnimTreeNodeDirectionalBlend.getInstanceWeightY");
  return data ? Node::getInstanceWeightY(data) : 0.0f;
}

// The direction last given to setInstanceWeight.
float getInstanceOriginalX(hxAnimNodeInstance* d) {
  // Read straight from the record's setX field, not through a Node accessor.
  const Data* data = readable(d, "AnimTreeNodeDirectionalBlend.getInstanceOriginalX");
  return data ? data->setX : 0.0f;
}

// The Y counterpart, read from setY.
float getInstanceOriginalY(hxAnimNodeInstance* d) {
  const Data* data = readable(d, "AnimTreeNodeDirectionalBlend.getInstanceOriginalY");
  return data ? data->setY : 0.0f;
}

// One body serves all five inputs, with the accessor as the template argument; every instance logs
// the same name, getChildNodeIdx, whichever input was asked for.
template <uint32_t (*Input)(const Node*)>
int32_t childNodeIdx(hxAnimTreeNode* n) {
  const Node* node = blendOf(n, "AnimTreeNodeDirectionalBlend.getChildNodeIdx");
  // A refused node answers 0, which is also an index that getNodeInstance accepts, so a caller
  // cannot tell a refusal from node 0 by the result alone.
  return node ? int32_t(Input(node)) : 0;
}

// The five child getters differ only in the accessor they pass to childNodeIdx.
const hxScriptFunction kFunctions[] = {
    {"setInstanceWeight", hxScriptFn<setInstanceWeight>},
    {"blendInstanceWeight", hxScriptFn<blendInstanceWeight>},
    {"setInstanceBlendSpeed", hxScriptFn<setInstanceBlendSpeed>},
    {"getInstanceWeightX", hxScriptFn<getInstanceWeightX>},
    {"getInstanceWeightY", hxScriptFn<getInstanceWeightY>},
    {"getInstanceOriginalX", hxScriptFn<getInstanceOriginalX>},
    {"getInstanceOriginalY", hxScriptFn<getInstanceOriginalY>},
    {"getChildNodeIdxForward", hxScriptFn<childNodeIdx<Node::getChildNodeIdxForward>>},
    {"getChildNodeIdxBackward", hxScriptFn<childNodeIdx<Node::getChildNodeIdxBackward>>},
    {"getChildNodeIdxLeft", hxScriptFn<childNodeIdx<Node::getChildNodeIdxLeft>>},
    {"getChildNodeIdxRight", hxScriptFn<childNodeIdx<Node::getChildNodeIdxRight>>},
    {"getChildNodeIdxCenter", hxScriptFn<childNodeIdx<Node::getChildNodeIdxCenter>>},
};
const hxScriptClassDesc kDirectionalBlend = hxScriptClassOf("AnimTreeNodeDirectionalBlend", kFunctions);

}  // namespace

hxScriptClass* hxScriptBindAnimTreeNodeDirectionalBlendCreate(hxScriptEngine* host) {
  return hxScriptNewBinder<hxScriptTableClass>(host, &kDirectionalBlend);
}
