/*
 * Logs refusals from the inline node checks, naming the function. A null node or null data gets
 * its own message; otherwise the node's type is printed.
 */
#include "engine/scriptbind/anim_node_access.h"

#include "engine/core/log.h"

void hxScriptAnimNodeRefused(const hxAnimTreeNode* node, const char* what) {
  if (!node) hxLogStub("script: %s of a null node\n", what);
  else hxLogStub("script: %s of a node of type %u\n", what, node->type);
}

void hxScriptAnimDataRefused(const void* data, const char* what) {
  if (!data) hxLogStub("script: %s of null instance data\n", what);
  else hxLogStub("script: %s of instance data that is not the node's\n", what);
}
