/*
 * Loads behaviour trees and blackboard layouts from files, runs tree instances and stores
 * blackboard values. The manager parses a tree file into one block of node pointers, creating each
 * node through the factory registered for its type hash. It refuses the file unless parent links
 * and child lists form one acyclic tree no deeper than 1024. Trees and layouts are shared through
 * caches and released by the hash that the load callbacks stamp on them. An instance holds
 * per-node data and a list of active node indices; update executes them in list order and passes
 * each finished node's status up the parent links.
 */
#include "engine/script/behavior_tree.h"

#include <cstring>
#include <new>

#include "engine/core/byte_reader.h"
#include "engine/core/fourcc.h"
#include "engine/core/hash.h"
#include "engine/core/log.h"
#include "engine/core/script_registry.h"
#include "engine/core/asset_file.h"

namespace {

// These are the default node operations: no instance data, every test false, and both execution
// and child exit report failure. freeNode puts this table back on a node before freeing it.
void baseDestroy(hxAiBehaviorTreeNode*, hxHeap*) {}
void* baseAlloc(hxAiBehaviorTreeNode*, hxHeap*) { return nullptr; }
void baseInit(hxAiBehaviorTreeNode*, hxHeap*, void*) {}
void baseRelease(hxAiBehaviorTreeNode*, hxHeap*, void*) {}
bool baseTest(hxAiBehaviorTreeNode*, void*, const hxAiBehaviorTreeCall&) { return false; }
void baseExit(hxAiBehaviorTreeNode*, void*, const hxAiBehaviorTreeCall&) {}
hxExecutionStatus baseChildExit(hxAiBehaviorTreeNode*, void*, const hxAiBehaviorTreeCall&, uint32_t,
                                hxExecutionStatus) {
  return ExecutionStatusFail;
}
hxExecutionStatus baseExecute(hxAiBehaviorTreeNode*, void*, const hxAiBehaviorTreeCall&) {
  return ExecutionStatusFail;
}

hxAiBehaviorTree* loadTree(const char* path, uint32_t hash, void* context) {
  // The hash is stamped on the tree so that releaseTreeInstance can give the tree back by its hash
  // alone.
  hxAiBehaviorTree* tree = static_cast<hxAiBehaviorTreeManager*>(context)->readTree(path);
  if (tree) tree->hash = hash;
  return tree;
}
void destroyTreeEntry(hxAiBehaviorTree* tree, void* context) {
  static_cast<hxAiBehaviorTreeManager*>(context)->destroyTree(tree);
}

hxAiBehaviorTreeBlackboardLayout* loadLayout(const char* path, uint32_t hash, void* context) {
  auto* manager = static_cast<hxAiBehaviorTreeManager*>(context);
  hxAiBehaviorTreeBlackboardLayout* layout =
      hxLoadAssetFile(manager->fileSystem, manager->heap, path, "blackboard layout", hxReadBlackboardLayout);
  // The hash is stamped so that releaseBlackboardLayout needs only the layout pointer.
  if (layout) layout->hash = hash;
  return layout;
}
void destroyLayout(hxAiBehaviorTreeBlackboardLayout* layout, void*) { hxFreeBlackboardLayout(layout); }

// A node's block with the base operations put back, freed.
void freeNode(hxHeap* heap, hxAiBehaviorTreeNode* node) {
  node->ops->destroy(node, heap);
  node->ops = &hxAiBehaviorTreeBaseNodeOps;
  hxFree(heap, node);
}

// True when following parent links from some node never reaches the root's none: exit
// propagation would go round for ever.
bool parentLinksLoop(hxAiBehaviorTreeNode* const* nodes, uint32_t count) {
  // Each walk is cut after count steps: a chain of distinct indices reaches none within count
  // steps, so a longer one must revisit a node. Example with count 3, node 1's parent 2 and node
  // 2's parent 1: from node 1 the walk goes 2, 1, 2, 1 and reaches three steps, so the result is
  // true. Parent indices must already be below count or none, as parseTree checks.
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t p = nodes[i]->parentIndex;
    for (uint32_t steps = 0; p != hxAiBehaviorTreeNone; ++steps) {
      if (steps == count) return true;
      p = nodes[p]->parentIndex;
    }
  }
  return false;
}

// Entering and the running checks recurse along child lists, so a path down them may be
// neither endless nor deeper than the stack allows.
constexpr uint32_t kMaxTreeDepth = 1024;

enum ChildListCheck { ChildListsSound, ChildListsLoop, ChildListsTooDeep, ChildListsNoMemory };

