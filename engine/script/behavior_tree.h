// Behaviour trees: shared read-only trees of typed nodes read from tree files, per-user instances
// holding each node's instance data and the list of active nodes, blackboards of typed values
// made from layout files, and the manager that registers node types and caches trees and layouts
// by file name. Trees, nodes, instances, layouts and blackboards live on the manager's heap.
// Tree and layout files are untrusted: a bad file is refused whole (logged, nothing cached).
// One thread at a time (the services job); nothing is locked, the shared seed included.
#pragma once
#include <cstdint>

#include "engine/core/arena.h"
#include "engine/core/asset_cache.h"
#include "engine/core/heap.h"
#include "engine/core/inline_array.h"
#include "engine/core/math.h"

struct hxFileSystem;
struct hxGameEngineSystems;
struct hxAiBehaviorTreeNode;
struct hxAiBehaviorTreeInstance;
struct hxAiBehaviorTreeBlackboard;

enum hxExecutionStatus : uint32_t {
  ExecutionStatusFail = 0,
  ExecutionStatusSuccess = 1,
  ExecutionStatusRunning = 2,
  ExecutionStatusAbort = 3,
};

constexpr uint32_t hxAiBehaviorTreeNone = 0xFFFFFFFFu;  // no parent, no position, no key

// What every node operation of one tick receives besides the node and its instance data.
struct hxAiBehaviorTreeCall {
  float time;                              // the world's scaled total time, seconds
  hxAiBehaviorTreeNode* const* nodes;      // the tree's nodes, index = node index
  hxAiBehaviorTreeInstance* instance;
  hxAiBehaviorTreeBlackboard* blackboard;  // may be null: reads give zeros
  uint32_t* seed;                          // the shared random seed; may be null during an abort
};

// A node type's operations. Each gets the node itself (the shared record) and the node's
// instance data in the calling instance.
struct hxAiBehaviorTreeNodeOps {
  void (*destroy)(hxAiBehaviorTreeNode* node, hxHeap* heap);  // what the node allocated itself
  void* (*allocInstanceData)(hxAiBehaviorTreeNode* node, hxHeap* heap);  // null: none needed
  void (*initInstanceData)(hxAiBehaviorTreeNode* node, hxHeap* heap, void* data);
  void (*releaseInstanceData)(hxAiBehaviorTreeNode* node, hxHeap* heap, void* data);
  bool (*canExecute)(hxAiBehaviorTreeNode* node, void* data, const hxAiBehaviorTreeCall& call);
  bool (*onEnter)(hxAiBehaviorTreeNode* node, void* data, const hxAiBehaviorTreeCall& call);
  void (*onExit)(hxAiBehaviorTreeNode* node, void* data, const hxAiBehaviorTreeCall& call);
  hxExecutionStatus (*onChildExit)(hxAiBehaviorTreeNode* node, void* data, const hxAiBehaviorTreeCall& call,
                                   uint32_t childIndex, hxExecutionStatus childStatus);
  hxExecutionStatus (*execute)(hxAiBehaviorTreeNode* node, void* data, const hxAiBehaviorTreeCall& call);
  bool (*isRunning)(hxAiBehaviorTreeNode* node, void* data, const hxAiBehaviorTreeCall& call);
};

// The base node: doing nothing, answering false, null or ExecutionStatusFail.
extern const hxAiBehaviorTreeNodeOps hxAiBehaviorTreeBaseNodeOps;

// The base of every node type; a type's own fields follow. Shared by every instance of the tree.
struct hxAiBehaviorTreeNode {
  const hxAiBehaviorTreeNodeOps* ops;
  uint32_t ownIndex;
  uint32_t parentIndex;  // hxAiBehaviorTreeNone for the root
  uint32_t userWord;     // from the file; the engine does not use it
};

// A node type: create allocates the node on heap (its size may depend on the child count) and
// sets its operations; construct fills its fields from the child indices and the type data that
// follows them in the file, of which `available` bytes are left, and returns the bytes it used,
// or hxAiBehaviorTreeConstructRefused when the record is unfit for the type.
typedef hxAiBehaviorTreeNode* (*hxAiBehaviorTreeCreate)(hxHeap* heap, uint32_t childCount);
typedef uint32_t (*hxAiBehaviorTreeConstruct)(hxHeap* heap, hxAiBehaviorTreeNode* node, const uint8_t* typeData,
                                              uint64_t available, const uint32_t* childIndices, uint32_t childCount,
                                              hxGameEngineSystems* context);
