/*
 * Implements the TaskScript and DecoratorScript behaviour-tree node types, which forward node
 * callbacks to methods of a Lua class instance. Construct parses the type data into ScriptFields
 * (host, engine systems, copied path and class name) and loads the script once per node; destroy
 * unloads it and frees the strings. Per tree instance, allocData and initData make a data block
 * and a class instance whose init receives the engine systems. releaseData calls the instance's
 * release and destroys it. Each callback looks its method up at call time through begin and falls
 * back to the built-in task or decorator behaviour when the method or instance is missing.
 */
#include "engine/script/script_nodes.h"

#include <cstring>

#include "engine/core/byte_reader.h"
#include "engine/core/engine_systems.h"
#include "engine/core/hash.h"
#include "engine/core/log.h"
#include "engine/script/behavior_tree_nodes.h"
#include "engine/script/script_class_name.h"
#include "engine/script/script_engine.h"
#include "engine/script/script_object.h"

namespace {

using TreeNode = hxAiBehaviorTreeNode;
using TreeCall = hxAiBehaviorTreeCall;

// What both types keep of their record.
struct ScriptFields {
  hxScriptEngine* host;
  hxGameEngineSystems* engineSystems;
  char* scriptPath;
  char* className;
  uint32_t scriptLoaded;  // construct took a use of the file, which destroy drops
};

struct TaskScript : hxAiBehaviorTreeNode {
  ScriptFields fields;
};

struct DecoratorScript : hxAiBehaviorTreeDecorator {
  ScriptFields fields;
};

// One tree instance's class instance; null when the class could not be instantiated.
struct ScriptInstance {
  hxScriptObject* object;
};

// The decorator's data begins with the child-running flag the decorator behaviour keeps.
struct DecoratorScriptData {
  // Must stay first: the decorator behaviour reads the data block as starting with this flag.
  uint32_t childRunning;
  ScriptInstance script;
};

// The flag must match the node's real type, since each type keeps its fields at a different offset
// after its own base.
ScriptFields& scriptFieldsOf(TreeNode* node, bool decorator) {
  return decorator ? static_cast<DecoratorScript*>(node)->fields : static_cast<TaskScript*>(node)->fields;
}

// A task's data block is the ScriptInstance itself; a decorator's block has childRunning in front
// of it.
ScriptInstance& scriptOf(void* data, bool decorator) {
  return decorator ? static_cast<DecoratorScriptData*>(data)->script : *static_cast<ScriptInstance*>(data);
}

// The host with [function, self] pushed when the instance defines the function now, else null.
// Asked at each call: a class reloaded while its trees run may add or drop methods.
hxScriptEngine* begin(TreeNode* node, void* data, bool decorator, const char* name) {
  const ScriptInstance& script = scriptOf(data, decorator);
  if (!script.object) return nullptr;
  hxScriptEngine* host = scriptFieldsOf(node, decorator).host;
  return host->pushMethodIfDefined(script.object, name) ? host : nullptr;
}

void pushTail(hxScriptEngine* host, const TreeCall& call) {
  // These four pointers form the tail of every script call except canExecute, which passes only
  // blackboard and seed.
  host->pushArgumentPointer(call.nodes ? const_cast<TreeNode**>(call.nodes) : nullptr);
  host->pushArgumentPointer(call.instance);
  host->pushArgumentPointer(call.blackboard);
  host->pushArgumentPointer(call.seed);
}

// (data, time, nodes, instance, blackboard, seed)
void pushStandard(hxScriptEngine* host, void* data, const TreeCall& call) {
  host->pushArgumentPointer(data);
  host->pushArgumentNumber(call.time);
  pushTail(host, call);
}

// ---- shared by both types

template <bool Decorator>
void destroyNode(TreeNode* node, hxHeap* heap) {
  ScriptFields& f = scriptFieldsOf(node, Decorator);
  // scriptLoaded is set only when loadScript returned 1, so a failed load is never unloaded; the
  // path is freed only after this use.
  if (f.scriptLoaded) f.host->unloadScript(f.scriptPath);
  f.scriptLoaded = 0;
  hxFree(heap, f.scriptPath);
  hxFree(heap, f.className);
  f.scriptPath = f.className = nullptr;
}

template <bool Decorator>
void* allocData(TreeNode*, hxHeap* heap) {
  // A decorator block is larger because it carries childRunning before the instance.
  return hxAlloc(heap, Decorator ? sizeof(DecoratorScriptData) : sizeof(ScriptInstance));
}

template <bool Decorator>
void initData(TreeNode* node, hxHeap*, void* data) {
  // A failed allocation arrives here as null; that tree instance then has no data block and
  // nothing to initialise.
  if (!data) return;
  if (Decorator) static_cast<DecoratorScriptData*>(data)->childRunning = 0;
  ScriptInstance& script = scriptOf(data, Decorator);
  // Cleared before createInstance so a class that cannot be instantiated leaves object null, which
  // begin and releaseData treat as inert.
  script = {nullptr};
  const ScriptFields& f = scriptFieldsOf(node, Decorator);
  hxScriptObject* object = f.host->createInstance(f.className, f.scriptPath);
  if (!object) return;  // the node stays inert in this instance
  script.object = object;
  // init receives (self, engineSystems); call(0) keeps no result.
  f.host->pushMethod(object, "init");
  f.host->pushArgumentPointer(f.engineSystems);
  f.host->call(0);
}

template <bool Decorator>
void releaseData(TreeNode* node, hxHeap* heap, void* data) {
  if (!data) return;
  ScriptInstance& script = scriptOf(data, Decorator);
  if (script.object) {
    hxScriptEngine* host = scriptFieldsOf(node, Decorator).host;
    // release runs before destroyObject because the call needs the instance still referenced.
    host->pushMethod(script.object, "release");
    host->call(0);
    host->destroyObject(script.object);
    script.object = nullptr;
  }
  // The block is freed whether or not an instance was ever made.
  hxFree(heap, data);
}

// Calls onEnter when defined: false (nil, false or an error) means the node does not start.
template <bool Decorator>
bool scriptOnEnter(TreeNode* node, void* data, const TreeCall& call) {
  hxScriptEngine* host = begin(node, data, Decorator, "onEnter");
  // A missing onEnter or an inert instance lets the node enter normally.
  if (!host) return true;
  pushStandard(host, data, call);
  host->call(1);
  return host->popResultBool();
}

// A number or numeric string truncated (a status outside 0..3 passes on as it is); anything
// else, an error included, is ExecutionStatusFail.
template <bool Decorator>
hxExecutionStatus scriptExecute(TreeNode* node, void* data, const TreeCall& call) {
  hxScriptEngine* host = begin(node, data, Decorator, "execute");
  // Without an execute method a task fails while a decorator reports success.
  if (!host) return Decorator ? ExecutionStatusSuccess : ExecutionStatusFail;
  pushStandard(host, data, call);
  host->call(1);
  // For example, a returned 2.9 truncates to status 2.
  return static_cast<hxExecutionStatus>(host->popResultInt());
}

// Checks the type data and fills the fields; the bytes used, or refused.
uint32_t constructFields(hxHeap* heap, ScriptFields& f, const uint8_t* typeData, uint64_t available,
                         hxGameEngineSystems* context) {
  // Record layout: a u32 length L at offset 0, then L path bytes ending in the NUL, padded to a
  // multiple of 4.
  if (available < 4) {
    hxLogStub("behaviour tree: a script node without its path length\n");
    return hxAiBehaviorTreeConstructRefused;
  }
  const uint32_t length = hxReadU32(typeData, 0);
  if (length < 1 || length > hxContentStringMax) {
    hxLogStub("behaviour tree: a script node's path length %u is outside 1..%u\n", length, hxContentStringMax);
    return hxAiBehaviorTreeConstructRefused;
  }
  // Bytes consumed are 4 for the length plus L rounded up to 4; for L = 10, (10 + 7) & ~3 = 16 = 4
  // + 12, and for L = 1 it is 8.
  const uint32_t used = (length + 7) & ~3u;
  if (used > available) {
    hxLogStub("behaviour tree: a script node's path of %u bytes runs past its record\n", length);
    return hxAiBehaviorTreeConstructRefused;
  }
  const char* path = reinterpret_cast<const char*>(typeData + 4);
  // A NUL at L - 1 keeps strlen and the logs below inside the record; an earlier NUL only shortens
  // the copied path.
  if (path[length - 1] != 0) {
    hxLogStub("behaviour tree: a script node's path lacks its NUL\n");
    return hxAiBehaviorTreeConstructRefused;
  }
  hxScriptEngine* host = context ? context->scriptEngine : nullptr;
  if (!host) {
    hxLogStub("behaviour tree: a script node '%s' without a script host\n", path);
    return hxAiBehaviorTreeConstructRefused;
  }
  const char* name;
  uint64_t nameLength;
  // The class name comes back as a pointer and a length, hence the length-bounded copy below.
  hxScriptClassNameOf(path, &name, &nameLength);
  f.host = host;
  f.engineSystems = context;
  f.scriptPath = hxCopyString(heap, path, std::strlen(path));
  f.className = hxCopyString(heap, name, nameLength);
  if (!f.scriptPath || !f.className) {
    hxLogStub("behaviour tree: out of memory for the script node '%s'\n", path);
    return hxAiBehaviorTreeConstructRefused;  // destroy frees what was made
  }
  // Any load result other than 1 leaves scriptLoaded 0, yet the node is still accepted and its
  // bytes are consumed.
  f.scriptLoaded = host->loadScript(f.scriptPath) == 1;
  return used;
}

// ---- TaskScript

bool taskOnEnter(TreeNode* node, void* data, const TreeCall& call) {
  // The script's onEnter runs first, and the built-in task entry runs only if the script allowed
  // entry.
  if (!scriptOnEnter<false>(node, data, call)) return false;
  return hxAiBehaviorTreeTaskOnEnter(node, data, call);
}

void taskOnExit(TreeNode* node, void* data, const TreeCall& call) {
  // onExit's result is ignored, and the built-in exit runs whether or not the script defines the
  // method.
  if (hxScriptEngine* host = begin(node, data, false, "onExit")) {
    pushStandard(host, data, call);
    host->call(0);
  }
  hxAiBehaviorTreeTaskOnExit(node, data, call);
}

// Entries follow the ops struct's order; for tasks, canExecute, onChildExit and isRunning stay
// built in.
const hxAiBehaviorTreeNodeOps kTaskScript = {
    destroyNode<false>,
    allocData<false>,
    initData<false>,
    releaseData<false>,
    hxAiBehaviorTreeTaskCanExecute,
    taskOnEnter,
    taskOnExit,
    hxAiBehaviorTreeTaskOnChildExit,
    scriptExecute<false>,
    hxAiBehaviorTreeTaskIsRunning,
};

// ---- DecoratorScript

// Only (data, time, blackboard, seed) after self.
bool decoratorCanExecute(TreeNode* node, void* data, const TreeCall& call) {
  hxScriptEngine* host = begin(node, data, true, "canExecute");
  // A missing canExecute lets the decorator run.
  if (!host) return true;
  host->pushArgumentPointer(data);
  host->pushArgumentNumber(call.time);
  host->pushArgumentPointer(call.blackboard);
  host->pushArgumentPointer(call.seed);
  host->call(1);
  return host->popResultBool();
}

bool decoratorOnEnter(TreeNode* node, void* data, const TreeCall& call) {
  if (!scriptOnEnter<true>(node, data, call)) return false;
  return hxAiBehaviorTreeDecoratorOnEnter(node, data, call);
}

hxExecutionStatus decoratorOnChildExit(TreeNode* node, void* data, const TreeCall& call, uint32_t childIndex,
                                       hxExecutionStatus childStatus) {
  // Cleared before the script call so the flag is reset even when the method is missing or fails.
  static_cast<DecoratorScriptData*>(data)->childRunning = 0;
  hxScriptEngine* host = begin(node, data, true, "onChildExit");
  if (!host) return childStatus;
  host->pushArgumentPointer(data);
  host->pushArgumentNumber(call.time);
  host->pushArgumentNumber(childIndex);
  host->pushArgumentNumber(childStatus);
  pushTail(host, call);
  host->call(1);
  // The script's return value replaces the child's status; without the method, the child's status
  // passes through unchanged.
  return static_cast<hxExecutionStatus>(host->popResultInt());
}

const hxAiBehaviorTreeNodeOps kDecoratorScript = {
    destroyNode<true>,
    allocData<true>,
    initData<true>,
    releaseData<true>,
    decoratorCanExecute,
    decoratorOnEnter,
    hxAiBehaviorTreeDecoratorOnExit,  // no script call
    decoratorOnChildExit,
    scriptExecute<true>,
    hxAiBehaviorTreeDecoratorIsRunning,
};

}  // namespace