// An iterative depth-first walk with three colours over every node (shared children are
// allowed) that finds a cycle, and the height of every node once its children are done.
ChildListCheck checkChildLists(hxHeap* heap, const uint8_t* const* children, const uint32_t* counts,
                               uint32_t count) {
  // Colour 0 is unvisited, 1 is on the stack and 2 is finished. A node is pushed only while it is
  // colour 0, so at most count pairs sit on the stack, which its count * 8 bytes hold.
  auto* colour = static_cast<uint8_t*>(hxAlloc(heap, count));
  auto* height = static_cast<uint32_t*>(hxAlloc(heap, uint64_t(count) * 4));
  auto* stack = static_cast<uint32_t*>(hxAlloc(heap, uint64_t(count) * 8));  // {node, next child position}
  ChildListCheck result = ChildListsSound;
  if (!colour || !height || !stack) result = ChildListsNoMemory;
  if (result == ChildListsSound) std::memset(colour, 0, count);
  for (uint32_t start = 0; start < count && result == ChildListsSound; ++start) {
    if (colour[start]) continue;
    stack[0] = start;
    stack[1] = 0;
    uint32_t depth = 1;
    colour[start] = 1;
    while (depth && result == ChildListsSound) {
      uint32_t* top = stack + uint64_t(depth - 1) * 2;
      const uint32_t node = top[0];
      // All children are done. A leaf gets height 1 and any other node one more than its tallest
      // child; each child's height is already set because a finished child is colour 2. Example:
      // node 0 lists 1 and 2, node 1 lists 2, and node 2 is a leaf. The heights are then 1 for
      // node 2, 2 for node 1 and 3 for node 0.
      if (top[1] == counts[node]) {
        uint32_t tallest = 0;
        for (uint32_t c = 0; c < counts[node]; ++c) {
          const uint32_t h = height[hxReadU32(children[node], uint64_t(c) * 4)];
          if (h > tallest) tallest = h;
        }
        height[node] = tallest + 1;
        if (height[node] > kMaxTreeDepth) result = ChildListsTooDeep;
        colour[node] = 2;
        --depth;
        continue;
      }
      const uint32_t child = hxReadU32(children[node], uint64_t(top[1]) * 4);
      ++top[1];
      // A child still on the stack is an ancestor of the current node, so the lists loop. A
      // finished, shared child is skipped.
      if (colour[child] == 1) {
        result = ChildListsLoop;
      } else if (colour[child] == 0) {
        colour[child] = 1;
        stack[uint64_t(depth) * 2] = child;
        stack[uint64_t(depth) * 2 + 1] = 0;
        ++depth;
      }
    }
  }
  hxFree(heap, colour);
  hxFree(heap, height);
  hxFree(heap, stack);
  return result;
}

// Why the child lists and the parent links do not describe one tree, or null when they do: the
// root has no parent, every child names its list's node as parent, and every other node with a
// parent stands exactly once in that parent's list. Exits travel the parent links while entries
// travel the child lists; were they to disagree, an exit could reach a node that never entered
// the child (a task that turns an abort into a failure, a selector that starts over), and a child
// shared between lists would be entered once per path to it.
const char* linksDisagree(hxHeap* heap, hxAiBehaviorTreeNode* const* nodes, const uint8_t* const* children,
                          const uint32_t* counts, uint32_t count, uint32_t* where) {
  if (nodes[0]->parentIndex != hxAiBehaviorTreeNone) {
    *where = 0;
    return "the root has a parent";
  }
  auto* listed = static_cast<uint32_t*>(hxAlloc(heap, uint64_t(count) * 4));
  if (!listed) return "out of memory for the link check";
  std::memset(listed, 0, uint64_t(count) * 4);
  const char* refusal = nullptr;
  for (uint32_t i = 0; i < count && !refusal; ++i) {
    for (uint32_t c = 0; c < counts[i] && !refusal; ++c) {
      const uint32_t child = hxReadU32(children[i], uint64_t(c) * 4);
      // listed counts appearances across all lists. A child named twice, even by the same parent,
      // ends with 2 and is refused in the second pass.
      ++listed[child];
      if (nodes[child]->parentIndex != i) refusal = "a child names another parent", *where = child;
    }
  }
  for (uint32_t i = 0; i < count && !refusal; ++i) {
    // A node other than the root that has no parent passes only when no list names it.
    const uint32_t expected = nodes[i]->parentIndex == hxAiBehaviorTreeNone ? 0 : 1;
    if (listed[i] != expected) refusal = "a node is not listed once by its parent", *where = i;
  }
  hxFree(heap, listed);
  return refusal;
}

}  // namespace

