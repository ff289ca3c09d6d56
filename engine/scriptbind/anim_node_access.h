// The checks every animation-tree node class makes of what a script hands it: a node must be of
// one of the class's node types, and an instance-data record given with it must be that node's.
// A failed check is logged; the caller gives its empty result. The checks are inline, their
// logging is not.
#pragma once
#include <cstdint>

#include "engine/anim/anim_tree.h"

// The logging of a failed check (what names the function).
void hxScriptAnimNodeRefused(const hxAnimTreeNode* node, const char* what);
void hxScriptAnimDataRefused(const void* data, const char* what);

// The node when it is one of the two types, else null (logged).
inline const hxAnimTreeNode* hxScriptAnimNode(const void* node, uint32_t type, uint32_t otherType, const char* what) {
  const auto* head = static_cast<const hxAnimTreeNode*>(node);
  if (head && (head->type == type || head->type == otherType)) return head;
  hxScriptAnimNodeRefused(head, what);
  return nullptr;
}
// True when node passed the type check and data is its instance data (every record begins with
// its node), else false (logged unless the node was refused already).
inline bool hxScriptAnimNodeData(const hxAnimTreeNode* node, const void* data, const char* what) {
  if (!node) return false;
  if (data && *static_cast<const hxAnimTreeNode* const*>(data) == node) return true;
  hxScriptAnimDataRefused(data, what);
  return false;
}
// True when the instance-only getters can read data, else false (logged).
inline bool hxScriptAnimData(const void* data, const char* what) {
  if (data) return true;
  hxScriptAnimDataRefused(data, what);
  return false;
}
