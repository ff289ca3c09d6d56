// The two behaviour-tree node types that call Lua: TaskScript, a leaf whose work a script class
// does, and DecoratorScript, a decorator whose test and reactions are script functions. A node's
// type data names a script file (u32 length L with its NUL, then the path padded to 4 bytes); the
// node holds one use of the file for as long as the tree lives, and each tree instance makes its
// own instance of the class named after the file. Which functions a class defines is tested once
// per tree instance. Every call into Lua is protected: an error counts as the call returning
// nothing. A class that cannot be instantiated leaves the node inert in that instance (a task then
// fails at its first tick, a decorator passes its child through). One thread at a time.
#pragma once
#include "engine/script/behavior_tree.h"

// The script types' create and construct. Construct needs the host of the context's engine
// systems and refuses type data whose length is outside 1..256, lacks its NUL at L - 1 or does
// not fit the record, and a decorator without a child.
hxAiBehaviorTreeNode* hxAiBehaviorTreeCreateTaskScript(hxHeap* heap, uint32_t childCount);
uint32_t hxAiBehaviorTreeConstructTaskScript(hxHeap* heap, hxAiBehaviorTreeNode* node, const uint8_t* typeData,
                                             uint64_t available, const uint32_t* childIndices, uint32_t childCount,
                                             hxGameEngineSystems* context);
hxAiBehaviorTreeNode* hxAiBehaviorTreeCreateDecoratorScript(hxHeap* heap, uint32_t childCount);
uint32_t hxAiBehaviorTreeConstructDecoratorScript(hxHeap* heap, hxAiBehaviorTreeNode* node, const uint8_t* typeData,
                                                  uint64_t available, const uint32_t* childIndices,
                                                  uint32_t childCount, hxGameEngineSystems* context);

// Registers "DecoratorScript", then "TaskScript", with the manager.
void hxAiBehaviorTreeRegisterScriptNodeTypes(hxAiBehaviorTreeManager* manager);