const hxAiBehaviorTreeNodeOps hxAiBehaviorTreeBaseNodeOps = {
    baseDestroy, baseAlloc, baseInit, baseRelease, baseTest, baseTest, baseExit, baseChildExit, baseExecute, baseTest,
};

// ---- instance

void hxAiBehaviorTreeInstance::update(float time, hxAiBehaviorTreeBlackboard* blackboard, uint32_t* seed) {
  hxAiBehaviorTreeNode* const* nodes = tree->nodes;
  // One call record serves the whole tick, so every operation sees the same time, blackboard and
  // seed.
  const hxAiBehaviorTreeCall call{time, nodes, this, blackboard, seed};
  // With nothing active the root is tried first. The tick ends if the root cannot execute, refuses
  // entry, or leaves the active list empty.
  if (active.size == 0) {
    hxAiBehaviorTreeNode* root = nodes[0];
    if (!root->ops->canExecute(root, instanceData[0], call)) return;
    if (!root->ops->onEnter(root, instanceData[0], call)) return;
    if (active.size == 0) return;
  }
  currentPosition = 0;
  // Content whose nodes re-activate themselves at once (a zero cool-down over a task that
  // succeeds at once) would otherwise keep one tick going for ever.
  uint64_t budget = 16 * (uint64_t(tree->nodeCount) + 1);
  void** data = instanceData;
  while (uint64_t(currentPosition) < active.size) {  // never below 0 here: see removeActive
    // Example: a three-node tree gets a budget of 64. The 65th pass logs and returns, and the
    // remaining active nodes stay on the list for the next tick.
    if (budget-- == 0) {
      hxLogStub("behaviour tree %08x: tick cut after %llu node executions\n", tree->hash,
                static_cast<unsigned long long>(16 * (uint64_t(tree->nodeCount) + 1)));
      return;
    }
    const uint32_t index = active.data[currentPosition];
    hxAiBehaviorTreeNode* node = nodes[index];
    const hxExecutionStatus status = node->ops->execute(node, data[index], call);
    // exitNode changes the active list only through the operations it calls. The increment below
    // relies on removeActive having moved currentPosition back for any entry removed at or before
    // it.
    if (status != ExecutionStatusRunning) exitNode(call, node, data[index], index, status);
    ++currentPosition;
  }
}

void hxAiBehaviorTreeInstance::exitNode(hxAiBehaviorTreeNode* node, float time, void* data, uint32_t index,
                                        hxExecutionStatus status, hxAiBehaviorTreeBlackboard* blackboard,
                                        uint32_t* seed) {
  exitNode(hxAiBehaviorTreeCall{time, tree->nodes, this, blackboard, seed}, node, data, index, status);
}

void hxAiBehaviorTreeInstance::exitNode(const hxAiBehaviorTreeCall& call, hxAiBehaviorTreeNode* node, void* data,
                                        uint32_t index, hxExecutionStatus status) {
  hxAiBehaviorTreeNode* const* nodes = call.nodes;
  node->ops->onExit(node, data, call);
  uint32_t child = index;
  // The climb goes on while each parent returns a final status: the parent learns which child
  // index ended and with what status, and its answer becomes the status passed further up. Running
  // stops the climb with that parent still entered. A node with no parent ends the climb after its
  // own onExit.
  uint32_t p = node->parentIndex;
  while (p != hxAiBehaviorTreeNone) {
    hxAiBehaviorTreeNode* parent = nodes[p];
    status = parent->ops->onChildExit(parent, instanceData[p], call, child, status);
    if (status == ExecutionStatusRunning) return;
    parent->ops->onExit(parent, instanceData[p], call);
    child = p;
    p = parent->parentIndex;
  }
}

void hxAiBehaviorTreeInstance::addActive(uint32_t index) {
  if (!active.pushBack(index)) hxLogStub("behaviour tree: node %u could not be made active\n", index);
}

void hxAiBehaviorTreeInstance::removeActive(uint32_t index) {
  for (uint64_t p = 0; p < active.size; ++p) {
    if (active[p] != index) continue;
    // Moving the position back for a removal at or before it makes the loop's next increment land
    // on the entry that slid into place. Example: active [4, 7, 9] at position 1; removing 7 gives
    // [4, 9] and position 0, so 9 runs next.
    if (int64_t(p) <= int64_t(currentPosition)) --currentPosition;
    active.removeAt(p);
    return;
  }
}

bool hxAiBehaviorTreeInstance::isActive(uint32_t index) const {
  for (uint32_t value : active)
    if (value == index) return true;
  return false;
}