constexpr uint32_t hxAiBehaviorTreeConstructRefused = 0xFFFFFFFFu;

struct hxAiBehaviorTreeNodeFactory {
  hxAiBehaviorTreeCreate create;
  hxAiBehaviorTreeConstruct construct;
};

struct hxAiBehaviorTree {
  uint32_t hash;       // of the file name, set by the tree cache
  uint32_t nodeCount;  // N, at least 1: node 0 is the root
  hxAiBehaviorTreeNode** nodes;  // N, in file order; node i's index is i
};

// One user's run of a tree. Idle while the active list is empty.
struct hxAiBehaviorTreeInstance {
  hxInlineArray<uint32_t, 1> active;  // indices of the nodes that execute each tick
  hxAiBehaviorTree* tree;
  int32_t currentPosition;  // the position in the active list the executor is working on
  void** instanceData;      // N, index = node index

  // One tick: starts the tree from the root when idle, then executes every active node once.
  // At most 16 × (N + 1) executions: past that the tick ends (logged) and the next one carries on.
  void update(float time, hxAiBehaviorTreeBlackboard* blackboard, uint32_t* seed);
  // The node at index finished with status: its exit, then up the parent links until an
  // ancestor keeps running.
  void exitNode(hxAiBehaviorTreeNode* node, float time, void* data, uint32_t index, hxExecutionStatus status,
                hxAiBehaviorTreeBlackboard* blackboard, uint32_t* seed);
  void exitNode(const hxAiBehaviorTreeCall& call, hxAiBehaviorTreeNode* node, void* data, uint32_t index,
                hxExecutionStatus status);
  void addActive(uint32_t index);
  // Removes the first occurrence, keeping the executor's place; an absent index changes nothing.
  void removeActive(uint32_t index);
  bool isActive(uint32_t index) const;
  // Exits every active node with ExecutionStatusAbort and leaves the instance idle.
  void abort();
};

// Which blackboard value lives where: K four-character keys and their offsets into a data area
// of dataSize bytes that begins with a copy of the key table (keys, then offsets).
struct hxAiBehaviorTreeBlackboardLayout {
  static constexpr uint32_t kMissingKeysNoted = 16;

  uint32_t keyCount;
  uint32_t dataSize;  // at least 8 × keyCount
  uint32_t hash;      // of the file name, set by the layout cache
  uint32_t* keyTable; // keyCount keys, then keyCount offsets, each in [8 × keyCount, dataSize)
  hxArena arena;      // holds the layout and its table
  // Keys read through this layout that it lacks, each logged once (past the first 16, one more
  // line says that further ones go unlogged). Content matters here: a layout of zeros is a valid
  // empty layout, and trees reading its keys would otherwise stand without a word.
  mutable uint32_t missingKeys[kMissingKeysNoted];
  mutable uint32_t missingKeyCount;
};

// One user's values: a 16-aligned block of {key count, layout, data area}. Reads of a key the
// layout lacks, of a value that would not fit, or from no blackboard give zeros; such writes do
// nothing.
struct alignas(16) hxAiBehaviorTreeBlackboard {
  uint32_t keyCount;
  const hxAiBehaviorTreeBlackboardLayout* layout;

  uint8_t* dataArea() { return reinterpret_cast<uint8_t*>(this) + 16; }
  const uint8_t* dataArea() const { return reinterpret_cast<const uint8_t*>(this) + 16; }

  // The layout's key table copied, the values zero-filled. Null (logged) without memory.
  static hxAiBehaviorTreeBlackboard* create(hxHeap* heap, const hxAiBehaviorTreeBlackboardLayout* layout);
  static void destroy(hxHeap* heap, hxAiBehaviorTreeBlackboard* blackboard);
  // The offset of the first equal key, or hxAiBehaviorTreeNone.
  static uint32_t findKey(const hxAiBehaviorTreeBlackboard* blackboard, uint32_t key);
  // The room of key's value: the bytes from its offset (written to offset) up to the nearest
  // offset of a key above it, or to the end of the data; 0 when the key is missing.
  static uint32_t valueRoom(const hxAiBehaviorTreeBlackboard* blackboard, uint32_t key, uint32_t* offset);
  // Logs, once per layout and key, a read of a key the blackboard's layout lacks (which reads as
  // zeros). A null blackboard is not noted here: its callers log that themselves.
  static void noteMissingKey(const hxAiBehaviorTreeBlackboard* blackboard, uint32_t key);
  // The size bytes of key's value copied to out; false (out zeroed) when there are none; a
  // missing key is noted.
  static bool getValue(const hxAiBehaviorTreeBlackboard* blackboard, uint32_t key, void* out, uint32_t size);
  static bool setValue(hxAiBehaviorTreeBlackboard* blackboard, uint32_t key, const void* in, uint32_t size);

