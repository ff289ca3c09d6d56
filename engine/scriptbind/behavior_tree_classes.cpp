// AiBehaviorTreeNode (the execution-status constants script nodes return),
// AiBehaviorTreeBlackboard (typed values by four-character key) and
// GameEntityComponentBehaviorTree (a component's tree and blackboard, its switch and abort).
// Every blackboard access goes through the blackboard's typed access, which checks the key and
// that the value fits the data: a missing key reads 0, false, zeros, nil or null (logged once
// per layout and key) and is not written. A null blackboard or a key that is no string does the same, logged. A string is
// written into its key's room (up to the next key's value or the end of the data), cut there.
#include <cstring>

#include "engine/core/fourcc.h"
#include "engine/core/log.h"
#include "engine/framework/component.h"
#include "engine/script/behavior_tree.h"
#include "engine/script/behavior_tree_component_access.h"
#include "engine/scriptbind/binding.h"
#include "engine/scriptbind/entity_access.h"

namespace {

using Blackboard = hxAiBehaviorTreeBlackboard;

// ---- AiBehaviorTreeNode

constexpr hxScriptConstant kNodeConstants[] = {
    hxScriptConstantInt("ExecutionStatusFail", ExecutionStatusFail),
    hxScriptConstantInt("ExecutionStatusSuccess", ExecutionStatusSuccess),
    hxScriptConstantInt("ExecutionStatusRunning", ExecutionStatusRunning),
    hxScriptConstantInt("ExecutionStatusAbort", ExecutionStatusAbort),
};
const hxScriptClassDesc kNode = {"AiBehaviorTreeNode", nullptr, 0, kNodeConstants, 4,
                                 hxScriptClassDesc::ConstantsAfter};

// ---- AiBehaviorTreeBlackboard

bool keyOf(const Blackboard* b, const char* text, uint32_t* key, const char* function) {
  if (!b || !text) {
    hxLogStub("script: AiBehaviorTreeBlackboard.%s needs a blackboard and a key\n", function);
    return false;
  }
  *key = hxFourCC(text);
  return true;
}

template <typename T>
T read(const Blackboard* b, const char* text, const char* function) {
  T value{};
  uint32_t key;
  if (keyOf(b, text, &key, function)) Blackboard::getValue(b, key, &value, sizeof(T));
  return value;
}

template <typename T>
void write(Blackboard* b, const char* text, const T& value, const char* function) {
  uint32_t key;
  if (keyOf(b, text, &key, function)) Blackboard::setValue(b, key, &value, sizeof(T));
}

bool getValueBool(Blackboard* b, const char* k) { return read<uint32_t>(b, k, "getValueBool") != 0; }
int32_t getValueS32(Blackboard* b, const char* k) { return read<int32_t>(b, k, "getValueS32"); }
float getValueF32(Blackboard* b, const char* k) { return read<float>(b, k, "getValueF32"); }
Vector3 getValueVector3(Blackboard* b, const char* k) { return read<Vector3>(b, k, "getValueVector3"); }

struct Vector4Value {
  float x, y, z, w;
};
int getValueVector4(lua_State* L, Blackboard* b, const char* k) {
  const Vector4Value v = read<Vector4Value>(b, k, "getValueVector4");
  lua_pushnumber(L, v.x);
  lua_pushnumber(L, v.y);
  lua_pushnumber(L, v.z);
  lua_pushnumber(L, v.w);
  return 4;
}

Matrix4x4 getValueMatrix4x4(Blackboard* b, const char* k) { return read<Matrix4x4>(b, k, "getValueMatrix4x4"); }

// The text up to its zero, never past the key's room; nil for a missing key.
int getValueString(lua_State* L, Blackboard* b, const char* k) {
  uint32_t key, offset;
  if (!keyOf(b, k, &key, "getValueString")) {
    lua_pushnil(L);
    return 1;
  }
  const uint32_t room = Blackboard::valueRoom(b, key, &offset);
  if (room == 0) {
    Blackboard::noteMissingKey(b, key);
    lua_pushnil(L);
    return 1;
  }
  const char* text = reinterpret_cast<const char*>(b->dataArea() + offset);
  lua_pushlstring(L, text, strnlen(text, room));
  return 1;
}

void* getValuePointer(Blackboard* b, const char* k) { return read<void*>(b, k, "getValuePointer"); }

void setValueBool(Blackboard* b, const char* k, bool value) {
  write<uint32_t>(b, k, value ? 1u : 0u, "setValueBool");
}
void setValueS32(Blackboard* b, const char* k, int32_t value) { write(b, k, value, "setValueS32"); }
void setValueF32(Blackboard* b, const char* k, float value) { write(b, k, value, "setValueF32"); }
void setValueVector3(Blackboard* b, const char* k, const Vector3* value) { write(b, k, *value, "setValueVector3"); }
void setValueVector4(Blackboard* b, const char* k, float x, float y, float z, float w) {
  write(b, k, Vector4Value{x, y, z, w}, "setValueVector4");
}
void setValueMatrix4x4(Blackboard* b, const char* k, const Matrix4x4* value) {
  write(b, k, *value, "setValueMatrix4x4");
}

// At most room - 1 characters and the zero; a longer text is cut, logged.
void setValueString(Blackboard* b, const char* k, const char* text) {
  uint32_t key, offset;
  if (!keyOf(b, k, &key, "setValueString")) return;
  if (!text) {
    hxLogStub("script: AiBehaviorTreeBlackboard.setValueString of a value that is not a string\n");
    return;
  }
  const uint32_t room = Blackboard::valueRoom(b, key, &offset);
  if (room == 0) return;
  size_t length = strnlen(text, room);
  if (length == room) {
    hxLogStub("script: AiBehaviorTreeBlackboard.setValueString cut '%s' to the key's %u bytes\n", text, room);
    length = room - 1;
  }
  char* place = reinterpret_cast<char*>(b->dataArea() + offset);
  std::memcpy(place, text, length);
  place[length] = '\0';
}

// A full userdata stores its payload's address; anything else null.
void setValuePointer(Blackboard* b, const char* k, void* pointer) { write(b, k, pointer, "setValuePointer"); }

const hxScriptFunction kBlackboardFunctions[] = {
    {"getValueBool", hxScriptFn<getValueBool>},
    {"getValueS32", hxScriptFn<getValueS32>},
    {"getValueF32", hxScriptFn<getValueF32>},
    {"getValueVector3", hxScriptFn<getValueVector3>},
    {"getValueVector4", hxScriptFn<getValueVector4>},
    {"getValueMatrix4x4", hxScriptFn<getValueMatrix4x4>},
    {"getValueString", hxScriptFn<getValueString>},
    {"getValuePointer", hxScriptFn<getValuePointer>},
    {"setValueBool", hxScriptFn<setValueBool>},
    {"setValueS32", hxScriptFn<setValueS32>},
    {"setValueF32", hxScriptFn<setValueF32>},
    {"setValueVector3", hxScriptFn<setValueVector3>},
    {"setValueVector4", hxScriptFn<setValueVector4>},
    {"setValueMatrix4x4", hxScriptFn<setValueMatrix4x4>},
    {"setValueString", hxScriptFn<setValueString>},
    {"setValuePointer", hxScriptFn<setValuePointer>},
};
const hxScriptClassDesc kBlackboard = hxScriptClassOf("AiBehaviorTreeBlackboard", kBlackboardFunctions);

// ---- GameEntityComponentBehaviorTree

constexpr uint32_t kTreeTypes[] = {TypeBehaviorTree};

hxGameEntityComponent* treeComponent(hxGameEntityComponent* c, const char* function) {
  return hxScriptComponent(c, kTreeTypes, 1, function);
}

hxAiBehaviorTreeInstance* getTree(hxGameEntityComponent* c) {
  hxGameEntityComponent* component = treeComponent(c, "GameEntityComponentBehaviorTree.getTree");
  return component ? hxBehaviorTreeComponentTree(component) : nullptr;
}
Blackboard* getBlackboard(hxGameEntityComponent* c) {
  hxGameEntityComponent* component = treeComponent(c, "GameEntityComponentBehaviorTree.getBlackboard");
  return component ? hxBehaviorTreeComponentBlackboard(component) : nullptr;
}
void setIsEnable(hxGameEntityComponent* c, bool enabled) {
  if (hxGameEntityComponent* component = treeComponent(c, "GameEntityComponentBehaviorTree.setIsEnable"))
    hxBehaviorTreeComponentSetEnabled(component, enabled);
}
bool getIsEnable(hxGameEntityComponent* c) {
  hxGameEntityComponent* component = treeComponent(c, "GameEntityComponentBehaviorTree.getIsEnable");
  return component && hxBehaviorTreeComponentEnabled(component);
}
// Every active node exits with ExecutionStatusAbort; the next tick starts from the root.
void abort(hxGameEntityComponent* c) {
  hxGameEntityComponent* component = treeComponent(c, "GameEntityComponentBehaviorTree.abort");
  if (hxAiBehaviorTreeInstance* tree = component ? hxBehaviorTreeComponentTree(component) : nullptr) tree->abort();
}

const hxScriptFunction kTreeFunctions[] = {
    {"getTree", hxScriptFn<getTree>},         {"getBlackboard", hxScriptFn<getBlackboard>},
    {"setIsEnable", hxScriptFn<setIsEnable>}, {"getIsEnable", hxScriptFn<getIsEnable>},
    {"abort", hxScriptFn<abort>},
};
const hxScriptClassDesc kTree = hxScriptClassOf("GameEntityComponentBehaviorTree", kTreeFunctions);

}  // namespace

hxScriptClass* hxScriptBindAiBehaviorTreeNodeCreate(hxScriptEngine* host) {
  return hxScriptNewBinder<hxScriptTableClass>(host, &kNode);
}
hxScriptClass* hxScriptBindAiBehaviorTreeBlackboardCreate(hxScriptEngine* host) {
  return hxScriptNewBinder<hxScriptTableClass>(host, &kBlackboard);
}
hxScriptClass* hxScriptBindGameEntityComponentBehaviorTreeCreate(hxScriptEngine* host) {
  return hxScriptNewBinder<hxScriptTableClass>(host, &kTree);
}