void hxAiBehaviorTreeInstance::abort() {
  // Exits can start other nodes on their way up (a sequence its next child), which land on the
  // list behind the position; the same budget as a tick's keeps the walk finite.
  uint64_t budget = 16 * (uint64_t(tree->nodeCount) + 1);
  // The signed test ends the walk if removals have pulled the position below 0 even after the
  // increment.
  for (currentPosition = 0; currentPosition >= 0 && uint64_t(currentPosition) < active.size; ++currentPosition) {
    if (budget-- == 0) {
      hxLogStub("behaviour tree %08x: abort cut after %llu exits; the rest are dropped\n", tree->hash,
                static_cast<unsigned long long>(16 * (uint64_t(tree->nodeCount) + 1)));
      break;
    }
    const uint32_t index = active[uint64_t(currentPosition)];
    // Exits during an abort get time 0 and no blackboard or seed, so any operation reached from
    // here must work without them.
    exitNode(tree->nodes[index], 0.0f, instanceData[index], index, ExecutionStatusAbort, nullptr, nullptr);
  }
  // The list is cleared in every case, so nodes left over after the budget is spent are dropped
  // without their exits.
  active.clear();
}

// ---- blackboard

hxAiBehaviorTreeBlackboard* hxAiBehaviorTreeBlackboard::create(hxHeap* heap,
                                                               const hxAiBehaviorTreeBlackboardLayout* layout) {
  if (!layout) return nullptr;
  // One block holds the blackboard's fields and dataSize bytes. parseLayout guarantees that
  // dataSize is at least the table's keyCount * 8 bytes, so the subtraction below cannot wrap.
  auto* blackboard = static_cast<hxAiBehaviorTreeBlackboard*>(hxAlloc(heap, 16 + uint64_t(layout->dataSize)));
  if (!blackboard) {
    hxLogStub("blackboard: out of memory for %u bytes\n", layout->dataSize);
    return nullptr;
  }
  blackboard->keyCount = layout->keyCount;
  blackboard->layout = layout;
  uint8_t* area = blackboard->dataArea();
  const uint64_t table = uint64_t(layout->keyCount) * 8;
  // The data area starts with the key table: keyCount keys, then keyCount offsets, four bytes
  // each. findKey searches this copy, and every offset points past it, so each value starts beyond
  // the table.
  if (table) std::memcpy(area, layout->keyTable, table);
  std::memset(area + table, 0, layout->dataSize - table);
  hxScriptRegistry::add(blackboard, hxScriptKindBlackboard);
  return blackboard;
}

void hxAiBehaviorTreeBlackboard::destroy(hxHeap* heap, hxAiBehaviorTreeBlackboard* blackboard) {
  hxScriptRegistry::remove(blackboard, hxScriptKindBlackboard);
  hxFree(heap, blackboard);
}

uint32_t hxAiBehaviorTreeBlackboard::findKey(const hxAiBehaviorTreeBlackboard* blackboard, uint32_t key) {
  if (!blackboard) return hxAiBehaviorTreeNone;
  const uint8_t* area = blackboard->dataArea();
  const uint32_t count = blackboard->keyCount;
  // The search runs over the blackboard's own copy of the table, and with duplicate keys the first
  // one wins. Offsets count from the start of the data area.
  for (uint32_t i = 0; i < count; ++i)
    if (hxReadU32(area, uint64_t(i) * 4) == key) return hxReadU32(area, (uint64_t(count) + i) * 4);
  return hxAiBehaviorTreeNone;
}

uint32_t hxAiBehaviorTreeBlackboard::valueRoom(const hxAiBehaviorTreeBlackboard* blackboard, uint32_t key,
                                               uint32_t* offset) {
  *offset = findKey(blackboard, key);
  if (*offset == hxAiBehaviorTreeNone) return 0;
  const hxAiBehaviorTreeBlackboardLayout* layout = blackboard->layout;
  // A value's room runs to the nearest greater key offset, or to dataSize. Example: with offsets
  // 16, 20 and 32 and dataSize 44, the key at 20 has room 12 and the key at 32 has room 12.
  uint32_t end = layout->dataSize;
  for (uint32_t i = 0; i < layout->keyCount; ++i) {
    const uint32_t other = layout->keyTable[layout->keyCount + i];
    if (other > *offset && other < end) end = other;
  }
  return end - *offset;
}

