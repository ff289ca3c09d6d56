// AnimTreeNodeClipPlayer: a clip player's notify times, local play time, start time and play
// speed. Functions given a node accept clip players only, with their own instance data; the
// play-speed getter checks its instance data for null only. A refused call does nothing or
// answers 0, logged.
#include "engine/anim/anim_clip.h"
#include "engine/anim/anim_tree_nodes.h"
#include "engine/core/log.h"
#include "engine/scriptbind/anim_node_access.h"
#include "engine/scriptbind/binding.h"

namespace {

using Node = hxAnimTreeNodeClipPlayer;
using Data = hxAnimClipPlayerData;

const Node* playerOf(const void* node, const char* what) {
  return static_cast<const Node*>(
      hxScriptAnimNode(node, hxAnimTreeNodeTypeClipPlayer, hxAnimTreeNodeTypeClipPlayer, what));
}
Data* dataOf(const void* node, void* data, const char* what) {
  return hxScriptAnimNodeData(playerOf(node, what), data, what) ? static_cast<Data*>(data) : nullptr;
}

// The name is the third argument; the second is not read.
float getNotifyTime(hxAnimTreeNode* n, hxScriptValue, const char* name) {
  const Node* node = playerOf(n, "AnimTreeNodeClipPlayer.getNotifyTime");
  if (node && !name) hxLogStub("script: AnimTreeNodeClipPlayer.getNotifyTime needs a notify name\n");
  return node && name ? Node::getNotifyTime(node, name) : 0.0f;
}

// A clip of length 0 answers 0.
float getInstanceDataCurrentPlayTime(hxAnimTreeNode* n, hxAnimNodeInstance* d) {
  const Data* data = dataOf(n, d, "AnimTreeNodeClipPlayer.getInstanceDataCurrentPlayTime");
  return data ? Node::getInstanceDataCurrentPlayTime(data) : 0.0f;
}

void setInstanceDataStartTime(hxAnimTreeNode* n, hxAnimNodeInstance* d, float startTime, float clockTime) {
  if (Data* data = dataOf(n, d, "AnimTreeNodeClipPlayer.setInstanceDataStartTime"))
    Node::setInstanceDataStartTime(data, startTime, clockTime);
}

float getInstanceDataClipPlaySpeed(hxAnimNodeInstance* d) {
  return hxScriptAnimData(d, "AnimTreeNodeClipPlayer.getInstanceDataClipPlaySpeed")
             ? Node::getInstanceDataClipPlaySpeed(static_cast<const Data*>(static_cast<const void*>(d)))
             : 0.0f;
}

void setInstanceDataClipPlaySpeed(hxAnimTreeNode* n, hxAnimNodeInstance* d, float speed) {
  if (Data* data = dataOf(n, d, "AnimTreeNodeClipPlayer.setInstanceDataClipPlaySpeed"))
    Node::setInstanceDataClipPlaySpeed(data, speed);
}

const hxScriptFunction kFunctions[] = {
    {"getNotifyTime", hxScriptFn<getNotifyTime>},
    {"getInstanceDataCurrentPlayTime", hxScriptFn<getInstanceDataCurrentPlayTime>},
    {"setInstanceDataStartTime", hxScriptFn<setInstanceDataStartTime>},
    {"getInstanceDataClipPlaySpeed", hxScriptFn<getInstanceDataClipPlaySpeed>},
    {"setInstanceDataClipPlaySpeed", hxScriptFn<setInstanceDataClipPlaySpeed>},
};
const hxScriptClassDesc kClipPlayer = hxScriptClassOf("AnimTreeNodeClipPlayer", kFunctions);

}  // namespace

hxScriptClass* hxScriptBindAnimTreeNodeClipPlayerCreate(hxScriptEngine* host) {
  return hxScriptNewBinder<hxScriptTableClass>(host, &kClipPlayer);
}
