#include "engine/scriptbind/anim_node_access.h"

#include "engine/core/log.h"

const hxAnimTreeNode* hxScriptAnimNode(const void* node, uint32_t type, uint32_t otherType, const char* what) {
  const auto* head = static_cast<const hxAnimTreeNode*>(node);
  if (!head) {
    hxLogStub("script: %s of a null node\n", what);
    return nullptr;
  }
  if (head->type != type && head->type != otherType) {
    hxLogStub("script: %s of a node of type %u\n", what, head->type);
    return nullptr;
  }
  return head;
}

bool hxScriptAnimNodeData(const hxAnimTreeNode* node, const void* data, const char* what) {
  if (!node) return false;
  if (!data || *static_cast<const hxAnimTreeNode* const*>(data) != node) {
    hxLogStub("script: %s of instance data that is not the node's\n", what);
    return false;
  }
  return true;
}

bool hxScriptAnimData(const void* data, const char* what) {
  if (!data) hxLogStub("script: %s of null instance data\n", what);
  return data != nullptr;
}