void hxAiBehaviorTreeBlackboard::noteMissingKey(const hxAiBehaviorTreeBlackboard* blackboard, uint32_t key) {
  const hxAiBehaviorTreeBlackboardLayout* layout = blackboard ? blackboard->layout : nullptr;
  if (!layout) return;
  // missingKeyCount and missingKeys change through a const pointer. The first kMissingKeysNoted
  // distinct keys are each logged once. The next unseen key logs one overflow line and pushes the
  // count past the limit, after which nothing more is logged.
  const uint32_t noted = layout->missingKeyCount;
  for (uint32_t i = 0; i < noted && i < layout->kMissingKeysNoted; ++i)
    if (layout->missingKeys[i] == key) return;
  if (noted > layout->kMissingKeysNoted) return;
  layout->missingKeyCount = noted + 1;
  if (noted == layout->kMissingKeysNoted) {
    hxLogStub("blackboard layout %08x: more keys it lacks are read; they are not named\n", layout->hash);
    return;
  }
  layout->missingKeys[noted] = key;
  char text[5];
  hxFourCCText(key, text);
  hxLogStub("blackboard layout %08x: a tree reads key '%s', which the layout lacks; it reads as zero\n", layout->hash,
            text);
}

bool hxAiBehaviorTreeBlackboard::getValue(const hxAiBehaviorTreeBlackboard* blackboard, uint32_t key, void* out,
                                          uint32_t size) {
  const uint32_t offset = findKey(blackboard, key);
  // Only a missing key is noted; a key whose value would run past dataSize reads as zero without a
  // log. The range test is reached only when findKey found the key, so a null blackboard is never
  // dereferenced there.
  if (offset == hxAiBehaviorTreeNone) noteMissingKey(blackboard, key);
  if (offset == hxAiBehaviorTreeNone || uint64_t(offset) + size > blackboard->layout->dataSize) {
    std::memset(out, 0, size);
    return false;
  }
  std::memcpy(out, blackboard->dataArea() + offset, size);
  return true;
}

bool hxAiBehaviorTreeBlackboard::setValue(hxAiBehaviorTreeBlackboard* blackboard, uint32_t key, const void* in,
                                          uint32_t size) {
  const uint32_t offset = findKey(blackboard, key);
  // Nothing is written and nothing is logged for a missing key or for a value that would run past
  // the data area.
  if (offset == hxAiBehaviorTreeNone || uint64_t(offset) + size > blackboard->layout->dataSize) return false;
  std::memcpy(blackboard->dataArea() + offset, in, size);
  return true;
}

uint32_t hxAiBehaviorTreeBlackboard::getValueU32(const hxAiBehaviorTreeBlackboard* blackboard, uint32_t key) {
  uint32_t value;
  // getValue zero-fills on failure, so an absent key reads as 0.
  getValue(blackboard, key, &value, 4);
  return value;
}

float hxAiBehaviorTreeBlackboard::getValueF32(const hxAiBehaviorTreeBlackboard* blackboard, uint32_t key) {
  float value;
  getValue(blackboard, key, &value, 4);
  return value;
}

Vector3 hxAiBehaviorTreeBlackboard::getValueVector3(const hxAiBehaviorTreeBlackboard* blackboard, uint32_t key) {
  Vector3 value;
  getValue(blackboard, key, &value, 12);
  return value;
}

namespace {

bool parseLayout(hxByteReader& r, hxArena& arena, hxAiBehaviorTreeBlackboardLayout* layout) {
  // The file holds two header words, which are skipped, then the key count and data size, then
  // keyCount keys followed by keyCount offsets.
  r.take(2, 4, "header");
  const uint32_t keyCount = r.u32("key count");
  const uint32_t dataSize = r.u32("data size");
  const uint8_t* table = r.take(keyCount, 8, "key table");
  if (!table) return false;
  const uint64_t tableBytes = uint64_t(keyCount) * 8;
  if (dataSize < tableBytes) return r.fail("data size below its key table");
  for (uint32_t i = 0; i < keyCount; ++i) {
    const uint32_t offset = hxReadU32(table, (uint64_t(keyCount) + i) * 4);
    // Each offset must lie past the table that create copies into the data area and below
    // dataSize, so no value starts over the table or past the end.
    if (offset < tableBytes || offset >= dataSize) return r.fail("key offset outside the data area");
  }
  layout->keyCount = keyCount;
  layout->dataSize = dataSize;
  layout->hash = 0;
  if (!keyCount) return true;
  layout->keyTable = arena.allocateArray<uint32_t>(uint64_t(keyCount) * 2);
  if (!layout->keyTable) return false;
  // The table is copied word by word through hxReadU32, so the file's words need not be aligned.
  // With no keys, keyTable is not set here.
  for (uint64_t i = 0; i < uint64_t(keyCount) * 2; ++i) layout->keyTable[i] = hxReadU32(table, i * 4);
  return true;
}

}  // namespace

