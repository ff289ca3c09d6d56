// The shared node behaviours (task, decorator, ordered composite) that node types are built
// from, and the table of the 25 built-in types in their registration order. A type's record is
// the base node followed by its own fields; the behaviours below read only those fields, so a
// type that reuses one of them starts its record with the matching layout.
#pragma once
#include "engine/script/behavior_tree.h"

// A decorator's record: its one child (the first of the file's list), then the type's fields.
struct hxAiBehaviorTreeDecorator : hxAiBehaviorTreeNode {
  uint32_t child;
};

// Instance data of every decorator; the first word is the child-running flag: set exactly while
// the child has been entered and has not exited.
struct hxAiBehaviorTreeDecoratorData {
  uint32_t childRunning;
  uint32_t wait;
  uint32_t activeOrCount;  // the waiting flag, or the loop's iterations
  float stamp;
};

// Calls on the node at index with its instance data in call.instance.
inline bool hxAiBehaviorTreeCanExecute(const hxAiBehaviorTreeCall& call, uint32_t index) {
  hxAiBehaviorTreeNode* node = call.nodes[index];
  return node->ops->canExecute(node, call.instance->instanceData[index], call);
}
inline bool hxAiBehaviorTreeEnter(const hxAiBehaviorTreeCall& call, uint32_t index) {
  hxAiBehaviorTreeNode* node = call.nodes[index];
  return node->ops->onEnter(node, call.instance->instanceData[index], call);
}
inline void hxAiBehaviorTreeExit(const hxAiBehaviorTreeCall& call, uint32_t index) {
  hxAiBehaviorTreeNode* node = call.nodes[index];
  node->ops->onExit(node, call.instance->instanceData[index], call);
}
inline bool hxAiBehaviorTreeIsRunning(const hxAiBehaviorTreeCall& call, uint32_t index) {
  hxAiBehaviorTreeNode* node = call.nodes[index];
  return node->ops->isRunning(node, call.instance->instanceData[index], call);
}

// Task behaviour: a leaf, active from its entry to its exit.
bool hxAiBehaviorTreeTaskCanExecute(hxAiBehaviorTreeNode* node, void* data, const hxAiBehaviorTreeCall& call);
bool hxAiBehaviorTreeTaskOnEnter(hxAiBehaviorTreeNode* node, void* data, const hxAiBehaviorTreeCall& call);
void hxAiBehaviorTreeTaskOnExit(hxAiBehaviorTreeNode* node, void* data, const hxAiBehaviorTreeCall& call);
hxExecutionStatus hxAiBehaviorTreeTaskOnChildExit(hxAiBehaviorTreeNode* node, void* data,
                                                  const hxAiBehaviorTreeCall& call, uint32_t childIndex,
                                                  hxExecutionStatus childStatus);
bool hxAiBehaviorTreeTaskIsRunning(hxAiBehaviorTreeNode* node, void* data, const hxAiBehaviorTreeCall& call);

// Decorator behaviour over hxAiBehaviorTreeDecorator records with hxAiBehaviorTreeDecoratorData.
void* hxAiBehaviorTreeDecoratorAlloc(hxAiBehaviorTreeNode* node, hxHeap* heap);
void hxAiBehaviorTreeDecoratorInit(hxAiBehaviorTreeNode* node, hxHeap* heap, void* data);
void hxAiBehaviorTreeDecoratorRelease(hxAiBehaviorTreeNode* node, hxHeap* heap, void* data);
bool hxAiBehaviorTreeDecoratorOnEnter(hxAiBehaviorTreeNode* node, void* data, const hxAiBehaviorTreeCall& call);
void hxAiBehaviorTreeDecoratorOnExit(hxAiBehaviorTreeNode* node, void* data, const hxAiBehaviorTreeCall& call);
hxExecutionStatus hxAiBehaviorTreeDecoratorOnChildExit(hxAiBehaviorTreeNode* node, void* data,
                                                       const hxAiBehaviorTreeCall& call, uint32_t childIndex,
                                                       hxExecutionStatus childStatus);
bool hxAiBehaviorTreeDecoratorIsRunning(hxAiBehaviorTreeNode* node, void* data, const hxAiBehaviorTreeCall& call);
// A decorator record of `bytes` bytes (at least sizeof(hxAiBehaviorTreeDecorator)) with ops.
hxAiBehaviorTreeNode* hxAiBehaviorTreeCreateDecorator(hxHeap* heap, uint64_t bytes,
                                                      const hxAiBehaviorTreeNodeOps* ops);
// The child taken from the list; false (logged) when the list is empty.
bool hxAiBehaviorTreeConstructDecorator(hxAiBehaviorTreeNode* node, const uint32_t* childIndices,
                                        uint32_t childCount);

// The built-in node types, in registration order.
struct hxAiBehaviorTreeBuiltinType {
  const char* name;
  hxAiBehaviorTreeCreate create;
  hxAiBehaviorTreeConstruct construct;
};
constexpr uint32_t hxAiBehaviorTreeBuiltinTypeCount = 25;
extern const hxAiBehaviorTreeBuiltinType* const hxAiBehaviorTreeBuiltinTypes;