  static uint32_t getValueU32(const hxAiBehaviorTreeBlackboard* blackboard, uint32_t key);
  static float getValueF32(const hxAiBehaviorTreeBlackboard* blackboard, uint32_t key);
  static Vector3 getValueVector3(const hxAiBehaviorTreeBlackboard* blackboard, uint32_t key);
  static bool getValueBool(const hxAiBehaviorTreeBlackboard* blackboard, uint32_t key) {
    return getValueU32(blackboard, key) != 0;
  }
  static bool setValueU32(hxAiBehaviorTreeBlackboard* blackboard, uint32_t key, uint32_t value) {
    return setValue(blackboard, key, &value, 4);
  }
  static bool setValueF32(hxAiBehaviorTreeBlackboard* blackboard, uint32_t key, float value) {
    return setValue(blackboard, key, &value, 4);
  }
  static bool setValueVector3(hxAiBehaviorTreeBlackboard* blackboard, uint32_t key, const Vector3& value) {
    return setValue(blackboard, key, &value, 12);
  }
};

static_assert(sizeof(hxAiBehaviorTreeBlackboard) == 16, "the data area follows a 16-byte header");

// The behaviour-tree manager, a member of the engine systems. Engine start-up gives it its heap
// and file system, registers the built-in types and sets the seed to 1; the script start-up
// sets the construction context and adds the script types.
struct hxAiBehaviorTreeManager {
  hxAssetCache<128, hxAiBehaviorTree> trees;
  hxAssetCache<64, hxAiBehaviorTreeBlackboardLayout> layouts;
  hxInlineArray<uint32_t, 16> typeNames;  // FNV-1a of the type names, parallel to typeFactories
  hxInlineArray<hxAiBehaviorTreeNodeFactory, 16> typeFactories;
  hxFileSystem* fileSystem;
  hxHeap* heap;                  // ownHeap once started; a test may lend its own
  hxGameEngineSystems* context;  // handed to every construct
  hxHeap ownHeap;
  uint32_t seed;  // shared by every instance of the program

  hxAiBehaviorTreeManager();

  // Names the heap and file system (and empties the type arrays' owner); no types registered.
  void init(hxHeap* btHeap, hxFileSystem* files);
  // Engine start-up: a heap of its own over [base, base + size), the built-in types, seed 1.
  // False (logged, heap left null) when the heap cannot be made.
  bool start(void* base, uint64_t size, hxFileSystem* files);
  // Engine shutdown: both caches' entries freed (the trees and layouts go with the heap), the
  // type arrays emptied, the own heap destroyed.
  void shutdown();

  void registerNodeType(uint32_t hash, hxAiBehaviorTreeCreate create, hxAiBehaviorTreeConstruct construct);
  void registerBuiltinNodeTypes();

  // The tree file at path read and built; null (logged) when missing or refused.
  hxAiBehaviorTree* readTree(const char* path);
  // The tree in bytes; null (logged, every node made for it destroyed again) when refused.
  hxAiBehaviorTree* parseTree(const uint8_t* bytes, uint64_t size, const char* name);
  void destroyTree(hxAiBehaviorTree* tree);

  // A new instance of the cached tree of path (read on a miss); null (logged) when there is none.
  hxAiBehaviorTreeInstance* createTreeInstance(const char* path);
  // Releases the instance data and drops a use of the tree; running nodes are not exited.
  void releaseTreeInstance(hxAiBehaviorTreeInstance* instance);

  // The cached layout of path with one more use; null (logged) when missing or refused.
  hxAiBehaviorTreeBlackboardLayout* getBlackboardLayout(const char* path);
  void releaseBlackboardLayout(const hxAiBehaviorTreeBlackboardLayout* layout);
};

// The layout in bytes, in an arena of its own on heap; null (logged) when refused.
hxAiBehaviorTreeBlackboardLayout* hxReadBlackboardLayout(hxHeap* heap, const uint8_t* bytes, uint64_t size,
                                                         const char* name);
void hxFreeBlackboardLayout(hxAiBehaviorTreeBlackboardLayout* layout);