hxAiBehaviorTreeBlackboardLayout* hxReadBlackboardLayout(hxHeap* heap, const uint8_t* bytes, uint64_t size,
                                                         const char* name) {
  return hxParseIntoArena<hxAiBehaviorTreeBlackboardLayout, parseLayout>(heap, bytes, size, name,
                                                                         "blackboard layout", 64);
}

void hxFreeBlackboardLayout(hxAiBehaviorTreeBlackboardLayout* layout) {
  if (!layout) return;
  hxArena arena = layout->arena;  // the layout lives in it
  arena.release();
}

// ---- manager

hxAiBehaviorTreeManager::hxAiBehaviorTreeManager()
    : trees(nullptr, &loadTree, &destroyTreeEntry, this),
      layouts(nullptr, &loadLayout, &destroyLayout, this),
      fileSystem(nullptr),
      heap(nullptr),
      context(nullptr),
      ownHeap{nullptr},
      seed(0) {}

void hxAiBehaviorTreeManager::init(hxHeap* btHeap, hxFileSystem* files) {
  heap = btHeap;
  fileSystem = files;
  trees.map.setHeap(btHeap);
  layouts.map.setHeap(btHeap);
  // Clearing the type lists drops every registered factory, so init has to run before
  // registerBuiltinNodeTypes; start keeps that order.
  typeNames.clear();
  typeFactories.clear();
  typeNames.heap = btHeap;
  typeFactories.heap = btHeap;
}

bool hxAiBehaviorTreeManager::start(void* base, uint64_t size, hxFileSystem* files) {
  hxHeap::create(&ownHeap, base, size);
  // A failed heap leaves the manager with no heap, and start then registers no node types.
  if (!ownHeap.mspace) {
    hxLogStub("behaviour trees: no heap over a region of %llu bytes\n", static_cast<unsigned long long>(size));
    init(nullptr, files);
    return false;
  }
  init(&ownHeap, files);
  registerBuiltinNodeTypes();
  seed = 1;
  return true;
}

void hxAiBehaviorTreeManager::shutdown() {
  trees.map.clear();
  layouts.map.clear();
  typeNames.clear();
  typeFactories.clear();
  // The heap is destroyed only when it is the manager's own; a heap passed to init directly is
  // left alone.
  if (heap == &ownHeap && ownHeap.mspace) hxHeap::destroy(&ownHeap);
  ownHeap.mspace = nullptr;
  heap = nullptr;
}

void hxAiBehaviorTreeManager::registerNodeType(uint32_t hash, hxAiBehaviorTreeCreate create,
                                               hxAiBehaviorTreeConstruct construct) {
  if (!typeNames.pushBack(hash)) return;
  // typeNames and typeFactories are parallel arrays: a failed factory push pops the hash, so index
  // i still matches in both. A repeated hash is stored again, but parseTree's search takes the
  // first one.
  if (!typeFactories.pushBack({create, construct})) typeNames.removeAt(typeNames.size - 1);
}

hxAiBehaviorTree* hxAiBehaviorTreeManager::readTree(const char* path) {
  if (!fileSystem) {
    hxLogAssetWithoutFileSystem("behaviour tree", path);
    return nullptr;
  }
  uint64_t size = 0;
  uint8_t* bytes = hxReadAssetFile(fileSystem, heap, path, &size);
  if (!bytes) return nullptr;
  hxAiBehaviorTree* tree = parseTree(bytes, size, path);
  // The file buffer is freed as soon as parsing ends, so a type's construct must copy whatever it
  // keeps from the bytes it is given.
  hxFreeAssetFile(heap, bytes);
  return tree;
}

