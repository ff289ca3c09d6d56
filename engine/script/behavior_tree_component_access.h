// The BehaviorTree component's parts as the script bindings reach them. The bindings cannot
// include script_component.h, whose function-bit enumeration shares its name with their table
// entry. Each takes a component the caller has checked to be a BehaviorTree component.
#pragma once
#include <cstdint>

struct hxGameEntityComponent;
struct hxAiBehaviorTreeInstance;
struct hxAiBehaviorTreeBlackboard;

hxAiBehaviorTreeInstance* hxBehaviorTreeComponentTree(hxGameEntityComponent* component);  // null: no tree
hxAiBehaviorTreeBlackboard* hxBehaviorTreeComponentBlackboard(hxGameEntityComponent* component);  // null: none
// While the flag is clear the component's pre-update runs neither the script nor the tree.
bool hxBehaviorTreeComponentEnabled(const hxGameEntityComponent* component);
void hxBehaviorTreeComponentSetEnabled(hxGameEntityComponent* component, bool enabled);
