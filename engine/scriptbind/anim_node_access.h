// The checks every animation-tree node class makes of what a script hands it: a node must be of
// one of the class's node types, and an instance-data record given with it must be that node's.
// A failed check is logged; the caller gives its empty result.
#pragma once
#include <cstdint>

#include "engine/anim/anim_tree.h"

// The node when it is one of the two types, else null (logged with what).
const hxAnimTreeNode* hxScriptAnimNode(const void* node, uint32_t type, uint32_t otherType, const char* what);
// True when node passed the type check and data is its instance data (every record begins with
// its node), else false (logged with what).
bool hxScriptAnimNodeData(const hxAnimTreeNode* node, const void* data, const char* what);
// True when the instance-only getters can read data, else false (logged with what).
bool hxScriptAnimData(const void* data, const char* what);