hxAiBehaviorTree* hxAiBehaviorTreeManager::parseTree(const uint8_t* bytes, uint64_t size, const char* name) {
  // Every record holds at least its hash, name length, user word, own and parent index and
  // child count.
  constexpr uint64_t kMinRecord = 24;
  hxByteReader r(bytes, size);
  r.take(2, 4, "header");
  const uint32_t count = r.u32("node count");
  // kMinRecord is six words, so count is bounded by the bytes left in the file before anything is
  // allocated for it.
  if (!r.fits(count, kMinRecord, "node records")) {
    hxLogStub("behaviour tree '%s': bad file (%s at byte %llu)\n", name, r.error,
              static_cast<unsigned long long>(r.errorAt));
    return nullptr;
  }
  if (count == 0) {
    hxLogStub("behaviour tree '%s': no nodes\n", name);
    return nullptr;
  }
  // The header is rounded up to 16 bytes and the node pointers follow it in the same block, so one
  // free releases both.
  constexpr uint64_t kHeader = (sizeof(hxAiBehaviorTree) + 15) & ~uint64_t(15);
  auto* tree = static_cast<hxAiBehaviorTree*>(hxAlloc(heap, kHeader + uint64_t(count) * 8));
  // The child lists as the file gives them, kept for the cycle check.
  auto* childLists = static_cast<const uint8_t**>(hxAlloc(heap, uint64_t(count) * 8));
  auto* childCounts = static_cast<uint32_t*>(hxAlloc(heap, uint64_t(count) * 4));
  if (!tree || !childLists || !childCounts) {
    hxLogStub("behaviour tree '%s': out of memory for %u nodes\n", name, count);
    hxFree(heap, tree);
    hxFree(heap, childLists);
    hxFree(heap, childCounts);
    return nullptr;
  }
  tree->hash = 0;
  tree->nodeCount = 0;  // nodes made so far, for the clean-up of a refused file
  tree->nodes = reinterpret_cast<hxAiBehaviorTreeNode**>(reinterpret_cast<uint8_t*>(tree) + kHeader);

  const char* refusal = nullptr;
  uint32_t refusedValue = 0;
  for (uint32_t i = 0; i < count && !refusal; ++i) {
    const uint32_t typeHash = r.u32("type hash");
    const uint32_t nameLength = r.u32("name length");
    // Names are padded to a multiple of four: length 5 takes 8 bytes and length 8 takes 8.
    r.take(uint64_t(nameLength) + (4 - nameLength % 4) % 4, 1, "node name");
    const uint32_t userWord = r.u32("user word");
    const uint32_t ownIndex = r.u32("own index");
    const uint32_t parentIndex = r.u32("parent index");
    const uint32_t childCount = r.u32("child count");
    const uint8_t* children = r.take(childCount, 4, "child indices");
    if (!r.ok()) break;
    uint64_t type = 0;
    while (type < typeNames.size && typeNames[type] != typeHash) ++type;
    // type reaching typeNames.size means no registered hash matched; otherwise it also indexes
    // typeFactories.
    if (type == typeNames.size) {
      refusal = "unregistered type hash", refusedValue = typeHash;
      break;
    }
    if (ownIndex >= count) {
      refusal = "own index out of range", refusedValue = ownIndex;
      break;
    }
    if (parentIndex != hxAiBehaviorTreeNone && parentIndex >= count) {
      refusal = "parent index out of range", refusedValue = parentIndex;
      break;
    }
    for (uint32_t c = 0; c < childCount && !refusal; ++c) {
      const uint32_t child = hxReadU32(children, uint64_t(c) * 4);
      if (child >= count) refusal = "child index out of range", refusedValue = child;
    }
    if (refusal) break;
    // Child indices are copied out aligned: the file's words need not be.
    uint32_t* indices = childCount ? static_cast<uint32_t*>(hxAlloc(heap, uint64_t(childCount) * 4)) : nullptr;
    if (childCount && !indices) {
      refusal = "out of memory for child indices", refusedValue = childCount;
      break;
    }
    for (uint32_t c = 0; c < childCount; ++c) indices[c] = hxReadU32(children, uint64_t(c) * 4);
    const hxAiBehaviorTreeNodeFactory factory = typeFactories[type];
    hxAiBehaviorTreeNode* node = factory.create(heap, childCount);
    if (!node) {
      hxFree(heap, indices);
      refusal = "node could not be made", refusedValue = i;
      break;
    }
    const uint64_t available = r.remaining();
    const uint32_t used = factory.construct(heap, node, bytes + r.at, available, indices, childCount, context);
    hxFree(heap, indices);
    // The node is recorded before its construct result is judged, so destroyTree frees it on a
    // refusal too.
    tree->nodes[tree->nodeCount++] = node;
    node->ownIndex = ownIndex;
    node->parentIndex = parentIndex;
    node->userWord = userWord;
    // construct reports how many bytes of type data it consumed. A count larger than what remains
    // is refused the same way as an explicit refusal.
    if (used == hxAiBehaviorTreeConstructRefused || used > available) {
      refusal = "record refused by its type", refusedValue = i;
      break;
    }
    r.take(used, 1, "type data");
    // These pointers point into the file buffer and are used only by the checks below, which
    // finish before readTree frees the buffer.
    childLists[i] = children;
    childCounts[i] = childCount;
  }
  if (!refusal && !r.ok()) {
    hxLogStub("behaviour tree '%s': bad file (%s at byte %llu)\n", name, r.error,
              static_cast<unsigned long long>(r.errorAt));
    // An empty refusal marks a failure already logged, so the tree is destroyed without a second
    // log line.
    refusal = "";
  } else if (!refusal) {
    static const char* const kChildListRefusals[] = {nullptr, "child lists form a cycle",
                                                     "child lists nest too deep", "out of memory for the cycle check"};
    if (parentLinksLoop(tree->nodes, count)) {
      refusal = "parent links form a cycle";
    } else {
      const ChildListCheck check = checkChildLists(heap, childLists, childCounts, count);
      // kChildListRefusals is indexed by ChildListCheck, so ChildListsSound yields no refusal and
      // the link check then runs.
      refusal = kChildListRefusals[check];
      refusedValue = check == ChildListsTooDeep ? kMaxTreeDepth : count;
    }
    if (!refusal) refusal = linksDisagree(heap, tree->nodes, childLists, childCounts, count, &refusedValue);
  }
  hxFree(heap, childLists);
  hxFree(heap, childCounts);
  if (refusal) {
    if (*refusal) hxLogStub("behaviour tree '%s': refused (%s: %u)\n", name, refusal, refusedValue);
    destroyTree(tree);
    return nullptr;
  }
  return tree;
}