// Zeroing leaves null strings and scriptLoaded 0, so a node refused before its strings were copied
// holds no script use.
hxAiBehaviorTreeNode* hxAiBehaviorTreeCreateTaskScript(hxHeap* heap, uint32_t) {
  auto* node = static_cast<TaskScript*>(hxAlloc(heap, sizeof(TaskScript)));
  if (!node) {
    hxLogStub("behaviour tree: out of memory for a script task\n");
    return nullptr;
  }
  std::memset(static_cast<void*>(node), 0, sizeof(TaskScript));
  node->ops = &kTaskScript;
  // The node starts with no parent until the tree records one.
  node->parentIndex = hxAiBehaviorTreeNone;
  return node;
}

uint32_t hxAiBehaviorTreeConstructTaskScript(hxHeap* heap, hxAiBehaviorTreeNode* node, const uint8_t* typeData,
                                             uint64_t available, const uint32_t*, uint32_t,
                                             hxGameEngineSystems* context) {
  return constructFields(heap, static_cast<TaskScript*>(node)->fields, typeData, available, context);
}

hxAiBehaviorTreeNode* hxAiBehaviorTreeCreateDecoratorScript(hxHeap* heap, uint32_t) {
  // The shared decorator create is given the larger DecoratorScript size and the script ops.
  return hxAiBehaviorTreeCreateDecorator(heap, sizeof(DecoratorScript), &kDecoratorScript);
}

uint32_t hxAiBehaviorTreeConstructDecoratorScript(hxHeap* heap, hxAiBehaviorTreeNode* node, const uint8_t* typeData,
                                                  uint64_t available, const uint32_t* childIndices,
                                                  uint32_t childCount, hxGameEngineSystems* context) {
  // Children are attached first; a decorator refused here never reaches path parsing, so its
  // fields stay as create left them.
  if (!hxAiBehaviorTreeConstructDecorator(node, childIndices, childCount)) return hxAiBehaviorTreeConstructRefused;
  return constructFields(heap, static_cast<DecoratorScript*>(node)->fields, typeData, available, context);
}

void hxAiBehaviorTreeRegisterScriptNodeTypes(hxAiBehaviorTreeManager* manager) {
  // Node types are keyed by the FNV-1a hash of their names, so tree data must carry the same hash.
  manager->registerNodeType(hxHashFnv1a("DecoratorScript"), hxAiBehaviorTreeCreateDecoratorScript,
                            hxAiBehaviorTreeConstructDecoratorScript);
  manager->registerNodeType(hxHashFnv1a("TaskScript"), hxAiBehaviorTreeCreateTaskScript,
                            hxAiBehaviorTreeConstructTaskScript);
}