void hxAiBehaviorTreeManager::destroyTree(hxAiBehaviorTree* tree) {
  // Only the nodeCount nodes made so far are freed, which lets this also clean up a half-built
  // tree.
  for (uint32_t i = 0; i < tree->nodeCount; ++i) freeNode(heap, tree->nodes[i]);
  hxFree(heap, tree);
}

hxAiBehaviorTreeInstance* hxAiBehaviorTreeManager::createTreeInstance(const char* path) {
  const uint32_t hash = hxHashFnv1a(path);
  hxAiBehaviorTree* tree = trees.acquire(path, hash);
  if (!tree) {
    hxLogStub("behaviour tree '%s': no tree for an instance\n", path);
    return nullptr;
  }
  constexpr uint64_t kHeader = (sizeof(hxAiBehaviorTreeInstance) + 15) & ~uint64_t(15);
  // One block holds the header, rounded to 16 bytes, followed by one instance-data pointer per
  // node.
  void* block = hxAlloc(heap, kHeader + uint64_t(tree->nodeCount) * 8);
  if (!block) {
    hxLogStub("behaviour tree '%s': out of memory for an instance\n", path);
    // The tree reference taken above is given back when the block cannot be allocated.
    trees.release(hash);
    return nullptr;
  }
  auto* instance = new (block) hxAiBehaviorTreeInstance{hxInlineArray<uint32_t, 1>(heap), tree, 0, nullptr};
  instance->instanceData = reinterpret_cast<void**>(static_cast<uint8_t*>(block) + kHeader);
  for (uint32_t i = 0; i < tree->nodeCount; ++i) {
    hxAiBehaviorTreeNode* node = tree->nodes[i];
    // Each node's type allocates and initialises its own data; nodes that keep the base operations
    // get null.
    void* data = node->ops->allocInstanceData(node, heap);
    node->ops->initInstanceData(node, heap, data);
    instance->instanceData[i] = data;
  }
  return instance;
}

void hxAiBehaviorTreeManager::releaseTreeInstance(hxAiBehaviorTreeInstance* instance) {
  if (!instance) return;
  // Clearing the list runs no exits: nodes still active get no onExit here, whereas abort runs
  // their exits.
  instance->active.clear();
  hxAiBehaviorTree* tree = instance->tree;
  for (uint32_t i = 0; i < tree->nodeCount; ++i) {
    hxAiBehaviorTreeNode* node = tree->nodes[i];
    node->ops->releaseInstanceData(node, heap, instance->instanceData[i]);
  }
  instance->~hxAiBehaviorTreeInstance();
  hxFree(heap, instance);
  // The tree reference is released last, after every node's operations have been used on this
  // instance's data.
  trees.release(tree->hash);
}

hxAiBehaviorTreeBlackboardLayout* hxAiBehaviorTreeManager::getBlackboardLayout(const char* path) {
  hxAiBehaviorTreeBlackboardLayout* layout = layouts.acquire(path);
  if (!layout) hxLogStub("blackboard layout '%s': none\n", path);
  return layout;
}

void hxAiBehaviorTreeManager::releaseBlackboardLayout(const hxAiBehaviorTreeBlackboardLayout* layout) {
  if (layout) layouts.release(layout->hash);
}
